/*
 * Starts a dbus-daemon whose configuration is written into the object's own temporary folder,
 * reads the bus address the daemon prints on a pipe, and keeps the daemon's process id so the
 * destructor can kill and reap it. freeze() and thaw() send SIGSTOP and SIGCONT, and frozen_ makes
 * each signal go out only when the state actually changes.
 */
#include "tests/support/PrivateDBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace PlivonTest {

namespace {

// The daemon is always run from this fixed path, and available() checks the same path, so a
// dbus-daemon installed elsewhere on PATH is not used.
const char* const program = "/usr/bin/dbus-daemon";

} // namespace

bool PrivateDBus::available() { return ::access(program, X_OK) == 0; }

PrivateDBus::PrivateDBus()
{
    // The listen address names only a directory, the bus's own folder, so the daemon chooses the
    // socket's name there and only the address it prints tells clients where it is.
    auto configuration = folder_.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + folder_.path().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    int pipe[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 file action gives the child a copy of
    // the write end as standard output, and that copy does not carry the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    // The daemon prints its address on the pipe's end, which it gets as its standard output.
    std::vector<std::string> arguments = {program, "--nofork", "--print-address=1",
                                          "--config-file=" + configuration.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // What it complains of (a file limit it may not raise) goes to a file beside its configuration.
    const std::string log = (folder_ / "bus.log").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The parent's write end is closed right after spawning, so if the daemon exits, the read
    // below returns 0 and the wait ends instead of blocking for the full 30 s.
    const int spawned = ::posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        pid_ = -1;
        // posix_spawn returns its error number rather than setting errno, hence strerror(spawned).
        throw std::runtime_error(std::string("dbus-daemon could not be started: ") + std::strerror(spawned));
    }
    // A loaded machine may take a while to start it; the daemon prints one line once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    // Reads until the first newline arrives and stops early when 30 s pass, poll times out or
    // fails, or the pipe reaches end of file.
    while (text.find('\n') == std::string::npos) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{pipe[0], POLLIN, 0};
        // poll's timeout is recomputed on each pass as the milliseconds still left before the
        // deadline.
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t read = ::read(pipe[0], buffer, sizeof buffer);
        if (read <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(read));
    }
    ::close(pipe[0]);
    // The constructor is about to throw, so the destructor will not run; the daemon is killed and
    // reaped here so that no process outlives the failed object.
    if (text.find('\n') == std::string::npos) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("dbus-daemon printed no address");
    }
    // The address is the first line without its newline; anything the daemon printed after it is
    // dropped.
    address_ = text.substr(0, text.find('\n'));
}

PrivateDBus::~PrivateDBus()
{
    // pid_ is positive only for a daemon that started; SIGKILL also ends a daemon that freeze()
    // has stopped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void PrivateDBus::freeze()
{
    if (pid_ > 0 && !frozen_) {
        ::kill(pid_, SIGSTOP);
        frozen_ = true;
    }
}

void PrivateDBus::thaw()
{
    if (pid_ > 0 && frozen_) {
        ::kill(pid_, SIGCONT);
        frozen_ = false;
    }
}

} // namespace PlivonTest
