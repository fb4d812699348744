#pragma once
// A serial queue: work submitted to it runs one item at a time, in submission order, on the queue's own context.
// `async` returns at once; `sync` waits until the work has run, so it also waits for everything submitted before it.
// Work submitted with `async` that throws is logged and dropped; `sync` rethrows to its caller.
// Thread-backed queues come from make(); tests use ManualSerialQueue.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace PlivonKit {

class SerialQueue {
public:
    using Work = std::function<void()>;

    virtual ~SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// A queue with a thread of its own, named after the label's last component ("AudioBufferEngine.ioQueue" runs
    /// on "ioQueue").
    static std::shared_ptr<SerialQueue> make(std::string label);

    const std::string& label() const { return label_; }

    /// Queues `work` behind everything submitted so far and returns without waiting. Callable from any thread.
    virtual void async(Work work) = 0;
    /// Queues `work` once `delay` has passed, behind what was submitted by then; returns without waiting. Work not
    /// yet due when the queue goes is dropped. Callable from any thread.
    virtual void asyncAfter(std::chrono::steady_clock::duration delay, Work work) = 0;
    /// Runs `work` on the queue after everything submitted so far and waits for it; rethrows what it throws.
    /// Called on the queue itself, it runs `work` at once instead of waiting for itself.
    virtual void sync(const Work& work) = 0;
    /// Whether the caller is running on this queue.
    virtual bool isCurrent() const = 0;

    /// `sync` for work that answers a value.
    template <typename Function, typename Result = std::invoke_result_t<Function&>>
        requires(!std::is_void_v<Result>)
    Result syncResult(Function&& function)
    {
        std::optional<Result> result;
        sync([&] { result.emplace(function()); });
        return std::move(*result);
    }

protected:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}

    /// Runs one async work item; what it throws is logged with the queue's label, never passed on.
    static void runLoggingErrors(const std::string& label, const Work& work) noexcept;

private:
    std::string label_;
};

} // namespace PlivonKit
