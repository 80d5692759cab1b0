#include "styles/start_state.h"

#include <algorithm>

#include "styles/registry.h"
#include "toolkit/median.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

namespace {

toolkit::Bitmap as24(const toolkit::AssetSource& assets, const char* name) {
    toolkit::Bitmap b;
    if (const toolkit::Bitmap* p = assets.find(name)) {
        b.assign(*p);
        b.setPixelFormat(toolkit::PixelFormat::pf24bit);
    }
    return b;
}

}  // namespace

void PrepareMainStartState(toolkit::StyleContext& ctx) {
    toolkit::MainState& m = ctx.main;
    m.Busy = m.DrawingFrame = m.ManualBrushActive = m.ReshowPanel = m.RunEndedByStyle = false;
    m.EraseBackground = true;
    m.MeanRed = 116;
    m.MeanGreen = 149;
    m.MeanBlue = 69;

    m.Image3 = as24(ctx.assets, "Form1.Image3");
    m.PencilImage = as24(ctx.assets, "Form1.PencilImage");
    m.WatercolorTexture = as24(ctx.assets, "Form1.Watercolor_Texture");
    m.ImpastoTexture = as24(ctx.assets, "Form1.impasto_texture");
    // The paper tile until the panel chooses one: the sheet's first, so that the texture option never
    // presses a blank tile into a picture.
    m.Image4 = toolkit::Bitmap(256, 256);
    if (const toolkit::Bitmap* sheet = ctx.assets.find("Form4ImageList1"))
        toolkit::CopyImageTile(*sheet, m.Image4, 256, 256, 0, 0);
    m.BrushImage = toolkit::Bitmap();

    toolkit::InitEmptyHistogram();
    toolkit::FillAngleTable();
    if (!m.WatercolorTexture.isEmpty() && !m.ImpastoTexture.isEmpty()) toolkit::LoadTextureTables(ctx);
    m.PlgBltWorks = toolkit::TestPlgBltRotation(ctx);
}

void PreparePanelStartState(toolkit::PanelState& p) {
    for (const StyleRow& row : StyleRegistry())
        for (int c = 0; c < 5; ++c) p.DefaultParamValues[size_t(row.index)][size_t(c)] = row.defaults[size_t(c)];
    p.ParamValues = p.DefaultParamValues;
    p.StyleIndex = 0;
    p.PreviewStyle = 0;
    p.PreviewZoom = 100;
    p.TextureListIndex = 0;
    p.CustomBrushesLoaded = false;
    p.BrushAtlasLoaded = false;
}

void PrepareStartState(toolkit::StyleContext& ctx) {
    PrepareMainStartState(ctx);
    PreparePanelStartState(ctx.panel);
    toolkit::Randomize();
}

void ApplyStyleRanges(toolkit::PanelState& panel, int style) {
    const StyleRow* row = FindStyle(style);
    auto range = [&](toolkit::Slider s, int min, int max) {
        toolkit::SliderState& st = panel.sliders[size_t(s)];
        st.min = min;
        st.max = max;
        // A position outside the new range is held to it; the style's stored value is not touched.
        if (st.position < min || st.position > max) {
            st.position = std::clamp(st.position, min, max);
            st.caption = QString::number(st.position);
        }
    };
    range(toolkit::TrackBar1, 0, 255);
    if (row)
        range(toolkit::TrackBar2, row->panel.p2Min, row->panel.p2Max);
    else
        range(toolkit::TrackBar2, 0, 255);
}

void SetSlidersFromTable(toolkit::PanelState& panel, toolkit::RunFlags& flags, int style) {
    if (style < 0 || style >= toolkit::kParamTable) return;
    const auto stored = panel.ParamValues[size_t(style)];
    // P5 before P4: with P4 last, the rule that keeps P4 at or below P5 compares the style's own
    // values and cannot lower a stored P4 against the previous style's P5.
    for (toolkit::Slider s : {toolkit::TrackBar1, toolkit::TrackBar2, toolkit::TrackBar5, toolkit::TrackBar4,
                              toolkit::TrackBar3})
        toolkit::SetSliderPosition(panel, flags, s, stored[size_t(s)]);
}

void MakeStyleCurrent(toolkit::PanelState& panel, toolkit::RunFlags& flags, int style) {
    panel.StyleIndex = style;
    ApplyStyleRanges(panel, style);
    SetSlidersFromTable(panel, flags, style);
}

}  // namespace styles
