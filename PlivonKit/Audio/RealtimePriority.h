#pragma once
// Real-time scheduling for the threads that keep audio flowing (the render thread, a clock-paced device's thread).
// Granted where the system allows it (root, an RLIMIT_RTPRIO limit, a realtime group); elsewhere the thread goes on
// at normal priority and the caller says so in its log.

#include <optional>
#include <string>
#include <thread>

namespace PlivonKit {

/// The priority asked for: low in the real-time range, below the sound server's own threads.
constexpr int audioRealtimePriority = 10;

/// Asks for round-robin real-time scheduling of `thread` at `priority` (clamped to what the system allows); answers
/// absent when granted, else why not. Never throws.
std::optional<std::string> requestRealtimePriority(std::thread& thread, int priority = audioRealtimePriority);
/// The same for the calling thread (a library's thread we have no std::thread of). One system call.
std::optional<std::string> requestRealtimePriorityForThisThread(int priority = audioRealtimePriority) noexcept;

} // namespace PlivonKit
