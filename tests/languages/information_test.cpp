// The information windows' models and the windows themselves offscreen: the About banner's drum,
// the splash's version table, the donation text by language, the credits labels, the usage terms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <cmath>

#include "languages/about_banner.h"
#include "languages/information_windows.h"
#include "languages/splash_window.h"
#include "languages/text_table.h"
#include "languages/translation.h"
#include "platform/browser.h"

using namespace languages;

namespace {

// The key the windows read as LanguageName, for as long as one lives.
class LanguageKey : public QObject {
public:
    explicit LanguageKey(QString key) : key(std::move(key)) {
        Translations().setLanguageSource(this, [this] { return this->key; });
    }
    QString key;
};

uint8_t blue(const toolkit::Bitmap& b, int x, int y) { return b.scanLine(y)[3 * x]; }

}  // namespace

TEST(AboutBanner, WaveTableRunsFrom114DownToMinus114) {
    AboutBanner b;
    EXPECT_EQ(b.WaveTable[0], 114);
    EXPECT_EQ(b.WaveTable[360], -114);
    // Rounded down: just before a quarter turn the offset is still 0, just after it is -1.
    EXPECT_EQ(b.WaveTable[180], 0);
    EXPECT_EQ(b.WaveTable[181], -1);
    EXPECT_EQ(b.WaveTable[1], 113);
    for (int i = 1; i <= 360; ++i) EXPECT_LE(b.WaveTable[size_t(i)], b.WaveTable[size_t(i - 1)]) << i;
}

TEST(AboutBanner, TheColumnAfterTheLastIsTheFirst) {
    EXPECT_EQ(AboutBanner::nextColumn(1138), 1139);
    EXPECT_EQ(AboutBanner::nextColumn(1139), 0);
    AboutBanner b;
    b.BannerColumn = 1139;
    b.Step();
    EXPECT_EQ(b.BannerColumn, 0);
}

TEST(AboutBanner, ProjectsConsecutiveColumnsOntoTheDrumDarkenedByHalfTheOffset) {
    AboutBanner b;
    // Every strip column a grey of its own (column c holds 60 + c mod 190), the same in all rows.
    for (int r = 0; r < AboutBanner::kBannerHeight; ++r)
        for (int c = 0; c < AboutBanner::kBannerWidth; ++c) {
            uint8_t* p = b.BannerBitmap.scanLine(r) + 3 * c;
            p[0] = p[1] = p[2] = uint8_t(60 + c % 190);
        }
    b.BannerColumn = 1137;  // the step moves on to 1138: the projection wraps round the strip's end
    b.Step();
    EXPECT_EQ(b.BannerColumn, 1138);
    // Position i = 360 takes the step's column, each lower position the next one. Where several
    // positions land on one x the last written (the lower i, the later column) stays.
    // x = 233: only i = 0 (w = 114), column 1138 + 360 wrapped to 358, darkened by 57.
    EXPECT_EQ(blue(b.View, 233, 109), 60 + 358 % 190 - 57);
    // x = 119: i = 180 and i = 179 (both w = 0); i = 179 reads column 1138 + 181 wrapped to 179.
    EXPECT_EQ(blue(b.View, 119, 0), 60 + 179);
    // x = 5: i = 360 down to 345 (w = -114); i = 345 reads column 1138 + 15 wrapped to 13.
    EXPECT_EQ(blue(b.View, 5, 50), 60 + 13 - 57);
    // Outside the drum's columns the view stays black.
    EXPECT_EQ(blue(b.View, 0, 0), 0);
    EXPECT_EQ(blue(b.View, 234, 0), 0);
}

TEST(Splash, VersionCodeTableAndTheShadowRule) {
    struct Case {
        int platform, major, minor;
        const char* servicePack;
        int code;
    };
    const Case cases[] = {{1, 4, 0, "", 1},   {1, 4, 10, " B", 2}, {1, 4, 10, " A", 3}, {1, 4, 90, "", 5},
                          {1, 5, 0, "", 0},   {2, 3, 51, "", 4},   {2, 4, 0, "", 4},    {2, 5, 0, "", 6},
                          {2, 5, 1, "", 7},   {2, 5, 2, "", 0},    {2, 6, 0, "", 8},    {2, 6, 1, "", 8},
                          {2, 10, 0, "", 8},  {3, 10, 0, "", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.platform << " " << k.major << "." << k.minor);
        const int code = GetWindowsVersionCode(platform::OsVersionInfo{k.platform, k.major, k.minor,
                                                                       QString::fromLatin1(k.servicePack)});
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(SplashCastsShadow(code), k.code == 7 || k.code == 8);
    }
    EXPECT_EQ(GetWindowsVersionCode(std::nullopt), 0);
    // Our platform layer stands for a current system: the splash has its shadow.
    EXPECT_EQ(GetWindowsVersionCode(platform::OsVersion()), 8);
}

