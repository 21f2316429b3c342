// The window's command line.
#include "shell/window/window_command_line.h"

#include "shell/system_choice_options.h"

// Gathers the options from argv[1] on into one choice; the first wrong one ends the reading, and
// contradictions between options are looked for only after the last.
WindowCommandLine ReadWindowCommandLine(int argc, char** argv) {
    WindowCommandLine read;
    for (int i = 1; i < argc; ++i) {
        const sorvex::OptionTaken taken =
            sorvex::TakeSystemChoiceOption(read.System, i, argc, argv);
        if (!taken.Wrong.empty()) {
            read.Wrong = taken.Wrong;
            return read;
        }
    }
    read.Wrong = sorvex::SystemChoiceContradiction(read.System).value_or("");
    return read;
}
