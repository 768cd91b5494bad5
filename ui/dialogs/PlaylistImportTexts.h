// Every text the two playlist import dialogs (choosing the file, and the
// preview of what it holds) show the operator.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace playlistImportTexts {

inline const QString closeText = QStringLiteral("Đóng (Esc)");

// Step 1: choosing the file.
inline const QString pickTitle = QStringLiteral("Nhập danh sách nhạc");
inline const QString pickDrop = QStringLiteral("Kéo thả file .quorlist hoặc .m3u vào đây");
inline const QString pickButton = QStringLiteral("Chọn file…");
inline const QString pickNote =
    QStringLiteral("Ở màn hình nào cũng kéo thả được. Chưa có gì thay đổi cho tới khi bấm nút nhập ở bước sau.");

// Step 2: the preview.
inline QString previewTitle(const QString& listName)
{
    // The name is joined on, not put in through a placeholder, so a list called "100%1" shows
    // exactly so.
    return QStringLiteral("Nhập: ") + listName;
}
inline const QString summaryPackage = QStringLiteral("Danh sách phát");
inline const QString summaryM3u = QStringLiteral("Danh sách M3U");
// Goes between the summary's parts through a join, so a missing part leaves no doubled or trailing
// dot.
inline const QString summarySeparator = QStringLiteral(" · ");
inline QString songs(int n)
{
    // Digits are not grouped (1200 gives "1200 bài"), and the noun stays the same for one song or
    // many.
    return QString::number(n) + QStringLiteral(" bài");
}
inline QString exportedAt(const QString& when)
{
    return QStringLiteral("xuất lúc ") + when;
}
// Case matters to Qt here: mm is minutes and MM the month, so swapping them would show a wrong
// time with no error.
inline const QString exportedFormat = QStringLiteral("HH:mm dd/MM/yyyy");
inline const QString allMusicPacked = QStringLiteral("kèm đủ nhạc");
inline QString newFiles(int n)
{
    // n counts distinct packed entries, so a new song listed twice is announced as one copy.
    return QString::number(n) + QStringLiteral(" bài mới sẽ chép vào kho");
}
inline QString effects(int n)
{
    return QString::number(n) + QStringLiteral(" hiệu ứng");
}
inline QString groupNamed(const QString& name)
{
    return QStringLiteral("nhóm “") + name + QStringLiteral("”");
}
inline QString unpackedSize(uint64_t bytes)
{
    // Decimal megabytes, rounded to the nearest: 1499999 bytes give 1 and 1500000 give 2. The
    // first branch keeps small packages from reading as 0 MB.
    return bytes < 1000000 ? QStringLiteral("Giải nén ra dưới 1 MB")
                           : QStringLiteral("Giải nén ra khoảng ") + QString::number((bytes + 500000) / 1000000)
            + QStringLiteral(" MB");
}
inline const QString m3uPlain = QStringLiteral("không có đoạn phát, fade");

// These three tags are painted in a column of fixed width (kTagW in PreviewRowList.cpp) without
// eliding, so a longer wording needs a wider column there.
inline const QString missingSong = QStringLiteral("THIẾU FILE");
inline const QString inLibrary = QStringLiteral("Có sẵn");
inline const QString newSong = QStringLiteral("Bài mới");

inline QString missingTitle(int n)
{
    // n counts missing items, not distinct names: one absent file listed twice gives 2.
    return QStringLiteral("Máy này chưa có ") + QString::number(n) + QStringLiteral(" bài");
}
inline const QString missingText = QStringLiteral("Vẫn nhập được: bài thiếu hiện đỏ, chưa phát được tới khi có file");
inline const QString findInFolder = QStringLiteral("Tìm trong thư mục…");
// Same words as pickButton, kept apart because this one points missing songs at their files and
// the other picks the playlist itself.
inline const QString chooseFiles = QStringLiteral("Chọn file…");

inline const QString whereTo = QStringLiteral("ĐƯA VÀO ĐÂU");
inline const QString libraryOnly = QStringLiteral("Chỉ thêm vào kho nhạc");
inline const QString libraryOnlySub = QStringLiteral("Hàng chờ không đổi");
inline const QString queueAdd = QStringLiteral("Thêm vào cuối hàng chờ");
inline QString queueAddSub(int items, int waiting)
{
    // items counts repeats, unlike the summary's song count: three items naming two files show as
    // 2 there and 3 here.
    return QString::number(items) + QStringLiteral(" bài, xếp sau ") + QString::number(waiting)
        + QStringLiteral(" bài đang chờ");
}
inline const QString queueNew = QStringLiteral("Thay hàng chờ");
inline QString queueNewSub(int waiting)
{
    // An empty queue gets its own wording, so the option does not offer to drop 0 songs.
    return waiting < 1 ? QStringLiteral("Hàng chờ đang trống")
                       : QStringLiteral("Bỏ ") + QString::number(waiting) + QStringLiteral(" bài đang chờ");
}

inline QString useParams(int n)
{
    return QStringLiteral("Dùng thông số trong file cho ") + QString::number(n)
        + QStringLiteral(" bài đang có ở kho (đoạn phát, fade, âm lượng khác máy này)");
}
inline QString useFx(const QStringList& firstNames)
{
    // fxLabel passes at most three names, which keeps the label short however many effects the
    // file holds.
    return QStringLiteral("Thay bảng hiệu ứng bằng bảng trong file (") + firstNames.join(QStringLiteral(", "))
        + QStringLiteral("…). Phím 1–9 sẽ đổi theo");
}
inline QString updateGroup(const QString& existing)
{
    // Takes the library's own spelling of the name, so the operator recognises the group that will
    // change.
    return QStringLiteral("Cập nhật nhóm “") + existing
        + QStringLiteral(
               "” đã có: các bài trong file đứng đầu nhóm theo đúng thứ tự trong file, bài khác của nhóm xếp sau");
}
inline QString createGroup(const QString& name)
{
    return QStringLiteral("Tạo nhóm “") + name + QStringLiteral("” với các bài trong file, đúng thứ tự trong file");
}
inline QString groupsFull(int limit, const QString& name)
{
    // The limit comes in as a number, so the sentence follows groupTexts::maxGroups when that
    // changes.
    return QStringLiteral("Đã đủ ") + QString::number(limit) + QStringLiteral(" nhóm nên không tạo được nhóm “") + name
        + QStringLiteral("”. Muốn có nhóm thì xóa bớt nhóm không dùng rồi nhập lại");
}

inline const QString otherFile = QStringLiteral("Chọn file khác");
// Labels the import button once the option of the same words, queueNew, is chosen. The two can be
// reworded separately.
inline const QString importQueueNew = QStringLiteral("Thay hàng chờ");
inline const QString importQueueAdd = QStringLiteral("Thêm vào hàng chờ");
inline const QString importLibrary = QStringLiteral("Thêm vào kho nhạc");

} // namespace playlistImportTexts
