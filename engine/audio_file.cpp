#include "audio_file.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine.h"

int engine_audio_file_open(const char* path, int64_t* size_out) {
    if (!path || !*path || strlen(path) >= PATH_MAX) return ENGINE_BAD_PATH;
    // Without O_NONBLOCK the open itself waits for a writer on a FIFO.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ENGINE_CANNOT_DECODE;
    // Checked on the descriptor, not the path: the name may be swapped for
    // something else between a look and the open.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ENGINE_CANNOT_DECODE;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return ENGINE_CANNOT_DECODE;
    }
    if (size_out) *size_out = (int64_t)st.st_size;
    return fd;
}

std::string engine_audio_file_url(int fd) { return "file:/proc/self/fd/" + std::to_string(fd); }
