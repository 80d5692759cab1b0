/*
 * Holds the fixed list of stored pictures, each with its pixel size and storage kind, and maps
 * each name to the drawing call that produces it. Callers walk PictureTable or look one entry up
 * with FindPicture, draw it with DrawPicture, turn the image into bytes with EncodeStored and name
 * the file with StoredFileName. ContactSheet lays already drawn pictures out on one labelled page.
 * The table and the dispatch in DrawPicture are separate lists, so a new picture needs an entry in
 * both: a table name with no branch in DrawPicture draws as a null image.
 */
#include "assets/generate/pictures.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>

namespace assets::gen {

// The vector is a function-local static, built on the first call and then returned by reference
// for the life of the program, so pointers handed out by FindPicture stay valid. The sizes here
// are written apart from the sizes the drawing calls use (PaintBrushSim is 80 x 80 here and
// DrawRoundBrush(80, 80, ...) below), so the two must be changed together.
const std::vector<PictureInfo>& PictureTable() {
    static const std::vector<PictureInfo> table = {
        {"Form1.Image1", 1024, 768, Storage::Rgb},
        {"Form1ImageList1", 300, 600, Storage::Grey},
        {"Form1ImageList2", 1250, 2000, Storage::Grey},
        {"Form4ImageList1", 1280, 512, Storage::Grey},
        {"Image1", 1452, 1032, Storage::Grey},
        {"PencilStroke", 100, 100, Storage::Grey},
        {"PencilStroke2", 100, 100, Storage::Grey},
        {"Form1.Image3", 512, 166, Storage::Grey},
        {"Form1.PencilImage", 500, 500, Storage::Grey},
        {"Form1.Watercolor_Texture", 1024, 768, Storage::Grey},
        {"Form1.impasto_texture", 1024, 768, Storage::Grey},
        {"PaintBrushSim", 80, 80, Storage::Rgba},
        {"PaintBrushSim2", 54, 56, Storage::Rgba},
        {"PaintBrushSim3", 38, 39, Storage::Rgba},
        {"Painting4Brush1", 255, 180, Storage::Rgba},
        {"Painting4Brush2", 354, 114, Storage::Rgba},
        {"Painting4Brush3", 300, 126, Storage::Rgba},
        {"Painting4Brush4", 223, 115, Storage::Rgba},
        {"Painting4Brush", 507, 239, Storage::Rgba},
        {"StandardPaintBrush3D", 94, 95, Storage::Rgba},
        {"Default_Brushes", 2048, 1536, Storage::Rgba},
        {"Crosshatch_brushes", 2048, 1024, Storage::Rgba},
        {"Pastel_Brushes", 2048, 512, Storage::Rgba},
        {"Painting11Custom_brushes", 750, 664, Storage::Rgba},
        {"CustomBrush", 64, 64, Storage::Grey},
        {"LoaderForm.Strip", 888, 111, Storage::Rgba},
        {"Form1.icon1", 32, 32, Storage::Rgba},
        {"Form1.icon2", 32, 32, Storage::Rgba},
        {"Form1.icon3", 32, 32, Storage::Rgba},
        {"Form1.icon4", 32, 32, Storage::Rgba},
        {"Form1.icon5", 32, 32, Storage::Rgba},
        {"Form1.icon6", 32, 32, Storage::Rgba},
        {"Form1.icon7", 32, 32, Storage::Rgba},
        {"Form1.icon8", 32, 32, Storage::Rgba},
        {"Form1.icon9", 32, 32, Storage::Rgba},
        {"Form1.icon10", 32, 32, Storage::Rgba},
        {"Form1.icon11", 32, 32, Storage::Rgba},
        {"Form1.icon12", 32, 32, Storage::Rgba},
        {"Form1.icon13", 32, 32, Storage::Rgba},
        {"Form1.icon14", 32, 32, Storage::Rgba},
        {"Form1.icon15", 32, 32, Storage::Rgba},
        {"Form1.icon16", 32, 32, Storage::Rgba},
        {"Form1.icon17", 32, 32, Storage::Rgba},
        {"Form1.icon5off", 32, 32, Storage::Rgba},
        {"Form1.icon6off", 32, 32, Storage::Rgba},
        {"Form1.highlight", 48, 48, Storage::Rgba},
        {"Form1.Reflection1", 532, 9, Storage::Rgba},
        {"Form1.reflection2", 116, 9, Storage::Rgba},
        {"Form1.Reflection3", 532, 9, Storage::Rgba},
        {"Form1.Reflection4", 116, 9, Storage::Rgba},
        {"Form1.Reflection5", 532, 9, Storage::Rgba},
        {"Form1.Reflection6", 116, 9, Storage::Rgba},
        {"Form1.Reflection7", 532, 9, Storage::Rgba},
        {"Form1.Reflection8", 116, 9, Storage::Rgba},
        {"Form1.MenuImageList", 448, 16, Storage::Rgba},
        {"Form1.MenuImageListNegative", 448, 16, Storage::Rgba},
        {"Form4.Image3", 17, 19, Storage::Rgba},
        {"Form4.Image5", 17, 19, Storage::Rgba},
        {"Form4.Image9", 17, 19, Storage::Rgba},
        {"Form4.InnerShadowdark", 220, 220, Storage::Rgba},
        {"Form4.InnerShadowLighter", 220, 220, Storage::Rgba},
        {"Form4.InnerShadowLightest", 220, 220, Storage::Rgba},
        {"Form4.InnerShadowWhite", 220, 220, Storage::Rgba},
        {"Form4.ButtonOutline", 122, 64, Storage::Rgba},
        {"Form5.Frame1", 1500, 1125, Storage::Jpeg},
        {"Form5.Frame2", 1500, 1125, Storage::Jpeg},
        {"Form5.Frame3", 1500, 1125, Storage::Jpeg},
        {"Form5.Frame4", 1500, 1125, Storage::Jpeg},
        {"Form5.Frame5", 1500, 1125, Storage::Jpeg},
        {"Form5.Frame6", 2551, 1945, Storage::Jpeg},
        {"Form5.Frame7", 892, 600, Storage::Jpeg},
        {"Form5.Frame8", 799, 598, Storage::Jpeg},
        {"Form5.Frame10", 1800, 1453, Storage::Jpeg},
        {"Form5.Frame11", 1796, 1496, Storage::Jpeg},
        {"Form5.frame12", 1800, 1475, Storage::Jpeg},
        {"Form5.frame13", 1800, 1514, Storage::Jpeg},
        {"Form5.frame14", 1800, 1466, Storage::Jpeg},
        {"Form1.TransparentFramePortrait", 2100, 2500, Storage::Rgba},
        {"Form1.TransparentFrameLandscape", 2439, 2024, Storage::Rgba},
        {"Form1.TransparentFrameSquare", 2030, 2058, Storage::Rgba},
        {"Form5.Image3", 200, 200, Storage::Rgb},
        {"Form5.Image2", 35, 79, Storage::Rgba},
        {"Form5.CustomFramePicto", 42, 37, Storage::Rgba},
        {"SplashForm.Image2", 327, 315, Storage::Rgb},
        {"SplashForm.Image3", 124, 124, Storage::Rgb},
        {"SplashForm.Image4", 380, 105, Storage::Rgba},
        {"SplashForm.Image1", 4224, 22, Storage::Rgba},
        {"Form7.Image2", 2200, 15, Storage::Rgba},
        {"Form8.Image1", 136, 60, Storage::Rgba},
        {"Form8.Image2", 136, 60, Storage::Rgba},
    };
    return table;
}

// Walks the table in order and compares names exactly and case-sensitively. The first match wins,
// so a duplicated name would hide the later entry. An unknown name gives nullptr.
const PictureInfo* FindPicture(const QString& name) {
    for (const PictureInfo& p : PictureTable())
        if (name == QLatin1String(p.name)) return &p;
    return nullptr;
}

QImage DrawPicture(const QString& name) {
    // Exact names are tested before the prefix families below, so a fixed name is never taken for
    // a numbered one.
    if (name == "Form1.Image1") return DrawStartPicture();
    if (name == "Form1ImageList1") return DrawHatchingSheet();
    if (name == "Form1ImageList2") return DrawBrushSheet();
    if (name == "Form4ImageList1") return DrawPaperTiles();
    if (name == "Image1") return DrawOldPaper();
    if (name == "PencilStroke") return DrawPencilStroke(false);
    if (name == "PencilStroke2") return DrawPencilStroke(true);
    if (name == "Form1.Image3") return DrawPencilTexture();
    if (name == "Form1.PencilImage") return DrawPencilStamp();
    if (name == "Form1.Watercolor_Texture") return DrawWatercolourTexture();
    if (name == "Form1.impasto_texture") return DrawImpastoTexture();
    if (name == "PaintBrushSim") return DrawRoundBrush(80, 80, 501, 1.0);
    if (name == "PaintBrushSim2") return DrawRoundBrush(54, 56, 502, 1.6);
    if (name == "PaintBrushSim3") return DrawRoundBrush(38, 39, 503, 1.9);
    if (name == "Painting4Brush1") return DrawStandardBrush(0);
    if (name == "Painting4Brush2") return DrawStandardBrush(1);
    if (name == "Painting4Brush3") return DrawStandardBrush(2);
    if (name == "Painting4Brush4") return DrawStandardBrush(3);
    if (name == "Painting4Brush") return DrawCustomBrushSheet();
    if (name == "StandardPaintBrush3D") return DrawRoundBrush(94, 95, 528, 1.5);
    if (name == "Default_Brushes") return DrawAtlas(0);
    if (name == "Crosshatch_brushes") return DrawAtlas(1);
    if (name == "Pastel_Brushes") return DrawAtlas(2);
    if (name == "Painting11Custom_brushes") return DrawUserAtlas();
    if (name == "CustomBrush") return DrawCustomBrush();
    if (name == "LoaderForm.Strip") return DrawSpinnerStrip();
    if (name.startsWith(QLatin1String("Form1.icon"))) {
        // "Form1.icon" is 10 characters, so for "Form1.icon5off" the rest is "5off". The trailing
        // "off" is dropped and sets the greyed flag, giving DrawIcon(5, true); "Form1.icon12"
        // gives DrawIcon(12, false). A rest that is not a number converts to 0.
        const QString rest = name.mid(10);
        const bool off = rest.endsWith(QLatin1String("off"));
        return DrawIcon((off ? rest.chopped(3) : rest).toInt(), off);
    }
    if (name == "Form1.highlight") return DrawIconHighlight();
    // startsWith is case-sensitive, so the lower-case "Form1.reflection2" is named on its own.
    // Only the last character is read as the number, which covers the single digits 1..8 used in
    // the table.
    if (name.startsWith(QLatin1String("Form1.Reflection")) || name == "Form1.reflection2")
        return DrawReflection(name.right(1).toInt());
    if (name == "Form1.MenuImageList") return DrawMenuImageList(false);
    if (name == "Form1.MenuImageListNegative") return DrawMenuImageList(true);
    if (name == "Form4.Image3") return DrawPanelArrow(3);
    if (name == "Form4.Image5") return DrawPanelArrow(5);
    if (name == "Form4.Image9") return DrawPanelArrow(9);
    if (name == "Form4.InnerShadowdark") return DrawInnerShadow(0);
    if (name == "Form4.InnerShadowLighter") return DrawInnerShadow(1);
    if (name == "Form4.InnerShadowLightest") return DrawInnerShadow(2);
    if (name == "Form4.InnerShadowWhite") return DrawInnerShadow(3);
    if (name == "Form4.ButtonOutline") return DrawButtonOutline();
    // Both spellings of the prefix are 11 characters long, so mid(11) yields the number in either
    // case: "Form5.frame13" gives 13 and "Form5.Frame1" gives 1.
    if (name.startsWith(QLatin1String("Form5.Frame")) || name.startsWith(QLatin1String("Form5.frame")))
        return DrawPictureFrame(name.mid(11).toInt());
    if (name == "Form1.TransparentFramePortrait") return DrawTransparentFrame(0);
    if (name == "Form1.TransparentFrameLandscape") return DrawTransparentFrame(1);
    if (name == "Form1.TransparentFrameSquare") return DrawTransparentFrame(2);
    if (name == "Form5.Image3") return DrawCheckerboard();
    if (name == "Form5.Image2") return DrawFrameButton(0);
    if (name == "Form5.CustomFramePicto") return DrawFrameButton(1);
    if (name == "SplashForm.Image2") return DrawSplashPicture();
    if (name == "SplashForm.Image3") return DrawSplashEmblem();
    if (name == "SplashForm.Image4") return DrawProductLogo();
    if (name == "SplashForm.Image1") return DrawSplashBusyStrip();
    if (name == "Form7.Image2") return DrawVeilBusyStrip();
    if (name == "Form8.Image1") return DrawDonateButton(false);
    if (name == "Form8.Image2") return DrawDonateButton(true);
    // Any other name falls through to a null QImage.
    return {};
}

// Encodes into an in-memory buffer. Only Storage::Jpeg selects JPEG; Grey, Rgb and Rgba are all
// written as PNG, and the channels stored follow the format of the image passed in. For PNG, Qt
// reads the quality as a compression setting, and the result stays lossless.
QByteArray EncodeStored(const QImage& image, Storage storage) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, storage == Storage::Jpeg ? "jpeg" : "png");
    // PNG: faster compression; the resources are compressed once more anyway.
    writer.setQuality(storage == Storage::Jpeg ? kJpegQuality : 30);
    // A failed write gives an empty array rather than partial bytes, so callers can test
    // isEmpty().
    if (!writer.write(image)) return {};
    return out;
}

