// Debian ships no xz or zstd library for mingw-w64: the Windows build knows those forms by their
// magic alone, and refuses them.
#include "payload/chosen/stream_decoder.h"

namespace sorvex {

std::unique_ptr<StreamDecoder> NewXzDecoder() {
    return nullptr;
}

std::unique_ptr<StreamDecoder> NewZstdDecoder() {
    return nullptr;
}

} // namespace sorvex
