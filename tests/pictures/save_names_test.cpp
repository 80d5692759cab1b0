/*
 * Checks the names proposed for saving a drawing or an unfinished picture, each passed through
 * ApplyExtensionRule and compared with the exact expected string, and the names NameForType gives
 * for each saved type.
 */
#include <gtest/gtest.h>

#include "pictures/save_names.h"
#include "tests/support/fixtures.h"

using namespace pictures;

TEST(SaveNames, ProposalsFollowTheNameAndTheParameterOption) {
    const std::array<int, 5> p{10, 20, 30, 40, 50};
    struct Case {
        QString picture;
        bool withParameters;
        QString expected;
    };
    // A ".png" picture still gets a ".jpg" proposal, and a ".jpeg" name leaves its dot before the
    // added suffix, so the expected strings differ only in what the picture's name ends with.
    const Case cases[] = {
        {QStringLiteral("photo.jpg"), false, QStringLiteral("photo_Artemor.jpg")},
        {QStringLiteral("photo.png"), false, QStringLiteral("photo_Artemor.jpg")},
        {QStringLiteral("photo.jpeg"), false, QStringLiteral("photo._Artemor.jpg")},
        {QStringLiteral("Artemor image"), false, QStringLiteral("Artemor image.jpg")},
        {QString(), false, QStringLiteral("Artemor image.jpg")},
        {QStringLiteral("photo.jpg"), true, QStringLiteral("Artemor_photo_S_10_20_30_40_50.jpg")},
        // Without a name the proposal carries an early dot, so the rule cuts the fifth value.
        {QStringLiteral("Artemor image"), true, QStringLiteral("Artemor image.jpg_S_10_20_30_4.jpg")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyExtensionRule(ProposedDrawingName(c.picture, c.withParameters, QStringLiteral("S"), p)),
                  c.expected)
            << c.picture.toStdString();
}

TEST(SaveNames, InProgressProposalAndTypeExtensions) {
    EXPECT_EQ(ApplyExtensionRule(ProposedInProgressName(QStringLiteral("photo.jpg"), 45)),
              QStringLiteral("Artemor 45 photo.jpg"));
    EXPECT_EQ(ApplyExtensionRule(ProposedInProgressName(QStringLiteral("Artemor image"), 7)),
              QStringLiteral("Artemor image 7.jpg"));
    // Types 2 and 3 append ".png" and ".bmp" after the whole name, even one that already ends in
    // ".jpg". Type 1 keeps a ".JPG" ending in capitals and appends ".jpg" only to a name that has
    // no extension.
    EXPECT_EQ(NameForType(QStringLiteral("name.jpg"), 2), QStringLiteral("name.jpg.png"));
    EXPECT_EQ(NameForType(QStringLiteral("name.jpg"), 3), QStringLiteral("name.jpg.bmp"));
    EXPECT_EQ(NameForType(QStringLiteral("name.JPG"), 1), QStringLiteral("name.JPG"));
    EXPECT_EQ(NameForType(QStringLiteral("name"), 1), QStringLiteral("name.jpg"));
    // A folder with a dot does not count as an extension.
    EXPECT_EQ(ApplyExtensionRule(QStringLiteral("/tmp/a.b/name")), QStringLiteral("/tmp/a.b/name.jpg"));
}
