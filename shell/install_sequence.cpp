// The steps run one after the other, each reporting only whether it succeeded; the first that
// fails ends the sequence. Up to the new firmware's check the player is only read, so every stop
// or failure there leaves it as it was.
#include "shell/install_sequence.h"

#include "layout/plan_check.h"
#include "layout/prepare_boot_sector.h"
#include "layout/sector.h"
#include "payload/catalogue/root_images.h"
#include "player/find_player.h"
#include "player/transfers.h"
#include "shell/install_reasons.h"
#include "work/new_firmware_check.h"
#include "work/tool_run.h"

#include <fstream>
#include <optional>

namespace sorvex {

namespace {

// An extracted image file begins with its entry, padded to one sector.
constexpr std::int64_t ExtractedImageHead = 0x200;

// All or nothing: a file that is missing, unreadable or shorter than one sector gives nullopt,
// never a partly filled sector. A failed open needs no test of its own, because the read then
// fails as well.
std::optional<Sector> ReadSector(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Sector sector{};
    file.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    if (!file || file.gcount() != static_cast<std::streamsize>(sector.size())) {
        return std::nullopt;
    }
    return sector;
}

// Checks the table from the work file's copy of sector zero against the drive's real length. If
// the copy cannot be read, the table counts as not fitting.
bool PlayerTableFits(const PlayerDrive& drive, const WorkFiles& files) {
    const std::optional<Sector> own = ReadSector(files.SectorZeroPath);
    return own && CheckPlayerTable(*own, FileLengthOf(drive.Path)) == PlanMismatch::None;
}

// The tool ended well, and the player's own system image that it split out holds data beyond its
// 512-byte head: a firmware built around an empty image would leave the player nothing to start.
bool ToolRanToItsEnd(const WorkFiles& files, const std::function<void()>& processMessages) {
    const ToolRunOutcome outcome = RunFirmwareTool(files, processMessages);
    // The exit code is looked at only when the tool really exited. An image of exactly 512 bytes
    // is the head alone and fails; 513 bytes pass.
    return outcome.end == ToolRunEnd::Exited && outcome.code == 0 &&
           FileLengthOf(files.AppleImagePath) > ExtractedImageHead;
}

// Serves one run. The steps share drive_, imageRange_ and step_, so an earlier step supplies what
// a later one uses. The request, work files and callbacks are held by reference and must outlive
// the object.
class Sequence {
  public:
    Sequence(const InstallRequest& request, WorkFiles& files, const InstallCallbacks& callbacks)
        : request_(request), files_(files), callbacks_(callbacks) {}

    // The && chain fixes the order: the first step that gives false keeps the later ones from
    // being called, and Step has by then recorded why.
    InstallResult Run() {
        const bool checked =
            Step(InstallStep::FindPlayer, [&] { return FindPlayer(drive_) != -1; }) &&
            Step(InstallStep::CheckRootImages, [&] { return ImagesCarried(); }) &&
            Step(InstallStep::PrepareBootSector,
                 [&] { return PrepareBootSector(drive_, files_); }) &&
            Step(InstallStep::CheckPlayerTable, [&] { return PlayerTableFits(drive_, files_); }) &&
            Step(InstallStep::SaveFirmwareArea,
                 [&] { return DumpFirmwareArea(drive_, files_.FirmwareDumpPath, Hook()) == 1; }) &&
            Step(InstallStep::RunTool,
                 [&] { return ToolRanToItsEnd(files_, ProcessMessages()); }) &&
            Step(InstallStep::CheckNewFirmware,
                 [&] {
                     return CheckNewFirmware(files_.NewFirmwarePath) == NewFirmwareCheck::Good;
                 }) &&
            !StopBefore(InstallStep::WriteBootSector);
        // The chain ends with one more stop question, the last that can still be honoured. After
        // BeginWriting, StopBefore gives false without asking.
        if (checked) {
            BeginWriting();
            result_.Succeeded = WriteAll();
        }
        // Reached after success, failure and stop alike. After a full install the files are
        // already gone, so RemoveWorkFiles must tolerate a second call.
        RemoveWorkFiles(files_);
        return result_;
    }

