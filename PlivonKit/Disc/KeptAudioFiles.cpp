/*
 * Slots of readers are filled by keep() under one mutex; take() or the stop callback sets done_,
 * so keep() refuses afterwards, and only the first of them gets the readers.
 */
#include "PlivonKit/Disc/KeptAudioFiles.h"

#include <utility>

#include "PlivonKit/AudioFiles/AudioFile.h"

namespace PlivonKit {

KeptAudioFiles::KeptAudioFiles(size_t fileCount, std::stop_token stop)
    : shares_(std::make_shared<OpenFileBudget::Lease>()), readers_(fileCount)
{
    if (stop.stop_possible()) {
        // Runs here at once when the token is stopped already.
        onStop_.emplace(std::move(stop), std::function<void()>([this] { close(); }));
    }
}

KeptAudioFiles::~KeptAudioFiles()
{
    onStop_.reset();
}

bool KeptAudioFiles::keep(size_t index, std::shared_ptr<AudioFile>& file, OpenFileBudget::Share& share)
{
    std::lock_guard lock(mutex_);
    // A filled slot, an out-of-range index or a refused share returns false, leaving both file and
    // share with the caller.
    if (done_ || index >= readers_.size() || readers_[index] || !shares_->keep(share)) {
        return false;
    }
    readers_[index] = std::move(file);
    ++keptCount_;
    return true;
}

KeptAudioFiles::Taken KeptAudioFiles::take()
{
    std::lock_guard lock(mutex_);
    Taken taken;
    if (!done_ && keptCount_ > 0) {
        taken.readers = std::move(readers_);
        taken.shares = std::move(shares_);
    }
    done_ = true;
    return taken;
}

void KeptAudioFiles::close() noexcept
{
    std::vector<std::shared_ptr<AudioFile>> readers;
    std::shared_ptr<OpenFileBudget::Lease> shares;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        readers = std::move(readers_);
        shares = std::move(shares_);
    }
    // Released outside the lock, readers before shares, so a slow close never blocks keep() or
    // take().
    readers.clear();
    shares.reset();
}

} // namespace PlivonKit
