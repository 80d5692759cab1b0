// Painting 10's dab rows: every row blend the processor has against the rule written out with its divisions,
// over every alpha divisor and cover rule, rows of every length around the blocks of sixteen and thirty-two
// pixels, and rows that end the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "styles/painting/brush3d.h"

using namespace styles;
using toolkit::Rgb;

namespace {

struct InkCase {
    Rgb colour;
    int divisor;  // 0: the large strokes' alpha x 10 div 15
    bool coarse, small;
    int K;
};

// One dab row pixel by pixel, as the stroke rule states it.
int referenceRow(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src, const std::vector<uint8_t>& alpha,
                 const std::vector<uint8_t>& shade, int count, const InkCase& k) {
    const int C[3] = {k.colour.b, k.colour.g, k.colour.r};
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int a = alpha[size_t(i)];
        if (a < 15) continue;
        int m[3], d = 1;
        for (int c = 0; c < 3; ++c) {
            m[c] = (C[c] * a + std::min(2 * C[c], 255) * (256 - a)) >> 8;
            d += std::abs(src[size_t(3 * i + c)] - m[c]);
        }
        if (d >= 500) ++n;
        const int a2 = k.divisor > 0 ? a / k.divisor : a * 10 / 15;
        int cover;
        if (k.coarse)
            cover = (d < k.K / 3 + 1 || k.small) ? a2 - d * 10 / 18 : a2 - d * 10 / 12;
        else
            cover = a2 - d * 10 / 22;
        cover = std::clamp(cover, 0, 255);
        if (cover < 5) continue;
        for (int c = 0; c < 3; ++c) {
            uint8_t& v = dst[size_t(3 * i + c)];
            v = uint8_t(((256 - cover) * v + ((cover * shade[size_t(i)]) * m[c] >> 8)) >> 8);
        }
    }
    return n;
}

TEST(Painting10DabRows, BlendsAndCountsFollowTheRuleAtEveryLength) {
    const InkCase cases[] = {
        {{0, 0, 0}, 0, true, false, 193},       // large strokes: black paint, far from light pixels
        {{200, 30, 90}, 1, true, true, 128},    // small strokes always take the gentle rule
        {{255, 255, 255}, 2, false, false, 255},  // fine levels, the hardest rule
        {{130, 128, 127}, 3, true, false, 255},  // the gentle rule only for near pixels
        {{10, 240, 60}, 4, false, true, 160},
        {{90, 90, 250}, 5, true, false, 128},
    };
    std::mt19937 gen(28);
    auto byte = [&gen] { return uint8_t(gen() & 0xFF); };
    std::vector<detail::DabRowKind> kinds;
    for (auto kind : {detail::DabRowKind::Plain, detail::DabRowKind::Lanes16, detail::DabRowKind::Lanes32})
        if (detail::DabRowsAvailable(kind)) kinds.push_back(kind);
    for (const InkCase& k : cases) {
        for (int count = 1; count <= 70; ++count) {
            // Alpha mixes empty, faint and full bristles; the source mixes the paint's colour, its
            // opposite (distances of 500 and more) and noise.
            // Full bristles after the row: a blend that reads past it would paint or count them.
            std::vector<uint8_t> alpha(size_t(count) + 16, 255), shade(size_t(count) + 16, 255),
                src(size_t(3 * count)), dst0(size_t(3 * count));
            for (int i = 0; i < count; ++i) {
                const int pick = int(gen() % 4);
                alpha[size_t(i)] = pick == 0 ? uint8_t(gen() % 15) : pick == 1 ? 255 : byte();
                shade[size_t(i)] = gen() % 2 ? 255 : byte();
                const int kind = int(gen() % 3);
                const uint8_t C[3] = {k.colour.b, k.colour.g, k.colour.r};
                for (int c = 0; c < 3; ++c) {
                    src[size_t(3 * i + c)] = kind == 0 ? C[c] : kind == 1 ? uint8_t(255 - C[c]) : byte();
                    dst0[size_t(3 * i + c)] = byte();
                }
            }
            std::vector<uint8_t> want = dst0;
            const int wantCount = referenceRow(want, src, alpha, shade, count, k);
            for (const bool atPictureEnd : {true, false})
                for (const detail::DabRowKind kind : kinds) {
                    // The row either ends its buffers or has room after it that must come back unchanged.
                    std::vector<uint8_t> s = src, d = dst0;
                    const size_t room = atPictureEnd ? 0 : 60;
                    s.resize(s.size() + room, 7);
                    d.resize(d.size() + room, 9);
                    const auto ink = detail::MakeDabInk(k.colour, k.divisor, k.coarse, k.small, k.K,
                                                        d.data() + d.size(), s.data() + s.size());
                    const int got =
                        detail::BlendDabRow(kind, d.data(), s.data(), alpha.data(), shade.data(), count, ink);
                    SCOPED_TRACE(testing::Message() << "divisor " << k.divisor << " count " << count << " kind "
                                                    << int(kind) << " at end " << atPictureEnd);
                    EXPECT_EQ(got, wantCount);
                    EXPECT_EQ(detail::CountDabRow(kind, s.data(), alpha.data(), count, ink), wantCount);
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), d.begin()));
                    EXPECT_TRUE(std::all_of(d.begin() + 3 * count, d.end(), [](uint8_t v) { return v == 9; }));
                }
        }
    }
}

}  // namespace
