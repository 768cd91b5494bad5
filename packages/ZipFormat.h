// Record layouts and helpers shared by the ZIP writer and reader.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace zipformat {

constexpr uint32_t localHeaderSig = 0x04034B50;
constexpr uint32_t centralHeaderSig = 0x02014B50;
constexpr uint32_t endRecordSig = 0x06054B50;
constexpr uint32_t zip64EndRecordSig = 0x06064B50;
constexpr uint32_t zip64LocatorSig = 0x07064B50;
constexpr uint16_t zip64ExtraId = 0x0001;

constexpr size_t localHeaderSize = 30;
constexpr size_t centralHeaderSize = 46;
constexpr size_t endRecordSize = 22;
constexpr size_t zip64EndRecordSize = 56;
constexpr size_t zip64LocatorSize = 20;

// A size or offset at or above this no longer fits the classic 32-bit fields;
// the value itself already marks "see the ZIP64 field".
constexpr uint64_t zip64Limit = 0xFFFFFFFF;
constexpr uint64_t zip64CountLimit = 0xFFFF;

constexpr uint16_t methodStored = 0;
constexpr uint16_t methodDeflate = 8;

// Source and archive data move in chunks of this many bytes.
constexpr qsizetype copyChunk = 1048576;

// Continues a CRC-32 (the ZIP polynomial) over more bytes; start from 0.
uint32_t crc32Update(uint32_t crc, const char* data, size_t len);

inline void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void put32(QByteArray& b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}
inline void put64(QByteArray& b, uint64_t v)
{
    put32(b, uint32_t(v & 0xFFFFFFFF));
    put32(b, uint32_t(v >> 32));
}

// Little-endian reads; the caller has checked that the bytes are there.
inline uint16_t get16(const char* p)
{
    auto u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | (u[1] << 8));
}
inline uint32_t get32(const char* p)
{
    return get16(p) | (uint32_t(get16(p + 2)) << 16);
}
inline uint64_t get64(const char* p)
{
    return get32(p) | (uint64_t(get32(p + 4)) << 32);
}

} // namespace zipformat
