// Opening a disc's audio files: the reader chosen by extension, the measurement of every file and the check that
// all files share one format, the designated constructor that builds on them, and the playback stream made of
// files opened for playback.

#include <mutex>
#include <optional>
#include <utility>

#include "PlivonKit/AudioFiles/AIFFAudioFile.h"
#include "PlivonKit/AudioFiles/FLACAudioFile.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Disc/KeptAudioFiles.h"
#include "PlivonKit/Platform/OpenFileBudget.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

namespace PlivonKit {

std::shared_ptr<AudioFile> AudioDisc::openAudioFile(std::string_view lowercasedExtension, const Url& url,
                                                    bool logDescription)
{
    if (lowercasedExtension == "flac") {
        return std::make_shared<FLACAudioFile>(url, logDescription);
    }
    if (lowercasedExtension == "aif" || lowercasedExtension == "aiff") {
        return std::make_shared<AIFFAudioFile>(url, logDescription);
    }
    if (lowercasedExtension == "wav" || lowercasedExtension == "wave") {
        return std::make_shared<WAVEAudioFile>(url, logDescription);
    }
    throw AudioDiscError::dummy();
}

AudioDisc::OpenedAudioFiles AudioDisc::openAudioFiles(const std::vector<Url>& audioFileURLs, Opening opening,
                                                      const OpenedFileVisitor& visit, std::stop_token stop)
{
    if (audioFileURLs.empty()) {
        throw AudioDiscError::dummy();
    }
    OpenedAudioFiles result;
    result.forPlayback = opening == Opening::forPlayback;
    if (result.forPlayback && AudioDiscData::keepsOpen(audioFileURLs.size())) {
        result.keptFiles = std::make_shared<KeptAudioFiles>(audioFileURLs.size(), stop);
    }
    result.entries.reserve(audioFileURLs.size());
    for (size_t i = 0; i < audioFileURLs.size(); ++i) {
        if (stop.stop_requested()) {
            throw AudioDiscError::cancelled();
        }
        const Url& url = audioFileURLs[i];
        // Counted while the file is open, kept or not: a read that hangs on a share holds it open until it returns.
        OpenFileBudget::Share share = OpenFileBudget::Share::forOpening();
        // Unless the reader is kept, closed at the end of the iteration, before its share goes back.
        std::shared_ptr<AudioFile> file = openAudioFile(url, true);
        int64_t frameLength = file->frameLength();
        if (frameLength == 0) {
            throw AudioDiscDataError(AudioDiscDataError::Kind::emptyAudioFile, url.lastPathComponent());
        }
        if (i == 0) {
            result.fileDescription = file->fileDescription();
            result.processingFormat = file->processingFormat();
            if (!result.processingFormat.isSound()) {
                throw AudioDiscError::dummy();
            }
            if (result.processingFormat.channelCount > AudioFormat::maximumChannelCount) {
                throw AudioDiscError::tooManyChannels(url.lastPathComponent());
            }
        } else if (!(file->fileDescription() == result.fileDescription)) {
            throw AudioDiscDataError(AudioDiscDataError::Kind::inconsistentAudioFormat, url.lastPathComponent());
        }
        if (visit) {
            visit(i, *file);
        }
        result.entries.push_back({url, frameLength});
        if (result.keptFiles) {
            // Without room in the budget the reader is released here, as when nothing is kept; the stream opens
            // the file again when it reads it.
            result.keptFiles->keep(i, file, share);
        }
    }
    return result;
}

AudioDisc::AudioDisc(const std::vector<Url>& audioFileURLs, uint32_t artificialPregapFrameLength,
                     std::vector<AudioCue> cues, Source source, std::optional<Metadata> metadata)
    : artificialPregapFrameLength_(artificialPregapFrameLength), source_(std::move(source))
{
    if (audioFileURLs.empty()) {
        throw AudioDiscError::dummy();
    }
    assemble(openAudioFiles(audioFileURLs), std::move(cues), std::move(metadata));
}

AudioDiscData AudioDisc::makeAudioDiscData() const
{
    return AudioDiscData(audioFileURLs_, artificialPregapFrameLength_);
}

struct AudioDisc::PreparedPlayback {
    std::mutex mutex; // protects files
    // Until the first stream is made: the readers stay with the build's stop until then (KeptAudioFiles).
    std::optional<OpenedAudioFiles> files;
};

void AudioDisc::preparePlayback(OpenedAudioFiles files)
{
    preparedPlayback_ = std::make_shared<PreparedPlayback>();
    preparedPlayback_->files = std::move(files);
}

std::shared_ptr<AudioDiscData> AudioDisc::makePlaybackData() const
{
    if (preparedPlayback_) {
        std::optional<OpenedAudioFiles> prepared;
        {
            std::lock_guard lock(preparedPlayback_->mutex);
            prepared = std::exchange(preparedPlayback_->files, std::nullopt);
        }
        if (prepared) {
            return std::make_shared<AudioDiscData>(
                AudioDiscData::fromOpenedFiles(std::move(*prepared), artificialPregapFrameLength_));
        }
    }
    // The files stay open while the disc is in, so that it plays on when its folder is renamed or moved.
    return std::make_shared<AudioDiscData>(audioFileURLs_, artificialPregapFrameLength_, AudioDiscData::FileOpener{},
                                           AudioDiscData::Readers::keptOpen);
}

std::shared_ptr<AudioFile> AudioDisc::openAudioFile(const Url& url, bool logDescription)
{
    std::string extension = url.pathExtension();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return openAudioFile(extension, url, logDescription);
}

} // namespace PlivonKit
