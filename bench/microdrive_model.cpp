/*
 * Walks the accesses in order, remembering where the last read or write ended, and counts a seek
 * whenever the next one starts elsewhere.
 */
#include "bench/microdrive_model.h"

namespace sorvex::bench {

MicrodriveTime MicrodriveTimeOf(const FileIo& io) {
    MicrodriveTime time{.Bytes = io.BytesRead + io.BytesWritten, .Seeks = 0, .Syncs = io.Syncs};
    std::int64_t end = -1;
    for (const FileAccess& access : io.Sequence) {
        // Any other kind leaves end as it was, so it does not break a sequential run.
        if (access.Kind != AccessKind::Read && access.Kind != AccessKind::Write) {
            continue;
        }
        if (access.Offset != end) {
            ++time.Seeks;
        }
        end = access.Offset + access.Length;
    }
    return time;
}

} // namespace sorvex::bench
