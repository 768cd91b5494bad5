// MPEG audio (MP3, MP2) through mpg123. A seek in a file mpg123 has not
// indexed walks every frame header from the start, some 15 ms per minute of
// position: each file's frame index is therefore made once, by a full scan
// at its first opening, and handed to every later opening of the same file,
// so a seek at 9:50 costs what a seek at 0:10 does.
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <list>
#include <mutex>
#include <new>
#include <vector>

#include "decoder_backend.h"
#include "engine.h"

namespace {

// The reservoir plus one overlap frame at any MPEG rate: decoding this far
// ahead of a seek target rebuilds the bit reservoir of the frames before it,
// so a seek gives exactly what a straight read gives.
constexpr int64_t kPreroll = 16384;  // frames
constexpr size_t kCachedFiles = 64;

// What one scan of a file taught, valid while the file is unchanged.
struct FileIndex {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    std::vector<off_t> offsets;
    off_t step;
    int64_t length;  // frames, encoder delay and padding removed
};

std::mutex cacheLock;
std::list<FileIndex> cache;  // most recently used first; guarded by cacheLock

bool sameFile(const FileIndex& x, const struct stat& st) {
    return x.dev == st.st_dev && x.ino == st.st_ino && x.size == st.st_size && x.mtime.tv_sec == st.st_mtim.tv_sec &&
        x.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool useCachedIndex(mpg123_handle* mh, const struct stat& st, int64_t* length) {
    std::lock_guard<std::mutex> lock(cacheLock);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!sameFile(*it, st)) continue;
        cache.splice(cache.begin(), cache, it);
        // mpg123 copies the table.
        if (mpg123_set_index(mh, it->offsets.data(), it->step, it->offsets.size()) != MPG123_OK) return false;
        *length = it->length;
        return true;
    }
    return false;
}

void remember(mpg123_handle* mh, const struct stat& st, int64_t length) {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_index(mh, &offsets, &step, &fill) != MPG123_OK || !offsets || fill == 0) return;
    FileIndex x{st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}, step, length};
    x.offsets.assign(offsets, offsets + fill);
    std::lock_guard<std::mutex> lock(cacheLock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->dev == st.st_dev && it->ino == st.st_ino) {
            cache.erase(it);
            break;
        }
    cache.push_front(std::move(x));
    if (cache.size() > kCachedFiles) cache.pop_back();
}

// mpg123 reads a frame's header and then its body, two system calls per
// frame (some 46,000 for ten minutes); through this buffer a scan of a
// whole file costs a few hundred.
struct BufferedFile {
    int fd;
    off_t pos = 0;       // where mpg123 believes it is
    off_t bufStart = 0;  // file offset of buf[0]
    size_t bufLen = 0;
    unsigned char buf[65536];
};

mpg123_ssize_t bufferedRead(void* h, void* out, size_t n) {
    BufferedFile* b = (BufferedFile*)h;
    unsigned char* o = (unsigned char*)out;
    size_t done = 0;
    while (done < n) {
        if (b->pos >= b->bufStart && b->pos < b->bufStart + (off_t)b->bufLen) {
            size_t at = (size_t)(b->pos - b->bufStart), take = b->bufLen - at;
            if (take > n - done) take = n - done;
            memcpy(o + done, b->buf + at, take);
            done += take;
            b->pos += (off_t)take;
            continue;
        }
        ssize_t got = pread(b->fd, b->buf, sizeof b->buf, b->pos);
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        b->bufStart = b->pos;
        b->bufLen = (size_t)got;
    }
    return (mpg123_ssize_t)done;
}

off_t bufferedSeek(void* h, off_t offset, int whence) {
    BufferedFile* b = (BufferedFile*)h;
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b->pos : lseek(b->fd, 0, SEEK_END);
    if (base < 0 || base + offset < 0) return -1;
    b->pos = base + offset;
    return b->pos;
}

void bufferedClose(void* h) { delete (BufferedFile*)h; }

