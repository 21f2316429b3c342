// Runs the programs that check the player's root images (e2fsprogs, qemu-arm, the image recipes)
// and gives each test a directory of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ToolResult {
    int status;         // the shell's exit status
    std::string output; // standard output and standard error together
};

// Runs a command line through /bin/sh.
ToolResult RunTool(const std::string& commandLine);

// The text in single quotes for the shell.
std::string Quoted(const std::string& text);
std::string Quoted(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};
