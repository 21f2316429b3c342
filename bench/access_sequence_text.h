// A file's accesses in order, told in lines: a stretch of reads (or writes) that each start where
// the one before ended is one line, with its calls counted; so are syncs of one kind in a row.
#pragma once

#include "bench/file_io.h"

#include <string>
#include <vector>

namespace sorvex::bench {

std::vector<std::string> AccessSequenceText(const std::vector<FileAccess>& sequence);

} // namespace sorvex::bench
