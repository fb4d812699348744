/*
 * Stands in for RealtimeKit on a bus: the constructor takes the service's name and registers
 * handle for its object path, then starts serve, which pumps the connection on a thread of its own
 * and so runs every handle call there. handle answers property Gets from options_, records each
 * MakeThreadRealtime in calls_ under mutex_, and answers it as options_.answer says. Held requests
 * wait in held_ until serve sees the flag release() sets; the destructor stops serve, joins it,
 * then drops whatever is still held.
 */
#include "tests/Audio/FakeRealtimeKit.h"

#include <dbus/dbus.h>

#include <cstring>
#include <stdexcept>

#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonTest {

namespace {

constexpr const char* service = "org.freedesktop.RealtimeKit1";
constexpr const char* path = "/org/freedesktop/RealtimeKit1";

// Takes the reply over: it is sent and this side's reference dropped; a null reply is skipped.
void sendAndRelease(DBusConnection* connection, DBusMessage* reply)
{
    if (reply != nullptr) {
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
    }
}

// The variant's D-Bus type follows the alternative held, so a std::string sends a string where a
// number is expected.
DBusMessage* propertyReply(DBusMessage* request, const FakeRealtimeKit::Property& value)
{
    DBusMessage* reply = dbus_message_new_method_return(request);
    DBusMessageIter arguments;
    DBusMessageIter variant;
    dbus_message_iter_init_append(reply, &arguments);
    if (auto* number = std::get_if<int32_t>(&value)) {
        dbus_int32_t sent = *number;
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_INT32_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &sent);
    } else if (auto* wide = std::get_if<int64_t>(&value)) {
        dbus_int64_t sent = *wide;
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_INT64_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &sent);
    } else {
        const char* sent = std::get<std::string>(value).c_str();
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &sent);
    }
    dbus_message_iter_close_container(&arguments, &variant);
    return reply;
}

} // namespace

FakeRealtimeKit::FakeRealtimeKit(const std::string& busAddress, Options options) : options_(std::move(options))
{
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(busAddress.c_str(), &error);
    // Short-circuits in order: connect, register with the bus, take the name. With
    // DBUS_NAME_FLAG_DO_NOT_QUEUE a name already owned is refused, not queued, and that refusal
    // sets no error, hence the fallback text.
    if (connection_ == nullptr || !dbus_bus_register(connection_, &error) ||
        dbus_bus_request_name(connection_, service, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::string text = error.message != nullptr ? error.message : "the name is taken";
        dbus_error_free(&error);
        // A private connection must be closed before its last reference goes.
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
        throw std::runtime_error("the fake RealtimeKit could not take its name: " + text);
    }
    // Static, so the table outlives the registration; the lambda captures nothing and so converts
    // to a plain function pointer, casting handle's int back to DBusHandlerResult.
    static const DBusObjectPathVTable table = {
        nullptr,
        [](DBusConnection* connection, DBusMessage* message, void* self) {
            return static_cast<DBusHandlerResult>(handle(connection, message, self));
        },
        nullptr, nullptr, nullptr, nullptr};
    // `this` arrives as handle's data on every message, so the object must not move; its copy is
    // deleted.
    dbus_connection_register_object_path(connection_, path, &table, this);
    // Started only after the path is registered, so the first dispatch finds it.
    thread_ = std::thread(&FakeRealtimeKit::serve, this);
}

FakeRealtimeKit::~FakeRealtimeKit()
{
    // serve sees the flag once its current 5 ms read wait ends; held_ is touched only after the
    // join.
    serving_.store(false);
    thread_.join();
    // Requests still held get no reply; only the references taken in handle are dropped.
    for (DBusMessage* message : held_) {
        dbus_message_unref(message);
    }
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::vector<FakeRealtimeKit::Call> FakeRealtimeKit::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeRealtimeKit::release() { releaseAsked_.store(true); }

void FakeRealtimeKit::serve()
{
    PlivonKit::setCurrentThreadName("fakeRealtimeKit");
    // A test's helper: it looks at its flags every few milliseconds between messages.
    while (serving_.load() && dbus_connection_read_write_dispatch(connection_, 5)) {
        // exchange clears the flag, so one release() answers what is held when serve next looks; a
        // request held later waits for another release().
        if (releaseAsked_.exchange(false)) {
            for (DBusMessage* message : held_) {
                sendAndRelease(connection_, dbus_message_new_method_return(message));
                dbus_message_unref(message);
            }
            held_.clear();
        }
    }
}

int FakeRealtimeKit::handle(DBusConnection* connection, DBusMessage* message, void* data) noexcept
{
    auto* self = static_cast<FakeRealtimeKit*>(data);
    if (dbus_message_is_method_call(message, DBUS_INTERFACE_PROPERTIES, "Get")) {
        const char* interface = nullptr;
        const char* property = nullptr;
        // With no error pointer a wrong signature only yields false; strcmp runs only once both
        // strings were read.
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                   DBUS_TYPE_INVALID) ||
            std::strcmp(interface, service) != 0) {
            sendAndRelease(connection, dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such interface"));
        } else if (std::strcmp(property, "MaxRealtimePriority") == 0) {
            sendAndRelease(connection, propertyReply(message, self->options_.maxRealtimePriority));
        } else if (std::strcmp(property, "RTTimeUSecMax") == 0) {
            sendAndRelease(connection, propertyReply(message, self->options_.rttimeUSecMax));
        } else if (std::strcmp(property, "MinNiceLevel") == 0) {
            sendAndRelease(connection, propertyReply(message, int32_t{-15}));
        } else {
            sendAndRelease(connection, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "no such property"));
        }
        // Every Get gets a reply, a value or an error.
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(message, service, "MakeThreadRealtime")) {
        dbus_uint64_t thread = 0;
        dbus_uint32_t priority = 0;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                                   DBUS_TYPE_INVALID)) {
            sendAndRelease(connection, dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "(tu) expected"));
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        // The limit is read while the request is handled, before any answer goes out.
        Call call{thread, priority, {}};
        ::getrlimit(RLIMIT_RTTIME, &call.rttime);
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
        }
        switch (self->options_.answer) {
        case Answer::grant: sendAndRelease(connection, dbus_message_new_method_return(message)); break;
        case Answer::refuse:
            sendAndRelease(connection,
                           dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Operation not permitted"));
            break;
        // No reply and no reference taken: the caller waits out its own time-out.
        case Answer::never: break;
        case Answer::held:
            // The extra reference keeps the message alive after dispatch, until serve or the
            // destructor drops it.
            dbus_message_ref(message);
            self->held_.push_back(message);
            break;
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace PlivonTest
