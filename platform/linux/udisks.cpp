// Calls to udisks2 through sd-bus.
#include "platform/linux/udisks.h"

#include "platform/linux/udisks_bus.h"

#include <cstring>

namespace sorvex::platform {

namespace {

// Each call opens a system bus connection of its own and closes it on return, so calls share no
// state. Unmounting, rescanning, ejecting and powering off go through one helper that turns the
// outcome into a UdisksReply; the two property reads ask the bus directly and reduce a failure to
// false or nothing. UdisksDriveOf supplies the object path that UdisksEject and UdisksPowerOff
// take, while the others start from a kernel block name.
constexpr char BlockInterface[] = "org.freedesktop.UDisks2.Block";
constexpr char DriveInterface[] = "org.freedesktop.UDisks2.Drive";

// Methods that take only an options dictionary, given empty.
UdisksReply CallWithNoOptions(const std::string& object, const char* interface,
                              const char* method) {
    const SystemBus bus;
    if (bus.Get() == nullptr) {
        return {UdisksAnswer::Absent, ""};
    }
    BusReply reply;
    // The 0 is the number of dictionary entries; the empty dictionary must still be sent to match
    // the method's signature.
    const int result = CallUdisks(
        bus, object, interface, method,
        [](sd_bus_message* call) { return sd_bus_message_append(call, "a{sv}", 0); }, reply);
    return UdisksReplyOf(result, reply.error);
}

} // namespace

bool UdisksAnswers() {
    const SystemBus bus;
    if (bus.Get() == nullptr) {
        return false;
    }
    BusReply reply;
    // Only whether the property can be read counts; the version itself is dropped.
    return sd_bus_get_property(bus.Get(), UdisksService, "/org/freedesktop/UDisks2/Manager",
                               "org.freedesktop.UDisks2.Manager", "Version", &reply.error,
                               &reply.message, "s") >= 0;
}

UdisksReply UdisksUnmount(const std::string& blockName) {
    return CallWithNoOptions(UdisksBlockObject(blockName), "org.freedesktop.UDisks2.Filesystem",
                             "Unmount");
}

UdisksReply UdisksRescan(const std::string& blockName) {
    return CallWithNoOptions(UdisksBlockObject(blockName), BlockInterface, "Rescan");
}

std::optional<std::string> UdisksDriveOf(const std::string& blockName) {
    const SystemBus bus;
    if (bus.Get() == nullptr) {
        return std::nullopt;
    }
    BusReply reply;
    if (sd_bus_get_property(bus.Get(), UdisksService, UdisksBlockObject(blockName).c_str(),
                            BlockInterface, "Drive", &reply.error, &reply.message, "o") < 0) {
        return std::nullopt;
    }
    const char* drive = nullptr;
    // An object path cannot be empty, so "/" stands for a block device with no drive.
    if (sd_bus_message_read(reply.message, "o", &drive) < 0 || drive == nullptr ||
        std::strcmp(drive, "/") == 0) {
        return std::nullopt;
    }
    // The text read belongs to the reply's message, which goes when this returns, so it is copied.
    return std::string(drive);
}

UdisksReply UdisksEject(const std::string& driveObject) {
    return CallWithNoOptions(driveObject, DriveInterface, "Eject");
}

UdisksReply UdisksPowerOff(const std::string& driveObject) {
    return CallWithNoOptions(driveObject, DriveInterface, "PowerOff");
}

} // namespace sorvex::platform
