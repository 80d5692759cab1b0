// The release of a retouch stroke on a 12-megapixel result, for every style: the stroke covers a box
// of about 200 x 200 pixels (one dab of a 179-pixel brush and its 10-pixel margin), and the time is
// that of the release alone: the re-render of the box, the blend, the view refresh and the history
// snapshot.
// Run by hand: build/bench/retouch_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/bench_support.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/retouch_brush.h"
#include "pictures/picture_io.h"
#include "platform/files.h"
#include "styles/registry.h"
#include "toolkit/texture.h"

namespace {

struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<mainwindow::Application> app;
    mainwindow::MainWindow* w = nullptr;

    Rig() {
        mainwindow::Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<mainwindow::Application>(o);
        app->createWindows();
        w = app->Form1.get();
        w->AppIdle();
        const QString path = dir.filePath(QStringLiteral("photo.bmp"));
        platform::WriteFileAtomically(path, pictures::EncodeBmp24(bench::MakePhotoLike(4000, 3000)));
        w->LoadImageFile(path);
        w->setZoom(10);
        w->AppIdle();
        toolkit::LoadTextureTables(*app->ctx);
        w->retouchBrush().Button4Click();
        w->commands().setBrushSize(179);
        w->AppIdle();
    }

    void select(const styles::StyleRow& row) {
        toolkit::PanelState& panel = app->panel;
        panel.StyleIndex = row.index;
        panel.sliders[toolkit::TrackBar2].min = row.panel.p2Min;
        panel.sliders[toolkit::TrackBar2].max = row.panel.p2Max;
        for (int c = 0; c < toolkit::kSliderCount; ++c) {
            auto& s = panel.sliders[size_t(c)];
            s.position = std::clamp(row.defaults[size_t(c)], s.min, s.max);
            s.caption = QString::number(s.position);
        }
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QWidget* view = w->Image2;
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
};

std::unique_ptr<Rig> rigInstance;  // lives inside main, while the application object does

void BM_RetouchRelease(benchmark::State& state) {
    if (!rigInstance) rigInstance = std::make_unique<Rig>();
    Rig& rig = *rigInstance;
    const styles::StyleRow& row = styles::StyleRegistry()[size_t(state.range(0))];
    state.SetLabel(row.name);
    rig.select(row);
    const QPoint centre(200, 150);  // the middle of the picture at zoom 10
    for (auto _ : state) {
        rig.send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
        QElapsedTimer t;
        t.start();
        rig.send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
        state.SetIterationTime(double(t.nsecsElapsed()) * 1e-9);
        rig.w->AppIdle();
    }
}
BENCHMARK(BM_RetouchRelease)
    ->DenseRange(0, styles::kStyleCount - 1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rigInstance.reset();
    return 0;
}
