// Every text the library-management operations show the operator.
#pragma once

#include <QString>

namespace manageTexts {

// In milliseconds. The delete and clear texts below spell the same time out as "10 giây", so a
// change here has to be made in each of them too.
inline constexpr double deleteUndoMs = 10000; // the undo toast and the commit
inline constexpr const char* undo = "Hoàn tác";

// Deleting with undo.
inline QString playingCannotDelete(const QString& name)
{
    // The name is joined in, not filled into a pattern, so a name holding "%1" shows as it is.
    return QStringLiteral("“") + name + QStringLiteral("” đang phát: tắt bài rồi mới xóa được");
}
inline constexpr const char* deleteTrackLead =
    "Bài mất khỏi kho nhạc cùng mọi chỉnh sửa riêng (đoạn phát, fade, âm lượng, ghi chú). Nhầm thì bấm Hoàn tác "
    "trong 10 giây.";
// The position is printed unchanged, so the caller counts from 1: the head of the queue reads "thứ
// 1".
inline QString deleteTrackQueued(int position)
{
    return QStringLiteral("Bài đang ở hàng chờ, thứ ") + QString::number(position)
        + QStringLiteral(": sẽ bị bỏ khỏi hàng chờ.");
}
// Holds only while this window still writes the library; otherwise deleteTrackOwnCopyStays is the
// matching text.
inline constexpr const char* deleteTrackOwnCopy = "File nhạc phần mềm đã chép vào thư mục của nó cũng bị xóa.";
inline QString deleteTrackOriginalStays(const QString& path)
{
    return QStringLiteral("File gốc trên máy không bị xóa: ") + path;
}
inline QString deleteTrackTitle(const QString& name)
{
    return QStringLiteral("Xóa “") + name + QStringLiteral("” khỏi kho nhạc?");
}
inline constexpr const char* deleteTrackOk = "Xóa bài";
// Once this window no longer writes the library (another window or program
// took it), a delete takes the tracks out of this window only: their rows,
// the program's copies and the originals stay, and the next start shows them.
inline constexpr const char* notDeletedCause = "cửa sổ này đã thôi ghi kho nhạc";
// The cause is a bare clause set between a colon and " nên", so notDeletedCause must keep its
// small first letter and have no full stop. The same words end notDeletedTracks() and
// notDeletedPads().
inline QString deleteTrackLeadNotKept()
{
    return QStringLiteral("Bài chỉ mất khỏi cửa sổ này, không bị xóa khỏi kho nhạc: ")
        + QString::fromUtf8(notDeletedCause)
        + QStringLiteral(" nên lần mở sau bài vẫn còn. Nhầm thì bấm Hoàn tác trong 10 giây.");
}
inline constexpr const char* deleteTrackOwnCopyStays = "File nhạc phần mềm đã chép vào thư mục của nó không bị xóa.";
inline constexpr const char* libraryEmpty = "Kho nhạc đang trống";
inline constexpr const char* clearWhilePlaying = "Đang có nhạc: dừng hết nhạc rồi mới xóa được cả kho";
inline QString clearLibraryBody(int ownCopies)
{
    QString body = QStringLiteral("Kho nhạc và hàng chờ sẽ trống, mọi chỉnh sửa riêng của từng bài mất theo. Nhầm "
                                  "thì bấm Hoàn tác trong 10 giây.\n\n");
    // With no copies the sentence is left out rather than saying 0. With 3 the second paragraph
    // opens "3 file nhạc phần mềm đã chép", and the blank ending that sentence parts it from the
    // one about the originals.
    if (ownCopies >= 1)
        body +=
            QString::number(ownCopies) + QStringLiteral(" file nhạc phần mềm đã chép vào thư mục của nó cũng bị xóa. ");
    return body + QStringLiteral("File gốc trên máy không bị xóa. Bảng hiệu ứng giữ nguyên.");
}
// Takes no count of copies, unlike clearLibraryBody(), because here none of them is deleted.
inline QString clearLibraryBodyNotKept()
{
    return QStringLiteral("Kho nhạc và hàng chờ chỉ trống ở cửa sổ này, các bài không bị xóa khỏi kho nhạc: ")
        + QString::fromUtf8(notDeletedCause)
        + QStringLiteral(" nên lần mở sau các bài vẫn còn. Nhầm thì bấm Hoàn tác trong 10 giây.\n\n"
                         "File nhạc phần mềm đã chép và file gốc trên máy không bị xóa. Bảng hiệu ứng giữ nguyên.");
}
inline QString clearLibraryTitle(int count)
{
    return QStringLiteral("Xóa tất cả ") + QString::number(count) + QStringLiteral(" bài trong kho nhạc?");
}
inline QString clearLibraryOk(int count)
{
    // Repeats the count from the title, so the button itself says how much goes: 250 tracks read
    // "Xóa tất cả 250 bài".
    return QStringLiteral("Xóa tất cả ") + QString::number(count) + QStringLiteral(" bài");
}
inline constexpr const char* allHeldNotDeleted = "Bài này vừa được phát nên chưa xóa. Tắt bài rồi xóa lại";
// onlyName is read only when count is 1; for other counts its value does not matter.
inline QString deletedTracks(const QString& onlyName, int count)
{
    if (count == 1)
        return QStringLiteral("Đã xóa “") + onlyName + QStringLiteral("” khỏi kho nhạc");
    return QStringLiteral("Đã xóa ") + QString::number(count) + QStringLiteral(" bài khỏi kho nhạc");
}
inline QString notDeletedTracks(const QString& onlyName, int count)
{
    // One track is named in quotes, several are counted: 4 give "4 bài". The rest of the sentence
    // is the same for both.
    const QString what = count == 1 ? QStringLiteral("“") + onlyName + QStringLiteral("”")
                                    : QString::number(count) + QStringLiteral(" bài");
    return QStringLiteral("Chưa xóa ") + what + QStringLiteral(" khỏi kho nhạc, chỉ bỏ khỏi cửa sổ này: ")
        + QString::fromUtf8(notDeletedCause);
}
// Starts with its own separator because it is appended to another message. It has no case for 0,
// which would read "0 bài đang phát", so the caller adds it only when something was kept.
inline QString keptPlaying(int kept)
{
    return QStringLiteral(" · ") + QString::number(kept) + QStringLiteral(" bài đang phát nên giữ lại");
}
// The noun "hiệu ứng" stands before the quoted name, since a name alone would read like a deleted
// track.
inline QString deletedPads(const QString& onlyName, int count)
{
    if (count == 1)
        return QStringLiteral("Đã xóa hiệu ứng “") + onlyName + QStringLiteral("”");
    return QStringLiteral("Đã xóa ") + QString::number(count) + QStringLiteral(" hiệu ứng");
}
inline QString notDeletedPads(const QString& onlyName, int count)
{
    // Here the noun is part of what is chosen, before the name but after the number: "hiệu ứng
    // “X”" for one, "3 hiệu ứng" for several.
    const QString what = count == 1 ? QStringLiteral("hiệu ứng “") + onlyName + QStringLiteral("”")
                                    : QString::number(count) + QStringLiteral(" hiệu ứng");
    return QStringLiteral("Chưa xóa ") + what + QStringLiteral(" khỏi kho nhạc, chỉ bỏ khỏi cửa sổ này: ")
        + QString::fromUtf8(notDeletedCause);
}
inline constexpr const char* nothingCameBack = "Không lấy lại được: đã có bài, hiệu ứng mới thế chỗ";

// Adding files through the panels and watched folders.
inline constexpr const char* chooseMusicFiles = "Chọn file nhạc";
inline constexpr const char* chooseMusicFolder = "Chọn thư mục nhạc";
inline constexpr const char* chooseWatchedFolder = "Chọn thư mục nhạc để theo dõi";
// The folder counts as added even when it held nothing new; added 0 then reads "nạp 0 bài".
inline QString watchedFolderAdded(int added)
{
    return QStringLiteral("Đã thêm thư mục, nạp ") + QString::number(added)
        + QStringLiteral(" bài. Có bài mới trong đó là tự vào kho");
}

// Replacing a track's file.
inline constexpr const char* replacePlaying = "Bài này đang phát: dừng bài rồi mới thay được";
inline QString chooseReplacement(const QString& name)
{
    return QStringLiteral("Chọn bài thay cho “") + name + QStringLiteral("”");
}
inline constexpr const char* readingReplacement = "Đang đọc bài mới…";
// The name is the new track's, while chooseReplacement() takes the name of the one being replaced.
inline QString replaced(const QString& name)
{
    return QStringLiteral("Đã thay bằng “") + name
        + QStringLiteral("”. Đoạn phát, fade, âm lượng riêng đã đặt lại theo bài mới");
}

// Relinking missing files by hand.
inline constexpr const char* chooseMissingFolder = "Chọn thư mục có các bài thiếu";
inline constexpr const char* chooseMissingFiles = "Chọn các bài thiếu";
inline constexpr const char* noNameMatched = "Không thấy bài nào trùng tên file";
// Reads sensibly from 1 up; noNameMatched is the text for a search that found none.
inline QString foundMissing(int count)
{
    return QStringLiteral("Đã tìm thấy ") + QString::number(count) + QStringLiteral(" bài");
}

} // namespace manageTexts
