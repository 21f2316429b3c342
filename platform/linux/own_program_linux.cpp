// The program's own path on Linux: the kernel keeps it as the link /proc/self/exe.
#include "platform/own_program.h"

#include <filesystem>
#include <system_error>

namespace sorvex::platform {

std::string OwnProgramPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace sorvex::platform
