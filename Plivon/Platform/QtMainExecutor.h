#pragma once
// The main executor of the application: work posted from any thread runs on the GUI thread, in the order it was
// posted, from Qt's event loop. Each post is a queued call to a context object that lives on the GUI thread, so
// work never runs inside post() and post() never waits.
//
// Lifecycle: made on the GUI thread after the QApplication, before anything that posts (the shared player). Once the
// application is quitting (aboutToQuit, or the application object going away), posted work is dropped: what was
// posted before and has not run yet is dropped when its turn comes, and later posts are dropped at once. Work holds
// nothing of the executor, so a queued item outliving it is simply discarded with the context object.

#include <memory>
#include <thread>

#include "PlivonKit/Platform/MainExecutor.h"

class QObject;

namespace Plivon {

class QtMainExecutor final : public PlivonKit::MainExecutor {
public:
    /// Throws std::logic_error when there is no QCoreApplication or the caller is not on its thread.
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Work work) override;
    /// True on the GUI thread.
    bool isCurrent() const override;

    /// Whether the application has begun quitting, from when on work is dropped.
    bool isQuitting() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<QObject> context_;
    std::thread::id guiThread_;
};

} // namespace Plivon
