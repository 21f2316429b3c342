// A File is made of a descriptor only here: its constructor from a handle is kept from everything
// but the layer's opener.
#include "platform/linux/adopted_file.h"

namespace sorvex::platform {

struct Opener {
    static File Adopt(int descriptor) { return File(descriptor); }
};

File AdoptedFile(int descriptor) {
    return Opener::Adopt(descriptor);
}

} // namespace sorvex::platform
