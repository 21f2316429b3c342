// udisks2's calls as a program that runs as the user makes them, against the real services
// (udisks_stack.h) and a loop device holding a simulated player: the calls are made in a child
// process that has given root up for the test's granted or refused user, and what it got (the
// answer, and the descriptor OpenDevice handed over) comes back to the test over a socket.
#include "disk/disk_map.h"
#include "platform/aligned_buffer.h"
#include "platform/linux/adopted_file.h"
#include "platform/linux/udisks.h"
#include "platform/linux/udisks_disks.h"
#include "platform/linux/udisks_open.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/private_system_bus.h"
#include "tests/fixtures/test_directory.h"
#include "tests/fixtures/udisks_stack.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sorvex::platform {
namespace {

using fixtures::Bytes;
using fixtures::TestUser;

// What a call in the child gave: its reply, and the descriptor it was handed, if any.
struct Outcome {
    UdisksReply reply;
    File device;
};

// Runs `call` as the user in a child process; nothing when the child could not run it. The reply
// comes as one message, with the descriptor beside it.
std::optional<Outcome> AsUser(const TestUser& user, const std::function<Outcome()>& call) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            _exit(1);
        }
        const Outcome outcome = call();
        std::string text =
            std::to_string(static_cast<int>(outcome.reply.Answer)) + '\n' + outcome.reply.Message;
        iovec part{text.data(), text.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (outcome.device.IsOpen()) {
            const int descriptor = static_cast<int>(outcome.device.NativeHandle());
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
        }
        _exit(sendmsg(ends[1], &message, 0) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::vector<char> text(65536);
    iovec part{text.data(), text.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = child < 0 ? -1 : recvmsg(ends[0], &message, MSG_CMSG_CLOEXEC);
    close(ends[0]);
    Outcome outcome;
    const cmsghdr* header = count > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header != nullptr && header->cmsg_type == SCM_RIGHTS) {
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
        outcome.device = AdoptedFile(descriptor);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || count <= 0) {
        return std::nullopt;
    }
    const std::string received(text.data(), static_cast<std::size_t>(count));
    const std::size_t end = received.find('\n');
    outcome.reply = {static_cast<UdisksAnswer>(std::stoi(received.substr(0, end))),
                     received.substr(end + 1)};
    return outcome;
}

Outcome ReplyOnly(const UdisksReply& reply) {
    return {reply, File()};
}

const char* NameOf(UdisksAnswer answer) {
    switch (answer) {
    case UdisksAnswer::Done:
        return "Done";
    case UdisksAnswer::Busy:
        return "Busy";
    case UdisksAnswer::NotAuthorized:
        return "NotAuthorized";
    case UdisksAnswer::Refused:
        return "Refused";
    case UdisksAnswer::Absent:
        return "Absent";
    }
    return "?";
}

// Where the tests write: a page inside the music partition, far from what any other check reads.
constexpr std::int64_t WrittenPosition = 50 * fixtures::MiB;
constexpr std::size_t Page = BufferAlignment;

class UdisksOnALoopDevice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = fixtures::UdisksStack::Start(why_); }
    static void TearDownTestSuite() { stack_.reset(); }

    void SetUp() override {
        if (stack_ == nullptr) {
            GTEST_SKIP() << why_;
        }
        image_ = directory_.File("player.img");
        ASSERT_TRUE(fixtures::MakePlayerDisk(image_, spec_));
        const std::int64_t music = fixtures::MusicOffset(spec_);
        std::string why;
        disk_ = fixtures::LoopDisk::Attach(
            image_,
            {{1, FirmwareOffset, music - FirmwareOffset}, {2, music, fixtures::MusicLength(spec_)}},
            why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        name_ = disk_->Path().substr(disk_->Path().rfind('/') + 1);
        ASSERT_TRUE(stack_->WaitForBlockDevice(name_)) << "udisks2 never learnt of " << name_;
        original_ = fixtures::ReadFile(image_);
    }

    UdisksReply Answer(const TestUser& user, const std::function<UdisksReply()>& call) {
        const std::optional<Outcome> outcome = AsUser(user, [&] { return ReplyOnly(call()); });
        return outcome ? outcome->reply : UdisksReply{UdisksAnswer::Refused, "the child failed"};
    }

    static inline std::unique_ptr<fixtures::UdisksStack> stack_;
    static inline std::string why_;
    fixtures::TestDirectory directory_;
    fixtures::PlayerDiskSpec spec_;
    std::string image_;
    std::unique_ptr<fixtures::LoopDisk> disk_;
    std::string name_;
    Bytes original_;
};

