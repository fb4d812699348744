// The launcher: scripts/install-desktop writes a launcher that desktop-file-validate accepts, whose Exec= line GLib
// reads back as the program's path whatever characters it holds, registers it for cue sheets and not for folders,
// and installs the icon.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <glib.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

// Goes through the path's std::string form, which QString::fromStdString reads as UTF-8, so the
// "Für Elise" folder reaches the script as the same bytes it has on disk.
QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::string readAll(const std::filesystem::path& path)
{
    const auto bytes = PlivonTest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
    int exitCode;
    QString output;
};

// Runs a program with XDG_DATA_HOME set to `dataHome`, where the tests then look for the launcher,
// mimeinfo.cache and icon; stdout and stderr are merged into one output. A run that takes over 60
// seconds, or one that does not exit normally, gives -1, so neither can pass for success.
Outcome run(const QString& program, const QStringList& arguments, const std::filesystem::path& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", qpath(dataHome));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return {-1, "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

/// The program's path as a desktop would start it: GLib's key-file reading, "%%" undone, then its argument split.
std::string programFromExec(const std::filesystem::path& desktopFile)
{
    GKeyFile* file = g_key_file_new();
    std::string program;
    // An unreadable file, a missing Exec key, or an Exec line not ending in " %F" leaves `program`
    // empty, which never equals the program's path, so the test fails.
    if (g_key_file_load_from_file(file, desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string line = exec != nullptr ? exec : "";
        g_free(exec);
        const auto fieldCode = line.rfind(" %F");
        if (fieldCode != std::string::npos && fieldCode + 3 == line.size()) {
            line.erase(fieldCode);
            // Each "%%" loses one '%', and the search resumes past the '%' that stays: "%%%%"
            // becomes "%%" rather than "%".
            for (auto at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) {
                line.erase(at, 1);
            }
            gint argc = 0;
            gchar** argv = nullptr;
            // Only a line that parses to exactly one word counts; a path split at an unquoted
            // space gives argc 2 and leaves `program` empty.
            if (g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr) && argc == 1) {
                program = argv[0];
            }
            g_strfreev(argv);
        }
    }
    g_key_file_free(file);
    return program;
}

TEST(DesktopEntry, IsInstalledValidWithTheProgramsPathForCueSheetsOnly)
{
    const QString script = PLIVON_SOURCE_DIR "/scripts/install-desktop";
    struct Case {
        const char* folder;
        const char* exec;
    };
    // '@' stands where the temporary folder's path goes. The expected lines are the file's raw
    // text: backslashes are doubled once for the key file and again for the shell, so one
    // backslash in the folder name is four in the file; '%' is written "%%".
    const Case cases[] = {
        {"plain", "Exec=@/plain/plivon %F"},
        {"with space", "Exec=\"@/with space/plivon\" %F"},
        {"q\"uote $dollar `tick` back\\slash", "Exec=\"@/q\\\\\"uote \\\\$dollar \\\\`tick\\\\` back\\\\\\\\slash/plivon\" %F"},
        {"100% #1 (x) ~me", "Exec=\"@/100%% #1 (x) ~me/plivon\" %F"},
        {"Für Elise", "Exec=\"@/Für Elise/plivon\" %F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PlivonTest::TempDir dir;
        const auto program = dir.write(std::string(c.folder) + "/plivon", "#!/bin/sh\n");
        // Made executable, as the program a launcher starts.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const auto data = dir / "data";

        const Outcome install = run(script, {qpath(program)}, data);
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

        const auto desktopFile = data / "applications/com.zobrant.Plivon.desktop";
        const Outcome validate = run("desktop-file-validate", {qpath(desktopFile)}, data);
        EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
        // Empty output too, because the validator can print warnings and still exit 0.
        EXPECT_EQ(validate.output, "");

        const std::string text = readAll(desktopFile);
        std::string expectedExec = c.exec;
        expectedExec.replace(expectedExec.find('@'), 1, dir.path().string());
        // Framed by newlines, so only the whole Exec line matches, not a longer line that contains
        // it.
        EXPECT_NE(text.find("\n" + expectedExec + "\n"), std::string::npos) << text;
        // Reads the line back as a desktop would and must get the exact path, whatever the quoting
        // above did.
        EXPECT_EQ(programFromExec(desktopFile), program.string());
        // Claiming folders would make the player every folder's default on a desktop without a file manager.
        EXPECT_NE(text.find("\nMimeType=application/x-cue;\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nIcon=com.zobrant.Plivon\n"), std::string::npos);

        const std::string cache = readAll(data / "applications/mimeinfo.cache");
        EXPECT_NE(cache.find("application/x-cue=com.zobrant.Plivon.desktop;"), std::string::npos) << cache;
        // No folder type may be registered anywhere in the cache, not only in the launcher.
        EXPECT_EQ(cache.find("inode/directory"), std::string::npos) << cache;
        EXPECT_EQ(readAll(data / "icons/hicolor/scalable/apps/com.zobrant.Plivon.svg"),
            readAll(PLIVON_SOURCE_DIR "/Resources/com.zobrant.Plivon.svg"));
    }
}

TEST(DesktopEntry, ReinstallingTheSameLeavesTheFilesAloneAndAMissingProgramFails)
{
    PlivonTest::TempDir dir;
    const QString script = PLIVON_SOURCE_DIR "/scripts/install-desktop";
    const auto program = dir.write("bin/plivon", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto data = dir / "data";
    const auto desktopFile = data / "applications/com.zobrant.Plivon.desktop";

    ASSERT_EQ(run(script, {qpath(program)}, data).exitCode, 0);
    // A second run with the same program must exit 0, print nothing and leave the launcher's
    // modification time unchanged.
    const auto written = std::filesystem::last_write_time(desktopFile);
    const Outcome again = run(script, {qpath(program)}, data);
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(std::filesystem::last_write_time(desktopFile), written);

    // A path with no file behind it must fail with the script's "no program at" message.
    const Outcome missing = run(script, {qpath(dir / "bin/nothing")}, data);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.output.contains("no program at")) << missing.output.toStdString();
}

} // namespace
