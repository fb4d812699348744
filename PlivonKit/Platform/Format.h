#pragma once
// printf-style formatting into std::string (GCC 12 has no std::format).

#include <string>

namespace PlivonKit {

std::string stringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace PlivonKit
