// The quick hash that tells a file's content: SHA-1 of its size and of its
// first and last 64 KiB, as 40 upper-case hex digits. The import finds the
// same song under another name by it, and the copy owner knows its own copy
// by it. Any thread.
#pragma once

#include <QString>

#include <optional>

// Of the regular file open for reading at fd, read with pread (its offset
// is left alone); none when a read fails.
std::optional<QString> quickHashOf(int fd);
