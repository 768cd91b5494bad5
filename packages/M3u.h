// Reading M3U and M3U8 lists made by other players.
#pragma once

#include <QByteArray>
#include <QString>

// The list's text: UTF-8 (with or without its mark), UTF-16LE after its mark,
// else Windows-1258, else UTF-8 with U+FFFD for what cannot be read.
QString decodePlaylistText(const QByteArray& bytes);
