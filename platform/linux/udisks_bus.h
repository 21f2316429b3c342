// What every call to udisks2 shares: the system bus connection, the reply of one call, udisks2's
// names for block devices, and the sorting of its answers. Used by the udisks*.cpp files only.
#pragma once

#include "platform/linux/udisks.h"

#include <functional>
#include <string>
#include <systemd/sd-bus.h>

namespace sorvex::platform {

inline constexpr char UdisksService[] = "org.freedesktop.UDisks2";

class SystemBus {
  public:
    SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;
    ~SystemBus();
    // Null where no system bus can be reached.
    sd_bus* Get() const { return bus_; }

  private:
    sd_bus* bus_ = nullptr;
};

class BusReply {
  public:
    BusReply() = default;
    BusReply(const BusReply&) = delete;
    BusReply& operator=(const BusReply&) = delete;
    ~BusReply();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* message = nullptr;
};

// udisks2's object for the block device with the kernel name given ("sdb").
std::string UdisksBlockObject(const std::string& blockName);

// The answer of a call that returned `result` (sd-bus's: negative on failure) with `error`.
UdisksReply UdisksReplyOf(int result, const sd_bus_error& error);

// Calls a udisks2 method whose arguments `append` adds to the message. The user may be asked by
// polkit to authorise it, so it is sent with interactive authorisation allowed and waited for as
// long as a password may take to type. Returns sd-bus's result, the reply in `reply`.
int CallUdisks(const SystemBus& bus, const std::string& object, const char* interface,
               const char* method, const std::function<int(sd_bus_message*)>& append,
               BusReply& reply);

} // namespace sorvex::platform
