#include "PlivonKit/Platform/Logger.h"

#include <cstdio>
#include <cstdlib>

namespace PlivonKit {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex; // protects the sink pointer only; never held while writing
    return mutex;
}

std::shared_ptr<LogSink>& sinkSlot()
{
    static std::shared_ptr<LogSink> sink = StderrLogSink::fromEnvironment();
    return sink;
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
    if (!sink) {
        sink = StderrLogSink::fromEnvironment();
    }
    std::lock_guard lock(sinkMutex());
    auto previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

std::shared_ptr<LogSink> currentLogSink()
{
    std::lock_guard lock(sinkMutex());
    return sinkSlot();
}

ScopedLogCapture::ScopedLogCapture(LogLevel minimum)
    : sink_(std::make_shared<MemoryLogSink>(minimum)), previous_(setLogSink(sink_))
{
}

ScopedLogCapture::~ScopedLogCapture() { setLogSink(previous_); }

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category))
{
}

bool Logger::isEnabled(LogLevel level) const
{
    return currentLogSink()->isEnabled(subsystem_, category_, level);
}

void Logger::log(LogLevel level, std::string_view text) const
{
    auto sink = currentLogSink();
    if (sink->isEnabled(subsystem_, category_, level)) {
        sink->write(LogEntry{subsystem_, category_, level, std::string(text)});
    }
}

} // namespace PlivonKit
