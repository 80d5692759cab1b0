// Every embedded picture pinned by a digest of the bitmap the repository hands out. The generator draws
// them at build time with the compiler the program is built with, and every style reads them, so they
// must come out the same bytes from every compiler and processor: a draw order the language leaves open,
// or a fused multiply-add, shows here first.
//
// A digest changes only with a change to the generator that is meant to change a picture; the commit
// says why. To regenerate the table, run
//     ARTEMOR_PIN_UPDATE=1 build/tests/assets_tests --gtest_filter='EmbeddedPicturePins.*'
// which passes and prints the table in source form, to paste over kDigests below.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/generate/pictures.h"
#include "assets/repository.h"
#include "tests/styles/graphic_support.h"

namespace {

// One pinned picture: the name the generator's table gives it and the 64-bit digest its bitmap
// from the repository must have.
struct Pin {
    const char* name;
    uint64_t digest;
};

// clang-format off
const Pin kDigests[] = {
    {"Form1.Image1", 0xd4826e580c539142ull},
    {"Form1ImageList1", 0x7059ab29763c7359ull},
    {"Form1ImageList2", 0xe36770d652269e43ull},
    {"Form4ImageList1", 0xb5668a8f98ae7bc3ull},
    {"Image1", 0x86ab63af39e23ee8ull},
    {"PencilStroke", 0xe7faabeb1cb3d4aeull},
    {"PencilStroke2", 0x81606358d0847e13ull},
    {"Form1.Image3", 0xb5c6cc1d4d21f5d9ull},
    {"Form1.PencilImage", 0x24f14257780df9e1ull},
    {"Form1.Watercolor_Texture", 0xbd8da8038c247419ull},
    {"Form1.impasto_texture", 0x40665c6b461873e6ull},
    {"PaintBrushSim", 0x249281b5c9b14d5dull},
    {"PaintBrushSim2", 0x10951b73532e7ff3ull},
    {"PaintBrushSim3", 0x7cb7989a816979b4ull},
    {"Painting4Brush1", 0xf580fca3f636da70ull},
    {"Painting4Brush2", 0x0d2ab51b5d450630ull},
    {"Painting4Brush3", 0x636d7a7b598f6fdfull},
    {"Painting4Brush4", 0x70971d2b7d2f27d1ull},
    {"Painting4Brush", 0xb478c994a1637ec0ull},
    {"StandardPaintBrush3D", 0xe3d6ff59f77ad8b2ull},
    {"Default_Brushes", 0x89a68830b198cd86ull},
    {"Crosshatch_brushes", 0xb89e53d5fa64755dull},
    {"Pastel_Brushes", 0xf75d4b2293ec4b84ull},
    {"Painting11Custom_brushes", 0xf32f5c9912ce728dull},
    {"CustomBrush", 0x3aea8c4521c5fe63ull},
    {"LoaderForm.Strip", 0xed1c8d4151c6fc0full},
    {"Form1.icon1", 0x1440141ce68ca962ull},
    {"Form1.icon2", 0x773d4bb2e2395f0dull},
    {"Form1.icon3", 0x56abb2d93cc4abd5ull},
    {"Form1.icon4", 0xd7578e1423b3de7aull},
    {"Form1.icon5", 0xb8453216d59aa651ull},
    {"Form1.icon6", 0xf310b50003f513e2ull},
    {"Form1.icon7", 0x7a6f0fb4eb9e3035ull},
    {"Form1.icon8", 0x7e5384c5132747fdull},
    {"Form1.icon9", 0x3392110ba3fcfdf4ull},
    {"Form1.icon10", 0xa62d9da64d149d48ull},
    {"Form1.icon11", 0xbc33f625053fa07bull},
    {"Form1.icon12", 0xfefadbbe6d0cf7eeull},
    {"Form1.icon13", 0x2674cd6fcb7d0ec4ull},
    {"Form1.icon14", 0xe81939c8599be768ull},
    {"Form1.icon15", 0xfea1298a2c923ee2ull},
    {"Form1.icon16", 0x9e07b1e976a8feddull},
    {"Form1.icon17", 0x689f44882bbc59e6ull},
    {"Form1.icon5off", 0xeae2dee9ac97ddecull},
    {"Form1.icon6off", 0x79db238fba27dd66ull},
    {"Form1.highlight", 0x9332b27abefec4bcull},
    {"Form1.Reflection1", 0x15e43b78aec05783ull},
    {"Form1.reflection2", 0x2ea1a554fa98884dull},
    {"Form1.Reflection3", 0x47c434bab23d3d0cull},
    {"Form1.Reflection4", 0x323b5eb8a87e0757ull},
    {"Form1.Reflection5", 0x9d925df6d9feffb1ull},
    {"Form1.Reflection6", 0x16fcf4450fc584e7ull},
    {"Form1.Reflection7", 0x63b24b70458236cdull},
    {"Form1.Reflection8", 0x4ca8fab1645959ecull},
    {"Form1.MenuImageList", 0x5ef09e5ce29ecee4ull},
    {"Form1.MenuImageListNegative", 0x4df37db459ad72abull},
    {"Form4.Image3", 0x1f5faef68e8ee11full},
    {"Form4.Image5", 0x9626a30d883d1e11ull},
    {"Form4.Image9", 0x7bbd6bdcb41b778eull},
    {"Form4.InnerShadowdark", 0xd56baee83ec98b91ull},
    {"Form4.InnerShadowLighter", 0x93c02e8762340d31ull},
    {"Form4.InnerShadowLightest", 0x18c624ad62269251ull},
    {"Form4.InnerShadowWhite", 0xbbaaab675e32c1e1ull},
    {"Form4.ButtonOutline", 0xb18eef6f12a3cafcull},
    {"Form5.Frame1", 0xc3bdf994a81674f4ull},
    {"Form5.Frame2", 0x768e0136d36e033full},
    {"Form5.Frame3", 0x69f0b10283aa8531ull},
    {"Form5.Frame4", 0xfb3520864b8d899aull},
    {"Form5.Frame5", 0x909cfed59d286577ull},
    {"Form5.Frame6", 0xc48eb9a62190a620ull},
    {"Form5.Frame7", 0xe16219e4537f999dull},
    {"Form5.Frame8", 0x07bee1b81597d9fdull},
    {"Form5.Frame10", 0x3e487756332d48b3ull},
    {"Form5.Frame11", 0x68e744f1f0cfedc6ull},
    {"Form5.frame12", 0xfee97e3c2973581aull},
    {"Form5.frame13", 0x5c5ca57289160af5ull},
    {"Form5.frame14", 0x420a91f0fd7cd04full},
    {"Form1.TransparentFramePortrait", 0xef59aba35f2c18b9ull},
    {"Form1.TransparentFrameLandscape", 0xb68bb488ed00b41cull},
    {"Form1.TransparentFrameSquare", 0xa5f2646d2b6b5cc2ull},
    {"Form5.Image3", 0x1e2ad395179aa666ull},
    {"Form5.Image2", 0x4f162cb7a49e377dull},
    {"Form5.CustomFramePicto", 0x4ae0199daed6a969ull},
    {"SplashForm.Image2", 0x409ac5ae6bc7930dull},
    {"SplashForm.Image3", 0x00142b905db7a37aull},
    {"SplashForm.Image4", 0x817b8955b89d5616ull},
    {"SplashForm.Image1", 0xf6482bc1fecc33a7ull},
    {"Form7.Image2", 0xfa8fd3d50ca6a41eull},
    {"Form8.Image1", 0xf3106ce4c21e1e66ull},
    {"Form8.Image2", 0xaca1a0b397732bc0ull},
};
// clang-format on

bool updating() {
    const char* v = std::getenv("ARTEMOR_PIN_UPDATE");
    // Update mode is on for any non-empty value other than "0": "1" or "yes" turn it on, while an
    // unset variable (null), an empty one or "0" leave the test checking.
    return v && *v && std::string(v) != "0";
}

// Each picture the generator's table lists is looked up in kDigests and compared. In update mode
// nothing is compared and the table is printed instead, so the test always passes then.
TEST(EmbeddedPicturePins, EveryPictureMatchesItsDigest) {
    const assets::Repository repo;
    if (updating()) std::printf("\n// clang-format off\nconst Pin kDigests[] = {\n");
    // The generator's table sets both which pictures are checked and the order of the printed
    // rows.
    for (const assets::gen::PictureInfo& info : assets::gen::PictureTable()) {
        // The digest is taken from the bitmap the repository hands out, not from a fresh drawing,
        // so storing and decoding count as much as drawing does.
        const uint64_t got = graphic_test::digest(repo.picture(info.name));
        if (updating()) {
            // %016 pads to sixteen hex digits, so a digest with leading zeros keeps them, as in
            // 0x0d2ab51b5d450630ull. Skipping the comparison lets the whole table print even when
            // pins are missing or stale.
            std::printf("    {\"%s\", 0x%016" PRIx64 "ull},\n", info.name, got);
            continue;
        }
        const Pin* pin = nullptr;
        // A linear search with no break: if a name were pinned twice, the last entry would win.
        for (const Pin& p : kDigests)
            if (std::strcmp(p.name, info.name) == 0) pin = &p;
        // ASSERT ends the test at the first picture with no pin, so pictures after it go unchecked
        // in that run.
        ASSERT_NE(pin, nullptr) << info.name << " has no digest (see the comment at the top of this file)";
        // EXPECT lets the loop go on, so every changed picture is reported in a single run.
        EXPECT_EQ(got, pin->digest) << info.name << ": the picture changed (see the comment at the top of this file)";
    }
    if (updating()) std::printf("};\n// clang-format on\n");
}

}  // namespace
