#pragma once
// The readers a disc's opening keeps for its first playback stream (AudioDisc::openAudioFiles), each with its share
// of the process's budget of kept files, from the opening until the stream takes them. Until then, stopping the
// build that opened them (nobody waits for its disc any more) closes them at once, on the stopping thread, and then
// gives their shares back, even while the build's worker is held in a read of another file: that file is not here,
// and its own share counts it until the read returns.
//
// Lifecycle: made empty, filled one file at a time by keep(), emptied for good by take() or by the stop.
//
// Threads: any; the worker that keeps the readers and the thread that stops its build may race.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "PlivonKit/Platform/OpenFileBudget.h"

namespace PlivonKit {

class AudioFile;

class KeptAudioFiles {
public:
    /// Room for the readers of `fileCount` files; stopping `stop` closes those kept and keeps no more.
    KeptAudioFiles(size_t fileCount, std::stop_token stop);
    ~KeptAudioFiles();
    KeptAudioFiles(const KeptAudioFiles&) = delete;
    KeptAudioFiles& operator=(const KeptAudioFiles&) = delete;

    /// Keeps `file` as the reader of file `index`, with `share`, when the share fits the budget and the readers
    /// were neither stopped nor taken; answers whether it did. A file not kept stays with the caller, its share too.
    bool keep(size_t index, std::shared_ptr<AudioFile>& file, OpenFileBudget::Share& share);

    /// The readers, for a stream to keep while it lives.
    struct Taken {
        /// One per file, null for a file not kept; empty when none was kept, after a stop, or taken before.
        std::vector<std::shared_ptr<AudioFile>> readers;
        /// Their shares; null when there are no readers.
        std::shared_ptr<OpenFileBudget::Lease> shares;
    };
    /// Takes the readers out for good: a stop no longer touches them.
    Taken take();

private:
    /// On the stopping thread: closes the readers, then gives their shares back.
    void close() noexcept;

    std::mutex mutex_; // protects the fields below but onStop_
    bool done_ = false; // stopped or taken: nothing more is kept
    size_t keptCount_ = 0;
    std::shared_ptr<OpenFileBudget::Lease> shares_;
    // After the shares, so that the readers are closed before their shares go back.
    std::vector<std::shared_ptr<AudioFile>> readers_;
    // Last, so that it is unregistered (a stop running on another thread waited for) before anything it touches goes.
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

} // namespace PlivonKit
