#include "library/Track.h"

#include "library/TextUtil.h"

#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

namespace {

std::atomic<uint64_t> renames{0};

// Blocks of one size carved from 2 MB slabs (one huge page each where the
// system gives them). A freed block is reused by the next track; the slabs
// stay for the run.
class TrackBlocks {
public:
    // A block of size bytes, or nullptr when size is not the blocks' size
    // (fixed by the first call).
    void* take(size_t size)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (blockSize_ == 0)
            blockSize_ = roundUp(size);
        if (roundUp(size) != blockSize_)
            return nullptr;
        if (!free_)
            carve();
        Free* f = free_;
        free_ = f->next;
        return f;
    }

    bool isBlockSize(size_t size)
    {
        std::lock_guard<std::mutex> g(lock_);
        return blockSize_ != 0 && roundUp(size) == blockSize_;
    }

    void give(void* p)
    {
        std::lock_guard<std::mutex> g(lock_);
        free_ = new (p) Free{free_};
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr size_t kSlab = size_t(2) << 20;

    static size_t roundUp(size_t size) { return (size + 15) & ~size_t(15); }

    void carve()
    {
        // Mapped twice the size and trimmed to a 2 MB boundary, so the slab
        // can be one huge page.
        void* map = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(map);
        const uintptr_t aligned = (start + kSlab - 1) & ~(kSlab - 1);
        if (aligned > start)
            munmap(map, aligned - start);
        if (aligned + kSlab < start + 2 * kSlab)
            munmap(reinterpret_cast<void*>(aligned + kSlab), start + 2 * kSlab - aligned - kSlab);
        void* slab = reinterpret_cast<void*>(aligned);
        madvise(slab, kSlab, MADV_HUGEPAGE);
        // Pushed from the end, so blocks are handed out in address order and
        // a library loaded in order walks memory forwards.
        auto* base = static_cast<std::byte*>(slab);
        for (size_t at = (kSlab / blockSize_) * blockSize_; at >= blockSize_; at -= blockSize_)
            free_ = new (base + at - blockSize_) Free{free_};
    }

    std::mutex lock_;
    size_t blockSize_ = 0;
    Free* free_ = nullptr;
};

TrackBlocks& trackBlocks()
{
    // Never destroyed: tracks may outlive every static.
    static auto* blocks = new TrackBlocks;
    return *blocks;
}

// Hands make_shared's one allocation (count and track together) to the blocks.
template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&)
    {
    }

    T* allocate(size_t n)
    {
        if (n == 1)
            if (void* p = trackBlocks().take(sizeof(T)))
                return static_cast<T*>(p);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1 && trackBlocks().isBlockSize(sizeof(T)))
            trackBlocks().give(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const
    {
        return true;
    }
};

} // namespace

std::shared_ptr<Track> Track::make()
{
    return std::allocate_shared<Track>(BlockAllocator<Track>());
}

void Track::setName(const QString& title)
{
    // Whatever a name came from (a tag, a file name, a package, the operator,
    // an older library), it is shown: control characters never get in.
    name = withoutControls(title);
    searchKey = foldForSearch(name);
    renames.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Track::renameCount()
{
    return renames.load(std::memory_order_relaxed);
}

bool Track::hasEdits() const
{
    // 0.05 s slack: values the operator cannot tell from zero are no edit.
    if (inP > 0.05 && !autoTrim)
        return true;
    if (outP && (dur <= 0 || *outP < dur - 0.05))
        return true;
    if (fadeIn > 0.05 || fadeOut > 0.05)
        return true;
    return std::fabs(vol) > 0.05;
}

QList<int64_t> trackSetIds(const TrackSet& tracks)
{
    QList<int64_t> ids;
    ids.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks)
        ids.append(t->id);
    return ids;
}

QString pathDotExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView last = QStringView(path).mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == last.size() - 1)
        return QString();
    return QLatin1Char('.') + last.mid(dot + 1).toString().toLower();
}
