// Every style's output pinned by a digest: each of the 31 registry rows, as the panel's preview and as
// the full-size run, on two small pictures made here, with the embedded pictures users get; each with
// one worker thread and with eight, which must give the same bytes.
//
// A digest changes only with a change that is meant to change a picture; the commit that changes one
// says why. To regenerate the table after such a change, run
//     ARTEMOR_PIN_UPDATE=1 build/tests/styles_tests --gtest_filter='*StylePins*'
// which passes, prints the whole table in source form after the tests (rows the filter left out keep
// their old values), and paste it over kPins below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "assets/repository.h"
#include "styles/painting/painting11.h"
#include "styles/sketch/new_pencil_sketch.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "toolkit/median.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

using namespace styles;
using namespace toolkit;

namespace {

// Per style: preview of the photo-like picture, preview of the odd one, full-size run of each.
enum Column { PreviewPhoto, PreviewOdd, FullPhoto, FullOdd, kColumns };
using PinRow = std::array<uint64_t, kColumns>;

// clang-format off
const std::array<PinRow, kStyleCount> kPins = {{
    /*  0 */ {0x6e60626d12f77f9full, 0x32cb9eac17f7e4f1ull, 0x16cb743d05fb0978ull, 0x743f1a04b6f9ff3dull},
    /*  1 */ {0x709a45a30ceddcb8ull, 0x35d29e5b3dd80e1cull, 0x709a45a30ceddcb8ull, 0x35d29e5b3dd80e1cull},
    /*  2 */ {0xf05f6718ba0017dbull, 0x552601bab1368504ull, 0xf05f6718ba0017dbull, 0x552601bab1368504ull},
    /*  3 */ {0x5220533e79cfb752ull, 0x0c642271c574ca4eull, 0x5220533e79cfb752ull, 0x0c642271c574ca4eull},
    /*  4 */ {0x0bd6cf737c9f7ebdull, 0x1308e19c208ad4dfull, 0x0bd6cf737c9f7ebdull, 0x1308e19c208ad4dfull},
    /*  5 */ {0xb0c0d7f9b56c2703ull, 0x48457fd27413bb06ull, 0xb0c0d7f9b56c2703ull, 0x48457fd27413bb06ull},
    /*  6 */ {0x494db06751dcc647ull, 0x880be3d4ed2dfa2eull, 0x494db06751dcc647ull, 0x880be3d4ed2dfa2eull},
    /*  7 */ {0x04ddae61c2f11ebcull, 0x7b59192f030ee847ull, 0xd894f288994f70bcull, 0xab1469464ac6e1a7ull},
    /*  8 */ {0xb5767ae380175750ull, 0x173b9d0685d80d6eull, 0xef5cb254e3d9184full, 0x0bc23f00d3335f89ull},
    /*  9 */ {0x50a9ae4364e68c1cull, 0x4c402cdc9edc2b9eull, 0xa457eea5240e4dc0ull, 0xfb7be262c6919f78ull},
    /* 10 */ {0x2fdd095e9f3dab67ull, 0x27ed88f21aa7f343ull, 0x68adc3f0a043c52aull, 0xf7bb3b45b59ee411ull},
    /* 11 */ {0x2a6d0ab578a07261ull, 0x2b5fbbf57afe63d7ull, 0x1fe67aeb26266c04ull, 0x6a7d654110810bddull},
    /* 12 */ {0x63edd0441af7bacbull, 0xe051be71a7406313ull, 0x63edd0441af7bacbull, 0xe051be71a7406313ull},
    /* 13 */ {0xafb58a9e8b9bd720ull, 0x563d73337d63986full, 0xafb58a9e8b9bd720ull, 0x563d73337d63986full},
    /* 14 */ {0xe6c7acd2c2796097ull, 0x5b6043e681b04834ull, 0xe6c7acd2c2796097ull, 0x5b6043e681b04834ull},
    /* 15 */ {0xb032f8aaaf833631ull, 0x022b7aa41d099b0cull, 0xb032f8aaaf833631ull, 0x022b7aa41d099b0cull},
    /* 16 */ {0xa344f6f402a2fa63ull, 0x396f83a6dfa3b48dull, 0xa344f6f402a2fa63ull, 0x396f83a6dfa3b48dull},
    /* 17 */ {0x0b875d7b5106b310ull, 0xc1bb0199d72eb052ull, 0x0b875d7b5106b310ull, 0xc1bb0199d72eb052ull},
    /* 18 */ {0x5ff852f648f76a50ull, 0xaff55617826caa63ull, 0x5ff852f648f76a50ull, 0xaff55617826caa63ull},
    /* 19 */ {0x5d06f2ac0cf7005cull, 0x660e768a336381c3ull, 0xd01f4f08eb576d48ull, 0xf927fba172580788ull},
    /* 20 */ {0x88544cfedb020730ull, 0xef97223e45d7b866ull, 0x88544cfedb020730ull, 0xef97223e45d7b866ull},
    /* 21 */ {0x37df4dc2b680f45cull, 0x65dc6d31bd571b79ull, 0x37df4dc2b680f45cull, 0x65dc6d31bd571b79ull},
    /* 22 */ {0x1ad2ea8d924a302eull, 0x931c37da44d6f33bull, 0xb744182ec96678a4ull, 0x61e8acef04bfbf75ull},
    /* 23 */ {0xf23df75a23491b75ull, 0x04a2285a2b9b0c55ull, 0xf23df75a23491b75ull, 0x04a2285a2b9b0c55ull},
    /* 24 */ {0xafd0905d038c4dcdull, 0x4a20f2eb71b7b117ull, 0xafd0905d038c4dcdull, 0x4a20f2eb71b7b117ull},
    /* 25 */ {0x487bb8f4e99367bdull, 0x5d66cd17069c3be1ull, 0x6f2e206308977628ull, 0x5d66cd17069c3be1ull},
    /* 26 */ {0x5f0d971e12d6af8full, 0x2fe370f50adc9c76ull, 0x5f0d971e12d6af8full, 0x2fe370f50adc9c76ull},
    /* 27 */ {0x8eaf499521eb4bb3ull, 0x3cdadabacfaddbe2ull, 0x8eaf499521eb4bb3ull, 0x3cdadabacfaddbe2ull},
    /* 28 */ {0xd2a02f2fa2a9520cull, 0xd78e4fb2496b825cull, 0x8c3aabf07758364cull, 0xe8f7529565290a05ull},
    /* 29 */ {0x615a3fbfed80f959ull, 0xf33faa20e9d1f94full, 0xb6df49f75dafe3c2ull, 0xb7399e7143c03fcbull},
    /* 30 */ {0x6f7d7433d0c65568ull, 0x72a5ee5dfd83e356ull, 0x6f7d7433d0c65568ull, 0x72a5ee5dfd83e356ull},
}};
// clang-format on

// The running random sequence the styles that do not seed themselves continue, and the seed the
// clock would give style 30.
constexpr uint32_t kRunningSeed = 1;
constexpr uint32_t kClockSeed = 437;

bool updating() {
    const char* v = std::getenv("ARTEMOR_PIN_UPDATE");
    return v && *v && std::string(v) != "0";
}

assets::Repository& repository() {
    static assets::Repository repo;
    return repo;
}

// What this run measured, for the update printout.
std::map<int, PinRow>& measured() {
    static std::map<int, PinRow> rows;
    return rows;
}

class PinPrinter : public testing::Environment {
public:
    void TearDown() override {
        if (!updating() || measured().empty()) return;
        std::printf("\n// clang-format off\nconst std::array<PinRow, kStyleCount> kPins = {{\n");
        for (int s = 0; s < kStyleCount; ++s) {
            const auto it = measured().find(s);
            const PinRow& r = it != measured().end() ? it->second : kPins[size_t(s)];
            std::printf("    /* %2d */ {", s);
            for (int c = 0; c < kColumns; ++c)
                std::printf("0x%016" PRIx64 "ull%s", r[size_t(c)], c + 1 < kColumns ? ", " : "},\n");
        }
        std::printf("}};\n// clang-format on\n");
    }
};
[[maybe_unused]] testing::Environment* const kPrinter = testing::AddGlobalTestEnvironment(new PinPrinter);

// The state the program is in when a style runs: the main window's pictures and tables ready, the
// style current with its defaults, the source shown on the left and an earlier result on the right.
struct Rig {
    PanelState panel;
    MainState main;
    RunFlags flags;
    ProgressSink sink;
    Views views;
    StyleContext ctx{panel, main, flags, repository(), sink, views};
    const std::unique_ptr<TextureTable> watercolour = std::make_unique<TextureTable>(WatercolorTexture);
    const std::unique_ptr<TextureTable> impasto = std::make_unique<TextureTable>(ImpastoTexture);

