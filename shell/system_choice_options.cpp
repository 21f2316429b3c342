// The options that choose the system to install, and the rules between them.
#include "shell/system_choice_options.h"

#include <string_view>

namespace sorvex {

// Folds command-line words into a SystemChoice one option at a time, then judges the finished set.
// A caller steps i through argv and offers each word; an option that takes a value reads it
// through ValueAfter, which leaves i on the value. The contradiction check belongs after the last
// word, because the options may come in any order. Errors are returned as text.
bool SystemChosen(const SystemChoice& choice) {
    return !choice.KernelPath.empty() || !choice.RootImagePath.empty() ||
           !choice.KernelSha256.empty() || !choice.RootImageSha256.empty() || choice.ForceKernel ||
           choice.KeepRootFilesystem;
}

// An empty word, or one beginning with '-', is no value and leaves i alone: in "--kernel
// --force-kernel" the kernel lacks its value and --force-kernel can still be read as an option.
std::optional<std::string> ValueAfter(int& i, int argc, char** argv) {
    if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
        return argv[++i];
    }
    return std::nullopt;
}

OptionTaken TakeSystemChoiceOption(SystemChoice& choice, int& i, int argc, char** argv) {
    const std::string_view option = argv[i];
    if (option == "--force-kernel") {
        choice.ForceKernel = true;
        return {true};
    }
    if (option == "--keep-root-filesystem") {
        choice.KeepRootFilesystem = true;
        return {true};
    }
    std::string* field = option == "--kernel"              ? &choice.KernelPath
                         : option == "--kernel-sha256"     ? &choice.KernelSha256
                         : option == "--root-image"        ? &choice.RootImagePath
                         : option == "--root-image-sha256" ? &choice.RootImageSha256
                                                           : nullptr;
    if (field == nullptr) {
        return {false};
    }
    const std::optional<std::string> value = ValueAfter(i, argc, argv);
    if (!value) {
        return {true, std::string(option) + " needs a value"};
    }
    // Repeating an option with the same value passes; a different one is refused and the first
    // stays.
    if (!field->empty() && *field != *value) {
        return {true, std::string(option) + " is given twice, with different values"};
    }
    *field = *value;
    return {true};
}

std::optional<std::string> SystemChoiceContradiction(const SystemChoice& choice) {
    if (choice.KernelPath.empty() && (!choice.KernelSha256.empty() || choice.ForceKernel)) {
        return "--kernel-sha256 and --force-kernel need --kernel FILE";
    }
    if (choice.RootImagePath.empty() && !choice.RootImageSha256.empty()) {
        return "--root-image-sha256 needs --root-image FILE";
    }
    if (choice.KeepRootFilesystem && !choice.RootImagePath.empty()) {
        return "--root-image and --keep-root-filesystem cannot be used together";
    }
    // An empty hash was not given, so it passes. If both are malformed, the kernel's is the one
    // reported.
    for (const std::string* hash : {&choice.KernelSha256, &choice.RootImageSha256}) {
        if (!hash->empty() && !IsSha256Text(*hash)) {
            return "'" + *hash + "' is not a SHA-256: it has 64 hexadecimal digits";
        }
    }
    return std::nullopt;
}

} // namespace sorvex
