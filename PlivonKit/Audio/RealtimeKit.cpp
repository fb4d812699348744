/*
 * Asks the RealtimeKit service, over a private system-bus connection, to make a thread of this
 * process real-time. The constructor opens the connection and greets the bus with Hello. Every
 * later request goes through call(), which drives the connection itself until the one deadline
 * fixed at construction and sorts the bus's error names into RealtimeKitError kinds.
 * integerProperty() reads a property through the Properties interface and widens any integer type
 * to int64_t. raiseThread() checks limits(), clamps the priority and lowers RLIMIT_RTTIME before
 * makeThreadRealtime() sends the request.
 */
#include "PlivonKit/Audio/RealtimeKit.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "PlivonKit/Platform/Format.h"

namespace PlivonKit {

namespace {

/// Where the system bus listens when DBUS_SYSTEM_BUS_ADDRESS is not set: its well-known socket.
constexpr const char* wellKnownSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

/// A DBusError that frees itself.
struct ErrorBox {
    DBusError error;
    ErrorBox() { dbus_error_init(&error); }
    ~ErrorBox() { dbus_error_free(&error); }
    ErrorBox(const ErrorBox&) = delete;
    ErrorBox& operator=(const ErrorBox&) = delete;

    bool is(const char* name) const { return dbus_error_has_name(&error, name); }
    // An unset error has a null message; the fixed text keeps every thrown detail non-empty.
    std::string message() const { return error.message != nullptr ? error.message : "no reason given"; }
    std::string nameAndMessage() const
    {
        return std::string(error.name != nullptr ? error.name : "?") + ": " + message();
    }
};

} // namespace

void RealtimeKit::ConnectionClose::operator()(DBusConnection* connection) const noexcept
{
    // libdbus requires a private connection to be closed before its last reference is dropped, so
    // close comes first.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void RealtimeKit::MessageRelease::operator()(DBusMessage* message) const noexcept { dbus_message_unref(message); }

std::string RealtimeKit::systemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // An empty variable counts as unset, so the well-known socket is used.
    return address != nullptr && *address != '\0' ? address : wellKnownSystemBus;
}

// The deadline is fixed once here and shared by the greeting and every later call; allowed_ only
// keeps the whole time-out for error texts.
RealtimeKit::RealtimeKit(const std::string& address, std::chrono::milliseconds timeout)
    : deadline_(std::chrono::steady_clock::now() + timeout), allowed_(timeout)
{
    // libdbus's own system-bus connection (dbus_bus_get) reads the environment once per process and greets the bus
    // with a wait of its own; a private connection greeted here keeps to the deadline.
    ErrorBox error;
    connection_.reset(dbus_connection_open_private(address.c_str(), &error.error));
    if (!connection_) {
        throw RealtimeKitError::noBus(error.message());
    }
    // A bus that drops the connection then ends only the current call with an error, never the
    // process.
    dbus_connection_set_exit_on_disconnect(connection_.get(), false);
    // A connection not opened through dbus_bus_get must send Hello itself before the bus will
    // route any other message on it.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    if (!hello) {
        throw std::bad_alloc();
    }
    try {
        call(hello, "the system bus");
    } catch (const RealtimeKitError& failure) {
        // Whatever the bus says to a greeting, it is no bus to ask.
        if (failure.kind() == RealtimeKitError::Kind::noAnswer) {
            // A hung bus stays noAnswer so the caller can tell it from a missing one; every other
            // failure of the greeting (refused, noService, badReply) is reported as noBus with its
            // detail.
            throw;
        }
        throw RealtimeKitError::noBus(failure.detail());
    }
}

RealtimeKit::~RealtimeKit() = default;