    Rig(const StyleRow& row, const Bitmap& source, bool preview) {
        // An empty stroke cache (other tests leave theirs built from their own stroke pictures), then the
        // state every run starts from.
        for (Bitmap& b : RotatedPencilStrokes) b = Bitmap();
        styles::PrepareStartState(ctx);  // loads the texture tables: the ones other tests find are given back
        styles::MakeStyleCurrent(panel, flags, row.index);
        main.Image1.assign(source);
        main.Image2 = graphic_test::pattern(source.width(), source.height());
        main.SourceWidth = main.ResultWidth = source.width();
        main.SourceHeight = main.ResultHeight = source.height();
        ComputeMeanColour(ctx, main.Image1);
        // Style 14 is its soften-and-texture step alone: pin it with both on (normal strength, the first
        // paper tile); every other style runs with the options off.
        panel.CheckBox2 = panel.CheckBox3 = row.index == 14;
        panel.TextureListIndex = 1;
        panel.Visible = preview;
        flags.AbortRequested = false;
        SetRandSeed(kRunningSeed);
        SetPainting11Seed(kClockSeed);
    }
    ~Rig() {
        SetPainting11Seed(std::nullopt);
        WatercolorTexture = *watercolour;
        ImpastoTexture = *impasto;
    }
};

// The preview as the panel makes it: the crop (here the whole picture, and the crop fields say so) through the style's preview
// slot, with Busy set around styles 17, 18 and 19; style 14 has no slot and the panel shows its
// soften-and-texture step alone.
Bitmap previewOf(const StyleRow& row, const Bitmap& source) {
    Rig rig(row, source, true);
    rig.panel.PreviewStyle = row.index;
    rig.panel.CropLeft = rig.panel.CropTop = 0;
    rig.panel.CropWidth = source.width();
    rig.panel.CropHeight = source.height();
    rig.main.Busy = row.index == 17 || row.index == 18 || row.index == 19;
    Bitmap crop;
    crop.assign(source);
    Bitmap dst(source.width(), source.height());
    if (row.preview) {
        row.preview(rig.ctx, crop, dst);
    } else {  // style 14: what the panel shows of it
        dst.fill(kWhite);
        ApplySoftenAndTexture(rig.ctx, crop, dst);
    }
    return dst;
}

// The full-size run through the style's run slot: its result picture.
Bitmap fullRunOf(const StyleRow& row, const Bitmap& source) {
    Rig rig(row, source, false);
    RunHost host;
    if (row.fullRun) row.fullRun(rig.ctx, host);
    return rig.main.Image2;
}

// The worker threads a test uses, given back afterwards.
class ThreadCountScope {
public:
    explicit ThreadCountScope(int threads) { SetThreadCount(threads); }
    ~ThreadCountScope() { SetThreadCount(0); }
    ThreadCountScope(const ThreadCountScope&) = delete;
    ThreadCountScope& operator=(const ThreadCountScope&) = delete;
};

class StylePins : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StylePins, OutputMatchesItsDigest) {
    const StyleRow& row = StyleRegistry()[size_t(std::get<0>(GetParam()))];
    const ThreadCountScope threads(std::get<1>(GetParam()));
    static const Bitmap photo = graphic_test::photoLike(160, 120);
    static const Bitmap odd = graphic_test::photoLike(37, 23);
    PinRow got{};
    got[PreviewPhoto] = graphic_test::digest(previewOf(row, photo));
    got[PreviewOdd] = graphic_test::digest(previewOf(row, odd));
    got[FullPhoto] = graphic_test::digest(fullRunOf(row, photo));
    got[FullOdd] = graphic_test::digest(fullRunOf(row, odd));
    measured()[row.index] = got;
    if (updating()) return;
    const char* names[kColumns] = {"preview 160 x 120", "preview 37 x 23", "full size 160 x 120", "full size 37 x 23"};
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(got[size_t(c)], kPins[size_t(row.index)][size_t(c)])
            << row.name << ", " << names[c] << ", " << std::get<1>(GetParam())
            << " threads: the picture changed (see the comment at the top of this file)";
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, StylePins, testing::Combine(testing::Range(0, kStyleCount), testing::Values(1, 8)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "Style" + std::to_string(std::get<0>(info.param)) + "Threads" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The same pictures with every loop that takes its grain from GrainFor or RowGrain cut into chunks of
// a few rows and a last one of a single row: the bands' ends, where a band reads its neighbours' rows
// as they were, are run here, which the usual grain, one chunk at these sizes, never does. The bytes
// are the same however a loop is cut.
class FineGrainScope {
public:
    FineGrainScope() { SetFineGrain(true); }
    ~FineGrainScope() { SetFineGrain(false); }
    FineGrainScope(const FineGrainScope&) = delete;
    FineGrainScope& operator=(const FineGrainScope&) = delete;
};

class StylePinsFineGrain : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StylePinsFineGrain, OutputMatchesItsDigest) {
    const StyleRow& row = StyleRegistry()[size_t(std::get<0>(GetParam()))];
    const ThreadCountScope threads(std::get<1>(GetParam()));
    const FineGrainScope fine;
    static const Bitmap photo = graphic_test::photoLike(160, 120);
    static const Bitmap odd = graphic_test::photoLike(37, 23);
    const PinRow got = {graphic_test::digest(previewOf(row, photo)), graphic_test::digest(previewOf(row, odd)),
                        graphic_test::digest(fullRunOf(row, photo)), graphic_test::digest(fullRunOf(row, odd))};
    if (updating()) return;
    const char* names[kColumns] = {"preview 160 x 120", "preview 37 x 23", "full size 160 x 120", "full size 37 x 23"};
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(got[size_t(c)], kPins[size_t(row.index)][size_t(c)])
            << row.name << ", " << names[c] << ", " << std::get<1>(GetParam())
            << " threads, loops cut fine: the picture depends on where the chunks meet";
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, StylePinsFineGrain,
                         testing::Combine(testing::Range(0, kStyleCount), testing::Values(1, 8)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "Style" + std::to_string(std::get<0>(info.param)) + "Threads" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The stroke engine's position search on pictures where the painting never comes to differ from the
// source: a flat white picture gives every search its full run of draws (the background is white too).
// Full-size runs of the two styles that share the engine, with one thread and with eight.
TEST(StylePinsFlat, StrokeEngineOnAFlatPictureMatchesItsDigest) {
    const struct {
        int style;
        uint64_t digest;
    } cases[] = {{15, 0x04d5bbd044989690ull}, {16, 0x70368c7efb87e336ull}};
    Bitmap flat(64, 48);
    flat.fill(kWhite);
    for (const auto& c : cases) {
        for (int threads : {1, 8}) {
            const ThreadCountScope scope(threads);
            const uint64_t got = graphic_test::digest(fullRunOf(StyleRegistry()[size_t(c.style)], flat));
            if (updating()) {
                std::printf("style %d on the flat picture: 0x%016" PRIx64 "ull\n", c.style, got);
                continue;
            }
            EXPECT_EQ(got, c.digest) << "style " << c.style << ", " << threads << " threads";
        }
    }
}

// Painting 4 on a picture of few colours, where what a try's rectangle leaves outside its box meets
// later tries of the same colour: full-size runs at its defaults and with long strokes and many tries,
// with one thread and with eight.
TEST(StylePinsFewColours, Painting4MatchesItsDigest) {
    const struct {
        std::array<int, 5> sliders;
        uint64_t digest;
    } cases[] = {{{20, 80, 25, 0, 30}, 0x73c68e3858e01a1bull}, {{128, 128, 50, 128, 128}, 0xcb7d26028c6a1a5cull}};
    Bitmap few = graphic_test::photoLike(160, 120);
    for (int y = 0; y < few.height(); ++y) {
        uint8_t* row = few.scanLine(y);
        for (int i = 0; i < 3 * few.width(); ++i) row[i] = row[i] >= 128 ? 255 : 0;
    }
    const StyleRow& style = StyleRegistry()[7];
    for (const auto& c : cases) {
        for (int threads : {1, 8}) {
            const ThreadCountScope scope(threads);
            Rig rig(style, few, false);
            for (size_t k = 0; k < 5; ++k) rig.panel.sliders[k].position = c.sliders[k];
            RunHost host;
            style.fullRun(rig.ctx, host);
            const uint64_t got = graphic_test::digest(rig.main.Image2);
            if (updating()) {
                std::printf("Painting 4 on few colours, P1 %d: 0x%016" PRIx64 "ull\n", c.sliders[0], got);
                continue;
            }
            EXPECT_EQ(got, c.digest) << "sliders from " << c.sliders[0] << ", " << threads << " threads";
        }
    }
}

// Limits of the styles that the two pin pictures and the default sliders never reach, each with a
// picture and sliders that do: full-size runs, with one thread and with eight.
TEST(StylePinsReach, LimitsThePinPicturesMissMatchTheirDigests) {
    // The photo-like picture with its contrast doubled: every channel reaches 0 and 255 over wide areas.
    auto fullRange = [](int w, int h) {
        Bitmap b = graphic_test::photoLike(w, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = b.scanLine(y);
            for (int i = 0; i < 3 * w; ++i) row[i] = uint8_t(std::clamp(2 * row[i] - 128, 0, 255));
        }
        return b;
    };
    const struct {
        const char* what;
        int style;
        std::array<int, 5> sliders;
        Bitmap picture;
        uint64_t digest;
        bool texture = false;  // the paper texture option
    } cases[] = {
        // the merge's mix of a source channel of 255, and its multiply layer at the lightest the slider
        // gives, where the products of bright pairs pass 255
        {"merge, full range", 13, {127, 0, 50, 0, 0}, fullRange(160, 120), 0x857c4afd4e68d6d7ull},
        {"merge, full range, multiply and lighten", 13, {60, 200, 100, 0, 0}, fullRange(160, 120), 0x5ead8820656081d3ull},
        // Pen & Ink sketch 2's edge lines where a flat area's response 6 v meets the limit (P1 - 15) x 5:
        // areas of grey 100 at 136, and the darker parts of the picture at 40 when it is lightened
        {"Pen & Ink sketch 2, limit 600", 21, {136, 160, 40, 0, 0}, graphic_test::photoLike(160, 120), 0x051bd498477fb0edull},
        {"Pen & Ink sketch 2, lightened", 21, {40, 255, 40, 0, 0}, fullRange(160, 120), 0x295c678e92b71482ull},
        // Emergence's tries per iteration take a third repeat once width div 102 + height div 77 reaches 20
        {"Emergence, 19 + 1", 22, {100, 80, 30, 25, 130}, graphic_test::photoLike(1938, 77), 0xc1d7a70865ba0470ull},
        {"Emergence, 18 + 1", 22, {100, 80, 30, 25, 130}, graphic_test::photoLike(1937, 77), 0x4a76977395d73390ull},
        // Painting 2's stroke lengths: from P1 250 on, (500 - n) div D passes the cap of 150; with P2 at
        // 255 every try paints, so the early cycles draw enough lengths for some to reach it
        {"Painting 2, longest strokes", 5, {255, 255, 25, 135, 135}, graphic_test::photoLike(160, 120), 0xeecf4841aaacc9f6ull},
        // Painting 9's edge darkening spares the last row and column, which only the texture makes
        // other than white in its edge layer
        {"Painting 9, textured", 27, {7, 170, 90, 127, 10}, graphic_test::photoLike(160, 120), 0x964040953af2c90aull, true},
    };
    for (const auto& c : cases) {
        const StyleRow& style = StyleRegistry()[size_t(c.style)];
        for (int threads : {1, 8}) {
            const ThreadCountScope scope(threads);
            Rig rig(style, c.picture, false);
            for (size_t k = 0; k < 5; ++k) rig.panel.sliders[k].position = c.sliders[k];
            rig.panel.CheckBox3 = c.texture;
            RunHost host;
            style.fullRun(rig.ctx, host);
            const uint64_t got = graphic_test::digest(rig.main.Image2);
            if (updating()) {
                std::printf("%s: 0x%016" PRIx64 "ull\n", c.what, got);
                continue;
            }
            EXPECT_EQ(got, c.digest) << c.what << ", " << threads << " threads";
        }
    }
}

}  // namespace
