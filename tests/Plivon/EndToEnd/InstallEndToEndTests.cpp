// Installing: scripts/install-desktop installs this build for a user (`cmake --install` into ~/.local) with a
// launcher that desktop-file-validate accepts, whose Exec= line GLib reads back as the installed program's path
// whatever characters it holds, that claims cue sheets and no folders, with the icon and the cue sheet's file type,
// and brings the desktop's caches up to date, and installs nothing for a home no launcher can name; a staged install
// for a package names the program where the package puts it; and the installed program, started as its launcher
// says, opens a cue sheet in its window.

#include <gtest/gtest.h>

#include <QProcess>

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/QtPath.h"

using namespace PlivonTest;

namespace {

const char* const launcherPath = "share/applications/com.zobrant.Plivon.desktop";

std::string readAll(const std::filesystem::path& path)
{
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
    int exitCode;
    QString output;
};

/// Runs a program to its end with `changes` made to this process's environment (an empty value removes the
/// variable); -1 when it did not end normally within the minute.
Outcome run(const QString& program, const QStringList& arguments, const std::map<QString, QString>& changes = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : changes) {
        if (value.isEmpty()) {
            environment.remove(name);
        } else {
            environment.insert(name, value);
        }
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

/// The program a desktop starts for the launcher: GLib's key-file reading, "%%" undone, then its argument split.
std::string programFromExec(const std::filesystem::path& desktopFile)
{
    GKeyFile* file = g_key_file_new();
    std::string program;
    if (g_key_file_load_from_file(file, desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string line = exec != nullptr ? exec : "";
        g_free(exec);
        const auto fieldCode = line.rfind(" %F");
        if (fieldCode != std::string::npos && fieldCode + 3 == line.size()) {
            line.erase(fieldCode);
            for (auto at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) {
                line.erase(at, 1);
            }
            gint argc = 0;
            gchar** argv = nullptr;
            if (g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr) && argc == 1) {
                program = argv[0];
            }
            g_strfreev(argv);
        }
    }
    g_key_file_free(file);
    return program;
}

/// desktop-file-validate's verdict: empty when it accepts the file without a word.
std::string validationComplaints(const std::filesystem::path& desktopFile)
{
    const Outcome validate = run("desktop-file-validate", {qpath(desktopFile)});
    return validate.exitCode == 0 ? validate.output.toStdString() : "exit " + std::to_string(validate.exitCode) +
                                                                         ": " + validate.output.toStdString();
}

bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return readFile(a) == readFile(b);
}

/// scripts/install-desktop of this build for a user whose home is `home`.
Outcome installForUser(const std::filesystem::path& home)
{
    return run(PLIVON_SOURCE_DIR "/scripts/install-desktop", {PLIVON_BUILD_DIR},
               {{"HOME", qpath(home)}, {"XDG_DATA_HOME", ""}});
}

TEST(Install, ForAUserTheLauncherNamesTheInstalledProgramWhateverItsPathHolds)
{
    struct Case {
        const char* home;
        const char* exec;
    };
    // Backslashes are missing: CMake cannot install below a folder whose name holds one.
    const Case cases[] = {
        {"plain", "Exec=@/plain/.local/bin/plivon %F"},
        {"with space", "Exec=\"@/with space/.local/bin/plivon\" %F"},
        {"q\"uote $dollar `tick`", "Exec=\"@/q\\\\\"uote \\\\$dollar \\\\`tick\\\\`/.local/bin/plivon\" %F"},
        {"100% #1 (x) ~me", "Exec=\"@/100%% #1 (x) ~me/.local/bin/plivon\" %F"},
        {"Für Elise", "Exec=\"@/Für Elise/.local/bin/plivon\" %F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        TempDir dir;
        const auto home = dir / c.home;
        const auto prefix = home / ".local";

        const Outcome install = installForUser(home);
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
        EXPECT_TRUE(install.output.contains("Installed Plivon")) << install.output.toStdString();

        const auto program = prefix / "bin/plivon";
        ASSERT_TRUE(std::filesystem::is_regular_file(program));
        EXPECT_EQ(std::filesystem::file_size(program), std::filesystem::file_size(PLIVON_PROGRAM));
        EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);

        const auto launcher = prefix / launcherPath;
        EXPECT_EQ(validationComplaints(launcher), "");
        const std::string text = readAll(launcher);
        std::string expectedExec = c.exec;
        expectedExec.replace(expectedExec.find('@'), 1, dir.path().string());
        EXPECT_NE(text.find("\n" + expectedExec + "\n"), std::string::npos) << text;
        EXPECT_EQ(programFromExec(launcher), program.string());
        // Claiming folders would make the player every folder's default on a desktop without a file manager.
        EXPECT_NE(text.find("\nMimeType=application/x-cue;\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nIcon=com.zobrant.Plivon\n"), std::string::npos);

        // The desktop's caches know the launcher and the cue sheet's type.
        const std::string cache = readAll(prefix / "share/applications/mimeinfo.cache");
        EXPECT_NE(cache.find("application/x-cue=com.zobrant.Plivon.desktop;"), std::string::npos) << cache;
        EXPECT_EQ(cache.find("inode/directory"), std::string::npos) << cache;
        EXPECT_TRUE(sameBytes(prefix / "share/icons/hicolor/scalable/apps/com.zobrant.Plivon.svg",
                              PLIVON_SOURCE_DIR "/Resources/com.zobrant.Plivon.svg"));
        EXPECT_TRUE(sameBytes(prefix / "share/mime/packages/com.zobrant.Plivon.xml",
                              PLIVON_SOURCE_DIR "/Resources/com.zobrant.Plivon.xml"));
        const std::string globs = readAll(prefix / "share/mime/globs2");
        EXPECT_NE(globs.find(":application/x-cue:*.cue\n"), std::string::npos) << globs;
    }
}

/// `bytes` as a printf format that prints them: Qt's texts, and so QProcess's arguments and environment, carry only
/// UTF-8, so a name that is not is handed to the shell in octal escapes.
std::string printfFormat(const std::string& bytes)
{
    std::string format;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '%' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            format += escape;
        } else {
            format += c;
        }
    }
    return format;
}

