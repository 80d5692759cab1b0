// The sums "Painting 4" judges its tries by, over parts of a row, against the rule written out pixel by
// pixel: every start and end, so both the 16-pixel steps and the pixels left over are covered.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "styles/painting/angled_rect.h"
#include "styles/painting/painting4.h"
#include "styles/registry.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/context.h"

using styles::detail::JudgeSums;

namespace {

struct Row {
    std::vector<uint8_t> work, src;
    std::vector<uint16_t> err;
};

Row makeRow(int w, const uint8_t colour[3], uint32_t seed) {
    Row r;
    r.work.resize(size_t(3 * w));
    r.src.resize(size_t(3 * w));
    r.err.resize(size_t(w));
    uint32_t s = seed;
    auto next = [&] { return s = s * 1103515245u + 12345u, s >> 16; };
    for (int x = 0; x < w; ++x) {
        // Every fourth work pixel holds the colour, some others one channel of it.
        for (int c = 0; c < 3; ++c) {
            r.work[size_t(3 * x + c)] = x % 4 == 0 || (x % 7 == 0 && c == 1) ? colour[c] : uint8_t(next());
            r.src[size_t(3 * x + c)] = x % 5 == 0 ? uint8_t(colour[c] + 3 * (c + 1)) : uint8_t(next());
        }
        r.err[size_t(x)] = uint16_t(next() % 21676);
    }
    return r;
}

JudgeSums reference(const Row& r, int x0, int x1, const uint8_t colour[3], bool matchingOnly) {
    JudgeSums s;
    for (int x = x0; x < x1; ++x) {
        const uint8_t* w = &r.work[size_t(3 * x)];
        if (matchingOnly && !(w[0] == colour[0] && w[1] == colour[1] && w[2] == colour[2])) continue;
        const uint8_t* p = &r.src[size_t(3 * x)];
        const int db = p[0] - colour[0], dg = p[1] - colour[1], dr = p[2] - colour[2];
        ++s.count;
        s.before += r.err[size_t(x)];
        s.after += (dr * dr + dg * dg + db * db) / 3;
    }
    return s;
}

}  // namespace

TEST(Painting4Judging, RowSumsFollowThePixelRuleForEveryStartAndEnd) {
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 94}, {3, 4, 5}};
    // A row of many steps, and one shorter than a step, which the matching scan takes pixel by pixel.
    for (const int w : {90, 11})
    for (const auto& colour : colours) {
        const Row r = makeRow(w, colour, colour[2] + 1u);
        for (int x0 = 0; x0 <= w; ++x0)
            for (int x1 = x0; x1 <= w; ++x1) {
                const JudgeSums all = styles::detail::Painting4SpanSums(r.src.data(), r.err.data(), x0, x1, colour);
                const JudgeSums want = reference(r, x0, x1, colour, false);
                ASSERT_EQ(all.count, want.count) << x0 << ".." << x1;
                ASSERT_EQ(all.before, want.before) << x0 << ".." << x1;
                ASSERT_EQ(all.after, want.after) << x0 << ".." << x1;
                const JudgeSums some =
                    styles::detail::Painting4MatchingSums(r.work.data(), w, r.src.data(), r.err.data(), x0, x1, colour);
                const JudgeSums wantSome = reference(r, x0, x1, colour, true);
                ASSERT_EQ(some.count, wantSome.count) << x0 << ".." << x1;
                ASSERT_EQ(some.before, wantSome.before) << x0 << ".." << x1;
                ASSERT_EQ(some.after, wantSome.after) << x0 << ".." << x1;
            }
    }
}

