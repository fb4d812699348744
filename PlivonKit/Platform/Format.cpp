/*
 * Formats printf-style into a std::string, first into a 256-byte stack buffer and a second time
 * only when the output is longer.
 */
#include "PlivonKit/Platform/Format.h"

#include <cstdarg>
#include <cstdio>

namespace PlivonKit {

std::string stringPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so the second pass needs this copy.
    va_copy(copy, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    if (length < 0) {
        va_end(copy);
        return result;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        result.assign(small, static_cast<size_t>(length));
    } else {
        result.resize(static_cast<size_t>(length));
        // size + 1 leaves room for the terminating zero.
        std::vsnprintf(result.data(), result.size() + 1, format, copy);
    }
    va_end(copy);
    return result;
}

} // namespace PlivonKit
