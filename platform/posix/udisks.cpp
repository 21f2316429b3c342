// Calls to udisks2 through sd-bus. Its objects are named after the kernel's block device names,
// with every character but letters and digits written as _XX in hexadecimal.
#include "platform/posix/udisks.h"

#include <cstdio>
#include <cstring>
#include <systemd/sd-bus.h>

namespace sorvex::platform {

namespace {

// Asks udisks2 to unmount a file system, to name the drive behind a block device and to power a
// drive off. Each request opens a system bus connection of its own, makes one blocking call and
// closes it again, so no state lasts between requests. UdisksUnmount and UdisksDriveOf build the
// object path from a kernel name, while UdisksPowerOff takes a finished drive path such as
// UdisksDriveOf returns.
constexpr char Service[] = "org.freedesktop.UDisks2";
constexpr char BlockDevices[] = "/org/freedesktop/UDisks2/block_devices/";

// Owns one connection. Get is null when the bus could not be opened, which callers test before
// they call; the destructor accepts null.
class Bus {
  public:
    Bus() {
        if (sd_bus_open_system(&bus_) < 0) {
            bus_ = nullptr;
        }
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus() { sd_bus_flush_close_unref(bus_); }
    sd_bus* Get() const { return bus_; }

  private:
    sd_bus* bus_ = nullptr;
};

// Frees what one call leaves behind on every return path. Strings read from the error or reply
// point into them, so they are copied before this goes out of scope.
class Call {
  public:
    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
};

// The underscore is escaped too, so it cannot be mistaken for the start of an escape: "dm-0"
// becomes dm_2d0 and "a_b" becomes a_5fb.
std::string ObjectName(const std::string& blockName) {
    std::string name;
    for (const char c : blockName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else {
            char escaped[4];
            // The unsigned cast keeps a byte above 0x7f at two digits, which with the underscore
            // and the terminating null fill the buffer exactly.
            std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return BlockDevices + name;
}

// A missing service, object or interface means udisks2 cannot do it here: the kernel does it.
UdisksReply ReplyOf(int result, const sd_bus_error& error) {
    if (result >= 0) {
        return {UdisksAnswer::Done, ""};
    }
    const char* name = error.name != nullptr ? error.name : "";
    const std::string message = error.message != nullptr ? error.message : std::strerror(-result);
    // Tested before the prefix below, which this name shares and which would turn Busy into
    // Refused.
    if (std::strcmp(name, "org.freedesktop.UDisks2.Error.DeviceBusy") == 0) {
        return {UdisksAnswer::Busy, message};
    }
    if (std::strncmp(name, "org.freedesktop.UDisks2.Error.", 30) == 0) {
        return {UdisksAnswer::Refused, message};
    }
    return {UdisksAnswer::Absent, message};
}

// Methods that take only an options dictionary, given empty.
UdisksReply CallWithNoOptions(const std::string& object, const char* interface,
                              const char* method) {
    const Bus bus;
    if (bus.Get() == nullptr) {
        return {UdisksAnswer::Absent, ""};
    }
    Call call;
    // The 0 is the number of entries in the options dictionary.
    const int result = sd_bus_call_method(bus.Get(), Service, object.c_str(), interface, method,
                                          &call.error, &call.reply, "a{sv}", 0);
    return ReplyOf(result, call.error);
}

} // namespace

UdisksReply UdisksUnmount(const std::string& blockName) {
    return CallWithNoOptions(ObjectName(blockName), "org.freedesktop.UDisks2.Filesystem",
                             "Unmount");
}

std::optional<std::string> UdisksDriveOf(const std::string& blockName) {
    const Bus bus;
    if (bus.Get() == nullptr) {
        return std::nullopt;
    }
    Call call;
    if (sd_bus_get_property(bus.Get(), Service, ObjectName(blockName).c_str(),
                            "org.freedesktop.UDisks2.Block", "Drive", &call.error, &call.reply,
                            "o") < 0) {
        return std::nullopt;
    }
    const char* drive = nullptr;
    // udisks2 gives "/" as the drive of a block device that has none.
    if (sd_bus_message_read(call.reply, "o", &drive) < 0 || drive == nullptr ||
        std::strcmp(drive, "/") == 0) {
        return std::nullopt;
    }
    return std::string(drive);
}

UdisksReply UdisksPowerOff(const std::string& driveObject) {
    return CallWithNoOptions(driveObject, "org.freedesktop.UDisks2.Drive", "PowerOff");
}

} // namespace sorvex::platform