// The floor the judging drops tries by never exceeds the error and stays within 2/3 per pixel of it,
// for every start and end of short and long runs, at the channel extremes where the running sums
// wrap, and for the longest runs the sums take and one beyond.
TEST(Painting4Judging, ColourErrorFloorStaysUnderTheError) {
    auto check = [](const std::vector<uint8_t>& src, int x0, int x1, const uint8_t colour[3]) {
        const int w = int(src.size() / 3);
        const auto b = styles::detail::Painting4ColourErrorBounds(src.data(), w, x0, x1, colour);
        int64_t want = 0;
        for (int x = x0; x < x1; ++x) {
            const int db = src[size_t(3 * x)] - colour[0], dg = src[size_t(3 * x + 1)] - colour[1],
                      dr = src[size_t(3 * x + 2)] - colour[2];
            want += (db * db + dg * dg + dr * dr) / 3;
        }
        ASSERT_EQ(b.error, want) << x0 << ".." << x1;
        ASSERT_LE(b.floor, want) << x0 << ".." << x1;
        ASSERT_GE(b.floor, want - 2 * (x1 - x0) / 3 - 1) << x0 << ".." << x1;
    };
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 94}, {3, 4, 5}};
    // A row shorter than the sixteen pixels the short runs are summed by takes them one by one.
    for (const int w : {200, 11})
    for (const auto& colour : colours) {
        const Row r = makeRow(w, colour, colour[1] + 7u);
        for (int x0 = 0; x0 <= w; ++x0)
            for (int x1 = x0; x1 <= w; ++x1) check(r.src, x0, x1, colour);
    }
    const int kLong = 8224 + 40;
    for (const uint8_t level : {uint8_t(0), uint8_t(255)}) {
        const std::vector<uint8_t> flat(size_t(3 * kLong), level);
        for (const uint8_t c : {uint8_t(255 - level), level, uint8_t(128)}) {
            const uint8_t colour[3] = {c, c, c};
            for (const auto& [x0, x1] : {std::pair{0, 8224}, std::pair{5, 8229}, std::pair{16, 8240},
                                         std::pair{3, 8228}, std::pair{0, kLong}})
                check(flat, x0, x1, colour);
        }
    }
}

// The columns where the work canvas may differ from the approximation: after any sequence of
// paintings, changes of the approximation and restores, every pixel outside them holds what the
// approximation does, and a restore leaves its columns equal to it and every other column as it was.
// A narrow row, one of several words of chunks and one of more words than one word of the row's
// summary of words in use covers, two rows kept apart; and rows in several groups restored together.
TEST(Painting4WorkDifference, PixelsOutsideTheColumnsMatchTheApproximation) {
    for (const auto& [w, h] : {std::pair{40, 2}, std::pair{2100, 2}, std::pair{4500, 2}, std::pair{40, 21}}) {
        styles::detail::WorkDifference d;
        d.all(w, h);
        std::vector<uint8_t> work(size_t(3 * w * h), 7), dst(size_t(3 * w * h), 9);
        uint32_t s = 99;
        auto next = [&](int n) { return s = s * 1103515245u + 12345u, int((s >> 16) % uint32_t(n)); };
        for (int step = 0; step < 4000; ++step) {
            const int y = next(h);
            const int a = next(w), b = a + next(w - a + 1);
            const uint8_t v = uint8_t(next(4));
            uint8_t* wr = work.data() + size_t(3 * w * y);
            uint8_t* dr = dst.data() + size_t(3 * w * y);
            switch (next(3)) {
                case 0:  // a rectangle laid on the work canvas
                    for (int x = a; x < b; ++x) wr[3 * x] = v;
                    d.mark(y, a, b);
                    break;
                case 1:  // the approximation changes
                    for (int x = a; x < b; ++x) dr[3 * x] = v;
                    d.mark(y, y + 1, a, b);
                    break;
                default: {
                    const std::vector<uint8_t> before = work;
                    const int y1 = y + 1 + next(h - y);  // rows [y, y1), several of them at once
                    if (y1 == y + 1) {
                        d.restore(y, a, b, wr, dr);
                    } else {
                        std::vector<uint8_t*> workRows, dstRows;
                        for (int r = 0; r < h; ++r)
                            workRows.push_back(work.data() + size_t(3 * w * r)), dstRows.push_back(dst.data() + size_t(3 * w * r));
                        d.restoreRows(y, y1, a, b, workRows.data(), dstRows.data());
                    }
                    for (int i = 0; i < 3 * w * h; ++i) {
                        const int x = (i % (3 * w)) / 3;
                        if (i / (3 * w) >= y && i / (3 * w) < y1 && x >= a && x < b) {
                            ASSERT_EQ(work[size_t(i)], dst[size_t(i)]) << "w " << w << ", step " << step << ", column " << x;
                        } else {
                            ASSERT_EQ(work[size_t(i)], before[size_t(i)]) << "w " << w << ", step " << step << ", column " << x;
                        }
                    }
                }
            }
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    if (!d.mayDiffer(r, x)) {
                        ASSERT_EQ(work[size_t(3 * (w * r + x))], dst[size_t(3 * (w * r + x))])
                            << "w " << w << ", step " << step << ", row " << r << ", column " << x;
                    }
                }
        }
    }
}

