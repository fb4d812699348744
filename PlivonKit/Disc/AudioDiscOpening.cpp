// Opening a disc's audio files: the reader chosen by extension, the measurement of every file and the check that
// all files share one format, and the designated constructor that builds on them.

#include "PlivonKit/AudioFiles/AIFFAudioFile.h"
#include "PlivonKit/AudioFiles/FLACAudioFile.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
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

AudioDisc::OpenedAudioFiles AudioDisc::openAudioFiles(const std::vector<Url>& audioFileURLs)
{
    if (audioFileURLs.empty()) {
        throw AudioDiscError::dummy();
    }
    OpenedAudioFiles result;
    result.entries.reserve(audioFileURLs.size());
    for (size_t i = 0; i < audioFileURLs.size(); ++i) {
        const Url& url = audioFileURLs[i];
        // One reader at a time, released at the end of the iteration, whatever the number of files.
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
        result.entries.push_back({url, frameLength});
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
