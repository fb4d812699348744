/*
 * Routes log entries to one process-wide sink, which the PLIVON_LOG environment variable chooses
 * by default and which can be replaced at run time. Logger::log first compares the level with an
 * atomic floor without locking. It then copies the current sink under the mutex and writes outside
 * the lock. ScopedLogCapture swaps in a memory sink and restores the previous one when it ends.
 */
#include "PlivonKit/Platform/Logger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace PlivonKit {

namespace {

/// Above every level: nothing is written.
constexpr int loggingOff = 256;

// A sink without a minimum level maps to loggingOff, so no level passes the floor check.
int floorOf(const LogSink& sink)
{
    auto minimum = sink.minimumLevel();
    return minimum ? static_cast<int>(*minimum) : loggingOff;
}

struct SinkState {
    std::mutex mutex; // protects sink only; never held while writing, never taken by a level check
    std::shared_ptr<LogSink> sink = StderrLogSink::fromEnvironment();
    // floor must be declared after sink, because its initializer reads the sink.
    std::atomic<int> floor{floorOf(*sink)}; // the sink's minimum level
};

SinkState& sinkState()
{
    // Built on first use; C++ makes this initialization thread-safe.
    static SinkState state;
    return state;
}

} // namespace

const char* logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::defaultLevel: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    // Reached only for a value outside the enumerators.
    return "default";
}

std::optional<LogLevel> logLevelFromName(std::string_view name)
{
    for (auto level : {LogLevel::debug, LogLevel::info, LogLevel::defaultLevel, LogLevel::error, LogLevel::fault}) {
        if (name == logLevelName(level)) {
            return level;
        }
    }
    return std::nullopt;
}

StderrLogSink::StderrLogSink(std::optional<LogLevel> minimum) : minimum_(minimum) {}

std::shared_ptr<StderrLogSink> StderrLogSink::fromEnvironment()
{
    std::optional<LogLevel> minimum = LogLevel::error;
    if (const char* value = std::getenv("PLIVON_LOG")) {
        std::string_view name(value);
        // Unset means error and above; "off" logs nothing; an unknown name falls back to error,
        // while PLIVON_LOG=info logs info and the levels above it.
        minimum = name == "off" ? std::optional<LogLevel>() : logLevelFromName(name).value_or(LogLevel::error);
    }
    return std::make_shared<StderrLogSink>(minimum);
}

bool StderrLogSink::isEnabled(const std::string&, const std::string&, LogLevel level) const
{
    return minimum_ && level >= *minimum_;
}

void StderrLogSink::write(const LogEntry& entry)
{
    // Serialises writes so lines from several threads do not interleave.
    std::lock_guard lock(writeMutex_);
    std::fprintf(stderr, "%s [%s] %s\n", entry.subsystem.c_str(), entry.category.c_str(), entry.text.c_str());
}

void MemoryLogSink::write(const LogEntry& entry)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> MemoryLogSink::entries(std::optional<std::string> category) const
{
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> result;
    for (const auto& entry : entries_) {
        if (!category || entry.category == *category) {
            result.push_back(entry);
        }
    }
    return result;
}

std::vector<std::string> MemoryLogSink::lines(std::optional<std::string> category) const
{
    std::vector<std::string> result;
    // Filters under the lock through entries, then moves the texts out of those copies.
    for (auto& entry : entries(std::move(category))) {
        result.push_back(std::move(entry.text));
    }
    return result;
}

void MemoryLogSink::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink)
{
    // Passing null restores the environment's default sink.
    if (!sink) {
        sink = StderrLogSink::fromEnvironment();
    }
    auto& state = sinkState();
    std::lock_guard lock(state.mutex);
    auto previous = std::move(state.sink);
    // The floor and sink change together under the mutex. log re-checks with the sink's own
    // isEnabled, so a floor read just before a swap only decides whether to look further.
    state.floor.store(floorOf(*sink), std::memory_order_relaxed);
    state.sink = std::move(sink);
    return previous;
}

std::shared_ptr<LogSink> currentLogSink()
{
    auto& state = sinkState();
    std::lock_guard lock(state.mutex);
    return state.sink;
}

ScopedLogCapture::ScopedLogCapture(LogLevel minimum)
    : sink_(std::make_shared<MemoryLogSink>(minimum)), previous_(setLogSink(sink_))
{
}

// Restores the sink found at construction, so nested captures must end in reverse order.
ScopedLogCapture::~ScopedLogCapture() { setLogSink(previous_); }

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category))
{
}

bool Logger::isEnabled(LogLevel level) const
{
    // One relaxed atomic load and no lock, so a disabled level costs almost nothing.
    return static_cast<int>(level) >= sinkState().floor.load(std::memory_order_relaxed);
}

void Logger::log(LogLevel level, std::string_view text) const
{
    if (!isEnabled(level)) {
        return;
    }
    // The shared_ptr copy keeps the sink alive through the write, even if setLogSink replaces it
    // meanwhile.
    auto sink = currentLogSink();
    if (sink->isEnabled(subsystem_, category_, level)) {
        sink->write(LogEntry{subsystem_, category_, level, std::string(text)});
    }
}

} // namespace PlivonKit
