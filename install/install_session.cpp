// The session only passes on: the search, the install run and the restore run each live in their
// own file, and the carried payloads, unless others were asked for, are made into the install's
// value here, at the last moment.
#include "install/install_session.h"

#include "install/install_payloads.h"
#include "install/install_run.h"
#include "install/restore_run.h"

namespace sorvex {

InstallSession::InstallSession(InstallRequest request) : request_(std::move(request)) {}

std::optional<InstallFailure> InstallSession::Find(const std::string& drivePath) {
    return FindOnePlayer(drivePath, found_);
}

std::optional<InstallFailure> InstallSession::Find(const std::vector<PlayerDrive>& players,
                                                   const PlayerSearchNotes& notes,
                                                   const std::string& drivePath) {
    return TakeOnePlayer(players, notes, drivePath, found_);
}

std::optional<InstallFailure> InstallSession::UnmountPlayer() {
    return sorvex::UnmountPlayer(found_);
}

InstallResult InstallSession::Run(InstallCallbacks callbacks, WorkFiles named) {
    return RunInstall(found_.Drive,
                      request_.Payloads
                          ? *request_.Payloads
                          : CarriedInstallPayloads(request_.InstallerPath, request_.Japanese),
                      std::move(callbacks), std::move(named), request_.Eject);
}

InstallResult InstallSession::Restore(InstallCallbacks callbacks, std::string backupPath) {
    return RunRestore(found_.Drive, std::move(callbacks), std::move(backupPath), request_.Eject);
}

std::string InstallSession::BackupOfOwnFirmware() const {
    return sorvex::BackupOfOwnFirmware(found_.Drive);
}

} // namespace sorvex
