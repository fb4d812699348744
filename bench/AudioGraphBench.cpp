// CPU cost of the audio graph (player node -> varispeed -> main mixer -> device hand-over ring) for one minute of CD
// audio, as a fraction of the real time it takes to play (60 s / rate). The device is the hand-paced virtual one with the libsamplerate converter, so
// only the graph's own work is measured, on the calling thread plus the notifier thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"

using namespace PlivonKit;

namespace {

constexpr double cdRate = 44100;
constexpr uint32_t framesPerBuffer = 882; // 50 buffers per second, the player's default
constexpr int buffersPerMinute = 60 * 50;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A few seconds of music-like material (three partials per side), reused round-robin.
std::vector<std::shared_ptr<const PcmBuffer>> makeMaterial()
{
    std::vector<std::shared_ptr<const PcmBuffer>> buffers;
    uint64_t frame = 0;
    for (int b = 0; b < 16; ++b) {
        auto buffer = PcmBuffer::make(AudioFormat{cdRate, 2}, framesPerBuffer);
        for (uint32_t i = 0; i < framesPerBuffer; ++i, ++frame) {
            double t = static_cast<double>(frame) / cdRate;
            buffer->channel(0)[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                                       0.2 * std::sin(2 * std::numbers::pi * 1375 * t) +
                                                       0.1 * std::sin(2 * std::numbers::pi * 7040 * t));
            buffer->channel(1)[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 330 * t) +
                                                       0.2 * std::sin(2 * std::numbers::pi * 2750 * t) +
                                                       0.1 * std::sin(2 * std::numbers::pi * 11000 * t));
        }
        buffer->setFrameLength(framesPerBuffer);
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

void renderOneMinute(benchmark::State& state, double deviceRate, float rate)
{
    const auto material = makeMaterial();
    double cpuTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_shared<VirtualAudioDevice>(VirtualAudioDevice::Options{
            .sampleRate = deviceRate, .converter = Varispeed::Converter::sinc, .framesPerPeriod = 512});
        AudioEngine engine(device);
        engine.connect(AudioFormat{cdRate, 2});
        engine.varispeed()->setRate(rate);
        std::atomic<int> consumed{0};
        for (int i = 0; i < buffersPerMinute; ++i) {
            engine.playerNode()->scheduleBuffer(material[i % material.size()], [&consumed] { ++consumed; });
        }
        engine.start();
        engine.playerNode()->play();
        state.ResumeTiming();

        double start = processCpuSeconds();
        // One second of device time per call, until the node has consumed the whole minute.
        while (consumed.load() < buffersPerMinute) {
            benchmark::DoNotOptimize(device->render(static_cast<uint32_t>(deviceRate)));
            engine.waitForCompletions();
        }
        cpuTotal += processCpuSeconds() - start;

        state.PauseTiming();
        engine.stop();
        state.ResumeTiming();
    }
    // The minute plays for 60 / rate seconds: the share of a core the graph takes while it plays.
    double cpuPerMinute = cpuTotal / static_cast<double>(state.iterations());
    state.counters["cpu_seconds_per_disc_minute"] = cpuPerMinute;
    state.counters["cpu_fraction_of_realtime"] = cpuPerMinute / (60.0 / rate);
}

} // namespace

BENCHMARK_CAPTURE(renderOneMinute, device44100_rate1_00, 44100.0, 1.0f)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(renderOneMinute, device44100_rate1_25, 44100.0, 1.25f)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(renderOneMinute, device48000_rate1_00, 48000.0, 1.0f)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(renderOneMinute, device48000_rate1_25, 48000.0, 1.25f)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
