// Paths of the built root images and the e2fsprogs queries the tests make of them.
#include "rootfs_support.h"

#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"

#include <sstream>
#include <stdexcept>

namespace {

namespace fixtures = sorvex::fixtures;

std::filesystem::path BuildPath(const std::string& name) {
    return std::filesystem::path(SORVEX_ROOTFS_BUILD_DIR) / name;
}

// Only blanks and tabs are cut, so "  a b " gives "a b": first is 2, the last kept character is at
// 4, and the length is 3. Text made only of blanks gives "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::filesystem::path ImagePath(const std::string& language) {
    return BuildPath("rootfs-" + language + ".img");
}
std::filesystem::path MenuPath(const std::string& language) {
    return BuildPath("menu-" + language);
}
std::filesystem::path RecipePath(const std::string& language) {
    return BuildPath("make-rootfs-" + language + ".sh");
}
std::filesystem::path ManifestPath() {
    return std::filesystem::path(SORVEX_ROOTFS_SOURCE_DIR) / "manifest.txt";
}
std::filesystem::path RootFilesDir() {
    return std::filesystem::path(SORVEX_ROOTFS_SOURCE_DIR) / "files";
}

// The request is quoted into one shell word, which keeps the angle brackets in "bmap <8> 3" from
// being read as redirections. Error text is dropped along with the banner, so the exception names
// the request.
std::string Debugfs(const std::filesystem::path& image, const std::string& request) {
    const auto result =
        fixtures::RunCapturing({"/bin/sh", "-c",
                                std::string(SORVEX_DEBUGFS) + " -R " + fixtures::Quoted(request) +
                                    " " + fixtures::Quoted(image) + " 2>/dev/null"});
    if (result.status != 0)
        throw std::runtime_error("debugfs failed on " + image.string() + ": " + request);
    return result.output;
}

std::string Dumpe2fs(const std::filesystem::path& image, bool headerOnly) {
    const auto result =
        fixtures::RunCapturing({"/bin/sh", "-c",
                                std::string(SORVEX_DUMPE2FS) + (headerOnly ? " -h " : " ") +
                                    fixtures::Quoted(image) + " 2>/dev/null"});
    if (result.status != 0)
        throw std::runtime_error("dumpe2fs failed on " + image.string());
    return result.output;
}

std::map<std::string, std::string> SuperblockFields(const std::filesystem::path& image) {
    std::map<std::string, std::string> fields;
    // Cutting at the first colon keeps the colons of a time in the value. Lines without a colon
    // are skipped, and a repeated name keeps its first value.
    for (const auto& line : Lines(Dumpe2fs(image, true))) {
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            fields.emplace(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return fields;
}

// The options stay unquoted so that the shell can split several of them. The status goes back
// unjudged because e2fsck uses it to tell results apart: 0 means no errors, 1 errors corrected, 4
// errors left.
int E2fsck(const std::filesystem::path& image, const std::string& options) {
    return fixtures::RunCapturing(
               {"/bin/sh", "-c",
                std::string(SORVEX_E2FSCK) + " " + options + " " + fixtures::Quoted(image)})
        .status;
}

// Inode 8 holds the journal on ext file systems. An answer that doesn't start with a number makes
// stoul throw.
unsigned long JournalBlockOnDisk(const std::filesystem::path& image, unsigned journalBlock) {
    return std::stoul(Debugfs(image, "bmap <8> " + std::to_string(journalBlock)));
}

// "a\n\nb\n" gives "a", "" and "b": empty lines are kept, but the final newline adds none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