// The bound a try must reach before it is judged in full: never under what its pixels can add (its
// fill's error less 97 each, any other pixel of its box its excess over 97, less 97 for the count's
// one), and exactly that where the box and the fill start and end on whole steps of eight pixels.
TEST(Painting4Judging, PassMarginBoundsWhatThePixelsCanAdd) {
    constexpr int w = 70, h = 12;
    std::vector<uint8_t> src(size_t(3 * w * h)), dst(size_t(3 * w * h));
    uint32_t s = 7;
    auto next = [&](int n) { return s = s * 1103515245u + 12345u, int((s >> 16) % uint32_t(n)); };
    // Errors below and above 97 both: the approximation a small or a large step off the source.
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = uint8_t(next(256));
        dst[i] = uint8_t(src[i] + (next(3) == 0 ? next(9) : next(256)));
    }
    auto error = [&](int x, int y) {
        const uint8_t* a = &src[size_t(3 * (w * y + x))];
        const uint8_t* b = &dst[size_t(3 * (w * y + x))];
        const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
        return (dr * dr + dg * dg + db * db) / 3;
    };
    for (int trial = 0; trial < 400; ++trial) {
        const bool aligned = trial % 2 == 0;
        auto column = [&](int lo, int hi) { return aligned ? lo + (next(hi - lo + 1) / 8) * 8 : lo + next(hi - lo + 1); };
        const int left = aligned ? 8 * next(4) : next(w / 2);
        const int right = aligned ? left + 8 * (1 + next(4)) - 1 : left + next(w - left);
        const int top = next(h), bottom = top + next(h - top);
        std::vector<std::pair<int, int>> fill;
        int64_t most = -97;
        for (int y = top; y <= bottom; ++y) {
            // A run that may start before the box, end after it or be empty.
            int a = column(left, right + 1), b = column(a, right + 1);
            if (!aligned && next(4) == 0) a = std::max(0, left - next(3)), b = std::min(w, right + 1 + next(3));
            if (next(5) == 0) b = a;
            fill.push_back({a, b});
            for (int x = left; x <= right; ++x) {
                const int e = error(x, y);
                most += x >= a && x < b ? e - 97 : std::max(0, e - 97);
            }
        }
        const int64_t margin =
            styles::detail::Painting4PassMargin(src.data(), dst.data(), w, h, left, top, right, bottom, fill);
        if (aligned) {
            ASSERT_EQ(margin, most) << "trial " << trial;
        } else {
            ASSERT_GE(margin, most) << "trial " << trial;
        }
    }
}

// The bound from what the work canvas holds: never under what a try's pixels add, on a canvas that
// holds the try's colour where the approximation is far from the source and the source near the
// colour (those pixels add most), and in places where the approximation holds the colour too.
TEST(Painting4Judging, MarkedMarginBoundsWhatThePixelsAdd) {
    constexpr int w = 70, h = 12;
    const uint8_t colour[3] = {90, 160, 30};
    uint32_t s = 11;
    auto next = [&](int n) { return s = s * 1103515245u + 12345u, int((s >> 16) % uint32_t(n)); };
    auto q = [](const uint8_t* a, const uint8_t* b) {
        const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
        return (dr * dr + dg * dg + db * db) / 3;
    };
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> src(size_t(3 * w * h)), dst(size_t(3 * w * h)), work;
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = uint8_t(colour[i % 3] + next(40) - 20);
            dst[i] = uint8_t(next(3) == 0 ? src[i] + next(9) : next(256));
        }
        work = dst;
        for (int p = 0; p < w * h; ++p) {
            const int kind = next(6);
            if (kind == 0) std::memcpy(&work[size_t(3 * p)], colour, 3);  // the colour, marked
            if (kind == 1) std::memcpy(&work[size_t(3 * p)], colour, 3), std::memcpy(&dst[size_t(3 * p)], colour, 3);
            if (kind == 2) work[size_t(3 * p + next(3))] ^= uint8_t(1 + next(255));  // marked, another colour
        }
        const int left = next(w / 2), right = left + next(w - left), top = next(h), bottom = top + next(h - top);
        std::vector<std::pair<int, int>> fill, dots;
        int64_t fillError = 0, adds = -97;
        for (int y = top; y <= bottom; ++y) {
            int a = left + next(right - left + 2), b = a + next(right + 2 - a);
            if (next(4) == 0) a = std::max(0, left - next(3)), b = std::min(w, right + 1 + next(3));
            if (next(5) == 0) b = a;
            fill.push_back({a, b});
            for (int x = left; x <= right; ++x) {
                const size_t p = size_t(3 * (w * y + x));
                const bool inFill = x >= a && x < b;
                const bool dot = !inFill && next(12) == 0;
                if (dot) dots.push_back({y, x});
                if (inFill) fillError += q(&src[p], colour);
                if (inFill || dot || std::memcmp(&work[p], colour, 3) == 0) adds += q(&src[p], &dst[p]) - q(&src[p], colour) - 97;
            }
        }
        for (const int64_t floor : {fillError, fillError / 2}) {
            const int64_t margin = styles::detail::Painting4MarkedMargin(src.data(), dst.data(), work.data(), w, h, left,
                                                                         top, right, bottom, fill, dots, floor);
            ASSERT_GE(margin, adds) << "trial " << trial << ", floor " << floor;
        }
    }
}

