// FFmpeg's libraries as the operator is told of them when a file needs them
// and this run could not use them.
#pragma once

#include <QString>

// Each library that could not be used and why: the loader's reason, or the
// other version found under its name. Empty while they load. Loads them first
// when nothing has yet; any thread.
QString ffmpegLibrariesLacking();
