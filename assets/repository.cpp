/*
 * Hands out the embedded pictures by name, building each one on first request and keeping it in
 * pictures_ for later lookups. kParts fixes every accepted name with its expected size, alpha flag
 * and source. find looks the name up in kParts and then does one of these: loads a PNG or JPEG
 * resource, decodes raw rows, copies or tiles another part through a recursive find, or makes a
 * clear picture. writable and replace let callers change cached pictures, except
 * StandardPaintBrush3D, which restoreStandardPaintBrush3D puts back over PaintBrush3D. The
 * constructor registers both resource sets before any lookup can happen.
 */
#include "assets/repository.h"

#include <QDebug>
#include <QImage>
#include <QResource>
#include <cstring>
#include <stdexcept>

#include "assets/stored.h"

// The resources live in a static library: naming their initialiser keeps the linker from
// dropping them. It must be called outside any namespace.
static void InitPictureResources() {
    Q_INIT_RESOURCE(pictures);
    Q_INIT_RESOURCE(start_pictures);
}

namespace assets {

namespace {

using toolkit::Bitmap;
using toolkit::PixelFormat;

// How find builds a part's picture; Copy and Tile also read the part named in Part::from.
enum class Source {
    Stored,     // a picture of its own in the resources, as PNG
    Raw,        // a picture of its own in the resources, as raw rows (assets/stored.h): taken at start
    Jpeg,       // a picture of its own in the resources, as JPEG (the photographic frames)
    Copy,       // a copy of another part's picture
    Tile,       // the top-left tile of another part's picture
    Transparent // a clear 32-bit picture of the given size
};

// One table row. width and height must match decoded Stored, Jpeg and Raw pictures, and they set
// the size of Tile and Transparent ones. alpha chooses the format for Stored and Jpeg and is
// checked for Raw. from is read only by Copy and Tile.
struct Part {
    const char* name;
    int width, height;
    bool alpha;
    Source source = Source::Stored;
    const char* from = nullptr;
};

// Every part, with the size and format it has when first handed out.
const Part kParts[] = {
    {"CustomBrush", 64, 64, false},
    {"Image1", 1452, 1032, false},
    {"Form1ImageList1", 300, 600, false},
    {"Form1ImageList2", 1250, 2000, false},
    {"Form4ImageList1", 1280, 512, false, Source::Raw},
    {"PencilStroke", 100, 100, false},
    {"PencilStroke2", 100, 100, false},
    {"PaintBrush3D", 94, 95, true, Source::Copy, "StandardPaintBrush3D"},
    {"StandardPaintBrush3D", 94, 95, true},
    {"PaintBrushSim", 80, 80, true},
    {"PaintBrushSim2", 54, 56, true},
    {"PaintBrushSim3", 38, 39, true},
    {"Painting4Brush", 507, 239, true},
    {"Painting4Brush1", 255, 180, true},
    {"Painting4Brush2", 354, 114, true},
    {"Painting4Brush3", 300, 126, true},
    {"Painting4Brush4", 223, 115, true},
    {"Default_Brushes", 2048, 1536, true},
    {"Crosshatch_brushes", 2048, 1024, true},
    {"Pastel_Brushes", 2048, 512, true},
    {"Painting11Custom_brushes", 750, 664, true},
    {"BrushImage", 256, 256, true, Source::Transparent},
    {"Form1.Image1", 1024, 768, false},
    {"Form1.Image3", 512, 166, false, Source::Raw},
    {"Form1.PencilImage", 500, 500, false, Source::Raw},
    {"Form1.Watercolor_Texture", 1024, 768, false, Source::Raw},
    {"Form1.impasto_texture", 1024, 768, false, Source::Raw},
    {"Form1.BrushImage", 250, 250, false, Source::Tile, "Form1ImageList2"},
    {"LoaderForm.Strip", 888, 111, true},
    {"Form1.icon1", 32, 32, true},
    {"Form1.icon2", 32, 32, true},
    {"Form1.icon3", 32, 32, true},
    {"Form1.icon4", 32, 32, true},
    {"Form1.icon5", 32, 32, true},
    {"Form1.icon6", 32, 32, true},
    {"Form1.icon7", 32, 32, true},
    {"Form1.icon8", 32, 32, true},
    {"Form1.icon9", 32, 32, true},
    {"Form1.icon10", 32, 32, true},
    {"Form1.icon11", 32, 32, true},
    {"Form1.icon12", 32, 32, true},
    {"Form1.icon13", 32, 32, true},
    {"Form1.icon14", 32, 32, true},
    {"Form1.icon15", 32, 32, true},
    {"Form1.icon16", 32, 32, true},
    {"Form1.icon17", 32, 32, true},
    {"Form1.icon5off", 32, 32, true},
    {"Form1.icon6off", 32, 32, true},
    {"Form1.highlight", 48, 48, true},
    {"Form1.Reflection1", 532, 9, true},
    {"Form1.reflection2", 116, 9, true},
    {"Form1.Reflection3", 532, 9, true},
    {"Form1.Reflection4", 116, 9, true},
    {"Form1.Reflection5", 532, 9, true},
    {"Form1.Reflection6", 116, 9, true},
    {"Form1.Reflection7", 532, 9, true},
    {"Form1.Reflection8", 116, 9, true},
    {"Form1.MenuImageList", 448, 16, true},
    {"Form1.MenuImageListNegative", 448, 16, true},
    {"Form4.Image3", 17, 19, true},
    {"Form4.Image5", 17, 19, true},
    {"Form4.Image9", 17, 19, true},
    {"Form4.InnerShadowdark", 220, 220, true},
    {"Form4.InnerShadowLighter", 220, 220, true},
    {"Form4.InnerShadowLightest", 220, 220, true},
    {"Form4.InnerShadowWhite", 220, 220, true},
    {"Form4.ButtonOutline", 122, 64, true},
    {"Form5.Frame1", 1500, 1125, false, Source::Jpeg},
    {"Form5.Frame2", 1500, 1125, false, Source::Jpeg},
    {"Form5.Frame3", 1500, 1125, false, Source::Jpeg},
    {"Form5.Frame4", 1500, 1125, false, Source::Jpeg},
    {"Form5.Frame5", 1500, 1125, false, Source::Jpeg},
    {"Form5.Frame6", 2551, 1945, false, Source::Jpeg},
    {"Form5.Frame7", 892, 600, false, Source::Jpeg},
    {"Form5.Frame8", 799, 598, false, Source::Jpeg},
    {"Form5.Frame10", 1800, 1453, false, Source::Jpeg},
    {"Form5.Frame11", 1796, 1496, false, Source::Jpeg},
    {"Form5.frame12", 1800, 1475, false, Source::Jpeg},
    {"Form5.frame13", 1800, 1514, false, Source::Jpeg},
    {"Form5.frame14", 1800, 1466, false, Source::Jpeg},
    {"Form1.TransparentFramePortrait", 2100, 2500, true},
    {"Form1.TransparentFrameLandscape", 2439, 2024, true},
    {"Form1.TransparentFrameSquare", 2030, 2058, true},
    {"Form5.Image3", 200, 200, false},
    {"Form5.Image2", 35, 79, true},
    {"Form5.CustomFramePicto", 42, 37, true},
    {"SplashForm.Image2", 327, 315, false},
    {"SplashForm.Image3", 124, 124, false},
    {"SplashForm.Image4", 380, 105, true},
    {"SplashForm.Image1", 4224, 22, true},
    {"Form7.Image2", 2200, 15, true},
    {"Form8.Image1", 136, 60, true},
    {"Form8.Image2", 136, 60, true},
};

// Linear scan of kParts that returns the first row with an equal name, or nullptr for any unknown
// name. find, writable and replace all treat that nullptr as "no such picture".
const Part* findPart(std::string_view name) {
    for (const Part& p : kParts)
        if (name == p.name) return &p;
    return nullptr;
}

// Copies the first height rows of the sheet, taking the first width pixels of each. width and
// height must not exceed the sheet's size. For Form1.BrushImage that is the top-left 250 x 250 of
// the 1250 x 2000 Form1ImageList2.
Bitmap topLeftTile(const Bitmap& sheet, int width, int height) {
    Bitmap tile(width, height, sheet.pixelFormat());
    // Only pixel bytes are copied, not row padding: at 3 bytes per pixel a 250-pixel tile row is
    // 750 bytes.
    const int bytes = width * sheet.bytesPerPixel();
    for (int y = 0; y < height; ++y) std::memcpy(tile.scanLine(y), sheet.scanLine(y), size_t(bytes));
    return tile;
}

}  // namespace

// Registration happens in the constructor, so every Repository, including a function-local static
// one, has the resources before its first find.
Repository::Repository() { InitPictureResources(); }

// Returns every table name in kParts order, decoded or not; it is static, so it needs no instance.
QStringList Repository::names() {
    QStringList list;
    for (const Part& p : kParts) list << QString::fromLatin1(p.name);
    return list;
}

// A const method that still fills the mutable cache. A failed build returns nullptr and caches
// nothing, so a later call for the same name tries again and warns again.
const Bitmap* Repository::find(std::string_view name) const {
    // The std::less<> comparator lets the map search with the string_view directly, without
    // building a std::string.
    if (auto it = pictures_.find(name); it != pictures_.end()) return &it->second;
    const Part* part = findPart(name);
    if (!part) return nullptr;
    Bitmap picture;
    switch (part->source) {
        case Source::Stored:
        case Source::Jpeg: {
            // For example, Form5.Frame1 (Jpeg) becomes :/pictures/Form5.Frame1.jpg and CustomBrush
            // (Stored) becomes :/pictures/CustomBrush.png.
            const QString path = QStringLiteral(":/pictures/%1.%2")
                                     .arg(QLatin1String(part->name),
                                          part->source == Source::Jpeg ? QLatin1String("jpg") : QLatin1String("png"));
            QImage image(path);
            // A resource that fails to load gives a null image. A size that differs from the table
            // also counts as damaged, so callers can rely on the listed size.
            if (image.isNull() || image.width() != part->width || image.height() != part->height) {
                qWarning() << "embedded picture" << path << "is missing or damaged";
                return nullptr;
            }
            // StoredToBitmap converts to ARGB32 when alpha is set and passes the image unchanged
            // otherwise.
            picture = StoredToBitmap(image, part->alpha);
            break;
        }
        case Source::Raw: {
            const QString path = QStringLiteral(":/pictures/%1.raw").arg(QLatin1String(part->name));
            const QResource resource(path);
            // Uncompressed resource bytes go straight to DecodeRawPicture, which may wrap them in
            // place under the contract in stored.h.
            if (resource.compressionAlgorithm() == QResource::NoCompression) {
                picture = DecodeRawPicture(resource.data(), resource.size());
            } else {
                // Not expected (the build stores them uncompressed), but still readable.
                const QByteArray bytes = resource.uncompressedData();
                // The decoder can wrap this temporary buffer when it happens to be 4-byte aligned,
                // which is why the next line takes a private copy.
                picture = DecodeRawPicture(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
                picture.scanLine(0);  // its own copy: `bytes` goes away
            }
            // Raw data carries its own header, so this check also compares the pixel format:
            // pf32bit must go with alpha true, and anything else with alpha false.
            if (picture.width() != part->width || picture.height() != part->height ||
                (picture.pixelFormat() == PixelFormat::pf32bit) != part->alpha) {
                qWarning() << "embedded picture" << path << "is missing or damaged";
                return nullptr;
            }
            break;
        }
        case Source::Copy: {
            // Recursing through find decodes and caches the source under its own name first. This
            // is how PaintBrush3D starts from StandardPaintBrush3D's picture.
            const Bitmap* original = find(part->from);
            // If the source fails, this part fails too and nothing is cached under its name.
            if (!original) return nullptr;
            picture.assign(*original);
            break;
        }
        case Source::Tile: {
            const Bitmap* sheet = find(part->from);
            if (!sheet) return nullptr;
            picture = topLeftTile(*sheet, part->width, part->height);
            break;
        }
        case Source::Transparent:
            picture = Bitmap(part->width, part->height, PixelFormat::pf32bit);
            // Filling with 0 clears every byte of every 32-bit pixel, alpha included, so the
            // picture is fully transparent.
            picture.image().fill(0u);
            break;
    }
    // Map nodes never move, and replace overwrites entries in place without erasing them. So the
    // returned pointer stays valid for the repository's life.
    return &pictures_.emplace(std::string(name), std::move(picture)).first->second;
}

// Builds the picture on demand like find. Changes made through the pointer land in the cache, so
// every later find returns the changed picture.
Bitmap* Repository::writable(std::string_view name) {
    // The built-in relief brush stays as built: it is what "Reset brush" restores.
    if (name == "StandardPaintBrush3D") return nullptr;
    // The const_cast only removes the const that find's return type adds; the bitmap itself lives
    // in the mutable map.
    return const_cast<Bitmap*>(find(name));
}

// Accepts any table name except StandardPaintBrush3D. It overwrites a cached picture or inserts
// one before the first decode, so a later find returns it without reading the resource. The new
// picture's size and format are not compared with the table.
void Repository::replace(std::string_view name, Bitmap picture) {
    if (!findPart(name) || name == "StandardPaintBrush3D")
        throw std::out_of_range("no replaceable embedded picture named " + std::string(name));
    if (auto it = pictures_.find(name); it != pictures_.end()) it->second = std::move(picture);
    else pictures_.emplace(std::string(name), std::move(picture));
}

// Puts StandardPaintBrush3D's picture into a fresh bitmap and passes it to replace. This makes
// PaintBrush3D match the built-in brush again. The source stays as built, because writable and
// replace both refuse to change it.
void Repository::restoreStandardPaintBrush3D() {
    Bitmap copy;
    copy.assign(picture("StandardPaintBrush3D"));
    replace("PaintBrush3D", std::move(copy));
}

}  // namespace assets
