// The 512-byte boot sector that carries the partition plan to the player; built from
// disk/bootcode/boot_sector.S.
#pragma once

#include "disk/sector.h"

namespace sorvex {

extern const Sector BootSectorTemplate;

} // namespace sorvex
