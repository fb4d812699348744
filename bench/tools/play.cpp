// Plays a disc on the null device (paced by the clock like a sound card) and prints the processor time the whole
// process spent per second of playing, after a short warm-up, and the context switches per second.
//
// Usage: benchtool_play CUE RATE SECONDS

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

using namespace PlivonKit;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
    Clock::time_point wall;
    double cpu = 0;
    long switches = 0;
};

Sample sample()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return {Clock::now(),
            double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            usage.ru_nvcsw + usage.ru_nivcsw};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CUE RATE SECONDS\n", argv[0]);
        return 2;
    }
    setLogSink(std::make_shared<StderrLogSink>(LogLevel::error));
    const float rate = std::strtof(argv[2], nullptr);
    const double seconds = std::strtod(argv[3], nullptr);
    auto disc = std::make_shared<const AudioDisc>(
        AudioDisc::initFromCueSheetURL(Url::fileURL(std::filesystem::absolute(argv[1]).string(), false)));

    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({loop, std::make_shared<NullAudioDevice>(), nullptr, nullptr});
    loop->post([&] {
        if (rate != 1.0f) {
            player->setRateControlsEnabled(true);
            player->setPlaybackRate(rate);
        }
        player->insertDisc(disc, true);
    });
    Sample start;
    Sample end;
    std::thread clock([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the reserve fills, the graph settles
        start = sample();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        end = sample();
        loop->quit();
    });
    loop->run();
    clock.join();
    const bool playing = player->state() == AudioDiscPlayer::State::playing;
    player->eject();
    const double wall = std::chrono::duration<double>(end.wall - start.wall).count();
    std::printf("cpu_percent %.3f switches_per_second %.0f\n", 100.0 * (end.cpu - start.cpu) / wall,
                double(end.switches - start.switches) / wall);
    if (!playing) {
        std::fprintf(stderr, "the player stopped before the end of the measurement\n");
        return 1;
    }
    return 0;
}
