#pragma once
// Names of the threads the platform layer starts, as shown by debuggers and `top -H`.

#include <string>
#include <string_view>

namespace PlivonKit {

/// The short name for a thread from a dotted label: the last component, cut to the 15 bytes Linux keeps
/// ("AudioBufferEngine.ioQueue" -> "ioQueue").
std::string shortThreadName(std::string_view label);

/// Names the calling thread (cut to 15 bytes).
void setCurrentThreadName(std::string_view name);

/// The calling thread's name.
std::string currentThreadName();

} // namespace PlivonKit
