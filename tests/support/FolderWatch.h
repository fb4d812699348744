#pragma once
// Counts, by inotify, what the process does to the files of one folder: each opening (by whatever code opens them:
// our readers, TagLib), whether they were read, and each closing. Duplicating an open descriptor is no opening.
// Closings are watched also so that an open, a close and a second open are never taken by the kernel for one
// repeated event.

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace PlivonTest {

class FolderWatch {
public:
    /// Per file name, what happened since the watch began or was last asked.
    struct Counts {
        std::map<std::string, int> opened;
        std::map<std::string, int> reads; ///< read events; the kernel merges repeated ones, so only 0 is exact
        std::map<std::string, int> closed;

        int totalOpened() const { return total(opened); }
        int totalReads() const { return total(reads); }

    private:
        static int total(const std::map<std::string, int>& counts)
        {
            int sum = 0;
            for (const auto& [name, count] : counts) {
                sum += count;
            }
            return sum;
        }
    };

    explicit FolderWatch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE) < 0) {
            throw std::runtime_error("cannot watch " + folder.string());
        }
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    /// What happened to the folder's files since the last call. Events are queued by the calls that cause them, so
    /// all that returned before this call is counted.
    Counts take()
    {
        Counts counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                break; // EAGAIN: nothing more queued
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0) {
                    continue; // the folder itself
                }
                if (event->mask & IN_OPEN) {
                    ++counts.opened[event->name];
                }
                if (event->mask & IN_ACCESS) {
                    ++counts.reads[event->name];
                }
                if (event->mask & IN_CLOSE_NOWRITE) {
                    ++counts.closed[event->name];
                }
            }
        }
        return counts;
    }

private:
    int fd_;
};

} // namespace PlivonTest
