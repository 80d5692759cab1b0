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

#include "platform/pixels/vector_level.h"

namespace {

class VectorLevelCheck : public ::testing::Environment {
public:
    void SetUp() override {
        const char* asked = std::getenv(platform::kVectorLevelVariable);
        if (!asked || !*asked) return;
        const std::optional<platform::VectorLevel> level = platform::ParseVectorLevel(asked);
        if (level && *level > platform::ProcessorVectorLevel())
            GTEST_SKIP() << platform::kVectorLevelVariable << "=" << asked
                         << ": skipped, this processor offers only "
                         << platform::VectorLevelName(platform::ProcessorVectorLevel());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // A first start picks the language from the user's locale: the tests start in English whatever
    // the machine's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new VectorLevelCheck);
    return RUN_ALL_TESTS();
}