mpg123_handle* newHandle() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return mh;
}

}  // namespace

int engine_mpg123_open(engine_decoder* d) {
    struct stat st;
    if (d->fd < 0 || fstat(d->fd, &st) != 0) return ENGINE_CANNOT_DECODE;
    mpg123_handle* mh = newHandle();
    BufferedFile* file = mh ? new (std::nothrow) BufferedFile : nullptr;
    if (!file) {
        mpg123_delete(mh);
        return ENGINE_NO_MEMORY;
    }
    file->fd = d->fd;
    long rate = 0;
    int channels = 0, encoding = 0;
    // From here mpg123 owns `file` and frees it when the stream closes.
    if (mpg123_replace_reader_handle(mh, bufferedRead, bufferedSeek, bufferedClose) != MPG123_OK) {
        delete file;
        mpg123_delete(mh);
        return ENGINE_CANNOT_DECODE;
    }
    if (mpg123_open_handle(mh, file) != MPG123_OK || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
        rate <= 0 || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32) {
        mpg123_delete(mh);
        return ENGINE_CANNOT_DECODE;
    }
    // The scan also gives the true length: a Xing header may claim anything,
    // and a file without one would otherwise have its length guessed from
    // the first frame's bit rate.
    int64_t length = -1;
    if (!useCachedIndex(mh, st, &length)) {
        if (mpg123_scan(mh) != MPG123_OK) {
            mpg123_delete(mh);
            return ENGINE_CANNOT_DECODE;
        }
        const off_t n = mpg123_length(mh);
        length = n > 0 ? (int64_t)n : -1;
        remember(mh, st, length);
    }
    d->kind = ENGINE_DECODER_SNDFILE;
    d->mpeg = mh;
    d->file_channels = channels;
    d->file_rate = (int)rate;
    d->length_frames = length;
    d->seek_preroll = kPreroll;
    return 0;
}

void engine_mpg123_close(engine_decoder* d) {
    mpg123_delete(d->mpeg);  // closes the stream, never the front end's descriptor
    d->mpeg = nullptr;
}

int engine_mpg123_seek(engine_decoder* d, int64_t frame) {
    if (d->length_frames >= 0 && frame > d->length_frames) frame = d->length_frames;
    int64_t at = frame > d->seek_preroll ? frame - d->seek_preroll : 0;
    if (mpg123_seek(d->mpeg, (off_t)at, SEEK_SET) < 0) return ENGINE_CANNOT_DECODE;
    d->mpeg_cut = 0;
    float drop[4096];
    const int64_t per = (int64_t)(sizeof drop / sizeof drop[0]) / d->file_channels;
    while (at < frame) {
        int64_t want = frame - at < per ? frame - at : per;
        int64_t got = engine_mpg123_read(d, drop, want);
        if (got <= 0) break;
        at += got;
    }
    d->position = at;
    return 0;
}

int64_t engine_mpg123_read(engine_decoder* d, float* out, int64_t frames) {
    const size_t frameBytes = sizeof(float) * (size_t)d->file_channels;
    if (d->mpeg_cut) return 0;
    unsigned char* p = (unsigned char*)out;
    size_t want = frameBytes * (size_t)frames, have = 0;
    while (have < want) {
        size_t done = 0;
        int rc = mpg123_read(d->mpeg, p + have, want - have, &done);
        have += done;
        if (rc == MPG123_NEW_FORMAT) {
            // A stream whose rate or channel count changes part-way is cut
            // there: the rest would come out at the wrong speed or interleaving.
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(d->mpeg, &rate, &channels, &encoding) != MPG123_OK || rate != d->file_rate ||
                channels != d->file_channels || encoding != MPG123_ENC_FLOAT_32) {
                d->mpeg_cut = 1;
                break;
            }
            continue;
        }
        if (rc != MPG123_OK || done == 0) break;
    }
    return (int64_t)(have / frameBytes);
}
