#pragma once
// The diagnostic log: a Logger names a subsystem and a category; entries go to one process-wide sink.
// The default sink writes to stderr from the level named by the PLIVON_LOG environment variable
// (debug, info, default, error, fault or off; error when unset). Tests install a MemoryLogSink.
// Checking a level takes no lock (one atomic load), so a disabled line costs nothing anywhere; writing never
// blocks for long and never throws; callers check isEnabled() before building a text.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PlivonKit {

/// Levels of a log entry, least to most severe; `defaultLevel` is the platform's plain "default".
enum class LogLevel : uint8_t { debug, info, defaultLevel, error, fault };

const char* logLevelName(LogLevel level);
std::optional<LogLevel> logLevelFromName(std::string_view name);

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool isEnabled(const std::string& subsystem, const std::string& category, LogLevel level) const = 0;
    virtual void write(const LogEntry& entry) = 0;
    /// The least severe level the sink may write, for the loggers' lock-free check; absent: none.
    virtual std::optional<LogLevel> minimumLevel() const { return LogLevel::debug; }
};

/// Writes "subsystem [category] text" lines to stderr at or above a minimum level (absent: nothing).
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(std::optional<LogLevel> minimum);
    /// The sink configured by PLIVON_LOG.
    static std::shared_ptr<StderrLogSink> fromEnvironment();
    bool isEnabled(const std::string&, const std::string&, LogLevel level) const override;
    void write(const LogEntry& entry) override;
    std::optional<LogLevel> minimumLevel() const override { return minimum_; }

private:
    std::optional<LogLevel> minimum_;
    std::mutex writeMutex_; // keeps whole lines together
};

/// Keeps every entry in memory, for tests.
class MemoryLogSink final : public LogSink {
public:
    explicit MemoryLogSink(LogLevel minimum = LogLevel::debug) : minimum_(minimum) {}
    bool isEnabled(const std::string&, const std::string&, LogLevel level) const override { return level >= minimum_; }
    void write(const LogEntry& entry) override;
    std::optional<LogLevel> minimumLevel() const override { return minimum_; }

    /// A copy of the entries so far, optionally only those of one category.
    std::vector<LogEntry> entries(std::optional<std::string> category = std::nullopt) const;
    /// The texts of those entries.
    std::vector<std::string> lines(std::optional<std::string> category = std::nullopt) const;
    void clear();

private:
    LogLevel minimum_;
    mutable std::mutex mutex_; // protects entries_
    std::vector<LogEntry> entries_;
};

/// Replaces the process-wide sink and answers the previous one; nullptr restores the stderr sink.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);
std::shared_ptr<LogSink> currentLogSink();

/// Installs a MemoryLogSink for the lifetime of the object (tests).
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(LogLevel minimum = LogLevel::debug);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    MemoryLogSink& sink() { return *sink_; }
    std::vector<std::string> lines(std::optional<std::string> category = std::nullopt) const { return sink_->lines(category); }

private:
    std::shared_ptr<MemoryLogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    /// The subsystem of the core library's loggers.
    static constexpr const char* kitSubsystem = "com.zobrant.PlivonKit";
    /// A logger of the core library for one component.
    static Logger kit(std::string category) { return Logger(kitSubsystem, std::move(category)); }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    /// Lock-free: whether the current sink may write `level`.
    bool isEnabled(LogLevel level) const;
    void log(LogLevel level, std::string_view text) const;

    /// Builds the text only when the level is enabled.
    template <typename MakeText>
        requires std::is_invocable_v<MakeText>
    void log(LogLevel level, MakeText&& makeText) const
    {
        if (isEnabled(level)) {
            log(level, std::string_view(std::string(makeText())));
        }
    }

    void debug(std::string_view text) const { log(LogLevel::debug, text); }
    void info(std::string_view text) const { log(LogLevel::info, text); }
    void notice(std::string_view text) const { log(LogLevel::defaultLevel, text); }
    void error(std::string_view text) const { log(LogLevel::error, text); }
    void fault(std::string_view text) const { log(LogLevel::fault, text); }

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace PlivonKit
