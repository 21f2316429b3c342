// The write seams, empty unless a test installs one.
#include "platform/write_fault.h"

#include <utility>

namespace sorvex::platform {

namespace {
// Keeps one fault and one journal for the whole program, each a static inside a function, so it is
// built on first use. A setter replaces what was there before. Nothing locks the two, so a seam
// must not be installed while another thread is writing.
WriteFault& InstalledFault() {
    static WriteFault fault;
    return fault;
}

WriteJournal& InstalledJournal() {
    static WriteJournal journal;
    return journal;
}
} // namespace

void SetWriteFault(WriteFault fault) {
    InstalledFault() = std::move(fault);
}

bool WriteFaultFires(std::int64_t position, std::size_t count) {
    const WriteFault& fault = InstalledFault();
    // Calling an empty std::function throws, so an empty fault answers false first.
    return fault && fault(position, count);
}

void SetWriteJournal(WriteJournal journal) {
    InstalledJournal() = std::move(journal);
}

bool WriteJournalInstalled() {
    // Goes by Write alone: a journal with just Flush set gives false here, though JournalFlush
    // still calls it.
    return static_cast<bool>(InstalledJournal().Write);
}

void JournalWrite(const FileIdentity& file, std::int64_t position,
                  std::span<const std::uint8_t> bytes) {
    if (const WriteJournal& journal = InstalledJournal(); journal.Write) {
        journal.Write(file, position, bytes);
    }
}

void JournalFlush(const FileIdentity& file) {
    if (const WriteJournal& journal = InstalledJournal(); journal.Flush) {
        journal.Flush(file);
    }
}

} // namespace sorvex::platform