// The table name is kept whole, dots included: "Form5.Frame1" becomes "Form5.Frame1.jpg" and
// "Form1.icon3" becomes "Form1.icon3.png".
QString StoredFileName(const PictureInfo& info) {
    return QLatin1String(info.name) + (info.storage == Storage::Jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"));
}

QImage ContactSheet(const std::vector<std::pair<QString, QImage>>& pictures, int cell) {
    // The column count is about 1800 pixels divided by the cell size, kept within 1..6. A cell of
    // 300 gives 6 columns, 500 gives 3, and anything over 1800 gives 1.
    const int label = 22, columns = std::clamp(1800 / cell, 1, 6);
    // Rounds up, so a partial last row still gets space: 13 pictures in 6 columns give (13 + 5) /
    // 6 = 3 rows. Each row is a cell plus a 22-pixel strip for the label.
    const int rows = (int(pictures.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * (cell + label), QImage::Format_RGB32);
    sheet.fill(QColor(236, 236, 232));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int cx = int(i % columns) * cell, cy = int(i / columns) * (cell + label);
        const QImage& img = pictures[i].second;
        // The largest scale that fits the picture inside the cell with 6 pixels of margin on each
        // side, capped at 4x. At cell 300 a 32 x 32 icon is drawn at 128 x 128 (the cap), and a
        // 1024 x 768 picture at 0.281, or 288 x 216.
        const double scale = std::min({4.0, double(cell - 12) / img.width(), double(cell - 12) / img.height()});
        // At least one pixel each way, so long thin strips stay visible: 4224 x 22 at scale 288 /
        // 4224 would round its height down to 1.
        const int w = std::max(1, int(img.width() * scale)), h = std::max(1, int(img.height() * scale));
        // Centres the scaled picture in its cell.
        const QRect target(cx + (cell - w) / 2, cy + (cell - h) / 2, w, h);
        // Pictures with alpha are shown over white, so their black shapes show as drawn.
        painter.fillRect(target, Qt::white);
        painter.drawImage(target, img);
        painter.setPen(QColor(40, 40, 40));
        // The label starts 4 pixels above the bottom of the cell and runs into the label strip. It
        // gives the name and the picture's real size, not the scaled size.
        painter.drawText(QRect(cx, cy + cell - 4, cell, label), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("%1  %2x%3").arg(pictures[i].first).arg(img.width()).arg(img.height()));
    }
    return sheet;
}

}  // namespace assets::gen
