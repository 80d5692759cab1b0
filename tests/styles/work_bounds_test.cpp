#include <gtest/gtest.h>

#include "styles/registry.h"
#include "styles/work_bounds.h"
#include "tests/styles/graphic_support.h"

using namespace styles;

TEST(WorkBounds, TheOrdinaryShapeHasThePicturesPixelsAtTenToOne) {
    EXPECT_EQ(OrdinaryShape(4000, 3000), QSize(10955, 1096));
    EXPECT_EQ(OrdinaryShape(3000, 4000), QSize(1096, 10955));
    // Small pictures of any shape are measured against a small photo's worth of pixels.
    EXPECT_EQ(OrdinaryShape(32767, 1), QSize(6325, 633));
    EXPECT_EQ(OrdinaryShape(1, 1), QSize(6325, 633));
}

TEST(WorkBounds, TurnedStylesRefuseStripsAndAdmitPhotosAndPanoramas) {
    graphic_test::Context h;
    struct Case {
        int style, angle;
        bool blit;  // the parallelogram blit works (both turns of Pencil sketch 1 grow)
        int w, h;
        bool fits;
    } cases[] = {
        {0, 0, true, 4000, 3000, true},     // the 12 MP photo, either way up
        {0, 0, true, 3000, 4000, true},
        {0, 0, true, 24000, 3000, true},    // panoramas
        {0, 0, true, 10000, 1000, true},
        {0, 0, true, 6000, 100, true},      // a small strip
        {0, 0, true, 30000, 1000, false},   // 30 : 1
        {0, 0, true, 1000, 30000, false},
        {0, 0, true, 32767, 1, false},
        {0, 0, true, 1, 32767, false},
        {0, 0, true, 1, 15000, false},
        {0, 0, false, 32767, 1, false},     // only the first turn grows
        {0, 0, false, 4000, 3000, true},
        {26, 45, true, 4000, 3000, true},   // Linear halftoning turns by its angle
        {26, 45, true, 24000, 3000, true},
        {26, 45, true, 30000, 1000, false},
        {26, 45, true, 32767, 1, false},
        {26, 300, true, 1, 32767, false},
        {26, 0, true, 32767, 1, true},      // no turn, no growth
        {26, 0, true, 30000, 1000, true},
        {26, 90, true, 32767, 1, true},
    };
    for (const Case& c : cases) {
        h.main.PlgBltWorks = c.blit;
        h.panel.sliders[1].position = c.angle;
        EXPECT_EQ(RunFitsInMemory(*FindStyle(c.style), h.ctx, QSize(c.w, c.h)), c.fits)
            << "style " << c.style << " at " << c.angle << ", " << c.w << " x " << c.h;
    }
}