  private:
    // The first two writes read from work files, so those are removed only after them. The root
    // image comes from the installer's own file and does not need them.
    bool WriteAll() {
        return Step(InstallStep::WriteBootSector,
                    [&] {
                        return WriteFileToPlayer(BootSectorFile, drive_, files_.BootSectorPath,
                                                 Hook()) == 1;
                    }) &&
               Step(InstallStep::WriteFirmware,
                    [&] {
                        return WriteFileToPlayer(FirmwareFile, drive_, files_.NewFirmwarePath,
                                                 Hook()) == 1;
                    }) &&
               Step(InstallStep::RemoveWorkFiles,
                    [&] {
                        RemoveWorkFiles(files_);
                        return true;
                    }) &&
               Step(InstallStep::WriteRootImage, [&] {
                   // imageRange_ may be dereferenced because ImagesCarried filled it, and WriteAll
                   // is not reached unless that step succeeded.
                   return WriteRootImage(request_.InstallerPath, *imageRange_, drive_, Hook()) == 1;
               });
    }

    // The stop request is honoured at every boundary up to the first write.
    template <typename Action> bool Step(InstallStep step, Action action) {
        if (StopBefore(step)) {
            return false;
        }
        // Must be set before any report: Hook and Report pass step_ on, so the blocks of a
        // transfer would otherwise be shown under the previous step.
        step_ = step;
        Report(0, 0);
        if (action()) {
            return true;
        }
        Fail(step, FailureReason(step));
        return false;
    }

    // PlayerWritten is tested first, so the front end is no longer asked once writing has begun. A
    // missing callback means that the run cannot be stopped.
    bool StopBefore(InstallStep step) {
        if (result_.PlayerWritten || !callbacks_.StopRequested || !callbacks_.StopRequested()) {
            return false;
        }
        // Lets the front end tell a stop from a failure. The step recorded with it is the one that
        // did not start.
        result_.Stopped = true;
        Fail(step, StoppedReason());
        return true;
    }

    void Fail(InstallStep step, InstallReason reason) {
        result_.FailedStep = step;
        result_.ReasonEnglish = reason.English;
        result_.ReasonJapanese = reason.Japanese;
    }

    // The front end is told first, then the flag is set, both before the first byte goes out. A
    // first write that fails therefore still counts as having touched the player.
    void BeginWriting() {
        if (callbacks_.FirstWriteBegins) {
            callbacks_.FirstWriteBegins();
        }
        result_.PlayerWritten = true;
    }

    // Besides checking, it stores where the chosen image lies in the installer's file, for
    // WriteRootImage to use later. A range that cannot be worked out fails the step while the
    // player is still unwritten.
    bool ImagesCarried() {
        if (CheckRootImages(request_.InstallerPath) != RootImagesCheck::Carried) {
            return false;
        }
        imageRange_ = RootImageRange(request_.Japanese ? JapaneseImage : EnglishImage,
                                     FileLengthOf(request_.InstallerPath));
        return imageRange_.has_value();
    }

    void Report(std::int64_t done, std::int64_t inAll) {
        // Each callback is optional, and calling an empty std::function would throw.
        if (callbacks_.Progress) {
            callbacks_.Progress(step_, done, inAll);
        }
    }

    // The wrapper can be called even when the front end gave no callback. It captures this, so it
    // must not be kept beyond the Sequence.
    std::function<void()> ProcessMessages() {
        return [this] {
            if (callbacks_.ProcessMessages) {
                callbacks_.ProcessMessages();
            }
        };
    }

    // Given to each transfer: after a block it reports the bytes under the current step, then lets
    // the front end handle what is pending.
    ProcessMessagesHook Hook() {
        return [this](std::int64_t done, std::int64_t inAll) {
            Report(done, inAll);
            if (callbacks_.ProcessMessages) {
                callbacks_.ProcessMessages();
            }
        };
    }

    const InstallRequest& request_;
    WorkFiles& files_;
    const InstallCallbacks& callbacks_;
    PlayerDrive drive_;
    std::optional<ImageRange> imageRange_;
    InstallStep step_ = InstallStep::FindPlayer;
    InstallResult result_;
};

} // namespace

InstallResult RunInstallSequence(const InstallRequest& request, WorkFiles& files,
                                 const InstallCallbacks& callbacks) {
    // The temporary Sequence lives until Run has returned its result by value, so no reference to
    // it remains.
    return Sequence(request, files, callbacks).Run();
}

} // namespace sorvex
