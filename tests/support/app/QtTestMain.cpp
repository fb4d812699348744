// The main of every application test program: one offscreen QApplication for the whole run, with configuration,
// data and cache folders of its own so that no test reads or writes the developer's settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PlivonKit/Platform/Logger.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("PLIVON_LOG") == nullptr) {
        PlivonKit::setLogSink(std::make_shared<PlivonKit::StderrLogSink>(std::nullopt));
    }
    // Listing the tests (ctest's discovery) needs no application.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "plivon-apptest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path home = pattern;
    for (const char* name : {"config", "data", "cache", "runtime"}) {
        std::filesystem::create_directory(home / name);
    }
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Pixel tests compare against exact values: no scaling from the environment, but for a run that asks for a
    // ratio of its own (the window tests run once more at ratio 2).
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    if (const char* factor = std::getenv("PLIVON_TEST_SCALE_FACTOR"); factor != nullptr && *factor != '\0') {
        setenv("QT_SCALE_FACTOR", factor, 1);
    }

    int result = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName("Plivon");
        QApplication::setOrganizationName("Plivon");
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
