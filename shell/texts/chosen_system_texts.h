// What the front ends say of a kernel and a root image that the user chose: each file's summary
// (its form, lengths and SHA-256, to compare with the one published with it), the warning for a
// kernel taken at the user's insistence, and the refusal of a file that cannot be used, naming the
// file and the rule it breaks. English and Japanese (Shift-JIS bytes, as the window layer expects).
#pragma once

#include "install/chosen_system.h"
#include "shell/texts/install_reasons.h"

#include <vector>

namespace sorvex {

enum class ChosenFileRole { Kernel, RootImage };

// Two lines: the file with its form and lengths, then its SHA-256.
InstallReason ChosenSummary(const ChosenCheck& check, ChosenFileRole role);

// The warning for a kernel taken without an ARM branch at its start; nothing otherwise.
std::optional<InstallReason> ChosenWarning(const ChosenCheck& check, ChosenFileRole role);

// Where a text has no room for a 64-digit hash on a line (the window's label), Brief leaves the
// hashes out; the dialog that chose the file shows them whole.
enum class RefusalLength { Whole, Brief };

// Why the file cannot be used, and what to give instead; meaningful when check.Problem is not None.
InstallReason ChosenRefusal(const ChosenCheck& check, ChosenFileRole role,
                            RefusalLength length = RefusalLength::Whole);

} // namespace sorvex
