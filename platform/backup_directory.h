// Where the installer keeps its backups of players: a place of the system's own, which outlives
// the temporary directory and every run.
#pragma once

#include <string>

namespace sorvex::platform {

// SORVEX_BACKUP_DIR when it is set (tests, demonstrations); otherwise, on Linux,
// /var/lib/sorvex-installer/backups as root and $XDG_STATE_HOME/sorvex-installer/backups (by
// default under ~/.local/state) as a user; on Windows "%ProgramData%\Sorvex Installer\Backups".
std::string BackupDirectory();

} // namespace sorvex::platform