// The bound for a try that no earlier try of its colour reaches, from the columns its drawing can
// reach and the marked ones: never under the excess over kPassGain of the box's pixels that it draws
// or that the work canvas marks (what they can add at most). The approximation is the source but at
// some of the pixels drawn and at the marked ones, so any such pixel the bound misses shows; for
// tries of every size at many angles, boxes of every offset against the bands and the difference's
// words, and pens of one to three pixels.
TEST(Painting4Judging, NearMarginBoundsWhatThePixelsCanAdd) {
    using namespace toolkit;
    constexpr int w = 300, h = 44;
    uint32_t s = 5;
    auto next = [&](int n) { return s = s * 1103515245u + 12345u, int((s >> 16) % uint32_t(n)); };
    for (int trial = 0; trial < 400; ++trial) {
        const int pen = 1 + trial % 3;
        const double cx = 40 + next(220), cy = 8 + next(28);
        const int lw = 1 + next(120), th = 1 + next(lw / 2 + 4), angle = next(360);
        const auto pts = styles::AngledRectCorners(cx, cy, lw, th, angle);
        Bitmap drawn(w, h, PixelFormat::pf24bit, kWhite);
        drawn.canvasState().pen.width = pen;
        drawn.canvasState().pen.color = kBlack;
        drawn.canvasState().brush.color = kBlack;
        Canvas(drawn).polygon(std::vector<Point>(pts.begin(), pts.end()));
        std::vector<uint8_t> src(size_t(3 * w * h)), dst, work;
        for (uint8_t& v : src) v = uint8_t(next(256));
        dst = src;
        work = src;
        std::vector<int> error(size_t(w * h), 0);
        std::vector<bool> marked(size_t(w * h), false);
        for (int p = 0; p < w * h; ++p) {
            marked[size_t(p)] = next(300) == 0;  // some words of the difference have none
            if (!marked[size_t(p)] && (drawn.scanLine(p / w)[3 * (p % w)] == 255 || next(4) != 0)) continue;
            for (int c = 0; c < 3; ++c) dst[size_t(3 * p + c)] = uint8_t(src[size_t(3 * p + c)] + 60 + next(100));
            const uint8_t* a = &src[size_t(3 * p)];
            const uint8_t* b = &dst[size_t(3 * p)];
            const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
            error[size_t(p)] = (dr * dr + dg * dg + db * db) / 3;
            std::memcpy(&work[size_t(3 * p)], &dst[size_t(3 * p)], 3);
            if (marked[size_t(p)]) work[size_t(3 * p)] ^= 1;
        }
        int left = w, right = -1, top = h, bottom = -1;
        for (const Point& p : pts)
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        left = std::max(0, left - next(4)), right = std::min(w - 1, right + next(4));
        top = std::max(0, top - next(4)), bottom = std::min(h - 1, bottom + next(4));
        int64_t most = -97;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const size_t p = size_t(w * y + x);
                if (drawn.scanLine(y)[3 * x] != 255 || marked[p]) most += std::max(0, error[p] - 97);
            }
        const int64_t margin =
            styles::detail::Painting4NearMargin(src.data(), dst.data(), work.data(), w, h, left, top, right, bottom, pts, pen);
        ASSERT_GE(margin, most) << "trial " << trial;
    }
}

