#pragma once
// Lookups of paths the user chose, run off the GUI thread. A stat, an access check or a realpath of a path on a
// share that lost its server waits as long as a read does (PlivonKit::PathLookup), so the GUI thread hands each
// lookup to a thread of its own, which keeps nothing else waiting when the lookup never returns, and gets the answer
// back as a queued call from the event loop, as the main executor's work comes back. The owner decides there whether
// the answer is still wanted (by a request number or a generation it gave the lookup); an owner gone by then gets
// nothing.

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <utility>

namespace Plivon::OffThreadLookup {

namespace Detail {
/// Starts `job` on a thread of its own; the call it answers is queued to the GUI thread.
void start(std::function<std::function<void()>()> job);
} // namespace Detail

/// Runs `lookup` on a worker, then `answer` with its result on the GUI thread from the event loop, unless `owner` (an
/// object of the GUI thread) is gone by then. Runs neither inline and never waits. `lookup` must not throw. When no
/// thread can be started, the failure is logged and no answer comes.
template <typename Result>
void run(QObject* owner, std::function<Result()> lookup, std::function<void(Result)> answer)
{
    Detail::start([guard = QPointer<QObject>(owner), lookup = std::move(lookup), answer = std::move(answer)]() mutable {
        Result result = lookup();
        return std::function<void()>(
            [guard = std::move(guard), answer = std::move(answer), result = std::move(result)]() mutable {
                if (guard) {
                    answer(std::move(result));
                }
            });
    });
}

/// Lookups of the process whose answer is not queued yet. For tests, which let the lookups answer before they look.
size_t unanswered();

} // namespace Plivon::OffThreadLookup
