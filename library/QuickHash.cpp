/*
 * Hashes the length of an open file and at most two blocks of it, so a long file costs no more
 * than a short one. The length goes in first as eight bytes, low byte first, whatever the
 * machine's byte order. readBlock then fetches the head and, past one block, the tail.
 */
#include "library/QuickHash.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

constexpr int64_t kHashBlock = 65536;

// Up to kHashBlock bytes from offset, fewer only at the end of the file.
bool readBlock(int fd, int64_t offset, QByteArray* block)
{
    block->resize(kHashBlock);
    int64_t got = 0;
    while (got < kHashBlock) {
        const ssize_t n = ::pread(fd, block->data() + got, size_t(kHashBlock - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    block->resize(got);
    return true;
}

} // namespace

std::optional<QString> quickHashOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int64_t len = st.st_size;
    QCryptographicHash sha(QCryptographicHash::Sha1);
    unsigned char lenBytes[8];
    for (int i = 0; i < 8; ++i)
        lenBytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(len) >> (8 * i));
    sha.addData(QByteArrayView(reinterpret_cast<const char*>(lenBytes), 8));
    QByteArray block;
    if (!readBlock(fd, 0, &block))
        return std::nullopt;
    sha.addData(block);
    if (len > kHashBlock) {
        // The tail never starts inside the head: at 100000 bytes it starts at 65536 and gives
        // 34464 bytes, at 200000 it starts at 134464 and fills the block.
        if (!readBlock(fd, std::max(kHashBlock, len - kHashBlock), &block))
            return std::nullopt;
        sha.addData(block);
    }
    return QString::fromLatin1(sha.result().toHex().toUpper());
}