// The bound for such a try that takes its fill's rows from their sums and the rest of its box from
// the columns its drawing can reach: never under what its pixels can add, its fill's error against
// its colour left out. The fill's pixels are all counted, some far from the approximation and some
// near it; the outline's and the marked ones add their excess, the others nothing. Over tries of
// every size at many angles, boxes that cut the fill or hold it with room, and pens of one to three.
TEST(Painting4Judging, NearFillMarginBoundsWhatThePixelsCanAdd) {
    using namespace toolkit;
    constexpr int w = 300, h = 44;
    uint32_t s = 9;
    auto next = [&](int n) { return s = s * 1103515245u + 12345u, int((s >> 16) % uint32_t(n)); };
    int tight = 0;
    for (int trial = 0; trial < 600; ++trial) {
        // Every fifth try upright, its fill on whole steps and bands, with nothing marked: there the
        // bound must be what the pixels add, to the unit.
        const bool exact = trial % 5 == 0;
        const int pen = exact ? 1 : 1 + trial % 3;
        double cx = 40 + next(220), cy = 8 + next(28);
        int lw = 1 + next(120), th = 1 + next(lw / 2 + 4), angle = next(360);
        if (exact) {
            lw = 8 * (1 + next(10)), th = 8 * (1 + next(3)), angle = 0;
            cx = 8 * (1 + next(20)) + lw / 2, cy = 8 * (1 + next(2)) + th / 2;
        }
        const auto pts = styles::AngledRectCorners(cx, cy, lw, th, angle);
        const std::vector<Point> corners(pts.begin(), pts.end());
        Bitmap drawn(w, h, PixelFormat::pf24bit, kWhite), filled(w, h, PixelFormat::pf24bit, kWhite);
        drawn.canvasState().pen.width = pen;
        drawn.canvasState().pen.color = kBlack;
        drawn.canvasState().brush.color = kBlack;
        Canvas(drawn).polygon(corners);
        filled.canvasState().pen.style = PenStyle::Clear;
        filled.canvasState().brush.color = kBlack;
        Canvas(filled).polygon(corners);
        int left = w, right = -1, top = h, bottom = -1;
        for (const Point& p : pts)
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        // Mostly the box the judging takes; sometimes one that cuts the fill.
        if (exact) {
        } else if (next(4) == 0) {
            left = std::max(0, left + next(8)), right = std::min(w - 1, std::max(left, right - next(8)));
        } else {
            left = std::max(0, left - next(4)), right = std::min(w - 1, right + next(4));
        }
        if (!exact) top = std::max(0, top - next(3)), bottom = std::min(h - 1, std::max(top, bottom + next(3)));
        // The fill's run of each row of the box, as the canvas fills it.
        std::vector<std::pair<int, int>> fill;
        for (int y = top; y <= bottom; ++y) {
            int a = 0, b = 0;
            for (int x = 0; x < w; ++x)
                if (filled.scanLine(y)[3 * x] != 255) {
                    if (a == b) a = x;
                    b = x + 1;
                }
            fill.push_back({a, b});
        }
        auto inFill = [&](int x, int y) {
            if (y < top || y > bottom) return false;
            const std::pair<int, int>& f = fill[size_t(y - top)];
            return x >= f.first && x < f.second;
        };
        std::vector<uint8_t> src(size_t(3 * w * h)), dst, work;
        for (uint8_t& v : src) v = uint8_t(next(256));
        dst = src;
        std::vector<bool> marked(size_t(w * h), false);
        for (int p = 0; p < w * h; ++p) {
            const int x = p % w, y = p / w;
            marked[size_t(p)] = next(300) == 0 && !exact;
            const bool fillPixel = inFill(x, y);
            const bool outline = drawn.scanLine(y)[3 * x] != 255 && !fillPixel;
            if (fillPixel) {
                // About half the fill near the approximation, the rest far from it.
                const int step = next(2) == 0 ? next(12) : 40 + next(120);
                for (int c = 0; c < 3; ++c) dst[size_t(3 * p + c)] = uint8_t(src[size_t(3 * p + c)] + step);
            } else if (marked[size_t(p)] || (outline && next(4) != 0)) {
                for (int c = 0; c < 3; ++c) dst[size_t(3 * p + c)] = uint8_t(src[size_t(3 * p + c)] + 60 + next(100));
            }
        }
        work = dst;
        for (int p = 0; p < w * h; ++p)
            if (marked[size_t(p)]) work[size_t(3 * p)] ^= 1;
        auto error = [&](int x, int y) {
            const uint8_t* a = &src[size_t(3 * (w * y + x))];
            const uint8_t* b = &dst[size_t(3 * (w * y + x))];
            const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
            return (dr * dr + dg * dg + db * db) / 3;
        };
        int64_t most = -97;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const int e = error(x, y);
                if (inFill(x, y))
                    most += e - 97;
                else if (drawn.scanLine(y)[3 * x] != 255 || marked[size_t(w * y + x)])
                    most += std::max(0, e - 97);
            }
        const int64_t margin = styles::detail::Painting4NearFillMargin(src.data(), dst.data(), work.data(), w, h, left,
                                                                       top, right, bottom, pts, pen, fill);
        if (exact) {
            ASSERT_EQ(margin, most) << "trial " << trial;
        } else {
            ASSERT_GE(margin, most) << "trial " << trial;
        }
        // The bound must also be worth having: often below what the excess of the whole box allows.
        int64_t box = -97;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) box += std::max(0, error(x, y) - 97);
        tight += margin < box;
    }
    EXPECT_GT(tight, 120);
}

