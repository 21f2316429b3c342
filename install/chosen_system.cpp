// A wrong hash is told before what the content looks like: a file that is not the one published
// says more about it than any check of its bytes. A root image is held only as far as its file
// system reaches, which is all that is written; what lies behind it in the partition stays.
#include "install/chosen_system.h"

#include "disk/disk_map.h"
#include "payload/catalogue/content_hash.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <span>

namespace sorvex {

namespace {

// A root image file may hold more than its file system; reading stops past this much content, so
// that a stream that unpacks without end is refused in seconds.
constexpr std::int64_t RootImageContentCap = std::int64_t{1} << 30;

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What is wrong with the file as a file, or with its hash; nothing when its content may be
// judged.
std::optional<ChosenProblem> FileProblem(const ChosenCheck& check) {
    const ChosenFileProblem problem = check.File.Problem;
    if (problem == ChosenFileProblem::NotAFile || problem == ChosenFileProblem::Unreadable) {
        return ChosenProblem::File;
    }
    if (!check.WantedSha256.empty() && !check.File.Sha256.empty() &&
        check.File.Sha256 != LowerCase(check.WantedSha256)) {
        return ChosenProblem::HashDiffers;
    }
    if (problem != ChosenFileProblem::None) {
        return ChosenProblem::File;
    }
    return std::nullopt;
}

ChosenCheck CheckKernel(const SystemChoice& choice, PayloadBytes& kernel,
                        const std::function<void()>& between) {
    ChosenCheck check{choice.KernelPath, ChosenProblem::None,
                      ReadChosenFile(choice.KernelPath, FirmwarePartitionSize,
                                     FirmwarePartitionSize, false, between),
                      choice.KernelSha256};
    if (const std::optional<ChosenProblem> problem = FileProblem(check)) {
        check.Problem = *problem;
        return check;
    }
    check.Kernel = CheckKernelStart(check.File.Content, check.File.FileLength);
    if (check.Kernel != KernelProblem::None &&
        !(check.Kernel == KernelProblem::NoArmBranch && choice.ForceKernel)) {
        check.Problem = ChosenProblem::Kernel;
        return check;
    }
    kernel.Bytes = std::move(check.File.Content);
    kernel.Hash = HashHex(kernel.Bytes);
    kernel.Name = choice.KernelPath;
    check.File.Content.clear();
    return check;
}

ChosenCheck CheckRootImage(const SystemChoice& choice, std::optional<RootImageSource>& image,
                           const std::function<void()>& between) {
    ChosenCheck check{choice.RootImagePath, ChosenProblem::None,
                      ReadChosenFile(choice.RootImagePath, LinuxPartitionSize, RootImageContentCap,
                                     true, between),
                      choice.RootImageSha256};
    if (const std::optional<ChosenProblem> problem = FileProblem(check)) {
        check.Problem = *problem;
        return check;
    }
    check.Image = sorvex::CheckRootImage(check.File.Content, check.File.ContentLength);
    if (check.Image.Problem != RootImageProblem::None) {
        check.Problem = ChosenProblem::RootImage;
        return check;
    }
    std::vector<std::uint8_t> bytes = std::move(check.File.Content);
    check.File.Content.clear();
    bytes.resize(static_cast<std::size_t>(check.Image.FileSystemSize));
    RootImageSource source;
    source.Path = choice.RootImagePath;
    source.Readable = true;
    source.Range = ImageRange{0, check.Image.FileSystemSize};
    source.Hash = HashHex(bytes);
    source.Name = choice.RootImagePath;
    source.Held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    image = std::move(source);
    return check;
}

} // namespace

bool ChosenSystem::Accepted() const {
    return (!Kernel || Kernel->Problem == ChosenProblem::None) &&
           (!RootImage || RootImage->Problem == ChosenProblem::None);
}

ChosenSystem ChooseSystem(const SystemChoice& choice, InstallPayloads carried,
                          const std::function<void()>& between) {
    ChosenSystem chosen;
    chosen.Payloads = std::move(carried);
    chosen.KeepRootFilesystem = choice.KeepRootFilesystem;
    if (!choice.KernelPath.empty()) {
        chosen.Kernel = CheckKernel(choice, chosen.Payloads.Kernel, between);
    }
    if (choice.KeepRootFilesystem) {
        chosen.Payloads.RootImage.reset();
    } else if (!choice.RootImagePath.empty()) {
        chosen.RootImage = CheckRootImage(choice, chosen.Payloads.RootImage, between);
    }
    return chosen;
}

bool IsSha256Text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace sorvex
