// udisks2's objects are named after the kernel's block device names, with every character but
// letters and digits written as _XX in hexadecimal.
#include "platform/linux/udisks_bus.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sorvex::platform {

namespace {

constexpr char BlockDevices[] = "/org/freedesktop/UDisks2/block_devices/";
constexpr char UdisksErrors[] = "org.freedesktop.UDisks2.Error.";

// A user who is asked for a password may take minutes; a call still unanswered after this is
// given up as failed rather than hanging the program.
constexpr std::uint64_t AuthorisationWait = 5ULL * 60 * 1000 * 1000; // microseconds

bool HasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

SystemBus::SystemBus() {
    if (sd_bus_open_system(&bus_) < 0) {
        bus_ = nullptr;
    }
}

SystemBus::~SystemBus() {
    sd_bus_flush_close_unref(bus_);
}

BusReply::~BusReply() {
    sd_bus_error_free(&error);
    sd_bus_message_unref(message);
}

std::string UdisksBlockObject(const std::string& blockName) {
    std::string name;
    for (const char c : blockName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return BlockDevices + name;
}

// udisks2 says NotAuthorized, NotAuthorizedCanObtain (polkit would ask, but nobody can answer)
// or NotAuthorizedDismissed (the user closed the dialog): to the caller all are one. A missing
// service, object or interface means udisks2 cannot do it here.
UdisksReply UdisksReplyOf(int result, const sd_bus_error& error) {
    if (result >= 0) {
        return {UdisksAnswer::Done, ""};
    }
    const char* name = error.name != nullptr ? error.name : "";
    const std::string message = error.message != nullptr ? error.message : std::strerror(-result);
    if (std::strcmp(name, "org.freedesktop.UDisks2.Error.DeviceBusy") == 0) {
        return {UdisksAnswer::Busy, message};
    }
    if (HasPrefix(name, "org.freedesktop.UDisks2.Error.NotAuthorized")) {
        return {UdisksAnswer::NotAuthorized, message};
    }
    if (HasPrefix(name, UdisksErrors)) {
        return {UdisksAnswer::Refused, message};
    }
    return {UdisksAnswer::Absent, message};
}

int CallUdisks(const SystemBus& bus, const std::string& object, const char* interface,
               const char* method, const std::function<int(sd_bus_message*)>& append,
               BusReply& reply) {
    if (bus.Get() == nullptr) {
        return -ENOTCONN;
    }
    sd_bus_message* call = nullptr;
    int result = sd_bus_message_new_method_call(bus.Get(), &call, UdisksService, object.c_str(),
                                                interface, method);
    if (result >= 0) {
        result = sd_bus_message_set_allow_interactive_authorization(call, 1);
    }
    if (result >= 0) {
        result = append(call);
    }
    if (result >= 0) {
        result = sd_bus_call(bus.Get(), call, AuthorisationWait, &reply.error, &reply.message);
    }
    sd_bus_message_unref(call);
    return result;
}

} // namespace sorvex::platform
