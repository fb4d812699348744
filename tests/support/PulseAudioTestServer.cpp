/*
 * Runs a pulseaudio server of the test's own, whose sink writes into a FIFO. A reader thread at
 * real-time priority drains that FIFO into a byte log and timestamps each read, so tests can see
 * what the player played and when it arrived. The constructor makes the runtime folder and the
 * FIFO, starts the reader, points PULSE_SERVER at the new socket and calls launch(), which forks
 * the server and waits until a client can connect. pactl and parec run as child processes with an
 * environment of their own, for control and for recording an extra null sink. stop() ends the
 * recorder, the server and both reader threads, closes the descriptors and restores PULSE_SERVER;
 * the destructor and launch's failure paths call it.
 */
#include "tests/support/PulseAudioTestServer.h"

#include <fcntl.h>
#include <pulse/volume.h>
#include <spawn.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Platform/ThreadName.h"
#include "tests/support/TestAudioDevices.h"

namespace PlivonTest {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// Searches PATH entries in order, taking an empty entry as the current folder and falling back to
// /usr/bin:/bin when PATH is unset; the first executable pulseaudio found wins.
std::optional<std::string> PulseAudioTestServer::program()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / "pulseaudio";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

PulseAudioTestServer::PulseAudioTestServer(uint32_t sampleRate) : PulseAudioTestServer(Options{sampleRate}) {}

PulseAudioTestServer::PulseAudioTestServer(const Options& options) : options_(options)
{
    if (!program()) {
        throw std::runtime_error("pulseaudio is not installed");
    }
    auto runtime = folder_ / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    fifo_ = (folder_ / "sink.fifo").string();
    if (::mkfifo(fifo_.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed: " + std::string(std::strerror(errno)));
    }
    // Read and write, so that opening never waits for the other side and the sink never sees it closed.
    fifoDescriptor_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifoDescriptor_ < 0) {
        throw std::runtime_error("cannot open the sink's FIFO: " + std::string(std::strerror(errno)));
    }
    // The sink keeps time by the clock and drops what does not fit in the FIFO: a pipe of a few seconds and a reader
    // at real-time priority keep a busy machine from losing audio on its way to the test.
    ::fcntl(fifoDescriptor_, F_SETPIPE_SZ, maximumPipeBytes());
    // The grant is requested before the reader exists; askFor applies it to the thread from here,
    // readSink() asks for it again from inside the thread, and stop() withdraws it.
    readerPriority_ = PlivonKit::RealtimePriority::shared()->request(serverRealtimePriority);
    // The reader starts before the server does; until the sink writes, poll sees no data and the
    // loop wakes every 20 ms.
    reader_ = std::thread(&PulseAudioTestServer::readSink, this);
    readerPriority_.askFor(reader_);
    address_ = "unix:" + (runtime / "native").string();
    // The earlier PULSE_SERVER is kept so that stop() can put it back, or unset the variable when
    // there was none.
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        previousServer_ = previous;
    }
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    // When launch() fails it calls stop() before throwing, which joins the reader and restores
    // PULSE_SERVER, because the destructor will not run for a constructor that throws.
    launch();
}

