// The little that bootmerge needs from the operating system beyond the C library, one file per
// system: 64-bit file positions (long is 32 bits on Windows), whether two names are the same
// file, and standard streams that pass bytes unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

// fseek and ftell with 64-bit positions; errno is set as they set it.
int seek_to(std::FILE* file, long long position);
int seek_to_end(std::FILE* file);
long long position_of(std::FILE* file);

struct file_identity {
    std::uint64_t device;
    std::uint64_t index;
    bool operator==(const file_identity&) const = default;
};

// The file's device and its number on that device; empty when the file cannot be looked at.
std::optional<file_identity> identity_of(const char* file_name);

// Where the C library translates line ends on the standard streams, stops it, so that the tool
// writes the same bytes on every system.
void use_binary_standard_streams();
