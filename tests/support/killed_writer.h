// A writer of a WAL-mode library killed with SIGKILL between the log's
// header and its first frame, as a kill -9 during a write can leave it: a
// "-wal" of 32 bytes (its header only) and a "-shm" whose index says no
// frames, read by nobody since. The writer is a child of the test: SQLite
// on the real file, through a file system layer of its own that passes
// every call through and kills the process at the first write past the
// log's header, so the moment is the same at every run.
#pragma once

#include <sqlite3.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace killed_writer {

namespace detail {

inline sqlite3_vfs* unixVfs()
{
    return sqlite3_vfs_find("unix");
}

// The passed-through file, followed in memory by the "unix" one's own.
struct File {
    sqlite3_file base;
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
};

template <auto Method, class... A>
int pass(sqlite3_file* f, A... a)
{
    sqlite3_file* real = File::of(f)->real();
    return (real->pMethods->*Method)(real, a...);
}

inline int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at)
{
    if (File::of(f)->log && at >= 32)
        ::raise(SIGKILL);
    return pass<&sqlite3_io_methods::xWrite>(f, data, n, at);
}

inline void barrier(sqlite3_file* f)
{
    sqlite3_file* real = File::of(f)->real();
    real->pMethods->xShmBarrier(real);
}

inline const sqlite3_io_methods kMethods = {
    2,
    pass<&sqlite3_io_methods::xClose>,
    pass<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>,
    write,
    pass<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
    pass<&sqlite3_io_methods::xSync, int>,
    pass<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    pass<&sqlite3_io_methods::xLock, int>,
    pass<&sqlite3_io_methods::xUnlock, int>,
    pass<&sqlite3_io_methods::xCheckReservedLock, int*>,
    pass<&sqlite3_io_methods::xFileControl, int, void*>,
    pass<&sqlite3_io_methods::xSectorSize>,
    pass<&sqlite3_io_methods::xDeviceCharacteristics>,
    pass<&sqlite3_io_methods::xShmMap, int, int, int, void volatile**>,
    pass<&sqlite3_io_methods::xShmLock, int, int, int>,
    barrier,
    pass<&sqlite3_io_methods::xShmUnmap, int>,
    nullptr,
    nullptr,
};

inline int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = File::of(f);
    file->base.pMethods = nullptr;
    const int rc = unixVfs()->xOpen(unixVfs(), name, file->real(), flags, outFlags);
    if (rc == SQLITE_OK && file->real()->pMethods) {
        file->log = (flags & SQLITE_OPEN_WAL) != 0;
        file->base.pMethods = &kMethods;
    }
    return rc;
}

} // namespace detail

// Changes every row of "tracks" in the library at path in a child killed
// at its log's first frame. True when the child died so; the library is
// then as it was before the change.
inline bool killAfterTheLogsHeader(const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A child stuck on a lock another thread of the test held at the
        // fork ends by the alarm, which the test reports.
        ::alarm(30);
        static sqlite3_vfs vfs = *detail::unixVfs();
        vfs.zName = "dies-at-the-first-frame";
        vfs.szOsFile = int(sizeof(detail::File)) + detail::unixVfs()->szOsFile;
        vfs.xOpen = detail::open;
        vfs.pNext = nullptr;
        sqlite3_vfs_register(&vfs, 0);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs.zName) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; UPDATE tracks SET name=name||' (sửa)';", nullptr, nullptr,
                         nullptr);
        ::_exit(3);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace killed_writer
