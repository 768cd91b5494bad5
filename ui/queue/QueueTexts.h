// Every text the play-queue panel shows the operator.
#pragma once

#include <QString>

namespace queueTexts {

inline const QString title = QStringLiteral("HÀNG CHỜ");
inline const QString empty = QStringLiteral("trống");
// The total arrives already formatted: 12 and "34:56" give "12 bài · 34:56". countText uses
// `empty` for a queue without entries, so it never passes 0 here.
inline QString count(int n, const QString& total)
{
    return QString::number(n) + QStringLiteral(" bài · ") + total;
}
inline const QString clearAll = QStringLiteral("Bỏ hết");
inline const QString clearAllHelp = QStringLiteral("Bỏ hết bài khỏi hàng chờ (hỏi lại trước). Bài vẫn còn trong kho");
inline const QString autoPlay = QStringLiteral("Tự phát");
// The wording covers the switch both on and off, so it must change if either behaviour does.
inline const QString autoPlayHelp =
    QStringLiteral("Tự phát bài chờ: bài đang phát hết thì tự chuyển sang bài chờ kế tiếp. Tắt thì hết bài là dừng, "
                   "bấm GO mới phát bài chờ");
inline const QString optionsHelp =
    QStringLiteral("Tùy chọn hàng chờ: phát xong có bỏ bài khỏi hàng chờ không, có lặp lại không");
inline const QString emptyHint = QStringLiteral(
    "Chưa có bài chờ. Kéo bài từ kho thả vào đây, tìm bài rồi Shift+Enter, hoặc bấm nút xếp hàng chờ ở dòng bài.");

// This names the key that resumes the track, so it has to follow that key's binding.
inline const QString stopHelp = QStringLiteral("Dừng bài này ngay. Nhầm thì bấm ⌫ để phát lại từ chỗ vừa dừng");
inline const QString playHelp = QStringLiteral("Phát ngay");
inline const QString missingPlayHelp = QStringLiteral("Thiếu file nhạc, chưa phát được");
inline const QString upHelp = QStringLiteral("Lên");
inline const QString downHelp = QStringLiteral("Xuống");
inline const QString removeHelp = QStringLiteral("Bỏ khỏi hàng chờ");

// The closing colon and space are needed because nameHelp appends the file name directly.
inline const QString missingPrefix = QStringLiteral("THIẾU FILE: ");
inline const QString missingMark = QStringLiteral("THIẾU FILE");
// Ends in a full stop and a space, as nameHelp puts the group names or noGroup straight after it.
inline const QString playedPrefix = QStringLiteral("Đã phát trong vòng này. ");
inline const QString noGroup = QStringLiteral("Chưa có nhóm");
// The name goes between the quotes unchanged; an empty one leaves an empty pair.
inline QString removed(const QString& name)
{
    return QStringLiteral("Đã bỏ “") + name + QStringLiteral("” khỏi hàng chờ");
}

} // namespace queueTexts
