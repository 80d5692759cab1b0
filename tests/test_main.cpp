// Test entry: tests run with no display. Test discovery may run the binary outside CTest's
// environment, so the platform is chosen here when none is set.
//
// Each test process has a configuration folder of its own, so no test reads or writes the user's
// settings file, and tests running side by side never see each other's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QLocale>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // A first start picks the language from the user's locale: the tests start in English whatever
    // the machine's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
