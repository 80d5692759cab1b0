/*
 * Implements FramesModel. Each handler changes the frame settings in ctx.main.Frame or the panel's
 * fill colour, arms Timer1 with a delay, and calls notify so the window can show the model again.
 * The kind list only sets ItemIndex; FrameTypeEditChange then applies it to FrameKind and to the
 * shown controls. Timer1Timer redraws the 200 × 200 Image1 for the current kind and finishes with
 * the border. The brush-stroke preview pumps events, so rendering_ and renderPending_ turn a
 * change made during a render into exactly one later render.
 */
#include "tools/frames/frames_model.h"

#include <QCoreApplication>
#include <stdexcept>

#include "conversion/stroke_strip.h"
#include "conversion/triptych.h"
#include "languages/text_table.h"
#include "platform/questions.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"

namespace tools {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Rect;
using toolkit::Rgb;

namespace {

// Text-table lines of the realistic and coloured kind captions. They also form the "caption
// number" rows that UpDown2MouseUp and UpDown3MouseUp write.
constexpr int kLineRealistic = 123, kLineColoured = 124;
constexpr Rgb kGrey{0x80, 0x80, 0x80};

// The framework's colour value 0x00BBGGRR.
int colourValue(Rgb c) { return int(c.b) << 16 | int(c.g) << 8 | int(c.r); }

// A typed box's number: digits only, at most `limit`; nothing for an empty or foreign text.
std::optional<int> typedNumber(const QString& text, int limit) {
    // Text that is empty or rejected by IsNumber yields nothing, so the setting keeps its value.
    if (text.isEmpty() || !IsNumber(text)) return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // A digit string too long for qlonglong fails to convert and counts as the limit.
    if (!ok) return limit;
    // For example, with a limit of 500 the text "750" gives 500.
    return int(std::min<qlonglong>(v, limit));
}

}  // namespace

// The exception's message reaches the user through the catch in CustomFramePictoMouseDown.
toolkit::Bitmap FramesHost::readFramePicture(const QString&) {
    throw std::runtime_error("Pictures cannot be read here.");
}

FramesModel::FramesModel(toolkit::StyleContext& ctx, FramesHost& host)
    : Timer1([this] { Timer1Timer(); }), ctx_(ctx), host_(host), renderer_(ctx, host) {
    // As the window is built: the kind box shows the realistic frame and no row is selected yet; the
    // captions are in place before any handler runs.
    frameTypeEdit_ = languages::EnglishText().line(kLineRealistic);
    ApplyTexts(languages::EnglishText());
    FormCreate();
}

void FramesModel::notify() {
    if (changed) changed();
}

void FramesModel::armPreview(int milliseconds) { Timer1.setInterval(milliseconds); }

// ---------------------------------------------------------------------------------------------
// Texts

void FramesModel::ApplyTexts(const languages::TextTable& table, bool korean) {
    Button1 = korean ? QStringLiteral("\uD655\uC778") : QStringLiteral("OK");
    Caption = table.line(115);
    Label1 = table.line(116);
    Label3 = table.line(117);
    Label4 = table.line(118);
    Label2 = table.line(119);
    Label5 = table.line(120);
    realisticCaption_ = table.line(kLineRealistic);
    colouredCaption_ = table.line(kLineColoured);
    // Rebuilding from kFrameKindLines also drops any number suffix added to rows 2 and 3.
    ListOfFrames.clear();
    for (int line : kFrameKindLines) ListOfFrames << table.line(line);
    // If this text differs from the box's current text, FrameTypeEditChange re-applies the current
    // ItemIndex.
    setFrameTypeEdit(table.line(kLineRealistic));
    notify();
}

// ---------------------------------------------------------------------------------------------
// The kind

void FramesModel::setFrameTypeEdit(const QString& text) {
    // The same text does not re-apply the kind; ListOfFramesClick covers that case itself.
    if (text == frameTypeEdit_) return;
    frameTypeEdit_ = text;
    FrameTypeEditChange();
}

// Kinds follow the row order of kFrameKindLines. Lined (1) shows the line colour and the swap
// image, realistic (2) and coloured (3) show their numbers, triptych (4) shows spacing, and custom
// (6) shows its two controls. Simple, brush strokes and -1 show none of them.
void FramesModel::showKindControls(int kind) {
    FrameControls& c = controls;
    c.Image2 = kind == 1;
    c.Spacing = kind == 4;
    c.UpDown2 = kind == 2;
    c.UpDown3 = kind == 3;
    c.Shape2 = kind == 1;
    // The triptych has no use for the custom frame's button either.
    c.CustomFramePicto = kind == 6;
    c.AutoFitCheckBox = kind == 6;
}

void FramesModel::FrameTypeEditChange() {
    // The kind comes from ItemIndex, not from the box's text.
    showKindControls(ItemIndex);
    frame().FrameKind = ItemIndex;
    armPreview(500);
    notify();
}

void FramesModel::FrameTypeEditMouseDown() { DownArrowClick(); }

void FramesModel::DownArrowClick() {
    ListVisible = true;
    // The highlight opens on the chosen row.
    HotRow = ItemIndex;
    notify();
}

void FramesModel::ListOfFramesClick(int row) {
    // A row outside the list leaves the kind as it was but still closes the list.
    if (row >= 0 && row < conversion::kFrameKinds) {
        ItemIndex = row;
        // A click chooses the kind also when the box already shows its name (the realistic frame at
        // start): the chosen kind is what the finishing step applies.
        if (ListOfFrames.value(row) == frameTypeEdit_)
            FrameTypeEditChange();
        else
            setFrameTypeEdit(ListOfFrames.value(row));
    }
    ListVisible = false;
    HotRow = -1;
    notify();
}

void FramesModel::ListOfFramesMouseMove(int row) {
    // A repeat of the highlighted row changes nothing and sends no notify.
    if (!ListVisible || row < 0 || row >= conversion::kFrameKinds || row == HotRow) return;
    HotRow = row;
    notify();
}

void FramesModel::ListOfFramesMouseLeave() {
    ListVisible = false;
    HotRow = -1;
    notify();
}

// Unlike a list click, this leaves the box's text alone and arms no preview.
void FramesModel::setChosenKind(int kind) {
    ItemIndex = kind;
    frame().FrameKind = kind;
    showKindControls(kind);
    notify();
}

// ---------------------------------------------------------------------------------------------
// The other settings

void FramesModel::Shape1MouseDown() {
    // Without a dialog, or when it is cancelled, the colour stays as it was, but the preview is
    // still armed.
    if (chooseColour)
        if (const auto c = chooseColour(ctx_.panel.FrameFillColor)) ctx_.panel.FrameFillColor = *c;
    armPreview(200);
    notify();
}

void FramesModel::Shape2MouseDown() {
    if (chooseColour)
        if (const auto c = chooseColour(frame().FrameLineColor)) frame().FrameLineColor = *c;
    armPreview(200);
    notify();
}

void FramesModel::Image2Click() {
    std::swap(ctx_.panel.FrameFillColor, frame().FrameLineColor);
    armPreview(50);
    notify();
}

void FramesModel::TrackBarChange(int which, int position) {
    // Any `which` other than 0 or 1 moves the blue offset.
    position = std::clamp(position, -255, 255);
    toolkit::FrameState& f = frame();
    (which == 0 ? f.RedOffset : which == 1 ? f.GreenOffset : f.BlueOffset) = position;
    TrackBarHint = QString::number(position);
    notify();
    ctx_.processMessages();
    armPreview(200);
}

bool FramesModel::Edit1KeyPress(int key) {
    armPreview(500);
    // Every key arms the preview; only Return or Enter reports true.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void FramesModel::Edit1Change(const QString& text) {
    // This neither notifies nor arms the preview; the key press that typed the text arms it.
    if (const auto v = typedNumber(text, conversion::kMaxMargin)) frame().Margin = *v;
}

void FramesModel::Edit2Change(const QString& text) {
    if (const auto v = typedNumber(text, conversion::kMaxSpacing)) frame().Spacing = *v;
}

void FramesModel::UpDown1Changing(int position) {
    frame().Margin = std::clamp(position, 0, conversion::kMaxMargin);
    // The brush-stroke kind (5) waits for the button's release instead of following each step.
    if (frame().FrameKind != 5) armPreview(300);
    notify();
}

void FramesModel::UpDown1MouseUp() {
    if (frame().FrameKind == 5) armPreview(100);
}

void FramesModel::UpDown2Changing(int position) {
    frame().PictureNumber = std::clamp(position, 1, 12);
    armPreview(300);
    notify();
}

void FramesModel::UpDown3Changing(int position) {
    frame().ColourFrameNumber = std::clamp(position, 1, 5);
    armPreview(300);
    notify();
}

void FramesModel::UpDown2MouseUp() {
    if (frame().FrameKind != 2) return;
    // Row 2 becomes the realistic caption followed by " 7" when PictureNumber is 7. The new text
    // then runs FrameTypeEditChange, which arms the preview.
    ListOfFrames[2] = realisticCaption_ + QLatin1Char(' ') + QString::number(frame().PictureNumber);
    ItemIndex = 2;
    setFrameTypeEdit(ListOfFrames[2]);
}

void FramesModel::UpDown3MouseUp() {
    if (frame().FrameKind != 3) return;
    ListOfFrames[3] = colouredCaption_ + QLatin1Char(' ') + QString::number(frame().ColourFrameNumber);
    ItemIndex = 3;
    setFrameTypeEdit(ListOfFrames[3]);
}

void FramesModel::UpDown4Click(int position) {
    frame().UpDown4 = std::clamp(position, 1, 5);
    armPreview(300);
}

void FramesModel::UpDown5Changing(int position) {
    frame().Spacing = std::clamp(position, 0, conversion::kMaxSpacing);
    armPreview(300);
    notify();
}

void FramesModel::AutoFitCheckBoxMouseUp(bool checked) {
    frame().AutoFit = checked;
    armPreview(300);
}

void FramesModel::CustomFramePictoMouseDown(Qt::MouseButton button) {
    toolkit::FrameState& f = frame();
    if (button == Qt::RightButton) {
        // The built-in square is taken only if the asset exists, but the default frame is selected
        // either way.
        if (const Bitmap* square = ctx_.assets.find("Form1.TransparentFrameSquare")) f.TransparentFrame.assign(*square);
        f.UseDefaultFrame = true;
    } else {
        // The window hides around the file dialog and shows again whether or not a file was
        // chosen.
        if (hideWindow) hideWindow();
        ctx_.processMessages();
        const QString path = platform::OpenFileName(owner, QString(), QString(),
                                                    QStringLiteral("Portable Network Graphics (*.png)|*.png"));
        if (!path.isEmpty()) {
            // A picture that cannot be read leaves the frame as it was.
            try {
                Bitmap picture = host_.readFramePicture(path);
                // 32 bits keep the picture's alpha.
                picture.setPixelFormat(toolkit::PixelFormat::pf32bit);
                f.TransparentFrame = std::move(picture);
                f.UseDefaultFrame = false;
            } catch (const std::exception& e) {
                // The frame fields are set only after a successful read, so a failure leaves them
                // untouched.
                platform::ShowMessage(owner, QString::fromUtf8(e.what()));
            }
        }
        if (showWindow) showWindow();
    }
    armPreview(500);
    notify();
}

// ---------------------------------------------------------------------------------------------
// The window

void FramesModel::FormCreate() {
    // A white preview with its border and the built-in custom frame, before any timer render.
    Image1.fill(toolkit::kWhite);
    drawBorder();
    frame().UseDefaultFrame = true;
    frame().FramedPictureLeft = frame().FramedPictureTop = 0;
}

void FramesModel::FormShow() {
    armPreview(200);
    // Clearing the closed flag lets a later brush-stroke render run to its end.
    FramesWindowClosed = false;
    Visible = true;
}

void FramesModel::FormActivate() {
    const int kind = frame().FrameKind;
    // An out-of-range kind, such as -1 before any choice, selects row 0.
    ItemIndex = kind < 0 || kind >= conversion::kFrameKinds ? 0 : kind;
    // The controls follow the selected kind also when the box's text stays as it was.
    showKindControls(ItemIndex);
    setFrameTypeEdit(ListOfFrames.value(ItemIndex));
    notify();
}

void FramesModel::FormClose() {
    FramesWindowClosed = true;
    // The raised flag makes a brush-stroke render that is in progress stop at its next side.
    Timer1.setInterval(0);
}

void FramesModel::FormHide() {
    Timer1.setInterval(0);
    Visible = false;
}

// ---------------------------------------------------------------------------------------------
// The preview

void FramesModel::fillRect(Rect r, Rgb colour) {
    Canvas c(Image1);
    c.brush().color = colour;
    c.brush().style = toolkit::BrushStyle::Solid;
    c.fillRect(r);
}

// The top-left corner of a frame picture: drawn as if 700 pixels square, the opening's corner found
// on column and row 180, then filled and the source drawn in it with half the margin.
void FramesModel::previewPictureFrame(const char* picture, const conversion::ColourOffsets* offsets) {
    // The source sits half the margin inside the opening. For example, margin 30 places it 15
    // pixels in.
    const int h = frame().Margin / 2;
    Image1.fill(toolkit::kWhite);
    if (const Bitmap* f = ctx_.assets.find(picture)) {
        Bitmap holder;
        // Only the top-left 200 × 200 part of the 700-pixel picture lands in the preview.
        Canvas(Image1).stretchDraw(Rect{0, 0, 700, 700}, toolkit::As24bit(*f, holder));
    }
    // No dark pixel on the way: the corner is the preview's own.
    int top = 0, left = 0;
    // Walks up column 180 from row 199 to the first dark pixel, the inner edge of the frame's top
    // side. Row 180 is walked the same way for the left side.
    for (int y = 199; y >= 0; --y)
        if (!conversion::IsLightFramePixel(Image1.scanLine(y) + 3 * 180)) {
            top = y;
            break;
        }
    for (int x = 199; x >= 0; --x)
        if (!conversion::IsLightFramePixel(Image1.scanLine(180) + 3 * x)) {
            left = x;
            break;
        }
    // The colour offsets tint only the frame picture, because the fill and the source are drawn
    // afterwards. Bytes are in blue, green, red order, and each is held to 0..255.
    if (offsets) {
        for (int y = 0; y < 200; ++y) {
            uint8_t* row = Image1.scanLine(y);
            for (int x = 0; x < 200; ++x) {
                uint8_t* p = row + 3 * x;
                p[0] = toolkit::clampByte(p[0] + offsets->blue);
                p[1] = toolkit::clampByte(p[1] + offsets->green);
                p[2] = toolkit::clampByte(p[2] + offsets->red);
            }
        }
    }
    // The fill covers the preview from the opening's corner to its right and bottom edges.
    fillRect(Rect{left, top, 200, 200}, ctx_.panel.FrameFillColor);
    Canvas(Image1).draw(left + h, top + h, ctx_.main.Image1);
}

void FramesModel::previewTriptych() {
    const toolkit::FrameState& f = frame();
    const Bitmap& source = ctx_.main.Image1;
    const Rgb fill = ctx_.panel.FrameFillColor;
    const int p = f.Margin;
    // The triptych's full size is computed in 64 bits, so a large margin or spacing cannot
    // overflow.
    const int64_t Wt = 2LL * p + source.width() + 2LL * f.Spacing, Ht = 2LL * p + source.height();
    // Compares the 0x00BBGGRR value: a white fill (16777215) gets a grey background, and black (0)
    // a white one.
    Image1.fill(colourValue(fill) >= 10648000 ? kGrey : toolkit::kWhite);
    if (Wt <= 0 || Ht <= 0) return;
    Bitmap copy;
    copy.assign(source);
    copy.setPixelFormat(toolkit::PixelFormat::pf24bit);
    Rect r;
    if (Wt >= Ht) {
        // For example, Wt 400 and Ht 300 give 150 / 2 = 75, a band over rows 25..175 at full
        // width.
        const int d = int(toolkit::Floor(double(Ht) / double(Wt) * 200)) / 2;
        r = Rect{0, 100 - d, 200, 100 + d};
    } else {
        const int d = int(toolkit::Floor(double(Wt) / double(Ht) * 200)) / 2;
        r = Rect{100 - d, 0, 100 + d, 200};
    }
    fillRect(r, fill);
    conversion::MakeTriptych(copy, p, f.Spacing, fill);
    Canvas(Image1).stretchDraw(r, copy);
}

bool FramesModel::previewBrushStrokes() {
    const int p = frame().Margin, h = p / 2;
    // A first, quick preview of the fill bands and the source is shown and events are pumped
    // before any stroke is painted.
    Image1.fill(toolkit::kBlack);
    fillRect(Rect{2, 2, 200, h + 2}, ctx_.panel.FrameFillColor);
    fillRect(Rect{2, 2, h + 2, 200}, ctx_.panel.FrameFillColor);
    Canvas(Image1).draw(h, h, ctx_.main.Image1);
    notify();
    ctx_.processMessages();
    // Margins of 350 or more keep this plain band and paint no strokes.
    if (p >= 350) return true;  // the plain fill-colour band
    const styles::StyleRow* row = styles::FindStyle(15);
    if (!row || !row->painter) return true;
    ctx_.main.DrawingFrame = true;
    ctx_.main.Busy = true;
    // The strip width is the margin rounded down to even, with a floor of 10. For example, 7 gives
    // 10 and 31 gives 30.
    const int m = std::max(10, 2 * (p / 2));
    for (conversion::StripSide side : {conversion::StripSide::Top, conversion::StripSide::Left}) {
        // A window closed during the pumped events stops the painting. Timer1Timer then skips the
        // border.
        if (FramesWindowClosed) return false;
        conversion::PaintStrokeStrip(ctx_, Image1, side, m, row->painter);
    }
    ctx_.processMessages();
    ctx_.main.Busy = false;
    // DrawingFrame stays raised until the next idle moment clears it.
    return true;
}

// Two nested one-pixel black frames at the preview's outer edge.
void FramesModel::drawBorder() {
    Canvas c(Image1);
    c.brush().color = toolkit::kWhite;
    c.pen().color = toolkit::kBlack;
    c.pen().width = 1;
    c.moveTo(0, 0);
    c.lineTo(199, 0);
    c.lineTo(199, 199);
    c.lineTo(0, 199);
    c.lineTo(0, 0);
    c.moveTo(1, 1);
    c.lineTo(198, 1);
    c.lineTo(198, 198);
    c.lineTo(1, 198);
    c.lineTo(1, 0);
}

void FramesModel::Timer1Timer() {
    Timer1.setInterval(0);
    // The brush-stroke preview pumps events: a change meanwhile renders again once it is done.
    if (rendering_) {
        renderPending_ = true;
        return;
    }
    rendering_ = true;
    ++PreviewRenders;
    toolkit::FrameState& f = frame();
    f.FramedPictureLeft = f.FramedPictureTop = 0;
    // The preview is reallocated whenever its size is no longer 200 × 200.
    if (Image1.width() != 200 || Image1.height() != 200) Image1 = Bitmap(200, 200);
    const int kind = f.FrameKind, p = f.Margin, h = p / 2;
    bool stopped = false;
    if (kind == 6) {
        // The custom frame is drawn only while the window is visible. The border is still added
        // below.
        if (Visible) renderer_.PreviewCustomFrame(Image1);
        notify();
    }
    if (kind == 2) previewPictureFrame(conversion::RealisticFramePicture(f.PictureNumber), nullptr);
    // Simple, lined and any out-of-range kind share this grey preview, with fill bands half the
    // margin wide.
    if ((kind == 0 || kind == 1 || kind < 0 || kind >= conversion::kFrameKinds) && p >= 0) {
        Image1.fill(kGrey);
        fillRect(Rect{2, 2, 200, h + 2}, ctx_.panel.FrameFillColor);
        fillRect(Rect{2, 2, h + 2, 200}, ctx_.panel.FrameFillColor);
        Canvas(Image1).draw(h, h, ctx_.main.Image1);
        if (kind == 1) {
            Canvas c(Image1);
            c.pen().color = f.FrameLineColor;
            c.pen().width = 1;
            c.moveTo(h - 2, h - 2);
            c.lineTo(200, h - 2);
            c.moveTo(h - 2, h - 2);
            c.lineTo(h - 2, 200);
        }
    }
    if (kind == 3) {
        const conversion::ColourOffsets offsets{f.RedOffset, f.GreenOffset, f.BlueOffset};
        previewPictureFrame(conversion::ColouredFramePicture(f.ColourFrameNumber), &offsets);
    }
    if (kind == 4) previewTriptych();
    if (kind == 5 && p >= 0) stopped = !previewBrushStrokes();
    if (!stopped) drawBorder();
    rendering_ = false;
    notify();
    // A change that arrived during the render gets one more render 50 ms later.
    if (renderPending_) {
        renderPending_ = false;
        armPreview(50);
    }
}

}  // namespace tools
