// A folder that is missing is looked past, up to the first path that is there: a link to nothing
// or a file there is what keeps the folder from being made.
#include "install/backup_folder.h"

#include "platform/native_path.h"

#include <filesystem>

namespace sorvex {

namespace {

// Finds out whether a folder is there or can be made by climbing from it through its parents until
// something exists, and puts the finding into one sentence. LookAtBackupFolder fills the state,
// and BackupFolderText then uses the fields that go with its Problem.
std::string KindText(platform::PathKind kind) {
    switch (kind) {
    case platform::PathKind::File:
        return "a file";
    case platform::PathKind::Fifo:
        return "a FIFO (named pipe)";
    case platform::PathKind::CharacterDevice:
        return "a character device";
    case platform::PathKind::BlockDevice:
        return "a block device";
    case platform::PathKind::Socket:
        return "a socket";
    default:
        break;
    }
    return "something else";
}

} // namespace

BackupFolderState LookAtBackupFolder(const std::string& directory) {
    namespace fs = std::filesystem;
    BackupFolderState state;
    state.Folder = directory;
    fs::path at = platform::NativePath(directory);
    // A trailing separator leaves an empty last name: the parent of "/x/backups/" is "/x/backups".
    // Without this the first step up would give the same folder again and count it as one above.
    // The root has no last name either and stays.
    while (!at.has_filename() && at.has_parent_path() && at != at.root_path()) {
        at = at.parent_path();
    }
    bool itself = true;
    for (;;) {
        const std::string where = platform::Utf8Path(at);
        const platform::PathLook look = platform::LookAtPath(where);
        switch (look.Kind) {
        case platform::PathKind::Folder:
            // With only /a there, a look at /a/b/c passes c and b and ends at the folder /a:
            // nothing is in the way, but c itself is still Missing.
            state.Problem = itself ? BackupFolderProblem::None : BackupFolderProblem::Missing;
            return state;
        case platform::PathKind::Missing:
            // A relative name such as "backups" runs out of parents, and a root is its own parent;
            // without this test the climb would not end properly at either.
            if (!at.has_parent_path() || at.parent_path() == at) {
                state.Problem = BackupFolderProblem::Missing;
                return state;
            }
            at = at.parent_path();
            itself = false;
            // This goes on with the for loop, while the breaks in the other cases leave just the
            // switch and so reach the line that records Where.
            continue;
        case platform::PathKind::DanglingLink:
            state.Problem = BackupFolderProblem::DanglingLink;
            state.LinkTarget = look.LinkTarget;
            break;
        case platform::PathKind::Unknown:
            state.Problem = BackupFolderProblem::Unreadable;
            state.Error = look.Error;
            break;
        default:
            state.Problem = BackupFolderProblem::NotAFolder;
            state.Kind = look.Kind;
            break;
        }
        state.Where = where;
        return state;
    }
}

std::string BackupFolderText(const BackupFolderState& state) {
    const std::string folder = "the backups' folder " + state.Folder;
    // Where a folder above it is in the way, the sentence names both.
    const std::string subject =
        state.Where == state.Folder ? folder : folder + " is not there: " + state.Where;
    switch (state.Problem) {
    case BackupFolderProblem::None:
        return "";
    case BackupFolderProblem::Missing:
        // LookAtBackupFolder leaves Where empty for Missing, so the subject built above would end
        // in a bare colon; the folder alone is named.
        return folder + " does not exist";
    case BackupFolderProblem::DanglingLink:
        return subject + " is a link to " +
               (state.LinkTarget.empty() ? "something" : state.LinkTarget) +
               ", which does not exist";
    case BackupFolderProblem::NotAFolder:
        return subject + " is " + KindText(state.Kind) + ", not a folder";
    case BackupFolderProblem::Unreadable:
        break;
    }
    return subject + " cannot be read" +
           (state.Error == platform::OpenError::Denied ? " (permission denied)" : "");
}

} // namespace sorvex
