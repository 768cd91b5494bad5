// The texts the effect-pad operations show, and the two small helpers that
// make and order them.
#pragma once

#include "library/MusicLibraryTexts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace fxPadTexts {

inline QString chooseFile(int n)
{
    return QStringLiteral("Chọn file hiệu ứng cho phím %1").arg(n + 1);
}
inline const QString unreadable = QStringLiteral("Không đọc được file này");
inline const QString videoNoSound = QStringLiteral("Video này chỉ có hình, không có tiếng");
inline const QString extractFailed = QStringLiteral("Không lấy được phần tiếng của video này");
inline const QString notRecorded = QStringLiteral("Kho nhạc chưa ghi được, chưa chép hiệu ứng này");
inline const QString notPlayable = QStringLiteral("File này không phát được, chọn file khác");
// The copy the disk of "Hieu ung" refused: the disk's cause, never the file's.
inline QString copyRefused(const QString& folder, const CopyRefused& why)
{
    return musicLibraryTexts::copyRefused(QStringLiteral("hiệu ứng này"), folder, why);
}
inline QString copiesRefused(const QString& folder, const QList<CopyRefused>& refused)
{
    return musicLibraryTexts::copiesRefused(QStringLiteral("Không chép được"), QStringLiteral("hiệu ứng"), folder,
                                            refused);
}
// The files of a folder or list whose copies the library could not record:
// good files, not called unplayable.
inline QString notRecordedFiles(const QStringList& names)
{
    return QStringLiteral("Kho nhạc chưa ghi được: chưa chép %1 hiệu ứng (").arg(names.size())
        + musicLibraryTexts::fewNames(names) + QStringLiteral(")");
}
// A video, or a file only FFmpeg reads, on a machine without its libraries:
// `libraries` names each with its cause.
inline QString needsFfmpeg(bool video, const QString& libraries)
{
    return (video ? extractFailed : unreadable) + QStringLiteral(": ") + musicLibraryTexts::lackingFfmpeg(libraries);
}
inline QString assigned(const QString& name, int n)
{
    // One pass: a name holding "%1" must come out as it stands.
    return QStringLiteral("Đã gán “%1” vào phím %2").arg(name, QString::number(n + 1));
}
inline const QString loadingBusy = QStringLiteral("Đang nạp hiệu ứng, chờ xong đã");
inline const QString noMedia = QStringLiteral("Không thấy file nhạc nào ở đây (mp3, wav, m4a…)");
inline QString loading(int n)
{
    return QStringLiteral("Đang nạp %1 hiệu ứng…").arg(n);
}
inline const QString noneAssigned = QStringLiteral("Chưa gán được hiệu ứng nào");
inline const QString chooseFolder = QStringLiteral("Chọn thư mục hiệu ứng: các file được gán lần lượt vào phím 1–9");

// The pad menu and its dialogs.
inline QString menuTitle(int n)
{
    return QStringLiteral("HIỆU ỨNG PHÍM %1").arg(n + 1);
}
inline const QString menuChooseFile = QStringLiteral("Chọn file…");
inline const QString menuChangeFile = QStringLiteral("Đổi file…");
inline const QString menuChooseFolder = QStringLiteral("Chọn cả thư mục hiệu ứng…");
inline const QString menuRename = QStringLiteral("Đổi tên…");
inline const QString menuDeleteOne = QStringLiteral("Xóa hiệu ứng này…");
inline const QString menuDeleteAll = QStringLiteral("Xóa tất cả hiệu ứng…");
inline const QString renameTitle = QStringLiteral("Tên hiệu ứng");
inline QString deleteOneTitle(const QString& name, int n)
{
    return QStringLiteral("Xóa hiệu ứng “%1” ở phím %2?").arg(name, QString::number(n + 1));
}
inline QString deleteOneBody(int n)
{
    return QStringLiteral("Phím %1 sẽ trống. Đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó "
                          "cũng bị xóa; file gốc đã chọn lúc gán không bị đụng tới. Nhầm thì bấm Hoàn tác trong 10 "
                          "giây.")
        .arg(n + 1);
}
// A window that no longer writes the library: the pad empties here only.
inline QString deleteOneBodyNotKept(int n)
{
    return QStringLiteral("Phím %1 chỉ trống trong cửa sổ này: cửa sổ này đã thôi ghi kho nhạc nên lần mở sau hiệu ứng "
                          "vẫn còn. Đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó và file "
                          "gốc không bị xóa. Nhầm thì bấm Hoàn tác trong 10 giây.")
        .arg(n + 1);
}
inline const QString deleteOneOk = QStringLiteral("Xóa hiệu ứng");
inline const QString emptyBoard = QStringLiteral("Bảng hiệu ứng đang trống");
inline QString deleteAllTitle(int count)
{
    return QStringLiteral("Xóa tất cả %1 hiệu ứng?").arg(count);
}
inline const QString deleteAllBody = QStringLiteral(
    "Cả 9 phím hiệu ứng sẽ trống. Hiệu ứng đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó "
    "cũng bị xóa; file gốc đã chọn lúc gán không bị đụng tới. Nhầm thì bấm Hoàn tác trong 10 giây.");
inline const QString deleteAllBodyNotKept = QStringLiteral(
    "Cả 9 phím hiệu ứng chỉ trống trong cửa sổ này: cửa sổ này đã thôi ghi kho nhạc nên lần mở sau các hiệu ứng vẫn "
    "còn. Hiệu ứng đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó và file gốc không bị xóa. "
    "Nhầm thì bấm Hoàn tác trong 10 giây.");
inline QString deleteAllOk(int count)
{
    return QStringLiteral("Xóa tất cả %1 hiệu ứng").arg(count);
}

} // namespace fxPadTexts

// Key numbers (index + 1) ascending; a run of three or more is written
// "first–last", anything else as a comma list.
QString padKeysText(QList<int> indices);

// The natural order: digit runs by value (2 before 10), case ignored.
// Stable.
void sortPathsNaturally(QStringList& paths);

// The name a pad gets from its source file: the cleaned title without a
// leading track number.
QString fxDisplayName(const QString& source);
