#include "library/Waveform.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Taken only while a stored waveform keeps the bytes it read: a handful of
// times in a run, never by a reader of bytes already there, never across a
// read.
std::mutex& loadLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const uint8_t> own(const uint8_t* bytes, size_t count)
{
    std::shared_ptr<uint8_t[]> block(new uint8_t[count]);
    if (bytes)
        std::memcpy(block.get(), bytes, count);
    else
        std::memset(block.get(), 0, count);
    return std::shared_ptr<const uint8_t>(block, block.get());
}

} // namespace

Waveform::Waveform(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    data_ = own(bytes, count);
    ready_.store(data_.get(), std::memory_order_relaxed);
    size_ = count;
}

Waveform::Waveform(std::shared_ptr<const uint8_t> data, size_t size) : data_(std::move(data)), size_(size)
{
    ready_.store(data_.get(), std::memory_order_relaxed);
}

Waveform::Waveform(const Waveform& o) : size_(o.size_), source_(o.source_), id_(o.id_)
{
    // Bytes already read are shared; a stored one not yet read stays unread.
    if (const uint8_t* p = o.ready_.load(std::memory_order_acquire)) {
        data_ = o.data_;
        ready_.store(p, std::memory_order_relaxed);
    }
}

Waveform& Waveform::operator=(const Waveform& o)
{
    if (this != &o) {
        Waveform copy(o);
        data_ = std::move(copy.data_);
        ready_.store(copy.ready_.load(std::memory_order_relaxed), std::memory_order_release);
        size_ = copy.size_;
        source_ = std::move(copy.source_);
        id_ = copy.id_;
    }
    return *this;
}

Waveform Waveform::stored(std::shared_ptr<WaveSource> source, int64_t id, size_t count)
{
    Waveform w;
    if (count == 0 || !source)
        return w;
    w.size_ = count;
    w.source_ = std::move(source);
    w.id_ = id;
    return w;
}

const uint8_t* Waveform::data() const
{
    if (const uint8_t* p = ready_.load(std::memory_order_acquire))
        return p;
    if (size_ == 0 || !source_)
        return nullptr;
    // Read with no lock held, so that a slow read (a cold disk, a busy
    // database) holds up no other waveform; two readers racing both read,
    // and the first to finish is kept.
    const std::optional<std::vector<uint8_t>> read = source_->read(id_);
    // A row whose bytes changed size since the load cannot be trusted
    // either: zeros, of the size every reader was told.
    std::shared_ptr<const uint8_t> block = own(read && read->size() == size_ ? read->data() : nullptr, size_);
    std::lock_guard<std::mutex> g(loadLock());
    if (const uint8_t* p = ready_.load(std::memory_order_acquire))
        return p;
    data_ = std::move(block);
    ready_.store(data_.get(), std::memory_order_release);
    return data_.get();
}

bool Waveform::takeRead(const Waveform& read)
{
    if (!source_ || read.source_ != source_ || read.id_ != id_ || read.size_ != size_)
        return false;
    const uint8_t* p = read.ready_.load(std::memory_order_acquire);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(loadLock());
    if (!ready_.load(std::memory_order_acquire)) {
        data_ = read.data_;
        ready_.store(p, std::memory_order_release);
    }
    return true;
}

Waveform Waveform::fromPoints(const std::vector<float>& points)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(points.size());
    for (const float p : points)
        bytes.push_back(quantise(p));
    return Waveform(bytes.data(), bytes.size());
}

uint8_t Waveform::quantise(float point)
{
    const float y = point * 255.0f + 0.5f;
    // NaN falls to 0 with the negatives; +inf to 255 with the large values.
    if (!(y > 0.0f))
        return 0;
    if (y >= 255.0f)
        return 255;
    return uint8_t(y);
}

bool Waveform::operator==(const Waveform& o) const
{
    return size_ == o.size_ && (size_ == 0 || std::equal(data(), data() + size_, o.data()));
}

Waveform WaveArena::copy(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return {};
    if (count > kBlock / 4)
        return Waveform(bytes, count); // an odd large one gets its own block
    if (!block_ || capacity_ - used_ < count) {
        block_.reset(new uint8_t[kBlock]);
        used_ = 0;
        capacity_ = kBlock;
    }
    uint8_t* at = block_.get() + used_;
    std::memcpy(at, bytes, count);
    used_ += count;
    return Waveform(std::shared_ptr<const uint8_t>(block_, at), count);
}
