// Building a disc from a folder of audio files: one track per file in name order, metadata from the files' tags.
//
// The build lists the folder and opens each file once: to measure it, read its tags and keep its reader for the
// disc's playback stream (within the process's budget of kept files). initFromDirectory runs it on a worker
// (AudioDiscBuild) and posts the disc or the error to the main executor, once; the main thread then opens none of
// the files.

#include "PlivonKit/Disc/AudioDiscFromFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <variant>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/Disc/AudioDiscBuild.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/LogStatus.h"
#include "PlivonKit/ValueTypes/TagLoader.h"

namespace PlivonKit {

namespace {

void logInfo(const std::optional<std::string>& title, const std::string& text)
{
    static const Logger logger = Logger::kit("AudioDisc");
    logStatusLine(logger, LogLevel::info, LogStatus::none, title, 0, [&] { return text; });
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

namespace AudioDiscFromFolder {

std::vector<std::string> listNames(const Url& folderURL)
{
    const std::string path = folderURL.path();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
        int error = errno;
        auto kind = error == ENOENT                   ? FileError::Kind::noSuchFile
                    : error == EACCES || error == EPERM ? FileError::Kind::noPermission
                                                        : FileError::Kind::openFailed;
        throw FileError(kind, path, error);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw FileError(FileError::Kind::readFailed, path, errno);
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

void sortNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), Unicode::CanonicalLess());
}

std::vector<Url> audioFileURLs(const Url& folderURL, const std::vector<std::string>& names)
{
    static constexpr std::string_view extensions[] = {"flac", "wav", "aif", "aiff"};
    std::vector<Url> urls;
    for (const std::string& name : names) {
        Url url = folderURL.appendingPathComponent(name);
        // Exact comparison: "FLAC" and "wave" are not kept.
        if (std::find(std::begin(extensions), std::end(extensions), url.pathExtension()) != std::end(extensions)) {
            urls.push_back(std::move(url));
        }
    }
    return urls;
}

std::vector<Url> cueSheetURLs(const Url& folderURL)
{
    std::vector<std::string> names;
    try {
        names = listNames(folderURL);
    } catch (const FileError&) {
        return {};
    }
    sortNames(names);
    std::vector<Url> urls;
    for (const std::string& name : names) {
        if (name.starts_with('.')) {
            continue;
        }
        Url url = folderURL.withDirectoryFlag(true).appendingPathComponent(name);
        std::string extension = url.pathExtension();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        struct stat info {};
        if (extension == "cue" && ::stat(url.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            urls.push_back(std::move(url));
        }
    }
    return urls;
}

AudioDisc build(const Url& folderURL, std::stop_token stop)
{
    logInfo("New audio disc from directory", folderURL.path());
    {
        std::error_code error;
        if (!std::filesystem::exists(folderURL.path(), error)) {
            throw AudioDiscError::directoryDoesntExist();
        }
    }
    std::vector<std::string> names = listNames(folderURL);
    sortNames(names);
    if (names.empty()) {
        throw AudioDiscError::noAudioFileInDirectory();
    }
    std::vector<Url> urls = audioFileURLs(folderURL, names);
    if (urls.empty()) {
        throw AudioDiscError::noAudioFileInDirectory();
    }
    if (stop.stop_requested()) {
        throw AudioDiscError::cancelled();
    }
    logInfo("Viable audio file(s) found", std::to_string(urls.size()));

    // Each file is opened once: measured and checked, its tags read through its reader's open file, its reader kept
    // for playback. A tag error is thrown once every file has passed the checks, so that a file's own error wins
    // over an earlier file's tag error.
    std::vector<std::variant<TagLoader::FileTags, std::exception_ptr>> tags(urls.size());
    bool tagsFailed = false;
    AudioDisc::OpenedAudioFiles files = AudioDisc::openAudioFiles(
        urls, AudioDisc::Opening::forPlayback, [&tags, &tagsFailed](size_t index, const AudioFile& file) {
            if (tagsFailed) {
                return; // the loader stops at the first error
            }
            try {
                const FileHandle* open = file.openFile();
                tags[index] = open ? TagLoader::readFileTags(file.url(), *open) : TagLoader::readFileTags(file.url());
            } catch (...) {
                tags[index] = std::current_exception();
                tagsFailed = true;
            }
        },
        stop);
    std::vector<AudioCue> cues;
    cues.reserve(files.entries.size());
    int64_t keyFrame = 0;
    for (size_t i = 0; i < files.entries.size(); ++i) {
        AudioCue cue;
        cue.index = static_cast<int64_t>(i);
        cue.keyFrame = keyFrame;
        cue.trackIndex = static_cast<int64_t>(i);
        cue.subdivision = 1;
        cues.push_back(std::move(cue));
        // Overflow of the sum is refused by the disc's own length check below.
        keyFrame = saturatingAdd(keyFrame, files.entries[i].frameLength);
    }

    size_t next = 0;
    Metadata metadata = TagLoader::load(urls, [&tags, &next](const Url&) {
        auto& read = tags[next++];
        if (const auto* error = std::get_if<std::exception_ptr>(&read)) {
            std::rethrow_exception(*error);
        }
        return std::move(std::get<TagLoader::FileTags>(read));
    });

    // The folder was listed, so it is a directory even when its URL (from a file dialog or a drop) lacks the
    // trailing separator that the artwork look-up asks for.
    Url directoryURL = folderURL.withDirectoryFlag(true);
    AudioDisc disc(std::move(files), 0, std::move(cues), AudioDisc::Source::directory(directoryURL),
                   std::move(metadata));
    logInfo("Audio disc successfully initialised", folderURL.path());
    return disc;
}

} // namespace AudioDiscFromFolder

void AudioDisc::initFromDirectory(const Url& folderURL, std::shared_ptr<MainExecutor> mainExecutor,
                                  std::function<void(DirectoryResult)> completion)
{
    AudioDiscBuild::start(AudioDiscBuild::Kind::folder, folderURL, std::move(mainExecutor),
                          [completion = std::move(completion)](AudioDiscBuild::Result result) {
                              if (result.disc()) {
                                  completion(DirectoryResult::success(*result.disc()));
                              } else {
                                  completion(DirectoryResult::failure(
                                      result.error() ? result.error()
                                                     : std::make_exception_ptr(AudioDiscError::cancelled())));
                              }
                          });
}

} // namespace PlivonKit
