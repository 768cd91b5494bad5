// Every text the import dialog and the watched-source sheet show.
#pragma once

#include <QString>

namespace importTexts {

// The import dialog.
inline const QString title = QStringLiteral("Nạp nhạc vào kho");
// Being inline, each of these constants is one object shared by all files that include this
// header.
inline const QString close = QStringLiteral("Đóng (Esc)");
inline const QString dropTitle = QStringLiteral("Kéo thả file hoặc cả thư mục vào đây");
inline const QString chooseFiles = QStringLiteral("Chọn file…");
inline const QString chooseFolder = QStringLiteral("Chọn cả thư mục…");
// The adjacent pieces join into one string, so each piece has to keep its trailing space or the
// words at the seam run together.
inline const QString dropNote = QStringLiteral(
    "MP3, WAV, FLAC, M4A, AIFF và video (chỉ giữ phần tiếng). Ở màn hình nào cũng kéo thả hoặc Ctrl+V được, không "
    "cần mở ô này. Bài dùng được ngay, tự dọn tên, bỏ bài trùng; bài mới vào “Chưa có nhóm”, kéo bài thả vào chip "
    "nhóm để xếp nhóm.");
// Heading above the waiting sources; it is added only when there is at least one.
inline const QString waiting = QStringLiteral("CÓ SẴN ĐỂ NẠP");
inline const QString viewSource = QStringLiteral("Xem và nạp");
inline const QString watched = QStringLiteral("THƯ MỤC TỰ CẬP NHẬT (CÓ BÀI MỚI LÀ TỰ VÀO KHO)");
// Label of the button that calls removeWatchedFolder() for its row's path.
inline const QString unwatch = QStringLiteral("Bỏ theo dõi");
inline const QString addWatched = QStringLiteral("Thêm thư mục");
inline const QString watchNote = QStringLiteral("Không chép file, chỉ ghi nhớ đường dẫn. Hợp với kho nhạc lớn trên máy.");

// The same word serves for one and for many, so no plural case is needed: songs(1) gives "1 bài",
// songs(12) gives "12 bài".
inline QString songs(qsizetype n)
{
    return QString::number(n) + QStringLiteral(" bài");
}

// The watched-source sheet.
inline const QString sourceGone = QStringLiteral("Nguồn này không còn");
inline const QString back = QStringLiteral("Quay lại");
inline const QString copyFiles = QStringLiteral("Chép vào máy (rút USB, xóa tin nhắn vẫn phát được)");
inline const QString importAndQueue = QStringLiteral("Nạp và xếp vào hàng chờ");
inline const QString noneChecked = QStringLiteral("Chưa chọn bài nào");
inline const QString noGroup = QStringLiteral("Chưa có nhóm");
// Excludes hintCleaned: lineHint() picks at most one of the two, while hintVideo can follow
// either.
inline const QString hintUnreadable = QStringLiteral("Tên file khó đọc: gõ tên mới");
inline const QString hintCleaned = QStringLiteral("Đã dọn tên file");
inline const QString hintVideo = QStringLiteral("Video: chỉ giữ phần tiếng");
// Goes between two hints, as in "Đã dọn tên file · Video: chỉ giữ phần tiếng"; a single hint
// stands without it.
inline const QString hintJoin = QStringLiteral(" · ");

// A source titled "USB" with 12 files gives "USB · 12 bài".
inline QString sourceTitle(const QString& title, qsizetype files)
{
    return title + QStringLiteral(" · ") + songs(files);
}
// For three songs this reads "Nạp 3 bài vào kho".
inline QString importCount(int n)
{
    return QStringLiteral("Nạp ") + QString::number(n) + QStringLiteral(" bài vào kho");
}
inline QString originalName(const QString& fileName)
{
    return QStringLiteral("Tên gốc: ") + fileName;
}

} // namespace importTexts
