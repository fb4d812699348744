// Each lookup's thread looks up, queues the answer to the GUI thread and ends; it holds no lock while it looks up.

#include "Plivon/Platform/OffThreadLookup.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <thread>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace Plivon::OffThreadLookup {

namespace {

std::atomic<size_t> unansweredLookups{0};

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("OffThreadLookup");
    return instance;
}

} // namespace

void Detail::start(std::function<std::function<void()>()> job)
{
    unansweredLookups.fetch_add(1, std::memory_order_acq_rel);
    try {
        std::thread([job = std::move(job)] {
            PlivonKit::setCurrentThreadName("pathLookup");
            std::function<void()> answer = job();
            // The application object lives as long as the event loop that runs the answer.
            if (QCoreApplication* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, std::move(answer), Qt::QueuedConnection);
            }
            unansweredLookups.fetch_sub(1, std::memory_order_acq_rel);
        }).detach();
    } catch (const std::exception& error) {
        unansweredLookups.fetch_sub(1, std::memory_order_acq_rel);
        logger().error(std::string("A lookup of a path could not be started: ") + error.what());
    }
}

size_t unanswered()
{
    return unansweredLookups.load(std::memory_order_acquire);
}

} // namespace Plivon::OffThreadLookup
