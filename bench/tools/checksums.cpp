// The verification's own work on a disc, for bench/compare to time in a fresh process: the AccurateRip checksums of
// every track at every offset in -2940...+2940 (no download), or reading the disc once, or how long a cancelled run
// takes to end.
//
// Usage: benchtool_checksums [--threads N] CUE         checksums on N threads (0: one per core); prints V1 and V2
//                                                      of every track at offset 0
//        benchtool_checksums --decode-only CUE         reads every frame once, on one thread, as the checksums do
//        benchtool_checksums --cancel-after MS CUE     starts the checksums, asks them to stop after MS ms and
//                                                      prints how long they took to end
//        benchtool_checksums --cancel-download-after MS
//                                                      the same for a download from a server that never answers

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<const AudioDisc> loadDisc(const char* path)
{
    const std::string absolute = std::filesystem::absolute(path).string();
    return std::make_shared<const AudioDisc>(AudioDisc::initFromCueSheetURL(Url::fileURL(absolute, false)));
}

int checksums(const char* cue, size_t threads)
{
    auto disc = loadDisc(cue);
    const auto result = computeChecksums(disc, 2940, {}, {}, threads);
    for (const auto& checksum : result) {
        const auto& atZero = checksum.entries[2940].signature;
        std::printf("track %02lld v1 %08x v2 %08x\n", static_cast<long long>(checksum.trackIndex + 1), atZero.v1,
                    atZero.v2);
    }
    return 0;
}

int decodeOnly(const char* cue)
{
    auto disc = loadDisc(cue);
    // On a thread of its own, as the checksum threads read.
    uint32_t sum = 0;
    std::thread([&] {
        AudioDiscData data(disc->audioFileURLs(), disc->artificialPregapFrameLength());
        SampleChannels channels;
        const int64_t piece = ChecksumOptions().framesPerRead;
        for (int64_t from = 0; from < data.frameLength(); from += piece) {
            data.readSamples(from, std::min(data.frameLength(), from + piece) - 1, false, channels);
            sum += uint32_t(channels[0].back());
        }
    }).join();
    std::printf("sum %08x\n", sum);
    return 0;
}

/// Runs `work` with a stop token on a thread of its own, asks it to stop after `delay` and prints how long it
/// took from the request until `work` returned, and whether it ended as cancelled.
int timeCancellation(std::chrono::milliseconds delay, const std::function<void(std::stop_token)>& work)
{
    std::optional<Clock::time_point> ended;
    bool cancelled = false;
    std::jthread worker([&](std::stop_token stop) {
        try {
            work(stop);
        } catch (const VerificationCancelled&) {
            cancelled = true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        ended = Clock::now();
    });
    std::this_thread::sleep_for(delay);
    const auto asked = Clock::now();
    worker.request_stop();
    worker.join();
    if (!cancelled || !ended) {
        std::fprintf(stderr, "the work ended before it was cancelled\n");
        return 1;
    }
    std::printf("cancel_ms %.3f\n", std::chrono::duration<double, std::milli>(*ended - asked).count());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setLogSink(std::make_shared<StderrLogSink>(LogLevel::error));
    try {
        if (argc == 2) {
            return checksums(argv[1], 0);
        }
        if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
            return checksums(argv[3], size_t(std::strtoul(argv[2], nullptr, 10)));
        }
        if (argc == 3 && std::strcmp(argv[1], "--decode-only") == 0) {
            return decodeOnly(argv[2]);
        }
        if (argc == 4 && std::strcmp(argv[1], "--cancel-after") == 0) {
            auto disc = loadDisc(argv[3]);
            return timeCancellation(std::chrono::milliseconds(std::atoi(argv[2])), [&](std::stop_token stop) {
                computeChecksums(disc, 2940, {}, stop);
            });
        }
        if (argc == 3 && std::strcmp(argv[1], "--cancel-download-after") == 0) {
            // A server on the loopback address that accepts the connection and never says a word.
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 4) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                std::perror("listen");
                return 1;
            }
            DatabaseSettings settings;
            settings.serverURL = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
            const int result = timeCancellation(std::chrono::milliseconds(std::atoi(argv[2])), [&](std::stop_token stop) {
                downloadDatabaseFile(*Url::parse(settings.serverURL + "/accuraterip/dBAR.bin"), settings, stop);
            });
            ::close(listener);
            return result;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s [--threads N] CUE | --decode-only CUE | --cancel-after MS CUE | --cancel-download-after MS\n",
                 argv[0]);
    return 2;
}