// A launcher is UTF-8 text with one key a line, so it cannot name a program below a folder whose name is not UTF-8
// or holds a line break: the desktop could not start it. Nothing is installed then.
TEST(Install, ForAUserWhoseHomeNoLauncherCanNameNothingIsInstalled)
{
    struct Case {
        std::string home;
        const char* complaint;
    };
    const Case cases[] = {
        {"caf\xE9", "its path is not UTF-8"},              // Latin-1
        {"x\xF4\x90\x80\x80", "its path is not UTF-8"}, // past U+10FFFF
        {"two\nlines", "its path holds a line break"},
        {"carriage\rreturn", "its path holds a line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printfFormat(c.home));
        TempDir dir;
        const Outcome install =
            run("/bin/sh",
                {"-c", "HOME=\"$0/$(printf \"$1\")\" exec \"$2\" \"$3\"", qpath(dir.path()),
                 QString::fromStdString(printfFormat(c.home)), PLIVON_SOURCE_DIR "/scripts/install-desktop",
                 PLIVON_BUILD_DIR},
                {{"XDG_DATA_HOME", ""}});
        EXPECT_EQ(install.exitCode, 1) << install.output.toStdString();
        EXPECT_TRUE(install.output.contains(QString("install-desktop: cannot install in ")));
        EXPECT_TRUE(install.output.contains(c.complaint)) << install.output.toStdString();
        EXPECT_FALSE(install.output.contains("Installed Plivon"));
        EXPECT_FALSE(std::filesystem::exists(dir / c.home));
    }
}

TEST(Install, AgainChangesNothingAndWithoutAProgramFails)
{
    TempDir dir;
    const auto launcher = dir / ".local" / launcherPath;
    ASSERT_EQ(installForUser(dir.path()).exitCode, 0);
    const auto written = std::filesystem::last_write_time(launcher);

    const Outcome again = installForUser(dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(std::filesystem::last_write_time(launcher), written);

    const Outcome missing = run(PLIVON_SOURCE_DIR "/scripts/install-desktop", {qpath(dir / "no-build")},
                                {{"HOME", qpath(dir.path())}});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.output.contains("no program in")) << missing.output.toStdString();
}

TEST(Install, StagedForAPackageTheLauncherNamesTheProgramWhereThePackagePutsIt)
{
    TempDir dir;
    const auto stage = dir / "stage";
    const Outcome install =
        run(PLIVON_CMAKE, {"--install", PLIVON_BUILD_DIR, "--prefix", "/usr"}, {{"DESTDIR", qpath(stage)}});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    EXPECT_TRUE(std::filesystem::is_regular_file(stage / "usr/bin/plivon"));
    const auto launcher = stage / "usr" / launcherPath;
    EXPECT_EQ(validationComplaints(launcher), "");
    EXPECT_EQ(programFromExec(launcher), "/usr/bin/plivon");
    EXPECT_TRUE(std::filesystem::is_regular_file(stage / "usr/share/icons/hicolor/scalable/apps/com.zobrant.Plivon.svg"));
    EXPECT_TRUE(std::filesystem::is_regular_file(stage / "usr/share/mime/packages/com.zobrant.Plivon.xml"));
}

TEST(Install, TheInstalledProgramOpensACueSheetAsItsLauncherStartsIt)
{
    if (!endToEndToolsAvailable()) {
        GTEST_SKIP() << "xvfb-run, xauth, xdotool or import is not installed";
    }
    TempDir home;
    ASSERT_EQ(installForUser(home.path()).exitCode, 0);
    const std::string program = programFromExec(home / ".local" / launcherPath);
    ASSERT_EQ(program, (home / ".local/bin/plivon").string());

    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    PlivonSession plivon(display, "installed");
    writeSparseWave(plivon.folder(), "Disc/audio.wav", 4 * 44100);
    const auto cue = plivon.folder().write("Disc/Installed.cue", "TITLE \"Installed\"\nFILE \"audio.wav\" WAVE\n"
                                                                 "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(plivon.start({qpath(cue)}, QString::fromStdString(program)));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet " + qpath(cue))) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
}

} // namespace
