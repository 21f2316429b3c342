// A kernel and a root image that the user brings in place of the ones the installer carries. Each
// file is read whole and checked before any player is looked at, so that every refusal comes
// before the question and before any write; what passes becomes the install's payloads, held in
// memory exactly as they were checked, and the install run treats them as it treats its own.
#pragma once

#include "install/install_payloads.h"
#include "payload/chosen/chosen_file.h"
#include "payload/chosen/kernel_check.h"
#include "payload/chosen/root_image_check.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvex {

struct SystemChoice {
    // Empty: the kernel the installer carries.
    std::string KernelPath{};
    // Empty: not checked; otherwise the SHA-256 the kernel file must have, as published with it.
    std::string KernelSha256{};
    // Takes a kernel whose first word is no ARM branch, with a warning.
    bool ForceKernel = false;
    // Empty: the root image the installer carries.
    std::string RootImagePath{};
    std::string RootImageSha256{};
    // Writes only the firmware; the root filesystem on the player stays.
    bool KeepRootFilesystem = false;
};

enum class ChosenProblem {
    None,
    File,        // the file cannot be used as a file: File.Problem says why
    HashDiffers, // its SHA-256 is not WantedSha256
    Kernel,      // not a raw kernel image: Kernel says what it is
    RootImage,   // not a root filesystem the player can mount: Image says why
};

struct ChosenCheck {
    std::string Path{};
    ChosenProblem Problem = ChosenProblem::None;
    // What reading it found (its form, lengths and SHA-256); its content has gone to the payloads.
    ChosenFile File{};
    std::string WantedSha256{};
    // A kernel's check. NoArmBranch with Problem None: taken because the user insisted.
    KernelProblem Kernel = KernelProblem::None;
    // A root image's check.
    RootImageVerdict Image{};
};

struct ChosenSystem {
    std::optional<ChosenCheck> Kernel;
    std::optional<ChosenCheck> RootImage;
    bool KeepRootFilesystem = false;
    // The carried payloads with what was chosen in their place; to be used only when Accepted.
    InstallPayloads Payloads;

    bool Accepted() const;
};

// Reads and checks the chosen files; `between` is called between two blocks read (a window's
// messages). Nothing chosen gives the carried payloads as they are.
ChosenSystem ChooseSystem(const SystemChoice& choice, InstallPayloads carried,
                          const std::function<void()>& between = {});

// Whether text is a SHA-256 as published: 64 hexadecimal digits, in either case.
bool IsSha256Text(std::string_view text);

} // namespace sorvex
