// Reading M3U and M3U8 lists made by other players.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The list's text: UTF-8 (with or without its mark), UTF-16LE after its mark,
// else Windows-1258, else UTF-8 with U+FFFD for what cannot be read.
QString decodePlaylistText(const QByteArray& bytes);
// The list's text as decodePlaylistText reads it, or none when the bytes are
// no text at all: a NUL anywhere, or bytes no encoding takes that hold
// control characters no list has (a binary file named ".m3u").
std::optional<QString> playlistText(const QByteArray& bytes);
