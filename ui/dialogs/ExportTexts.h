// Every text the package export dialog shows, in one place.
#pragma once

#include <QString>

#include <cstdint>

namespace exportTexts {

// These are inline, so every source file that includes the header shares one object for each text.
inline const QString title = QStringLiteral("Xuất danh sách nhạc");
inline const QString whichList = QStringLiteral("XUẤT DANH SÁCH NÀO");
inline const QString shownList = QStringLiteral("Danh sách nhạc đang hiện");
inline const QString queue = QStringLiteral("Hàng chờ");
inline const QString queueEmpty = QStringLiteral("Đang trống");
inline const QString inFile = QStringLiteral("TRONG FILE CÓ");
inline const QString fileName = QStringLiteral("TÊN FILE");
// Holds the dot because it is appended directly to the file name; saveType is the same word
// without it.
inline const QString extension = QStringLiteral(".quorlist");
inline const QString cancel = QStringLiteral("Hủy");
inline const QString exportFile = QStringLiteral("Xuất file");

inline const QString searchLabel = QStringLiteral("Kết quả tìm");
inline const QString wholeLibraryLabel = QStringLiteral("Cả kho nhạc");
// Same words as queue, but this one becomes part of the proposed file name, so the option's label
// can change without altering that name.
inline const QString queueName = QStringLiteral("Hàng chờ");
// The trailing space separates the prefix from the list label that follows.
inline const QString listNamePrefix = QStringLiteral("Danh sách ");
inline const QString libraryName = QStringLiteral("Kho nhạc");

inline const QString missingText = QStringLiteral("File xuất phải có đủ nhạc, nên cần tìm lại các bài này trước");
inline const QString findMissing = QStringLiteral("Tìm bài thiếu…");
inline QString missingTitle(int n)
{
    return QStringLiteral("Còn %1 bài thiếu file").arg(n);
}

inline const QString noName = QStringLiteral("Chưa có tên file");
inline const QString savePanel = QStringLiteral("Lưu file danh sách phát");
inline const QString saveType = QStringLiteral("quorlist");

// A label "Cả kho nhạc" with 120 entries gives "Cả kho nhạc · 120 bài". The label is joined on
// after arg has run, so a "%1" in a group's name stays as typed.
inline QString listSub(const QString& label, int entries)
{
    return label + QStringLiteral(" · %1 bài").arg(entries);
}
inline QString queueSub(int entries, const QString& time)
{
    return QStringLiteral("%1 bài · ").arg(entries) + time;
}
// The first arg fills %1 with the tracks, the second %2 with the effects, so the order of the
// calls matters.
inline QString contents(int tracks, int effects)
{
    return QStringLiteral("%1 bài nhạc · %2 hiệu ứng · đủ thông số từng bài").arg(tracks).arg(effects);
}
// Opens with its own separator, since it is appended straight to the contents line.
inline QString groupTail(const QString& group)
{
    return QStringLiteral(" · nhóm “") + group + QStringLiteral("” đúng thứ tự");
}
inline QString size(long long mb)
{
    return QStringLiteral("Gộp trong một file, khoảng ") + QString::number(mb)
        + QStringLiteral(" MB. Chép sang USB, máy dự phòng, mở lên là phát được ngay");
}
// While the first check of a long list still runs: its numbers are not known.
inline QString contentsPending(int effects)
{
    return QStringLiteral("… bài nhạc · %1 hiệu ứng · đủ thông số từng bài").arg(effects);
}
// Keep the wording in step with size: this text stands in its place until the first result, with
// "…" for the number.
inline const QString sizePending =
    QStringLiteral("Gộp trong một file, khoảng … MB. Chép sang USB, máy dự phòng, mở lên là phát được ngay");

} // namespace exportTexts
