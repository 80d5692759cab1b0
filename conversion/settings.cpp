/*
 * Reads and writes a line-based settings file of ten bracketed sections in fixed order, each
 * header followed by a fixed number of value lines. ReadSettings stops at the first header that
 * does not match and reports the line count it reached. ApplyFrameSettings uses that count to gate
 * the frame values it copies into the shared frame and panel state. WriteSettings emits the same
 * order with CR LF line ends. It writes ListOfFramesIndex where ReadSettings takes both the frame
 * index and FrameKind, and writes an add-frame line that reading ignores.
 */
#include "conversion/settings.h"

#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "conversion/frame_renderers.h"
#include "toolkit/colour.h"
#include "toolkit/state.h"
#include "toolkit/text_lines.h"

namespace conversion {

namespace {

// A stored colour value: one of 0x000000 .. 0xFFFFFF, else black (as a line that is no number reads).
toolkit::Rgb storedColour(int value) { return toolkit::ColorFromValue(value >= 0 && value <= 0xFFFFFF ? value : 0); }

using toolkit::IntegerOr;

// The order here is the section order of the file; header(i) compares against entry i.
const char* const kHeaders[] = {"[Skin number]",
                                "[Main window size and position]",
                                "[Language]",
                                "[Directories]",
                                "[Frames]",
                                "[Text]",
                                "[Texture]",
                                "[Update]",
                                "[Preview]",
                                "[SaveParametersInFilename]"};

QString truth(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// The file's lines in order; past the end every line reads as empty.
class LineReader {
public:
    explicit LineReader(const QByteArray& text) : lines_(toolkit::TextLines(text)) {}
    // The count keeps rising past the end of the file, so a short file still yields full sections
    // of empty lines.
    QString next() {
        ++number_;
        return number_ - 1 < lines_.size() ? lines_[number_ - 1] : QString();
    }
    int number() const { return number_; }

private:
    QStringList lines_;
    int number_ = 0;
};

}  // namespace

// Each word carries a trailing space, and no style gives an empty line; reading only tests whether
// each word is contained.
QString FontStyleWords(bool bold, bool italic, bool underline, bool strikeout) {
    QString words;
    if (bold) words += QStringLiteral("Bold ");
    if (italic) words += QStringLiteral("Italic ");
    if (underline) words += QStringLiteral("Underline ");
    if (strikeout) words += QStringLiteral("Strikeout ");
    return words;
}

// A window past the right or bottom edge is moved to the desktop's edge and given its full extent.
// For example, on a 1920-wide desktop, left 1500 with width 800 becomes left 0 with width 1920.
void ClipPlacement(int& left, int& top, int& width, int& height, const QRect& desktop) {
    if (left < desktop.left()) left = desktop.left();
    if (top < desktop.top()) top = desktop.top();
    if (qint64(left) + width > qint64(desktop.left()) + desktop.width()) {
        left = desktop.left();
        width = desktop.width();
    }
    if (qint64(top) + height > qint64(desktop.top()) + desktop.height()) {
        top = desktop.top();
        height = desktop.height();
    }
}

SettingsRead ReadSettings(const QByteArray& text, Settings& s, const QRect& desktop) {
    LineReader in(text);
    SettingsRead read;
    // Each section: its header must match exactly, then its values are taken one by one.
    auto header = [&](int index) {
        if (in.next() != QLatin1String(kHeaders[index])) return false;
        // read.lines advances only on a matching header, so it stays at the previous value when
        // reading stops.
        read.lines = in.number();
        return true;
    };
    auto value = [&] {
        const QString line = in.next();
        read.lines = in.number();
        return line;
    };

    if (!header(0)) return read;
    {
        // Only the exact texts 1 to 4 change SkinNumber; anything else keeps the current value.
        const QString skin = value();
        if (skin == QLatin1String("1") || skin == QLatin1String("2") || skin == QLatin1String("3") ||
            skin == QLatin1String("4"))
            s.SkinNumber = skin.toInt();
    }

    if (!header(1)) return read;
    s.Left = IntegerOr(value(), 0);
    s.Top = IntegerOr(value(), 0);
    const QString width = value();
    // A width of -1 sets both sizes to -1. A height line of -1 then keeps whatever Height already
    // holds, and clipping is skipped.
    if (width == QLatin1String("-1")) {
        s.Width = s.Height = -1;
    } else {
        s.Width = IntegerOr(width, 1024);
    }
    const QString height = value();
    if (height != QLatin1String("-1")) s.Height = IntegerOr(height, 800);
    if (s.Width != -1) ClipPlacement(s.Left, s.Top, s.Width, s.Height, desktop);

    if (!header(2)) return read;
    s.LanguageName = value();

    if (!header(3)) return read;
    s.LastPictureDir = value();
    s.CustomBrushDir = value();

    if (!header(4)) return read;
    {
        // One line feeds two fields with different defaults, so they differ only when the line is
        // not a number.
        const QString kind = value();
        s.ListOfFramesIndex = IntegerOr(kind, 0);
        s.FrameKind = IntegerOr(kind, 1);
    }
    s.UpDown2 = IntegerOr(value(), 0);
    s.UpDown3 = IntegerOr(value(), 0);
    s.UpDown4 = IntegerOr(value(), 0);
    s.TrackBar1 = IntegerOr(value(), 0);
    s.TrackBar2 = IntegerOr(value(), 0);
    s.TrackBar3 = IntegerOr(value(), 0);
    s.Shape1Color = IntegerOr(value(), 0);
    s.Shape2Color = IntegerOr(value(), 0);
    s.FramesEdit1 = value();
    // The spin positions are parsed from the edit texts stored just before them.
    s.UpDown1 = IntegerOr(s.FramesEdit1, 0);
    s.FramesEdit2 = value();
    s.UpDown5 = IntegerOr(s.FramesEdit2, 0);
    value();  // the add-frame box: read and ignored

    if (!header(5)) return read;
    s.TextEdit1 = value();
    s.TextPlacement = IntegerOr(value(), 0);
    s.LastTextX = IntegerOr(value(), 0);
    s.LastTextY = IntegerOr(value(), 0);
    s.FontName = value();
    s.FontSize = IntegerOr(value(), 20);
    // TextSize starts equal to the font size read.
    s.TextSize = s.FontSize;
    {
        const QString style = value();
        // Styles found in the line are added to those the font has; the case counts.
        if (style.contains(QLatin1String("Bold"))) s.Bold = true;
        if (style.contains(QLatin1String("Italic"))) s.Italic = true;
        if (style.contains(QLatin1String("Underline"))) s.Underline = true;
        if (style.contains(QLatin1String("Strikeout"))) s.Strikeout = true;
    }
    s.TextColor = IntegerOr(value(), 0);

    if (!header(6)) return read;
    s.TextureTile = IntegerOr(value(), 0);
    s.TextureStrength = IntegerOr(value(), 0);

    if (!header(7)) return read;
    // Only the exact text True enables the option; an empty or missing line reads as False.
    s.CheckForUpdates = value() == QLatin1String("True");

    if (!header(8)) return read;
    s.ShowPreview = value() == QLatin1String("True");

    if (!header(9)) return read;
    s.SaveParametersInFilename = value() == QLatin1String("True");
    return read;
}

QByteArray WriteSettings(const Settings& s) {
    auto n = [](int v) { return QString::number(v); };
    const QStringList lines = {
        QLatin1String(kHeaders[0]),
        n(s.SkinNumber),
        QLatin1String(kHeaders[1]),
        n(s.Left),
        n(s.Top),
        n(s.Width),
        n(s.Height),
        QLatin1String(kHeaders[2]),
        s.LanguageName,
        QLatin1String(kHeaders[3]),
        s.LastPictureDir,
        s.CustomBrushDir,
        QLatin1String(kHeaders[4]),
        n(s.ListOfFramesIndex),
        n(s.UpDown2),
        n(s.UpDown3),
        n(s.UpDown4),
        n(s.TrackBar1),
        n(s.TrackBar2),
        n(s.TrackBar3),
        n(s.Shape1Color),
        n(s.Shape2Color),
        s.FramesEdit1,
        s.FramesEdit2,
        s.AddFrame ? QStringLiteral("Checked") : QStringLiteral("Unchecked"),
        QLatin1String(kHeaders[5]),
        s.TextEdit1,
        n(s.TextPlacement),
        n(s.LastTextX),
        n(s.LastTextY),
        s.FontName,
        n(s.FontSize),
        FontStyleWords(s.Bold, s.Italic, s.Underline, s.Strikeout),
        n(s.TextColor),
        QLatin1String(kHeaders[6]),
        n(s.TextureTile),
        n(s.TextureStrength),
        QLatin1String(kHeaders[7]),
        truth(s.CheckForUpdates),
        QLatin1String(kHeaders[8]),
        truth(s.ShowPreview),
        QLatin1String(kHeaders[9]),
        truth(s.SaveParametersInFilename),
    };
    return toolkit::CrLfText(lines);
}

QString SettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/Artemor.ini");
}

void ApplyFrameSettings(const Settings& s, int lines, toolkit::FrameState& frame, toolkit::PanelState& panel) {
    // FrameKind is accepted from -1 to kFrameKinds - 1, otherwise 1. The kind and both colours are
    // applied whatever the line count.
    frame.FrameKind = s.FrameKind >= -1 && s.FrameKind < kFrameKinds ? s.FrameKind : 1;
    panel.FrameFillColor = storedColour(s.Shape1Color);
    frame.FrameLineColor = storedColour(s.Shape2Color);
    // Positions are held to their controls' ranges, as setting a control's position does.
    if (lines >= 15) frame.PictureNumber = std::clamp(s.UpDown2, 1, 12);
    if (lines >= 16) frame.ColourFrameNumber = std::clamp(s.UpDown3, 1, 5);
    if (lines >= 17) frame.UpDown4 = std::clamp(s.UpDown4, 1, 5);
    if (lines >= 18) frame.RedOffset = std::clamp(s.TrackBar1, -255, 255);
    if (lines >= 19) frame.GreenOffset = std::clamp(s.TrackBar2, -255, 255);
    if (lines >= 20) frame.BlueOffset = std::clamp(s.TrackBar3, -255, 255);
    if (lines >= 23) frame.Margin = std::clamp(s.UpDown1, 0, kMaxMargin);
    if (lines >= 24) frame.Spacing = std::clamp(s.UpDown5, 0, kMaxSpacing);
}

}  // namespace conversion