// Detection reads, shared; the install reads and writes the disk itself, alone, past the
// system's cache but not synchronously: its writes are durable at its own flushes, which is what
// keeps an install from a cache flush per block. The descriptor must be that, and usable after
// the reply is gone.
TEST_F(UdisksOnALoopDevice, OpensTheDiskAsAskedForTheGrantedUser) {
    struct Case {
        UdisksAccess access;
        const char* name;
        int accessMode;
        int flags; // of O_DIRECT, O_SYNC and O_DSYNC, exactly these are set
        bool exclusive;
    };
    const Case cases[] = {
        {UdisksAccess::Read, "Read", O_RDONLY, 0, false},
        {UdisksAccess::ExclusiveUpdate, "ExclusiveUpdate", O_RDWR, O_DIRECT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Outcome> opened = AsUser(stack_->GrantedUser(), [&] {
            UdisksOpened result = UdisksOpenDevice(name_, c.access);
            return Outcome{result.Reply, std::move(result.Device)};
        });
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->reply.Answer, UdisksAnswer::Done) << opened->reply.Message;
        File& device = opened->device;
        ASSERT_TRUE(device.IsOpen());

        const int descriptor = static_cast<int>(device.NativeHandle());
        const int flags = fcntl(descriptor, F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, c.accessMode);
        EXPECT_EQ(flags & (O_DIRECT | O_SYNC | O_DSYNC), c.flags);
        EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
        const int other = open(disk_->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        EXPECT_EQ(other < 0, c.exclusive) << "another exclusive open of the disk";
        if (other >= 0) {
            close(other);
        }

        AlignedBuffer first(Page);
        ASSERT_EQ(device.ReadFromDiskAt(0, first.Bytes()), static_cast<std::int64_t>(Page));
        EXPECT_TRUE(std::equal(first.Bytes().begin(), first.Bytes().end(), original_.begin()));

        AlignedBuffer written(Page);
        const Bytes pattern = fixtures::PatternBytes(Page, 7);
        std::copy(pattern.begin(), pattern.end(), written.Bytes().begin());
        const bool writable = c.accessMode == O_RDWR;
        EXPECT_EQ(device.WriteAt(WrittenPosition, written.Bytes()), writable);
        if (writable) {
            EXPECT_TRUE(device.Flush());
        }
        device = File();
        const Bytes before(original_.begin() + WrittenPosition,
                           original_.begin() + WrittenPosition + Page);
        EXPECT_EQ(fixtures::ReadBytes(image_, WrittenPosition, Page), writable ? pattern : before);
    }
}

// Without authorisation every call is answered NotAuthorized, and the disk stays as it was.
TEST_F(UdisksOnALoopDevice, AnswersNotAuthorizedToTheUserPolkitRefuses) {
    struct Case {
        const char* name;
        std::function<Outcome()> call;
    };
    const std::string name = name_;
    const std::vector<Case> cases{
        {"OpenDevice for the install",
         [&] {
             UdisksOpened result = UdisksOpenDevice(name, UdisksAccess::ExclusiveUpdate);
             return Outcome{result.Reply, std::move(result.Device)};
         }},
        {"OpenDevice for detection",
         [&] {
             UdisksOpened result = UdisksOpenDevice(name, UdisksAccess::Read);
             return Outcome{result.Reply, std::move(result.Device)};
         }},
        {"Rescan", [&] { return ReplyOnly(UdisksRescan(name)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Outcome> outcome = AsUser(stack_->RefusedUser(), c.call);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->reply.Answer, UdisksAnswer::NotAuthorized)
            << NameOf(outcome->reply.Answer) << ": " << outcome->reply.Message;
        EXPECT_FALSE(outcome->reply.Message.empty());
        EXPECT_FALSE(outcome->device.IsOpen());
    }
    EXPECT_EQ(fixtures::ReadFile(image_), original_);
}

// udisks2 opens the disk itself, so a disk that another program holds exclusively (as a mounted
// file system does) is refused to the install, and said to be busy.
TEST_F(UdisksOnALoopDevice, AnswersBusyWhileAnotherProgramHoldsTheDisk) {
    const int holder = open(disk_->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    const std::optional<Outcome> outcome = AsUser(stack_->GrantedUser(), [&] {
        UdisksOpened result = UdisksOpenDevice(name_, UdisksAccess::ExclusiveUpdate);
        return Outcome{result.Reply, std::move(result.Device)};
    });
    close(holder);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->reply.Answer, UdisksAnswer::Busy)
        << NameOf(outcome->reply.Answer) << ": " << outcome->reply.Message;
    EXPECT_FALSE(outcome->device.IsOpen());
}

// The file layer, as a user, opens a block device through udisks2: detection's shared read and the
// install's hold, which also takes the lock on the whole disk that keeps udev and partitioning
// tools off it; polkit's refusal reaches the caller as NotAuthorized, never as a missing or busy
// disk.
TEST_F(UdisksOnALoopDevice, FileOpensOfABlockDeviceGoThroughUdisksAsTheUser) {
    struct Case {
        const char* name;
        bool granted;
        std::function<OpenResult(const std::string&)> open;
        OpenError error;
        bool held; // exclusive and locked
    };
    const Case cases[] = {
        {"shared read", true, OpenForSharedRead, OpenError::None, false},
        {"hold", true, OpenForExclusiveUpdate, OpenError::None, true},
        {"shared read, refused", false, OpenForSharedRead, OpenError::NotAuthorized, false},
        {"hold, refused", false, OpenForExclusiveUpdate, OpenError::NotAuthorized, false},
    };
    const std::string path = disk_->Path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestUser& user = c.granted ? stack_->GrantedUser() : stack_->RefusedUser();
        std::optional<Outcome> opened = AsUser(user, [&] {
            OpenResult result = c.open(path);
            return Outcome{{UdisksAnswer::Done, std::to_string(static_cast<int>(result.error))},
                           std::move(result.file)};
        });
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->reply.Message, std::to_string(static_cast<int>(c.error)));
        EXPECT_EQ(opened->device.IsOpen(), c.error == OpenError::None);
        const int other = open(path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        EXPECT_EQ(other < 0, c.held) << "another exclusive open of the disk";
        const int locker = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(locker, 0);
        EXPECT_EQ(flock(locker, LOCK_SH | LOCK_NB) != 0, c.held) << "a lock beside the hold";
        close(locker);
        if (other >= 0) {
            close(other);
        }
    }
    EXPECT_EQ(fixtures::ReadFile(image_), original_);
}

// Any user may ask which disks there are; partitions are no candidates, and a loop device has
// no drive.
TEST_F(UdisksOnALoopDevice, ListsTheDiskAmongTheWholeDisksForAnyUser) {
    const std::optional<Outcome> outcome = AsUser(stack_->RefusedUser(), [] {
        const UdisksDisks listed = UdisksWholeDisks();
        std::ostringstream lines;
        for (const UdisksDisk& disk : listed.Disks) {
            lines << disk.Device << ' ' << (disk.Drive.empty() ? "-" : disk.Drive) << ' '
                  << disk.Size << '\n';
        }
        return ReplyOnly({listed.Reply.Answer, lines.str()});
    });
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->reply.Answer, UdisksAnswer::Done);
    const std::string& lines = outcome->reply.Message;
    EXPECT_NE(lines.find(disk_->Path() + " - " + std::to_string(spec_.size) + "\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find(disk_->Partition(1)), std::string::npos) << lines;
    EXPECT_EQ(lines.find(disk_->Partition(2)), std::string::npos) << lines;
}

// The kernel is told of the disk's table through udisks2; a device that udisks2 does not know, or
// that has no drive to eject (a loop device), is Absent for the caller to do it through the
// kernel.
TEST_F(UdisksOnALoopDevice, AnswersRescanAndEjectForTheGrantedUser) {
    const std::string name = name_;
    const std::string loopObject = "/org/freedesktop/UDisks2/block_devices/" + name;
    struct Case {
        const char* name;
        std::function<UdisksReply()> call;
        UdisksAnswer answer;
    };
    const std::vector<Case> cases{
        {"Rescan of the disk", [&] { return UdisksRescan(name); }, UdisksAnswer::Done},
        {"Rescan of an unknown device", [] { return UdisksRescan("sorvexnone"); },
         UdisksAnswer::Absent},
        {"Eject of a device that is no drive", [&] { return UdisksEject(loopObject); },
         UdisksAnswer::Absent},
        {"OpenDevice of an unknown device",
         [] { return UdisksOpenDevice("sorvexnone", UdisksAccess::Read).Reply; },
         UdisksAnswer::Absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UdisksReply reply = Answer(stack_->GrantedUser(), c.call);
        EXPECT_EQ(reply.Answer, c.answer) << NameOf(reply.Answer) << ": " << reply.Message;
    }
    EXPECT_EQ(fixtures::ReadFile(image_), original_);
}

// Where no udisks2 answers, every call says so, whether the system bus is missing or udisks2 is
// not on it. Needs no root: the bus is the test's own.
TEST(UdisksAbsent, EveryCallAnswersAbsentWithoutUdisks) {
    std::string why;
    std::unique_ptr<fixtures::PrivateSystemBus> bus = fixtures::PrivateSystemBus::Start(why);
    if (!bus) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::function<UdisksAnswer()>> calls{
        [] { return UdisksOpenDevice("sda", UdisksAccess::Read).Reply.Answer; },
        [] { return UdisksRescan("sda").Answer; },
        [] { return UdisksEject("/org/freedesktop/UDisks2/drives/none").Answer; },
        [] { return UdisksWholeDisks().Reply.Answer; },
    };
    const auto allAbsent = [&] {
        for (std::size_t call = 0; call < calls.size(); ++call) {
            SCOPED_TRACE(call);
            EXPECT_EQ(calls[call](), UdisksAnswer::Absent);
        }
    };
    {
        SCOPED_TRACE("a bus without udisks2");
        allAbsent();
    }
    bus.reset();
    {
        SCOPED_TRACE("no bus");
        const fixtures::TestDirectory directory;
        const fixtures::ScopedVariable address("DBUS_SYSTEM_BUS_ADDRESS",
                                               "unix:path=" + directory.File("no-socket"));
        allAbsent();
    }
}

} // namespace
} // namespace sorvex::platform
