// What only POSIX names can be, as a backup or in the backups' folder, has no counterpart here.
#include <gtest/gtest.h>

namespace sorvex {
namespace {

TEST(BackupInput, ARestoreRefusesAFifoADeviceASocketAndALinkToNothingUnopened) {
    GTEST_SKIP() << "a folder of Windows names no FIFO, device or socket, and making a symbolic "
                    "link needs a right that the tests do not have; the folder and size cases run "
                    "here in backup_input_test";
}

} // namespace
} // namespace sorvex
