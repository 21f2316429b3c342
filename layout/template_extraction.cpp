// The template goes out through a plain binary stream, as every payload does.
#include "layout/template_extraction.h"

#include "layout/boot_sector_template.h"

#include <fstream>

namespace sorvex {

bool ExtractBootSectorTemplate(const std::string& bootSectorPath) {
    std::ofstream file(bootSectorPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(BootSectorTemplate.data()),
               static_cast<std::streamsize>(BootSectorTemplate.size()));
    file.close();
    return !file.fail();
}

} // namespace sorvex
