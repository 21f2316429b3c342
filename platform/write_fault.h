// A seam under every write of this layer, through which tests make a chosen write fail as a
// failing disk would, so that each transfer's failure path is exercised at every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sorvex::platform {

// Asked before each write with its position and size; true makes that write fail untouched.
using WriteFault = std::function<bool(std::int64_t position, std::size_t count)>;

// Installs the fault (an empty one removes it). Tests only.
void SetWriteFault(WriteFault fault);

bool WriteFaultFires(std::int64_t position, std::size_t count);

} // namespace sorvex::platform
