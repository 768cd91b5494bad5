// rtkit client through libdbus (the engine has no Qt).
#include "rtkit.h"

#include <dbus/dbus.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {

// Asks rtkit over the system bus to raise one thread's scheduling, either to real-time or to a
// lower nice level. Both entry points open a Bus for the length of the call, read the limits rtkit
// publishes, clamp the caller's wish to them and send one blocking request. The real-time path
// also lowers this process's RLIMIT_RTTIME before it asks. Failures return -1, and the reason goes
// through say() into the caller's optional string.
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
// rtkit answers in a few ms; a bus that hangs must not hold the output open
// for long.
constexpr int kReplyTimeoutMs = 2000;

void say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// A private connection: the shared one would belong to whatever else in the
// process uses libdbus, and closing it would break them.
class Bus {
public:
    // On failure conn_ stays null and the object tests false; call() and property() need a live
    // connection, so test it first.
    explicit Bus(std::string* why) {
        DBusError err;
        dbus_error_init(&err);
        conn_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
        if (!conn_) {
            say(why, std::string("no system bus: ") + (err.message ? err.message : "?"));
            dbus_error_free(&err);
            return;
        }
        // libdbus makes bus connections end the process when the bus drops; losing rtkit must not
        // take the player down.
        dbus_connection_set_exit_on_disconnect(conn_, FALSE);
    }
    ~Bus() {
        if (!conn_) return;
        // libdbus wants a private connection closed by its owner before the last reference goes.
        dbus_connection_close(conn_);
        dbus_connection_unref(conn_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    explicit operator bool() const { return conn_ != nullptr; }

    // Sends `msg` (taken) and returns the reply, or null with *why set.
    DBusMessage* call(DBusMessage* msg, std::string* why) {
        // Lets callers pass a freshly made message without checking the allocation themselves.
        if (!msg) {
            say(why, "out of memory");
            return nullptr;
        }
        DBusError err;
        dbus_error_init(&err);
        // An error reply from rtkit also comes back as null with err filled in, so a non-null
        // reply means success. The caller must unref it.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn_, msg, kReplyTimeoutMs, &err);
        dbus_message_unref(msg);
        if (!reply) {
            say(why, std::string("rtkit: ") + (err.message ? err.message : "no reply"));
            dbus_error_free(&err);
        }
        return reply;
    }

    // One of rtkit's integer properties, or `fallback` when it cannot be read
    // (older rtkit versions lack them; their limits are the defaults).
    int64_t property(const char* name, int64_t fallback) {
        DBusMessage* msg = dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        if (!msg) return fallback;
        const char* iface = kService;
        dbus_message_append_args(msg, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        // No reason is passed on, because a missing property is not a failure: the fallback stands
        // in.
        DBusMessage* reply = call(msg, nullptr);
        if (!reply) return fallback;
        int64_t value = fallback;
        DBusMessageIter it, variant;
        if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &variant);
            // Get wraps its value in a variant. Both integer widths are accepted, and another type
            // leaves the fallback in place.
            switch (dbus_message_iter_get_arg_type(&variant)) {
                case DBUS_TYPE_INT32: {
                    dbus_int32_t v;
                    dbus_message_iter_get_basic(&variant, &v);
                    value = v;
                    break;
                }
                case DBUS_TYPE_INT64: {
                    dbus_int64_t v;
                    dbus_message_iter_get_basic(&variant, &v);
                    value = v;
                    break;
                }
                default:
                    break;
            }
        }
        dbus_message_unref(reply);
        return value;
    }

private:
    DBusConnection* conn_ = nullptr;
};

// rtkit refuses a process that could keep a real-time thread spinning forever.
bool limitRealtimeRun(int64_t maxUs, std::string* why) {
    rlimit cur{};
    if (getrlimit(RLIMIT_RTTIME, &cur) != 0) return false;
    const auto want = static_cast<rlim_t>(maxUs);
    // Both limits are already low enough, so nothing needs setting.
    if (cur.rlim_max != RLIM_INFINITY && cur.rlim_max <= want && cur.rlim_cur <= want) return true;
    // Takes the smaller value for each limit, so neither is ever raised. With maxUs 200000, a soft
    // limit of 100000 and no hard limit, the result is 100000 and 200000. The change covers the
    // whole process and stays even if the later request fails.
    rlimit lower{std::min(cur.rlim_cur, want), std::min(cur.rlim_max, want)};
    if (setrlimit(RLIMIT_RTTIME, &lower) == 0) return true;
    say(why, "RLIMIT_RTTIME could not be lowered");
    return false;
}

}  // namespace

int engine_rtkit_make_realtime(pid_t tid, int priority, std::string* why) {
    Bus bus(why);
    if (!bus) return -1;
    const int64_t maxPriority = bus.property("MaxRealtimePriority", 20);
    const int64_t maxRunUs = bus.property("RTTimeUSecMax", 200000);
    // Also keeps the clamp below valid, since its upper bound must not be under 1.
    if (maxPriority < 1) {
        say(why, "rtkit allows no real-time priority");
        return -1;
    }
    if (!limitRealtimeRun(maxRunUs, why)) return -1;
    auto thread = static_cast<dbus_uint64_t>(tid);
    // A wish of 50 against a maximum of 20 asks for 20; a wish of 0 asks for 1.
    auto prio = static_cast<dbus_uint32_t>(std::clamp<int64_t>(priority, 1, maxPriority));
    DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime");
    if (msg) dbus_message_append_args(msg, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &prio, DBUS_TYPE_INVALID);
    DBusMessage* reply = bus.call(msg, why);
    if (!reply) return -1;
    dbus_message_unref(reply);
    return 0;
}

int engine_rtkit_make_high_priority(pid_t tid, int nice, std::string* why) {
    Bus bus(why);
    if (!bus) return -1;
    const int64_t minNice = bus.property("MinNiceLevel", -15);
    auto thread = static_cast<dbus_uint64_t>(tid);
    // Lower nice means more processor time, so rtkit's limit is the lower bound: -20 against -15
    // asks for -15. 19 is the weakest level Linux has.
    auto level = static_cast<dbus_int32_t>(std::clamp<int64_t>(nice, minNice, 19));
    DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadHighPriority");
    if (msg) dbus_message_append_args(msg, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_INT32, &level, DBUS_TYPE_INVALID);
    DBusMessage* reply = bus.call(msg, why);
    if (!reply) return -1;
    dbus_message_unref(reply);
    return 0;
}
