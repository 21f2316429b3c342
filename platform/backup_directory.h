// Where the installer keeps its backups of players: a place of the system's own, which outlives
// the temporary directory and every run.
#pragma once

#include <string>
#include <vector>

namespace sorvex::platform {

// SORVEX_BACKUP_DIR when it is set (tests, demonstrations); otherwise, on Linux,
// /var/lib/sorvex-installer/backups as root and $XDG_STATE_HOME/sorvex-installer/backups (by
// default under ~/.local/state) as a user; on Windows "%ProgramData%\Sorvex Installer\Backups".
std::string BackupDirectory();

// The folders whose backups are listed, restored and looked for, BackupDirectory() first: on
// Linux a user's run reads the system's folder too, where a run as root kept them; with
// SORVEX_BACKUP_DIR set, that folder alone, so that tests and demonstrations stay within it.
// Backups are kept in BackupDirectory() only.
std::vector<std::string> BackupDirectoriesToRead();

} // namespace sorvex::platform
