// The program's own path on Linux; the default language is a setting file here, not an identifier.
#include "platform/own_program.h"
#include "platform/system_language.h"

#include <filesystem>
#include <system_error>

namespace sorvex::platform {

std::string OwnProgramPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::optional<std::uint16_t> SystemDefaultLanguageId() {
    return std::nullopt;
}

} // namespace sorvex::platform
