#include "Plivon/Platform/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>

#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger logger("com.zobrant.Plivon", "QtMainExecutor");
    return logger;
}

} // namespace

// Shared by the executor and every queued item, so an item can tell that the application quit after it was posted.
// Set on the GUI thread by aboutToQuit or by the application object's destruction; read from any thread.
struct QtMainExecutor::State {
    std::atomic<bool> quitting{false};
};

QtMainExecutor::QtMainExecutor() : state_(std::make_shared<State>()), guiThread_(std::this_thread::get_id())
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        throw std::logic_error("QtMainExecutor must be made on the thread of the QCoreApplication");
    }
    context_ = std::make_unique<QObject>();
    const auto markQuitting = [state = state_] { state->quitting.store(true); };
    QObject::connect(application, &QCoreApplication::aboutToQuit, context_.get(), markQuitting);
    QObject::connect(application, &QObject::destroyed, context_.get(), markQuitting);
}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(Work work)
{
    if (state_->quitting.load()) {
        return;
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [state = state_, work = std::move(work)] {
            // On the GUI thread, where the application's closing-down flag may be read.
            if (state->quitting.load() || QCoreApplication::closingDown()) {
                return;
            }
            // Qt's event loop is not exception-safe: nothing may leave a posted item.
            try {
                work();
            } catch (const std::exception& error) {
                logger().fault(std::string("Posted work threw: ") + error.what());
            } catch (...) {
                logger().fault("Posted work threw an exception of unknown type");
            }
        },
        Qt::QueuedConnection);
}

bool QtMainExecutor::isCurrent() const
{
    return std::this_thread::get_id() == guiThread_;
}

bool QtMainExecutor::isQuitting() const
{
    return state_->quitting.load();
}

} // namespace Plivon
