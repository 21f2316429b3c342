// The delivered Windows installer as the system sees its file: a window program whose manifest asks
// for administrator rights and the current common controls, with the player icon and its version.
#include "tests/fixtures/bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using sorvex::fixtures::Bytes;
using sorvex::fixtures::ReadFile;

// Each test gets a fresh fixture, so the installer is mapped and released once per test. Only the
// manifest and icon tests read through module_; the other two open the file by its path.
class DeliveredInstaller : public testing::Test {
  protected:
    // Loading as data maps the file for resource lookups without running its code or resolving its
    // imports. A constructor cannot stop a test, so a failed load stays as null for the tests to
    // assert on.
    DeliveredInstaller()
        : module_(LoadLibraryExW(DeliveredPath, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~DeliveredInstaller() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // The bytes of one resource, or nothing when the file has no such resource.
    Bytes Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) {
            return {};
        }
        const auto* data =
            static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
        // The bytes are copied out of the mapping, so the result stays valid after the module is
        // freed.
        return {data, data + SizeofResource(module_, found)};
    }

    // The empty wide literal joins the narrow macro text at compile time and makes the whole path
    // wide.
    static constexpr const wchar_t* DeliveredPath = L"" DELIVERED_INSTALLER;
    HMODULE module_;
};

TEST_F(DeliveredInstaller, IsAWindowProgram) {
    const Bytes file = ReadFile(DELIVERED_INSTALLER);
    ASSERT_GT(file.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    // Copying into a local struct avoids reading the header through a byte pointer of unsuitable
    // type or alignment.
    std::memcpy(&dos, file.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS64 headers;
    std::memcpy(&headers, file.data() + dos.e_lfanew, sizeof headers);
    EXPECT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
        << "no console window opens beside the installer's own";
}

TEST_F(DeliveredInstaller, ManifestAsksForAdministratorRightsAndTheCommonControls) {
    // With a null module FindResourceW would search the running test program instead, so this must
    // come before any lookup.
    ASSERT_NE(module_, nullptr);
    const Bytes manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find(R"(level="requireAdministrator")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos)
        << text;
}

TEST_F(DeliveredInstaller, CarriesThePlayerIconAsItsOnlyIcon) {
    ASSERT_NE(module_, nullptr);
    // An icon file: a 6-byte header, one 16-byte entry per picture, then the pictures. In a
    // program the entries become a group whose last two bytes name the picture's own resource.
    const Bytes icon = ReadFile(ART_DIR "/player-icon.ico");
    // 22 is the 6-byte header plus one 16-byte entry; anything beyond it is picture data.
    ASSERT_GT(icon.size(), 22u);
    const Bytes group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
    // A group entry is 14 bytes because a 2-byte resource number replaces the file entry's 4-byte
    // offset. Exactly 20 bytes therefore means one picture.
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_TRUE(std::equal(group.begin(), group.begin() + 6 + 12, icon.begin()))
        << "one 32 x 32 picture of 24 bits, as in the icon file";
    // The number is stored low byte first: bytes 5 and 0 give 5.
    const WORD pictureId = static_cast<WORD>(group[18] | group[19] << 8);
    EXPECT_EQ(Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(pictureId)),
              Bytes(icon.begin() + 22, icon.end()));
}

TEST_F(DeliveredInstaller, TellsItsProductNameAndVersion) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(DeliveredPath, &unused);
    ASSERT_GT(size, 0u);
    Bytes info(size);
    ASSERT_TRUE(GetFileVersionInfoW(DeliveredPath, 0, size, info.data()));
    const auto text = [&info](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        // Strings are filed under a language and code page key, so one stored under another key
        // reads as empty here.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
            return std::wstring();
        }
        return std::wstring(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(text(L"ProductName"), L"Sorvex Installer for Mini");
    EXPECT_EQ(text(L"ProductVersion"), L"" PROJECT_VERSION);
    EXPECT_EQ(text(L"OriginalFilename"), L"SorvexInstaller.exe");

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
    const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each 32-bit field packs two numbers, high half first: 0x00010002 and 0x00030000 give
    // "1.2.3". The fourth number is not compared.
    const std::string numbers = std::to_string(HIWORD(version->dwProductVersionMS)) + "." +
                                std::to_string(LOWORD(version->dwProductVersionMS)) + "." +
                                std::to_string(HIWORD(version->dwProductVersionLS));
    EXPECT_EQ(numbers, PROJECT_VERSION);
}

} // namespace