// The bounds only decide which tries are judged in full: whatever they drop must be a try that could
// not have won. Full-size runs with every try judged by all its pixels and with the bounds must pick
// the same winner on every cycle, so record the same strokes and paint the same picture. On a picture
// of two levels per channel many tries share a colour and meet what earlier ones left; on the kept
// background (divisor 1) each accepted stroke leaves the painting's pixels in its box on the canvas
// the tries are drawn on.
TEST(Painting4Judging, BoundsPickTheWinnerOfJudgingEveryTryInFull) {
    using namespace toolkit;
    Bitmap photo = graphic_test::photoLike(96, 72);
    Bitmap few = photo;
    for (int y = 0; y < few.height(); ++y) {
        uint8_t* row = few.scanLine(y);
        for (int i = 0; i < 3 * few.width(); ++i) row[i] = row[i] >= 128 ? 255 : 0;
    }
    struct Case {
        const Bitmap* picture;
        bool erase;
        std::array<int, 5> sliders;
    };
    const Case cases[] = {
        {&few, true, {20, 80, 6, 0, 40}}, {&few, false, {4, 30, 2, 0, 60}}, {&few, true, {128, 128, 8, 0, 128}},
        {&few, false, {30, 128, 4, 0, 128}},
        {&photo, true, {60, 128, 6, 0, 40}}, {&photo, false, {10, 60, 2, 0, 60}},
    };
    const styles::StyleRow* style = styles::FindStyle(7);
    ASSERT_NE(style, nullptr);
    auto run = [&](const Case& c, bool inFull) {
        auto h = std::make_unique<HeadlessContext>();
        for (int i = 0; i < 4; ++i) {
            Bitmap brush(20 + 4 * i, 12, PixelFormat::pf32bit, kBlack);
            for (int y = 0; y < brush.height(); ++y)
                for (int x = 0; x < brush.width(); ++x) brush.scanLine(y)[4 * x + 3] = uint8_t(255 - 40 * ((x + y + i) % 3));
            h->assets.add(QStringLiteral("Painting4Brush%1").arg(i + 1), brush);
        }
        h->panel.StyleIndex = 7;
        for (size_t k = 0; k < 5; ++k) h->panel.sliders[k].position = c.sliders[k];
        h->main.Image1.assign(*c.picture);
        // The kept background: a painting that differs from the source.
        h->main.Image2 = graphic_test::pattern(c.picture->width(), c.picture->height());
        h->main.EraseBackground = c.erase;
        styles::detail::Painting4JudgeEveryTryInFull = inFull;
        styles::RunHost host;
        style->fullRun(h->ctx, host);
        styles::detail::Painting4JudgeEveryTryInFull = false;
        return h;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.picture == &few ? "few colours" : "photo") << ", erase " << c.erase);
        const auto full = run(c, true);
        const auto bounded = run(c, false);
        const std::vector<TAngledRect>& want = full->main.StrokeRecords;
        const std::vector<TAngledRect>& got = bounded->main.StrokeRecords;
        ASSERT_GT(want.size(), 10u);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const TAngledRect &a = want[i], &b = got[i];
            ASSERT_TRUE(a.CenterX == b.CenterX && a.CenterY == b.CenterY && a.Width == b.Width &&
                        a.Height == b.Height && a.Angle == b.Angle && a.Color == b.Color && a.Scale == b.Scale &&
                        a.BrushIndex == b.BrushIndex)
                << "stroke " << i;
        }
        EXPECT_EQ(graphic_test::digest(bounded->main.Image2), graphic_test::digest(full->main.Image2));
    }
}