TEST(Splash, StartsPracticallyInvisibleWithItsControlsInPlace) {
    SplashForm s;
    EXPECT_EQ(s.size(), QSize(328, 324));
    EXPECT_NEAR(s.windowOpacity(), 1.0 / 255.0, 1e-3);
    EXPECT_EQ(s.Label1->text(), QStringLiteral("Version 3.95 "));
    EXPECT_TRUE(s.Label1->isHidden());
    EXPECT_EQ(s.Label2->geometry(), QRect(80, 236, 56, 23));
    EXPECT_EQ(s.Image2.size(), QSize(327, 315));
    EXPECT_EQ(s.Image3.size(), QSize(124, 124));
    EXPECT_EQ(s.Image4.size(), QSize(380, 105));
}

TEST(Donation, EachLanguageGetsItsTextOrTheEnglishOne) {
    struct Case {
        const char* language;
        const char* memo;
        bool french, korean;
    };
    const Case cases[] = {{"French", "donation_french", true, false},     {"Polish", "donation_polish", false, false},
                          {"Italian", "donation_italian", false, false},   {"Spanish", "donation_spanish", false, false},
                          {"Hungarian", "donation_hungarian", false, false}, {"Japanese", "donation_japanese", false, false},
                          {"Hangul", "donation_hangul", false, true},      {"Danish", "donation_english", false, false},
                          {"English", "donation_english", false, false},   {"void", "donation_english", false, false},
                          {"french", "donation_english", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        const DonationChoice c = DonationFor(QLatin1String(k.language));
        EXPECT_EQ(c.memo, QLatin1String(k.memo));
        EXPECT_EQ(c.frenchPicture, k.french);
        EXPECT_EQ(c.koreanScript, k.korean);
    }
}

TEST(InformationTexts, HaveTheirLineCounts) {
    const std::pair<const char*, int> texts[] = {
        {"donation_english", 17}, {"donation_french", 16},   {"donation_polish", 16},   {"donation_italian", 17},
        {"donation_spanish", 15}, {"donation_hungarian", 15}, {"donation_japanese", 14}, {"donation_hangul", 13},
        {"terms_english", 13},    {"terms_french", 10}};
    for (const auto& [name, lines] : texts) EXPECT_EQ(InformationLines(QLatin1String(name)).size(), lines) << name;
    EXPECT_TRUE(InformationLines(QStringLiteral("no such text")).isEmpty());
}

TEST(DonationWindow, DanishShowsTheEnglishTextAndPictureAndFrenchItsOwn) {
    DonationForm form(nullptr);
    LanguageKey key(QStringLiteral("Danish"));
    form.show();
    EXPECT_EQ(form.Memo2->toPlainText(), InformationLines(QStringLiteral("donation_english")).join('\n'));
    EXPECT_TRUE(form.Image1->isVisible());
    EXPECT_FALSE(form.Image2->isVisible());
    form.hide();
    key.key = QStringLiteral("French");
    form.show();
    EXPECT_EQ(form.Memo2->toPlainText(), InformationLines(QStringLiteral("donation_french")).join('\n'));
    EXPECT_FALSE(form.Image1->isVisible());
    EXPECT_TRUE(form.Image2->isVisible());
    // Korean is set in a font with the Korean script; the next language gets the default font back.
    form.hide();
    const QFont standard = form.Memo2->font();
    key.key = QStringLiteral("Hangul");
    form.show();
    EXPECT_EQ(form.Memo2->toPlainText(), InformationLines(QStringLiteral("donation_hangul")).join('\n'));
    form.hide();
    key.key = QStringLiteral("English");
    form.show();
    EXPECT_EQ(form.Memo2->font().family(), standard.family());
    // The amounts list keeps its second row selected and the table's amounts.
    EXPECT_EQ(form.ListBox2->currentRow(), 1);
    EXPECT_EQ(form.ListBox2->item(6)->text(), EnglishText().line(189));
}

TEST(DonationWindow, AClickOnTheButtonPictureOpensThePageOnceAndCloses) {
    DonationForm form(nullptr);
    LanguageKey key(QStringLiteral("English"));
    platform::BrowserScript browser;
    form.show();
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].startsWith(QStringLiteral("https://www.paypal.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=")));
    EXPECT_FALSE(form.isVisible());
    // Cancel only closes.
    form.show();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST(CreditsWindow, LabelsTakeTheirLinesAndOnlyTheLinksOpenTheirPage) {
    CreditsForm form;
    ASSERT_EQ(form.labels.size(), 25u);
    EXPECT_EQ(form.windowTitle(), EnglishText().line(169));
    EXPECT_EQ(form.label(QStringLiteral("Label4"))->text(), QStringLiteral("German translation: the Artemor project"));
    EXPECT_EQ(form.label(QStringLiteral("Label25"))->text(), CatalanCredit());
    EXPECT_EQ(form.label(QStringLiteral("Label24"))->text(), ThanksLine());
    EXPECT_EQ(form.label(QStringLiteral("Label9"))->y(), 694);  // below the client area
    platform::BrowserScript browser;
    form.show();
    for (const CreditRow& row : CreditRows()) {
        SCOPED_TRACE(row.label);
        ClickLabel* l = form.label(QLatin1String(row.label));
        EXPECT_EQ(l->pos(), QPoint(21, row.top));
        const qsizetype before = browser.opened.size();
        if (l->onClick) l->onClick();  // Label9 cannot be reached by the mouse; its handler still opens
        EXPECT_EQ(browser.opened.size() - before, row.opens ? 1 : 0);
        if (row.address) {
            EXPECT_EQ(l->toolTip(), QLatin1String(row.address));
            EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
        }
    }
    EXPECT_TRUE(form.isVisible());  // a link leaves the window open
    // Japanese, Korean and Portuguese look like links and do nothing.
    for (const char* name : {"Label19", "Label20", "Label21"}) {
        QTest::mouseClick(form.label(QLatin1String(name)), Qt::LeftButton);
        EXPECT_EQ(form.label(QLatin1String(name))->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(browser.opened.size(), 5);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST(AboutWindow, ActivationRestartsTheBannerAndHidingStopsIt) {
    AboutForm::Options o;
    o.realDelays = false;
    AboutForm form(o);
    EXPECT_EQ(form.size(), QSize(233, 193));
    EXPECT_EQ(form.windowTitle(), EnglishText().line(23));
    EXPECT_EQ(form.Label1->text(), EnglishText().line(40));
    EXPECT_EQ(form.Label1->toolTip(), EnglishText().line(41));
    form.show();
    form.FormActivate();
    EXPECT_EQ(form.Timer1.interval(), 1);
    form.Timer1Timer();
    EXPECT_EQ(form.banner.BannerColumn, 10);  // ten steps a tick
    form.hide();
    EXPECT_EQ(form.Timer1.interval(), 0);
    form.show();
    form.FormActivate();
    EXPECT_EQ(form.banner.BannerColumn, 0);
    form.close();
    EXPECT_EQ(form.Timer1.interval(), 0);
}

TEST(AboutWindow, TheSiteLinkOpensTheHomePageAndCloses) {
    AboutForm form(AboutForm::Options{});
    platform::BrowserScript browser;
    form.show();
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("http://www.artemor.net/")});
    EXPECT_FALSE(form.isVisible());
}

TEST(AboutWindow, UsageTermsInFrenchOnlyForFrenchWhileTheAboutWindowStepsAside) {
    AboutForm form(AboutForm::Options{});
    LanguageKey key(QStringLiteral("void"));
    form.show();
    for (const char* language : {"French", "void", "English", "Danish"}) {
        SCOPED_TRACE(language);
        key.key = QLatin1String(language);
        const bool french = key.key == QLatin1String("French");
        form.applyTexts(EnglishText(), key.key);
        EXPECT_EQ(form.Label3->isVisible(), french);
        EXPECT_EQ(form.Label2->isVisible(), !french);
        bool seen = false;
        form.onTermsShown = [&](CopyrightForm& terms) {
            seen = true;
            EXPECT_EQ(form.windowOpacity(), 0.0);
            EXPECT_EQ(terms.size(), QSize(650, 211));
            EXPECT_EQ(terms.Memo1->isVisible(), french);
            EXPECT_EQ(terms.Memo2->isVisible(), !french);
        };
        QTest::mouseClick(french ? form.Label3 : form.Label2, Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_EQ(form.windowOpacity(), 1.0);
    }
}