RealtimeKit::Message RealtimeKit::call(const Message& request, const char* peer)
{
    using namespace std::chrono;
    auto noAnswer = [&] {
        // The text names the peer and the whole time-out, e.g. "the system bus within 500 ms", not
        // the time that was left.
        return RealtimeKitError::noAnswer(
            stringPrintf("%s within %lld ms", peer, static_cast<long long>(allowed_.count())));
    };
    auto left = [&] {
        // libdbus takes an int of milliseconds, so the remainder is clamped to 0..INT_MAX; a
        // passed deadline gives 0.
        return static_cast<int>(std::clamp<int64_t>(
            duration_cast<milliseconds>(deadline_ - steady_clock::now()).count(), 0, std::numeric_limits<int>::max()));
    };
    if (left() <= 0) {
        throw noAnswer();
    }
    // Not dbus_connection_send_with_reply_and_block: it first waits, with no time-out, until the request is written,
    // which a bus that has stopped before it has read our greeting never lets happen. The connection is driven here
    // instead, each wait ending at the deadline.
    DBusPendingCall* sent = nullptr;
    // The time-out given here also makes libdbus complete the pending call with a NoReply error of
    // its own once it runs out; false means only that memory ran short.
    if (!dbus_connection_send_with_reply(connection_.get(), request.get(), &sent, left())) {
        throw std::bad_alloc();
    }
    // libdbus hands back no pending call when the connection is already disconnected.
    if (sent == nullptr) {
        throw RealtimeKitError::noBus("the connection is closed");
    }
    std::unique_ptr<DBusPendingCall, void (*)(DBusPendingCall*)> pending(sent, [](DBusPendingCall* call) {
        // A call left by a throw is cancelled, so no reply stays registered on the connection.
        dbus_pending_call_cancel(call);
        dbus_pending_call_unref(call);
    });
    while (!dbus_pending_call_get_completed(pending.get())) {
        const int wait = left();
        if (wait <= 0) {
            throw noAnswer();
        }
        // False means the connection is gone, but the reply may have been read in the same round,
        // so completion is checked again before calling the bus closed.
        if (!dbus_connection_read_write_dispatch(connection_.get(), wait) &&
            !dbus_pending_call_get_completed(pending.get())) {
            throw RealtimeKitError::noBus("the bus closed the connection");
        }
    }
    // A completed call without a reply is treated as one the peer never answered.
    Message reply(dbus_pending_call_steal_reply(pending.get()));
    if (!reply) {
        throw noAnswer();
    }
    ErrorBox error;
    // False means an ordinary method return, which is handed back as is.
    if (!dbus_set_error_from_message(&error.error, reply.get())) {
        return reply;
    }
    // libdbus's own expiry of the pending call arrives as NoReply, so it lands here as noAnswer.
    if (error.is(DBUS_ERROR_NO_REPLY) || error.is(DBUS_ERROR_TIMEOUT) || error.is(DBUS_ERROR_TIMED_OUT)) {
        throw noAnswer();
    }
    // Nobody owns the service's name and the bus could not start it.
    if (error.is(DBUS_ERROR_SERVICE_UNKNOWN) || error.is(DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        throw RealtimeKitError::noService(error.message());
    }
    if (error.is(DBUS_ERROR_DISCONNECTED) || error.is(DBUS_ERROR_NO_SERVER) || error.is(DBUS_ERROR_NO_NETWORK)) {
        throw RealtimeKitError::noBus(error.message());
    }
    if (error.is(DBUS_ERROR_NO_MEMORY)) {
        throw std::bad_alloc();
    }
    // Any other error name is a refusal, kept with its name so the reason survives.
    throw RealtimeKitError::refused(error.nameAndMessage());
}

int64_t RealtimeKit::integerProperty(const char* name)
{
    Message request(dbus_message_new_method_call(serviceName, objectPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    // dbus_message_append_args takes the address of each string pointer, so the interface name
    // needs a variable of its own.
    const char* interface = serviceName;
    if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                              DBUS_TYPE_INVALID)) {
        throw std::bad_alloc();
    }
    Message reply = call(request, "RealtimeKit");
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(reply.get(), &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT) {
        throw RealtimeKitError::badReply(std::string(name) + " came without a value");
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&arguments, &value);
    // RealtimeKit sends 32-bit priorities and a 64-bit time; any integer type is taken at its value.
    switch (const int type = dbus_message_iter_get_arg_type(&value)) {
    case DBUS_TYPE_BYTE: {
        unsigned char number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_INT16: {
        dbus_int16_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_UINT16: {
        dbus_uint16_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        return number;
    }
    case DBUS_TYPE_UINT64: {
        dbus_uint64_t number = 0;
        dbus_message_iter_get_basic(&value, &number);
        // A value of 2^63 or more would turn negative in int64_t, so it is rejected instead.
        if (number > static_cast<dbus_uint64_t>(std::numeric_limits<int64_t>::max())) {
            throw RealtimeKitError::badReply(stringPrintf("%s is %llu", name, static_cast<unsigned long long>(number)));
        }
        return static_cast<int64_t>(number);
    }
    default:
        // D-Bus type codes are ASCII characters, so the type prints readably, e.g. 's' for a
        // string.
        throw RealtimeKitError::badReply(stringPrintf("%s is of D-Bus type '%c', not a number", name, type));
    }
}

RealtimeKit::Limits RealtimeKit::limits()
{
    const int64_t priority = integerProperty("MaxRealtimePriority");
    // A priority of 0 passes here; raiseThread() decides whether it leaves any priority to give.
    if (priority < 0 || priority > std::numeric_limits<int>::max()) {
        throw RealtimeKitError::badReply(stringPrintf("MaxRealtimePriority is %lld", static_cast<long long>(priority)));
    }
    const int64_t rttime = integerProperty("RTTimeUSecMax");
    // The value becomes the process's hard RLIMIT_RTTIME, so only a positive one is accepted.
    if (rttime <= 0) {
        throw RealtimeKitError::badReply(stringPrintf("RTTimeUSecMax is %lld", static_cast<long long>(rttime)));
    }
    return Limits{static_cast<int>(priority), rttime};
}

void RealtimeKit::makeThreadRealtime(uint64_t thread, uint32_t priority)
{
    // RealtimeKit's interface has the same name as its service.
    Message request(dbus_message_new_method_call(serviceName, objectPath, serviceName, "MakeThreadRealtime"));
    dbus_uint64_t threadArgument = thread;
    dbus_uint32_t priorityArgument = priority;
    if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_UINT64, &threadArgument, DBUS_TYPE_UINT32,
                                              &priorityArgument, DBUS_TYPE_INVALID)) {
        throw std::bad_alloc();
    }
    call(request, "RealtimeKit"); // the reply carries nothing
}

int RealtimeKit::raiseThread(pid_t thread, int priority)
{
    const Limits limits = this->limits();
    // Example: MaxRealtimePriority 20 with SCHED_RR 1..99 gives 1..20, so 50 becomes 20 and 0
    // becomes 1; MaxRealtimePriority 0 gives highest 0 below lowest 1, and the request is refused
    // before anything is sent.
    const int highest = std::min(limits.maxRealtimePriority, sched_get_priority_max(SCHED_RR));
    const int lowest = sched_get_priority_min(SCHED_RR);
    if (highest < lowest) {
        throw RealtimeKitError::refused(stringPrintf("it gives no real-time priority: MaxRealtimePriority is %d",
                                                     limits.maxRealtimePriority));
    }
    const int given = std::clamp(priority, lowest, highest);
    // The service checks the hard limit; the soft one (SIGXCPU) goes no higher.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        throw RealtimeKitError::refused(std::string("RLIMIT_RTTIME could not be read: ") + std::strerror(errno));
    }
    // The hard limit is capped first and the soft one then kept at or below it, because setrlimit
    // rejects a soft limit above the hard one. Example: unlimited/unlimited with RTTimeUSecMax
    // 200000 becomes 200000/200000, and a soft 100000 stays.
    const auto most = static_cast<rlim_t>(limits.rttimeUSecMax);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > most) {
        limit.rlim_max = most;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
    }
    if (::setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        throw RealtimeKitError::refused(std::string("RLIMIT_RTTIME could not be lowered: ") + std::strerror(errno));
    }
    // The clamped priority, not the one asked for, is sent and answered.
    makeThreadRealtime(static_cast<uint64_t>(thread), static_cast<uint32_t>(given));
    return given;
}

} // namespace PlivonKit