// The judging rounds a try's corners from sines and cosines of whole degrees and falls back to the
// drawing's own expressions near a half. Every whole degree over small sides (odd ones land on halves
// at the right angles, and many more come within a hair of one), long strokes and odd centres must give
// the drawing's corners exactly; so must angles between degrees.
TEST(Painting4Judging, TryCornersAreTheDrawingsCorners) {
    const double sides[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 16, 17, 25, 31, 64, 99, 128, 255, 512, 513, 1001};
    const double centres[][2] = {{2, 2}, {37, 1001}, {4095, 3071}, {12000, 7}};
    int compared = 0;
    for (const auto& centre : centres)
        for (const double w : sides)
            for (const double h : sides)
                for (int a = 0; a < 360; ++a) {
                    const auto want = styles::AngledRectCorners(centre[0], centre[1], w, h, a);
                    ASSERT_EQ(styles::detail::Painting4TryCorners(centre[0], centre[1], w, h, a), want)
                        << centre[0] << "," << centre[1] << " " << w << " x " << h << " at " << a;
                    ++compared;
                }
    for (const double angle : {0.5, 44.25, 90.0001, 359.75, 360.0, -30.0})
        EXPECT_EQ(styles::detail::Painting4TryCorners(50, 40, 21, 8, angle), styles::AngledRectCorners(50, 40, 21, 8, angle))
            << angle;
    EXPECT_EQ(compared, 4 * 22 * 22 * 360);
}

// A try whose box nothing else can change is bounded by the columns its own drawing can reach in
// each band of rows. Every pixel the canvas sets for the polygon, fill and pen, must lie in them:
// long, thin, square and one-pixel tries at every eighth degree and some odd ones, with pens of one
// to four pixels, in bands of eight rows cut at any offset (the box's rows start anywhere).
TEST(Painting4Judging, NearColumnsHoldEveryPixelTheDrawingSets) {
    using namespace toolkit;
    const int sides[][2] = {{1, 1}, {2, 1}, {3, 9}, {40, 3}, {129, 200}, {258, 17}, {64, 64}, {5, 130}};
    int checked = 0;
    for (const int pen : {1, 2, 3, 4})
        for (const auto& side : sides)
            for (int a = 0; a < 360; a += (a % 45 == 0 ? 1 : 7)) {
                const double cx = 170.0 + a % 3, cy = 160.0 + a % 5;
                const auto pts = styles::AngledRectCorners(cx, cy, side[0], side[1], a);
                Bitmap b(340, 320, PixelFormat::pf24bit, kWhite);
                b.canvasState().pen.width = pen;
                b.canvasState().pen.color = kBlack;
                b.canvasState().brush.color = kBlack;
                Canvas(b).polygon(std::vector<Point>(pts.begin(), pts.end()));
                for (int offset : {0, 3}) {
                    for (int y0 = offset; y0 < b.height(); y0 += 8) {
                        const int y1 = std::min(y0 + 7, b.height() - 1);
                        int from = 0, to = 0;
                        const bool any = styles::detail::Painting4NearColumns(pts, y0, y1, pen, 0, b.width() - 1, from, to);
                        for (int y = y0; y <= y1; ++y) {
                            const uint8_t* row = b.scanLine(y);
                            for (int x = 0; x < b.width(); ++x) {
                                if (row[3 * x] == 255) continue;
                                ASSERT_TRUE(any && x >= from && x < to)
                                    << side[0] << " x " << side[1] << " at " << a << ", pen " << pen << ": pixel " << x
                                    << "," << y << " outside [" << from << ", " << to << ")";
                                ++checked;
                            }
                        }
                    }
                }
            }
    EXPECT_GT(checked, 100000);
}
