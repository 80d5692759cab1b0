/*
 * Checks the English text table read by line number, and the shared texts that ApplySharedTexts
 * copies out of whichever table is applied and FinalizeLanguages empties again. In the second test
 * the order of calls matters, because each assertion reads the shared texts left behind by the
 * call just before it.
 */
#include <gtest/gtest.h>

#include "languages/text_table.h"

using namespace languages;

TEST(TextTable, EnglishHasItsLinesByNumberAsStored) {
    const TextTable& en = EnglishText();
    EXPECT_EQ(en.count(), 244);
    struct Case {
        int line;
        const char* text;
    };
    const Case cases[] = {
        {0, "File"},
        {2, "Save the drawing as\u2026"},
        {30, "zoom \u2013"},
        {49, "Color blending "},  // trailing blank kept
        {80, "Draw!"},
        {166, "A file with this name already exists. Do you wish to overwrite it?"},
        {167, "Do you wish to crop the image?"},
        {168, "Do you really wish to stop the process?"},
        {243, "Stop next effect after X%"},
        {244, ""},  // beyond the table
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(en.line(c.line), QString::fromUtf8(c.text)) << c.line;
    EXPECT_TRUE(en.line(25).startsWith(QStringLiteral("Do you wish to go to ")));
    EXPECT_TRUE(en.line(25).endsWith(QStringLiteral(" for online help?")));
    EXPECT_FALSE(en.line(40).contains(QStringLiteral("://")));
}

TEST(TextTable, SharedTextsComeFromTheAppliedTableAndEmptyAtTheEnd) {
    FinalizeLanguages();
    EXPECT_TRUE(Texts().MsgOverwriteFile.isEmpty());
    ApplySharedTexts(EnglishText());
    EXPECT_EQ(Texts().MsgCropImage, QStringLiteral("Do you wish to crop the image?"));
    EXPECT_EQ(Texts().CaptionRealisticFrame, QStringLiteral("Realistic frame "));
    EXPECT_EQ(Texts().CaptionTexture, QStringLiteral("Texture"));
    // A short table leaves the missing lines empty.
    ApplySharedTexts(TextTable(QStringList{QStringLiteral("File")}));
    EXPECT_TRUE(Texts().MsgStopProcess.isEmpty());
    FinalizeLanguages();
    EXPECT_TRUE(Texts().MsgUpToDate.isEmpty());
}
