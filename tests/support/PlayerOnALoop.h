#pragma once
// A player on a main loop of its own thread, for tests and benchmarks that play through a device in real time while
// the calling thread watches what comes out.

#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace PlivonTest {

class PlayerOnALoop {
public:
    /// The player plays through `device` (null: the environment's choice) and keeps its rules about time by `clock`.
    explicit PlayerOnALoop(std::shared_ptr<PlivonKit::AudioDevice> device,
                           std::shared_ptr<const PlivonKit::TickClock> clock = PlivonKit::TickClock::steady())
        : loop_(std::make_shared<PlivonKit::LoopMainExecutor>()),
          player_(PlivonKit::AudioDiscPlayer::make(
              {.mainExecutor = loop_, .audioDevice = std::move(device), .clock = std::move(clock)})),
          thread_([this] { loop_->run(); })
    {
    }
    ~PlayerOnALoop()
    {
        call([this] { player_->eject(); });
        loop_->quit();
        thread_.join();
    }
    PlayerOnALoop(const PlayerOnALoop&) = delete;
    PlayerOnALoop& operator=(const PlayerOnALoop&) = delete;

    /// Runs `work` on the player's main thread, waits for it and answers what it answered.
    template <typename Work>
    std::invoke_result_t<Work> call(Work work)
    {
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        loop_->post([&task] { task(); });
        return result.get();
    }
    PlivonKit::AudioDiscPlayer& player() { return *player_; }
    PlivonKit::LoopMainExecutor& loop() { return *loop_; }

private:
    std::shared_ptr<PlivonKit::LoopMainExecutor> loop_;
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player_;
    std::thread thread_;
};

} // namespace PlivonTest
