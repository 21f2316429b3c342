// What the root-image tests share: where the build leaves the images, the menu programs and the
// image recipes, and short ways to ask e2fsprogs about an image.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// "en" or "ja": the two images and their menu builds.
std::filesystem::path ImagePath(const std::string& language);
std::filesystem::path MenuPath(const std::string& language);
std::filesystem::path RecipePath(const std::string& language);
std::filesystem::path ManifestPath();
std::filesystem::path RootFilesDir();

// What debugfs prints for one request (its banner on standard error left out).
std::string Debugfs(const std::filesystem::path& image, const std::string& request);
// What dumpe2fs prints; headerOnly gives the superblock alone (-h).
std::string Dumpe2fs(const std::filesystem::path& image, bool headerOnly);
// The "Name: value" lines of dumpe2fs -h, values without surrounding blanks.
std::map<std::string, std::string> SuperblockFields(const std::filesystem::path& image);
int E2fsck(const std::filesystem::path& image, const std::string& options);

// The file-system block that holds the journal's block `journalBlock`.
unsigned long JournalBlockOnDisk(const std::filesystem::path& image, unsigned journalBlock);

std::vector<std::string> Lines(const std::string& text);
