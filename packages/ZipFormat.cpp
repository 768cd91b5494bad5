#include "packages/ZipFormat.h"

#include "packages/ZipError.h"

#include <QFileDevice>
#include <algorithm>
#include <zlib.h>

namespace zipformat {

uint32_t crc32Update(uint32_t crc, const char* data, size_t len)
{
    // zlib's length parameter is narrower than size_t on some builds.
    while (len > 0) {
        const size_t n = std::min<size_t>(len, 1u << 30);
        crc = uint32_t(::crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n)));
        data += n;
        len -= n;
    }
    return crc;
}

} // namespace zipformat

void throwFileError(const QFileDevice& file)
{
    throw ZipFileError(file.errorString().toStdString());
}
