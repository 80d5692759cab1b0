#include "conversion/silent.h"

#include <QFileInfo>

#include "conversion/dispatcher.h"
#include "conversion/settings.h"
#include "pictures/picture_io.h"
#include "platform/files.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "toolkit/colour.h"
#include "toolkit/resample.h"

namespace conversion {

namespace {

// Errors of the run go to the error stream instead of message boxes.
class SilentHost : public ConversionHost {
public:
    SilentHost(toolkit::StyleContext& ctx, QTextStream& errors) : ConversionHost(ctx), errors_(errors) {}
    void showMessage(const QString& text) override {
        errors_ << "artemor: " << text << "\n";
        failed = true;
    }
    bool failed = false;

private:
    QTextStream& errors_;
};

// No window, so no events: the pumps of a silent run have nothing to do.
class SilentSink : public toolkit::ProgressSink {
public:
    bool handlesEvents() const override { return false; }
};

class SilentViews : public toolkit::Views {
public:
    explicit SilentViews(QTextStream& errors) : errors_(errors) {}
    void showMessage(const QString& text) override {
        errors_ << "artemor: " << text << "\n";
        failed = true;
    }
    bool failed = false;

private:
    QTextStream& errors_;
};

// An integer argument as the command line reads it: `fallback` when it is not a number.
int number(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// The messages of the file readers and writers name their file; the others are told which one.
QString naming(const QString& what, const QString& path, const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    return message.contains(path) ? message : what + QLatin1Char(' ') + path + QStringLiteral(": ") + message;
}

toolkit::Bitmap loadInput(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("png"))
        format = "png";
    else if (ext == QLatin1String("bmp"))
        format = "bmp";
    toolkit::Bitmap b = pictures::ReadPictureBitmap(path, format);
    b.setPixelFormat(toolkit::PixelFormat::pf24bit);
    return b;
}

}  // namespace

int SilentStyleOrder(int number) {
    for (const styles::StyleRow& row : styles::StyleRegistry())
        if (row.commandLineNumber == number) return row.index;
    return -1;
}

QString SilentOutputName(const QString& path) {
    return path.endsWith(QLatin1String(".jpg"), Qt::CaseSensitive) ? path : path + QStringLiteral(".jpg");
}

int RunSilent(const QStringList& arguments, toolkit::AssetSource& assets, QTextStream& errors) {
    auto arg = [&](int n) { return n < arguments.size() ? arguments[n] : QString(); };
    const QString input = arg(1), output = arg(2);
    if (input.isEmpty()) {
        errors << "artemor: usage: artemor -silent input [output style P1 P2 P3 P4 P5 soften frame texture tile]\n";
        return 2;
    }
    int style = 0;
    if (!arg(3).isEmpty()) {
        const int k = number(arg(3), 1);
        style = SilentStyleOrder(k);
        if (style < 0) {
            errors << "artemor: the style number must lie between 1 and 31, not " << arg(3) << "\n";
            return 2;
        }
    }

    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    SilentSink sink;
    SilentViews views(errors);
    toolkit::StyleContext ctx(panel, main, flags, assets, sink, views);
    // The same start as the window's: a silent run must draw what Draw! draws.
    styles::PrepareStartState(ctx);
    // The settings are read (never written): their frame is the one a frame argument adds.
    {
        Settings settings;
        SettingsRead read;
        try {
            read = ReadSettings(platform::ReadSmallFile(SettingsFilePath(), kMaxSettingsBytes), settings,
                                QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21));
        } catch (const std::exception& e) {
            const auto* file = dynamic_cast<const platform::FileError*>(&e);
            if (!file || file->fault != platform::FileFault::Missing)
                errors << "artemor: " << QString::fromUtf8(e.what()) << " The settings' defaults are used.\n";
        }
        ApplyFrameSettings(settings, read.lines, main.Frame, panel);
    }

    try {
        main.Image1 = loadInput(input);
    } catch (const std::exception& e) {
        errors << "artemor: " << naming(QStringLiteral("cannot read"), input, e) << "\n";
        return 3;
    }
    main.Image2.assign(main.Image1);
    main.SourceWidth = main.ResultWidth = main.Image1.width();
    main.SourceHeight = main.ResultHeight = main.Image1.height();
    toolkit::ComputeMeanColour(ctx, main.Image1);

    styles::MakeStyleCurrent(panel, flags, style);
    for (int k = 0; k < 5; ++k)
        if (!arg(4 + k).isEmpty())
            toolkit::SetSliderPosition(panel, flags, toolkit::Slider(k), number(arg(4 + k), 0));
    panel.CheckBox2 = arg(9) == QLatin1String("y");
    panel.CheckBox1 = arg(10) == QLatin1String("y");
    panel.CheckBox3 = arg(11) == QLatin1String("y");
    if (!arg(12).isEmpty()) {
        const int tile = std::clamp(number(arg(12), 1) - 1, 0, 9);
        panel.TextureTile = tile;
        if (const toolkit::Bitmap* sheet = assets.find("Form4ImageList1"))
            toolkit::CopyImageTile(*sheet, main.Image4, 256, 256, tile % 5, tile / 5);
    }

    flags.AbortRequested = false;  // the slider and box changes above raised it
    SilentHost host(ctx, errors);
    host.SilentRun = true;
    Timer1Timer(ctx, host);
    if (host.failed || views.failed || main.Image2.isEmpty()) {
        errors << "artemor: the conversion of " << input << " failed; nothing was written\n";
        return 4;
    }

    // Without an output path the conversion runs and nothing is written.
    if (output.isEmpty()) return 0;
    // The source is not needed any more: its memory is free for the encoder's copy of the result.
    main.Image1 = toolkit::Bitmap();
    const QString name = SilentOutputName(output);
    try {
        platform::WriteFileAtomically(name, pictures::EncodeJpeg(main.Image2, 95));
    } catch (const std::exception& e) {
        errors << "artemor: " << naming(QStringLiteral("cannot write"), name, e) << "\n";
        return 5;
    }
    return 0;
}

}  // namespace conversion
