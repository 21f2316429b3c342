// Shared ground of the bootmerge tests: working directories, running the tool, expected bytes.
#include "tool_fixture.h"

#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"

#include <cstdio>

namespace tool_test {

// Stores the value with its lowest byte first, whatever the byte order of the machine: 0x00004000
// becomes 00 40 00 00. A string that is too short grows with zeros up to the end of the field, so
// fields can be put at any position in any order.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) {
        bytes.resize(at + 4, '\0');
    }
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Overwrites in place and never shifts what follows, because the replaced range is as long as the
// part. Any gap before the position is filled with zeros, which is how a short header grows into a
// firmware with an image at 0x4600.
void put(std::string& bytes, std::size_t at, std::string_view part) {
    if (bytes.size() < at + part.size()) {
        bytes.resize(at + part.size(), '\0');
    }
    bytes.replace(at, part.size(), part);
}

// The type and reserved strings are expected to be four bytes each. A shorter one leaves zeros
// behind it, and the bytes a slightly longer one spills are overwritten by the number put next.
// The last field ends at 0x24 + 4 = 40.
std::string encode(const entry_fields& entry) {
    std::string bytes(40, '\0');
    put(bytes, 0x00, entry.type);
    put32(bytes, 0x04, entry.id);
    put(bytes, 0x08, entry.reserved);
    put32(bytes, 0x0C, entry.devOffset);
    put32(bytes, 0x10, entry.len);
    put32(bytes, 0x14, entry.addr);
    put32(bytes, 0x18, entry.entryOffset);
    put32(bytes, 0x1C, entry.chksum);
    put32(bytes, 0x20, entry.vers);
    put32(bytes, 0x24, entry.loadAddr);
    return bytes;
}

std::uint32_t byte_sum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (const char byte : bytes) {
        // Plain char may be signed, and a byte of 0xFF would then subtract one instead of adding
        // 255. The sum wraps modulo 2^32.
        sum += static_cast<unsigned char>(byte);
    }
    return sum;
}

// The same seed gives the same stream for every length, so a shorter pattern is a prefix of a
// longer one. Adding one to the seed keeps seed 0 from starting at state 0.
std::string pattern(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    std::uint32_t state = 0x9E3779B9u * (seed + 1);
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after very few
        // steps.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string header(std::uint16_t version) {
    const std::string banner =
        std::string("{{~~  /-----\\   ") + "{{~~ /       \\  " + "{{~~|         | " +
        "{{~~| S T O P | " + "{{~~|         | " + "{{~~ \\       /  " + "{{~~  \\-----/   " +
        "Copyright(C) 2001 Apple Computer, Inc." + std::string(105, '-') + std::string(1, '\0');
    // The magic must land at 0x100, so the banner with its closing zero byte has to fill 256
    // bytes: 7 * 16 + 38 + 105 + 1. An ASSERT cannot be used here, since it returns nothing and
    // this function returns a string.
    EXPECT_EQ(banner.size(), 256u);
    std::string bytes = banner + "]ih[";
    put32(bytes, 0x104, 0x00004000);
    // The two halves share one field: version 3 gives 0x0003010C, stored as 0C 01 03 00.
    put32(bytes, 0x108, 0x010C | (std::uint32_t{version} << 16));
    return bytes;
}

// The length in the entry is not derived from the data or checked against it. Callers set it
// themselves, and may record a false one on purpose.
std::string extracted_image(const entry_fields& entry, std::string_view data) {
    std::string bytes = encode(entry);
    bytes.resize(0x200, '\0');
    bytes.append(data);
    return bytes;
}

std::string printed(const entry_fields& entry, const std::string& prefix) {
    char line[256];
    // A width such as %4x pads with blanks, not zeros, so a length of 0x30 prints as "0x  30". The
    // first line ends in \r\n and the second in \n alone, and both have to match exactly.
    std::snprintf(line, sizeof line,
                  "%stype: '%s' id: 0x%4x len: 0x%4x addr: 0x%4x vers: 0x%8x\r\n"
                  "devOffset: 0x%08X entryOffset: 0x%08X loadAddr: 0x%08X chksum: 0x%08X\n",
                  prefix.c_str(), entry.type.c_str(), entry.id, entry.len, entry.addr, entry.vers,
                  entry.devOffset, entry.entryOffset, entry.loadAddr, entry.chksum);
    return line;
}

namespace {

std::string file_text(const std::filesystem::path& file) {
    const sorvex::fixtures::Bytes bytes = sorvex::fixtures::ReadFile(file.string());
    return {bytes.begin(), bytes.end()};
}

} // namespace

void ToolTest::SetUp() {
    work_ = std::filesystem::path(base_.Path()) / "work";
    std::filesystem::create_directory(work_);
}

// Joining an absolute name to the working directory yields that name alone, so only relative names
// stay inside it.
void ToolTest::write_file(const std::string& name, std::string_view bytes) const {
    sorvex::fixtures::WriteFile(path(name).string(),
                                sorvex::fixtures::Bytes(bytes.begin(), bytes.end()));
}

std::string ToolTest::read_file(const std::string& name) const {
    return file_text(path(name));
}

tool_result ToolTest::run(const std::vector<std::string>& arguments) const {
    const std::filesystem::path out_path = base_.File("stdout");
    tool_result result = run_with_output_to(out_path, arguments);
    // The failure is already recorded at this point, and the output file may not exist, so it is
    // not read.
    if (result.status == -1) {
        return result;
    }
    result.out = file_text(out_path);
    return result;
}

tool_result ToolTest::run_with_output_to(const std::filesystem::path& out,
                                         const std::vector<std::string>& arguments) const {
    const std::string err_path = base_.File("stderr");
    std::vector<std::string> argv{"bootmerge"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    tool_result result;
    const sorvex::fixtures::ProgramRun run =
        sorvex::fixtures::RunProgram(BOOTMERGE_PATH, argv, work_.string(), out.string(), err_path);
    // The status stays at -1 here, which a caller can tell from an exit status of 0 or 1.
    // ADD_FAILURE does not stop the test, so the expectations after it still run.
    if (!run.status) {
        ADD_FAILURE() << "could not run " << BOOTMERGE_PATH << " to its end: " << run.failure;
        return result;
    }
    result.status = *run.status;
    result.err = file_text(err_path);
    return result;
}

void ToolTest::expect_same_bytes(const std::string& actual, const std::string& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    // Different sizes have already been reported, but the shared part is still searched. When one
    // string is a prefix of the other, the size is the only failure.
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            // The unary plus turns each byte into an int, so it prints as a hexadecimal number and
            // not as a character.
            ADD_FAILURE() << "first difference at byte 0x" << std::hex << i << ": 0x"
                          << +static_cast<unsigned char>(actual[i]) << " instead of 0x"
                          << +static_cast<unsigned char>(expected[i]);
            return;
        }
    }
}

} // namespace tool_test
