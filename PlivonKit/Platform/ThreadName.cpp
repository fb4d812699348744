/*
 * Names threads through pthreads within the 15-byte limit Linux keeps.
 */
#include "PlivonKit/Platform/ThreadName.h"

#include <pthread.h>

namespace PlivonKit {

namespace {
constexpr size_t maximumThreadNameLength = 15;
}

std::string shortThreadName(std::string_view label)
{
    // A trailing dot keeps the whole label: "a.b." stays "a.b." before the cut.
    if (auto dot = label.rfind('.'); dot != std::string_view::npos && dot + 1 < label.size()) {
        label.remove_prefix(dot + 1);
    }
    return std::string(label.substr(0, maximumThreadNameLength));
}

void setCurrentThreadName(std::string_view name)
{
    // Cut first, since a longer name is refused by the call instead of being shortened.
    std::string shortName(name.substr(0, maximumThreadNameLength));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName()
{
    char name[maximumThreadNameLength + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
        return {};
    }
    return name;
}

} // namespace PlivonKit