// Also used by restart() after kill() has cleared pid_.
void PulseAudioTestServer::launch()
{
    auto binary = program();
    if (!binary) {
        stop();
        throw std::runtime_error("pulseaudio is not installed");
    }
    auto runtime = folder_ / "run";
    auto socket = (runtime / "native").string();
    // The same module line is split into words by restoreSink(), so the sink it reloads matches
    // the one loaded here.
    std::string sink = "--load=" + sinkModule();
    std::string protocol = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    // A desktop's sound server runs its threads at real-time priority; where this process may grant that, the test's
    // server gets it too (see raiseServerThreads), else the nice level it can have.
    std::vector<std::string> arguments = {*binary,      "-n",         "--daemonize=no", "--exit-idle-time=-1",
                                          "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                                          options_.realtime ? "--high-priority=yes" : "--high-priority=no",
                                          options_.realtime ? "--realtime=yes" : "--realtime=no", sink, protocol};
    // The child gets only this environment, so its home, runtime and configuration folders all lie
    // inside the server's temporary folder.
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (folder_ / "config").string(), "LANG=C"};
    auto logPath = (folder_ / "server.log").string();
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        stop();
        throw std::runtime_error("fork failed");
    }
    // In the child, both output streams go to server.log, which log() later reads into error
    // messages; if open fails, the inherited streams stay.
    if (pid_ == 0) {
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    // The socket appears once the server listens; a client then connects (a loaded machine may take a while).
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // Each attempt may wait up to 2 s; between attempts the child is checked without blocking, and
    // there is a 50 ms pause.
    while (!PlivonKit::PulseAudioDevice::serverAnswers(std::chrono::milliseconds(2000))) {
        int status = 0;
        // A child that has already exited is reaped by this call, so pid_ is cleared before stop()
        // to keep endServer() from signalling a reaped process id.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::string text = log();
            stop();
            throw std::runtime_error("pulseaudio ended at start:\n" + text);
        }
        if (Clock::now() > deadline) {
            std::string text = log();
            stop();
            throw std::runtime_error("pulseaudio did not answer within 30 s:\n" + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The threads are raised only after the server answers, when they are listed under /proc.
    if (options_.realtime) {
        raiseServerThreads();
    }
}

// Uses the kernel's limit on pipe size, capped at 1 MiB; if the file cannot be read, bytes stays 0
// and 64 KiB is used. For example, a limit of 4194304 gives 1048576, and a limit of 65536 gives
// 65536.
int PulseAudioTestServer::maximumPipeBytes()
{
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    int bytes = 0;
    limit >> bytes;
    return bytes > 0 ? std::min(bytes, 1 << 20) : 1 << 16;
}

void PulseAudioTestServer::raiseServerThreads() const
{
    // The sink's thread does not ask for real-time scheduling itself; a desktop's server has it through its threads'
    // real-time grant. Each thread of the server is asked for round-robin scheduling, above the player's own render
    // thread as on a desktop. Refused (no privilege): the server runs at its nice level.
    std::error_code error;
    // Each entry under /proc/<pid>/task is one thread; because the error_code overload is used, a
    // folder that has vanished gives an empty loop instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
        // The entry's name is the thread id in decimal.
        const auto thread = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        sched_param parameters{};
        // The same priority the sink reader thread asks for in the constructor.
        parameters.sched_priority = serverRealtimePriority;
        ::sched_setscheduler(thread, SCHED_RR, &parameters);
    }
}

// frozen_ makes repeated calls send SIGSTOP only once.
void PulseAudioTestServer::freeze()
{
    if (pid_ > 0 && !frozen_) {
        ::kill(pid_, SIGSTOP);
        frozen_ = true;
    }
}

// Unlike freeze(), this clears frozen_ even when no server runs, so a flag left from a stopped
// server does not carry over to the next launch.
void PulseAudioTestServer::thaw()
{
    if (pid_ > 0 && frozen_) {
        ::kill(pid_, SIGCONT);
    }
    frozen_ = false;
}

// Ends the server at once and reaps it, leaving pid_ cleared so that restart() can launch a new
// one.
void PulseAudioTestServer::kill() { endServer(SIGKILL); }

void PulseAudioTestServer::restart()
{
    // Does nothing while a server runs; only a cleared pid_, after kill() or stop(), lets it
    // launch again.
    if (pid_ > 0) {
        return;
    }
    // A killed server leaves its socket behind; the new one replaces it.
    std::error_code ignored;
    std::filesystem::remove(folder_ / "run" / "native", ignored);
    launch();
}

PulseAudioTestServer::~PulseAudioTestServer() { stop(); }

// After the pid_ check, pid_ is cleared on every path. The process is polled every 10 ms for up to
// 5 s to exit on `signal`, then killed with SIGKILL and reaped.
void PulseAudioTestServer::endServer(int signal) noexcept
{
    if (pid_ <= 0) {
        return;
    }
    thaw(); // a stopped process takes no signal but SIGKILL
    ::kill(pid_, signal);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

// The recorder and the server end before reading_ is cleared, and both threads are joined before
// their descriptors are closed, so no reader polls a closed descriptor number. Each step checks
// its own state and resets it, so a second call, such as the destructor's after a failed launch,
// finds little left to do.
void PulseAudioTestServer::stop() noexcept
{
    if (recorder_ > 0) {
        ::kill(recorder_, SIGTERM);
        ::waitpid(recorder_, nullptr, 0);
        recorder_ = -1;
    }
    endServer(SIGTERM);
    readerPriority_.withdraw();
    reading_.store(false);
    if (reader_.joinable()) {
        reader_.join();
    }
    if (recorderReader_.joinable()) {
        recorderReader_.join();
    }
    if (recorderOutput_ >= 0) {
        ::close(recorderOutput_);
        recorderOutput_ = -1;
    }
    if (fifoDescriptor_ >= 0) {
        ::close(fifoDescriptor_);
        fifoDescriptor_ = -1;
    }
    if (previousServer_) {
        ::setenv("PULSE_SERVER", previousServer_->c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    previousServer_.reset();
}

void PulseAudioTestServer::readSink()
{
    PlivonKit::setCurrentThreadName("pulseSinkReader");
    readerPriority_.ask();
    std::vector<uint8_t> chunk(65536);
    // The 20 ms poll timeout bounds how long the thread takes to notice that reading_ was cleared;
    // a failed read, including EAGAIN on this non-blocking descriptor, just leads to another poll.
    while (reading_.load()) {
        pollfd descriptor{fifoDescriptor_, POLLIN, 0};
        if (::poll(&descriptor, 1, 20) <= 0) {
            continue;
        }
        ssize_t count = ::read(fifoDescriptor_, chunk.data(), chunk.size());
        if (count > 0) {
            auto now = Clock::now();
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + count);
            // Each arrival records the total number of whole frames received so far, so the counts
            // never decrease, which arrivalOfFrame's binary search relies on. Reads ending at 100
            // and 250 frames mean frames 0–99 came with the first read and frames 100–249 with the
            // second.
            arrivals_.emplace_back(bytes_.size() / frameBytes(), now);
        }
    }
}

size_t PulseAudioTestServer::playedFrames() const
{
    std::lock_guard lock(mutex_);
    // A partial frame at the end of the log is not counted.
    return bytes_.size() / frameBytes();
}

void PulseAudioTestServer::frameAt(const uint8_t* bytes, float* samples) const
{
    // s16 samples are divided by 32768, so -32768 becomes -1.0 and 32767 becomes just under 1.0;
    // float sinks are copied as they are.
    if (options_.format == SinkFormat::s16) {
        int16_t values[2];
        std::memcpy(values, bytes, sizeof values);
        samples[0] = static_cast<float>(values[0]) / 32768.0f;
        samples[1] = static_cast<float>(values[1]) / 32768.0f;
    } else {
        std::memcpy(samples, bytes, 2 * sizeof(float));
    }
}

std::vector<float> PulseAudioTestServer::played() const
{
    std::lock_guard lock(mutex_);
    const size_t frames = bytes_.size() / frameBytes();
    // Samples are interleaved, left then right for each frame.
    std::vector<float> samples(frames * 2);
    for (size_t frame = 0; frame < frames; ++frame) {
        frameAt(bytes_.data() + frame * frameBytes(), samples.data() + frame * 2);
    }
    return samples;
}

bool PulseAudioTestServer::waitForFrames(size_t frames, double seconds) const
{
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Checks every 10 ms; `seconds` may be fractional.
    while (playedFrames() < frames) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<std::chrono::steady_clock::time_point> PulseAudioTestServer::arrivalOfFrame(size_t frame) const
{
    std::lock_guard lock(mutex_);
    // upper_bound finds the first arrival whose frame count is greater than `frame`, which is the
    // read that delivered that frame; a frame that has not arrived yet gives nullopt.
    auto after = std::upper_bound(arrivals_.begin(), arrivals_.end(), frame,
                                  [](size_t value, const auto& arrival) { return value < arrival.first; });
    if (after == arrivals_.end()) {
        return std::nullopt;
    }
    return after->second;
}

// Looks for a frame whose two samples indexedFrame maps to `frame`.
bool PulseAudioTestServer::waitForIndexedFrame(int64_t frame, double seconds) const
{
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    size_t scanned = 0; // bytes looked at so far
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // `scanned` carries over between passes, so each frame is decoded only once. The lock
            // is held only while scanning, and the sleep comes after it is released so the reader
            // can keep appending.
            for (; scanned + frameBytes() <= bytes_.size(); scanned += frameBytes()) {
                float samples[2];
                frameAt(bytes_.data() + scanned, samples);
                if (indexedFrame(samples[0], samples[1]) == frame) {
                    return true;
                }
            }
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string PulseAudioTestServer::control(const std::vector<std::string>& command) const
{
    // pactl rather than a libpulse client in this process: a second client beside the player's, on another thread,
    // shares libpulse's recycled buffers in ways ThreadSanitizer cannot follow.
    std::vector<std::string> arguments = {"pactl", "--server=" + address_};
    arguments.insert(arguments.end(), command.begin(), command.end());
    // This pactl talks to this server only, through the explicit --server argument.
    const auto [child, out] = spawnClient(arguments);
    if (child <= 0) {
        throw std::runtime_error("pactl cannot be started (scripts/install-deps installs it)");
    }
    std::string output;
    char chunk[4096];
    // Reads until end of file, retries when interrupted, and stops on any other error.
    for (ssize_t got; (got = ::read(out, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        output.append(chunk, static_cast<size_t>(got));
    }
    ::close(out);
    int status = 0;
    // Reaping is retried after EINTR, so `status` always comes from the child.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A pactl that was killed, or that exited with a nonzero code, makes the command throw with
    // the server's log attached.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("pactl " + command.front() + " failed; server log:\n" + log());
    }
    return output;
}

// `arguments` is taken by value so that the pointers in argv point into strings that live until
// the spawn. The caller gets the child and the read end of its standard output, or (-1, -1), and
// must close that end and reap the child.
std::pair<pid_t, int> PulseAudioTestServer::spawnClient(std::vector<std::string> arguments) const
{
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = clientEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe for " + arguments.front());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return {-1, -1};
    }
    return {child, pipe[0]};
}

std::vector<std::string> PulseAudioTestServer::clientEnvironment() const
{
    // LC_ALL=C keeps pactl's output in the plain keys that sinkInputs() parses, and the folders
    // are the server's own.
    return {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + folder_.path().string(),
            "XDG_RUNTIME_DIR=" + (folder_ / "run").string(), "XDG_CONFIG_HOME=" + (folder_ / "config").string()};
}

std::vector<PulseAudioTestServer::SinkInput> PulseAudioTestServer::sinkInputs() const
{
    // "0<TAB>test<TAB>module-pipe-sink.c<TAB>..." per sink.
    std::map<std::string, std::string> sinkNames;
    // Sink indices are mapped to names so that each input can report its sink by name.
    std::istringstream sinks(control({"list", "short", "sinks"}));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string index, name;
        // Lines without at least two tab-separated fields are skipped.
        if (std::getline(fields, index, '\t') && std::getline(fields, name, '\t')) {
            sinkNames[index] = name;
        }
    }
    // Blocks of "Sink Input #N" with indented "Key: value" lines.
    std::vector<SinkInput> inputs;
    std::istringstream listing(control({"list", "sink-inputs"}));
    // Matches "Key: " after leading whitespace and answers the rest of the line; the trailing ": "
    // keeps "Sink" from matching "Sink Input" lines.
    auto valueOf = [](const std::string& line, const std::string& key) -> std::optional<std::string> {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size() + 2, key + ": ") != 0) {
            return std::nullopt;
        }
        return line.substr(start + key.size() + 2);
    };
    for (std::string line; std::getline(listing, line);) {
        // The text after the 12-character prefix "Sink Input #" is the input's index.
        if (line.rfind("Sink Input #", 0) == 0) {
            inputs.emplace_back();
            inputs.back().index = static_cast<uint32_t>(std::stoul(line.substr(12)));
            continue;
        }
        // Lines before the first block belong to no input.
        if (inputs.empty()) {
            continue;
        }
        SinkInput& input = inputs.back();
        if (auto sink = valueOf(line, "Sink")) {
            // The sink index is replaced by its name when the short listing had it; otherwise the
            // raw value is kept.
            input.sinkName = sinkNames.count(*sink) ? sinkNames[*sink] : *sink;
        } else if (auto corked = valueOf(line, "Corked")) {
            input.corked = *corked == "yes";
        } else if (auto volume = valueOf(line, "Volume")) {
            // "front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
            auto colon = volume->find(':');
            if (colon != std::string::npos) {
                // Only the first channel's raw volume is read: strtoul skips the spaces after the
                // colon and stops at the next space. pa_sw_volume_to_linear maps it to a linear
                // factor, and PA_VOLUME_NORM (65536) maps to 1.0.
                auto raw = std::strtoul(volume->c_str() + colon + 1, nullptr, 10);
                input.volume = pa_sw_volume_to_linear(static_cast<pa_volume_t>(raw));
            }
        }
    }
    return inputs;
}

void PulseAudioTestServer::suspendSink(bool suspended) const
{
    // "test" is the pipe sink's name, set in sinkModule().
    control({"suspend-sink", "test", suspended ? "1" : "0"});
}

void PulseAudioTestServer::addNullSink(const std::string& name) const
{
    control({"load-module", "module-null-sink", "sink_name=" + name});
}

void PulseAudioTestServer::addRecordedNullSink(const std::string& name)
{
    // Only one recorder can run, because recorder_, recorderOutput_ and nullSinkBytes_ each hold
    // one.
    if (recorder_ > 0) {
        throw std::logic_error("the test server records one null sink");
    }
    control({"load-module", "module-null-sink", "sink_name=" + name, "norewinds=1",
             options_.format == SinkFormat::s16 ? "format=s16le" : "format=float32le",
             "rate=" + std::to_string(options_.sampleRate), "channels=2"});
    // Making it the default sends newly opened streams to the null sink. parec always records
    // float32, whatever the sink's format, which is what playedOnTheNullSink() decodes.
    control({"set-default-sink", name});
    // parec, as pactl, rather than a second libpulse client in this process. Its monitor stream asks for a short
    // latency, so that what the sink plays reaches the test soon.
    const auto [child, out] = spawnClient({"parec", "--server=" + address_, "--device=" + name + ".monitor", "--raw",
                                           "--format=float32le", "--rate=" + std::to_string(options_.sampleRate),
                                           "--channels=2", "--latency-msec=20"});
    if (child <= 0) {
        throw std::runtime_error("parec cannot be started (scripts/install-deps installs it)");
    }
    ::fcntl(out, F_SETPIPE_SZ, maximumPipeBytes());
    recorder_ = child;
    recorderOutput_ = out;
    recorderReader_ = std::thread(&PulseAudioTestServer::readNullSink, this);
    // The monitor plays the sink's silence from the moment parec records it: the recording runs once it has some.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (playedOnTheNullSink().empty()) {
        if (Clock::now() > deadline) {
            throw std::runtime_error("parec recorded nothing within 30 s; server log:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PulseAudioTestServer::readNullSink()
{
    PlivonKit::setCurrentThreadName("nullSinkReader");
    std::vector<uint8_t> chunk(65536);
    // Unlike readSink(), this keeps no arrival times, and it also ends at end of file, when parec
    // exits.
    while (reading_.load()) {
        pollfd descriptor{recorderOutput_, POLLIN, 0};
        if (::poll(&descriptor, 1, 20) <= 0) {
            continue;
        }
        const ssize_t count = ::read(recorderOutput_, chunk.data(), chunk.size());
        if (count == 0) {
            break; // parec ended
        }
        if (count > 0) {
            std::lock_guard lock(mutex_);
            nullSinkBytes_.insert(nullSinkBytes_.end(), chunk.begin(), chunk.begin() + count);
        }
    }
}

std::vector<float> PulseAudioTestServer::playedOnTheNullSink() const
{
    std::lock_guard lock(mutex_);
    // The byte count is rounded down to whole stereo float frames: 20 bytes give 2 frames, or 4
    // floats, and the remaining 4 bytes wait for the next call.
    std::vector<float> samples(nullSinkBytes_.size() / (2 * sizeof(float)) * 2);
    if (!samples.empty()) {
        std::memcpy(samples.data(), nullSinkBytes_.data(), samples.size() * sizeof(float));
    }
    return samples;
}

std::string PulseAudioTestServer::sinkModule() const
{
    // Every argument is a single word with no spaces, which is what lets restoreSink() split the
    // line on whitespace.
    return "module-pipe-sink sink_name=test file=" + fifo_ +
           (options_.format == SinkFormat::s16 ? " format=s16le" : " format=float32le") +
           " rate=" + std::to_string(options_.sampleRate) +
           " channels=2 use_system_clock_for_timing=yes";
}

// Unloads by module name. The FIFO stays open here for both reading and writing, so the reader
// never sees it closed while the sink is gone.
void PulseAudioTestServer::removeSink() const { control({"unload-module", "module-pipe-sink"}); }

void PulseAudioTestServer::restoreSink() const
{
    std::vector<std::string> command{"load-module"};
    std::istringstream words(sinkModule());
    for (std::string word; words >> word;) {
        command.push_back(word);
    }
    control(command);
}

void PulseAudioTestServer::moveStreamsTo(const std::string& name) const
{
    // Every input in the current listing is moved, including any already on `name`.
    for (const SinkInput& input : sinkInputs()) {
        control({"move-sink-input", std::to_string(input.index), name});
    }
}

std::string PulseAudioTestServer::log() const
{
    // The whole file is answered; a missing file gives an empty string.
    std::ifstream file(folder_ / "server.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace PlivonTest
