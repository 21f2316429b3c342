// From udisks2's object manager: one object per block device, drive and more, each with the
// interfaces it has and their properties (a{oa{sa{sv}}}). A block device's object has the Block
// interface, and the Partition interface as well when it is a partition.
#include "platform/linux/udisks_disks.h"

#include "platform/linux/udisks_bus.h"

#include <cstring>
#include <optional>

namespace sorvex::platform {

namespace {

// Asks udisks2 for its objects in one call and walks the reply once, front to back, to pick out
// the whole disks. UdisksWholeDisks steps through the objects, ReadObject through one object's
// interfaces and ReadBlockProperties through the properties of Block. All three move the same read
// position in the same message, so each has to consume its own part completely before it returns.
// A negative sd-bus result at any depth of the walk ends the loops above it and makes the whole
// answer Refused.
constexpr char BlockInterface[] = "org.freedesktop.UDisks2.Block";
constexpr char PartitionInterface[] = "org.freedesktop.UDisks2.Partition";

// Block's Device is a byte string with its terminating zero; Drive is "/" where there is none.
int ReadBlockProperties(sd_bus_message* message, UdisksDisk& disk) {
    int result = sd_bus_message_enter_container(message, 'a', "{sv}");
    // Entering gives a positive number for an entry, 0 at the end of the array and a negative one
    // on failure, so after the loop the result still tells a finished array from a broken one.
    while (result >= 0 && (result = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        result = sd_bus_message_read(message, "s", &key);
        if (result >= 0 && std::strcmp(key, "Device") == 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            result = sd_bus_message_enter_container(message, 'v', "ay");
            if (result >= 0) {
                result = sd_bus_message_read_array(message, 'y', &bytes, &length);
            }
            if (result >= 0) {
                // "/dev/sdb" arrives as 9 bytes with its zero and strnlen gives 8; the length
                // bounds the search should the zero be missing. The bytes belong to the message,
                // so they are copied.
                disk.Device.assign(static_cast<const char*>(bytes),
                                   strnlen(static_cast<const char*>(bytes), length));
                result = sd_bus_message_exit_container(message);
            }
        } else if (result >= 0 && std::strcmp(key, "Drive") == 0) {
            const char* drive = nullptr;
            result = sd_bus_message_read(message, "v", "o", &drive);
            if (result >= 0 && std::strcmp(drive, "/") != 0) {
                disk.Drive = drive;
            }
        } else if (result >= 0 && std::strcmp(key, "HintSystem") == 0) {
            // sd-bus stores a boolean through an int pointer, so a bool would be too small.
            // Starting at 1 keeps the disk a system one if the read fails.
            int system = 1;
            result = sd_bus_message_read(message, "v", "b", &system);
            disk.System = system != 0;
        } else if (result >= 0 && std::strcmp(key, "Size") == 0) {
            result = sd_bus_message_read(message, "v", "t", &disk.Size);
        } else if (result >= 0) {
            // A value nobody needs must still be passed over: sd-bus refuses to leave a container
            // that has unread content.
            result = sd_bus_message_skip(message, "v");
        }
        if (result >= 0) {
            result = sd_bus_message_exit_container(message);
        }
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

// One object's interfaces: the disk it is, or nothing where it is no whole disk.
int ReadObject(sd_bus_message* message, std::optional<UdisksDisk>& disk) {
    UdisksDisk found{"", "", 0, true};
    bool block = false;
    bool partition = false;
    int result = sd_bus_message_enter_container(message, 'a', "{sa{sv}}");
    while (result >= 0 && (result = sd_bus_message_enter_container(message, 'e', "sa{sv}")) > 0) {
        const char* interface = nullptr;
        result = sd_bus_message_read(message, "s", &interface);
        if (result >= 0 && std::strcmp(interface, BlockInterface) == 0) {
            block = true;
            result = ReadBlockProperties(message, found);
        } else if (result >= 0) {
            partition = partition || std::strcmp(interface, PartitionInterface) == 0;
            result = sd_bus_message_skip(message, "a{sv}");
        }
        if (result >= 0) {
            result = sd_bus_message_exit_container(message);
        }
    }
    // Decided only after the last interface, because Partition may come before or after Block. A
    // size of 0, as a card reader without a card reports, leaves the object out.
    if (block && !partition && found.Size > 0 && !found.Device.empty()) {
        disk = found;
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}

} // namespace

UdisksDisks UdisksWholeDisks() {
    const SystemBus bus;
    if (bus.Get() == nullptr) {
        return {{UdisksAnswer::Absent, ""}, {}};
    }
    BusReply reply;
    int result = sd_bus_call_method(bus.Get(), UdisksService, "/org/freedesktop/UDisks2",
                                    "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
                                    &reply.error, &reply.message, "");
    if (result < 0) {
        return {UdisksReplyOf(result, reply.error), {}};
    }
    UdisksDisks disks{{UdisksAnswer::Done, ""}, {}};
    result = sd_bus_message_enter_container(reply.message, 'a', "{oa{sa{sv}}}");
    while (result >= 0 &&
           (result = sd_bus_message_enter_container(reply.message, 'e', "oa{sa{sv}}")) > 0) {
        const char* object = nullptr;
        std::optional<UdisksDisk> disk;
        result = sd_bus_message_read(reply.message, "o", &object);
        if (result >= 0) {
            result = ReadObject(reply.message, disk);
        }
        if (result >= 0) {
            result = sd_bus_message_exit_container(reply.message);
        }
        if (disk) {
            disks.Disks.push_back(*disk);
        }
    }
    // A list that broke off midway is dropped with the disks already found, so Done comes only
    // with a list read to its end.
    if (result < 0) {
        return {{UdisksAnswer::Refused, "udisks2's list of objects could not be read: " +
                                            std::string(std::strerror(-result))},
                {}};
    }
    return disks;
}

} // namespace sorvex::platform
