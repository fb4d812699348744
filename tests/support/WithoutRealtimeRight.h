#pragma once
// While it lives, the system refuses real-time scheduling to the calling thread and to the threads it starts (which
// keep the refusal for their lives), as it refuses a desktop user: the process's RLIMIT_RTPRIO is 0 and the calling
// thread lays down CAP_SYS_NICE, by which root goes beyond that limit. At the end the thread takes the right up again
// and RLIMIT_RTPRIO and RLIMIT_RTTIME (which a grant by RealtimeKit lowers) are put back as far as the process may
// (root may; a user cannot raise a hard limit again, which only bounds real-time threads).

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace PlivonTest {

class WithoutRealtimeRight {
public:
    WithoutRealtimeRight()
    {
        ::getrlimit(RLIMIT_RTPRIO, &rtprio_);
        ::getrlimit(RLIMIT_RTTIME, &rttime_);
        rlimit none = rtprio_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_RTPRIO, &none);
        setRight(false);
    }
    ~WithoutRealtimeRight()
    {
        setRight(true);
        ::setrlimit(RLIMIT_RTPRIO, &rtprio_);
        ::setrlimit(RLIMIT_RTTIME, &rttime_);
    }
    WithoutRealtimeRight(const WithoutRealtimeRight&) = delete;
    WithoutRealtimeRight& operator=(const WithoutRealtimeRight&) = delete;

    /// Whether the system now refuses the calling thread, as it should.
    static bool refused()
    {
        sched_param parameters{};
        parameters.sched_priority = 1;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) != 0) {
            return true;
        }
        parameters.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters);
        return false;
    }

private:
    static void setRight(bool held)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        auto& effective = data[CAP_TO_INDEX(CAP_SYS_NICE)].effective;
        const auto bit = static_cast<uint32_t>(CAP_TO_MASK(CAP_SYS_NICE));
        const bool permitted = (data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted & bit) != 0;
        effective = held && permitted ? effective | bit : effective & ~bit;
        ::syscall(SYS_capset, &header, data);
    }

    rlimit rtprio_{};
    rlimit rttime_{};
};

} // namespace PlivonTest
