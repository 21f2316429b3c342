// Runs the checking programs through the shell and keeps per-test temporary directories.
#include "tool_run.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

// The newline before the brace ends the command line whatever it finishes with, and 2>&1 covers
// the whole group. The group runs in the same shell, so a command line that calls exit skips the
// echo and ends in the exception below.
ToolResult RunTool(const std::string& commandLine) {
    // The exit status travels as the last line, so that no process-status API is needed here.
    const std::string wrapped = "{ " + commandLine + "\n} 2>&1; echo \"exit:$?\"";
    FILE* pipe = popen(wrapped.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start the shell for: " + commandLine);
    std::string output;
    std::array<char, 4096> buffer{};
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe.
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), got);
    pclose(pipe);
    // The last marker is the wrapper's, even if the command printed "exit:" itself: "ok\nexit:2\n"
    // gives status 2 and output "ok\n".
    const std::size_t marker = output.rfind("exit:");
    if (marker == std::string::npos)
        throw std::runtime_error("no exit status from: " + commandLine);
    const int status = std::stoi(output.substr(marker + 5));
    output.erase(marker);
    return {status, output};
}

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Quoted(const std::filesystem::path& path) {
    return Quoted(path.string());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(in ? std::filesystem::file_size(path) : 0);
    // A short read throws too; an empty file gives an empty vector.
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("sorvex-rootfs-test-" + std::to_string(random()));
        // False means the name is already taken, so another run's directory is never adopted.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in " + base.string());
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
