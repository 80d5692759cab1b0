// The live preview of every registered style at 220 x 220, through the panel's preview path (crop,
// the style's preview slot, the finishing into the preview image), at the style's defaults.
// Run by hand: build-x/bench/preview_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>

#include "assets/repository.h"
#include "bench/bench_support.h"
#include "panel/preview.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "toolkit/texture.h"

namespace {

// ctx binds references to the members declared above it, and members initialise in declaration
// order, so it must stay declared after them.
struct PreviewRig {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    assets::Repository assets;
    toolkit::ProgressSink sink;
    toolkit::Views views;
    toolkit::StyleContext ctx{panel, main, flags, assets, sink, views};

    // Image1 is a photo-like picture of the preview's side, and Image2 a copy of it.
    PreviewRig() {
        styles::PrepareStartState(ctx);
        main.Image1 = bench::MakePhotoLike(panel::kPreviewSide, panel::kPreviewSide);
        main.Image2.assign(main.Image1);
        panel.Visible = true;
    }

    void select(const styles::StyleRow& row) { styles::MakeStyleCurrent(panel, flags, row.index); }

    // Follows the panel's preview path. The current style becomes the preview style, the crop side
    // follows the zoom, and a fresh preview bitmap of the crop's size is made before rendering and
    // showing.
    void render() {
        // Cleared before each render, so a flag left raised by an earlier render cannot carry into
        // this one.
        flags.AbortRequested = false;
        panel.PreviewStyle = panel.StyleIndex;
        panel.CropWidth = panel.CropHeight = panel::CropSide(panel.PreviewZoom);
        toolkit::Bitmap crop = panel::TakeCrop(panel, main.Image1);
        panel.PreviewBitmap = toolkit::Bitmap(crop.width(), crop.height());
        panel::RenderStyle(ctx, crop);
        panel::ShowPreviewBitmap(panel);
    }
};

void BM_Preview(benchmark::State& state) {
    // One rig serves every style's case. Selecting the row on each iteration puts its style back
    // in place after the previous case.
    static PreviewRig rig;
    const styles::StyleRow& row = styles::StyleRegistry()[size_t(state.range(0))];
    // A row with no preview slot is still timed, and its label says the crop is shown.
    state.SetLabel(std::string(row.name) + (row.preview ? "" : " (not built: crop shown)"));
    for (auto _ : state) {
        rig.select(row);
        rig.render();
        benchmark::DoNotOptimize(rig.panel.PreviewImage.scanLine(0));
    }
    // 0.0484 megapixels per iteration, the 220 x 220 preview, as a rate.
    state.counters["MP/s"] =
        benchmark::Counter(0.0484 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Preview)->DenseRange(0, styles::kStyleCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Without a platform set, the offscreen one lets this run with no display. It must be set
    // before the application object exists.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);  // fonts for the styles that write text
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
