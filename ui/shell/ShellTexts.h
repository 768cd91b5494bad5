// Every text the window shell's small dialogs show, in one place.
#pragma once

#include <QString>
#include <QStringList>

namespace shellTexts {

// Declared inline so that every source including this header shares one object per text. The texts
// are Vietnamese and reach the user as written.
inline const QString cancel = QStringLiteral("Hủy");
inline const QString save = QStringLiteral("Lưu");
// Names the Esc key inside the text, as done below does, so a change of the closing key has to
// change both.
inline const QString close = QStringLiteral("Đóng (Esc)");
inline const QString back = QStringLiteral("Quay lại");

inline const QString exitTitle = QStringLiteral("Thoát Quorla Player?");
inline const QString exitPlaying = QStringLiteral("Nhạc đang phát sẽ tắt ngay khi thoát.");
inline const QString exitSaved = QStringLiteral("Hàng chờ và kho nhạc đã được lưu, mở lại vẫn còn nguyên.");
// A package export still being written (its file names, in quotes).
inline QString exitExporting(const QStringList& fileNames)
{
    // The outer pieces supply the first opening and last closing quote, and the separator closes
    // one name and opens the next: a.zip and b.zip give “a.zip”, “b.zip”. An empty list would
    // leave one empty pair of quotes. The sentence promises that quitting deletes the half-written
    // part and keeps an older file of the same name, so it must stay true of the export.
    return QStringLiteral("Đang xuất “") + fileNames.join(QStringLiteral("”, “"))
        + QStringLiteral("”: thoát bây giờ sẽ dừng xuất và xóa phần đang ghi dở, file cũ cùng tên vẫn giữ nguyên.");
}
inline const QString exitStay = QStringLiteral("Ở lại");
inline const QString exitQuit = QStringLiteral("Thoát phần mềm");

inline const QString helpTitle = QStringLiteral("Phím tắt");

inline const QString queueOptionsTitle = QStringLiteral("Tùy chọn hàng chờ");
inline const QString removePlayedTitle = QStringLiteral("Phát xong thì bỏ bài khỏi hàng chờ");
inline const QString loopTitle = QStringLiteral("Lặp lại hàng chờ");
inline const QString yes = QStringLiteral("Có");
inline const QString no = QStringLiteral("Không");
// This text and the next describe the two choices for played songs: removed, so the next song is
// the queue's first, or kept but dimmed, so the next is the one after it.
inline const QString removePlayedOn =
    QStringLiteral("Phát xong bài ra khỏi hàng chờ. Bài kế tiếp luôn là bài đầu hàng chờ.");
inline const QString removePlayedOff =
    QStringLiteral("Bài đã phát vẫn nằm trong hàng chờ, mờ đi. Bài kế tiếp là bài ngay sau bài vừa phát.");
// Looping has two wordings because the result depends on removal: with it the played song moves to
// the end of the queue, without it playback returns to the first song.
inline const QString loopWithRemove =
    QStringLiteral("Bài vừa phát xuống cuối hàng chờ, nên hàng chờ phát vòng tròn tới khi bấm dừng.");
inline const QString loopKeep =
    QStringLiteral("Phát hết bài cuối thì quay về bài đầu hàng chờ, phát vòng tròn tới khi bấm dừng.");
inline const QString loopOff = QStringLiteral("Phát hết bài cuối hàng chờ thì dừng.");
inline const QString done = QStringLiteral("Xong (Esc)");

inline const QString progressDefaultTitle = QStringLiteral("Đang làm…");
inline const QString progressNote = QStringLiteral("Nhạc đang phát không bị ảnh hưởng.");

} // namespace shellTexts
