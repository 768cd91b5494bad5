// Every text the track editor card and its range editor show.
#pragma once

#include <QString>

namespace editorTexts {

// inline lets every file that includes this header share one object per text.
inline const QString title = QStringLiteral("SỬA BÀI");
inline const QString savedAtOnce = QStringLiteral("lưu ngay cho bài này, không sửa file gốc");
inline const QString remove = QStringLiteral("Xóa khỏi kho…");
// The condition in this text matches heldByDeck, which also counts a track that is fading.
inline const QString removeHelp = QStringLiteral(
    "Xóa bài này khỏi kho nhạc (hỏi lại trước khi xóa). Bài đang kêu thì tắt bài rồi mới xóa được");
inline const QString done = QStringLiteral("Xong");

inline const QString nameLabel = QStringLiteral("Tên hiển thị");
// storedName writes this into the track as its name, so a new wording affects only names stored
// from then on.
inline const QString unnamed = QStringLiteral("Chưa đặt tên");
inline const QString noteLabel = QStringLiteral("Ghi chú cho người chạy (hiện ở ô KẾ TIẾP)");
// The blanks at both ends belong to the text, since it joins two others.
inline const QString lengthJoin = QStringLiteral(" · dài ");
inline const QString replace = QStringLiteral("Thay bằng bài khác…");
// The condition here matches playedSteadily: a track that is already fading out does not block the
// change.
inline const QString replaceHelp = QStringLiteral("Đổi sang file khác, bài giữ nguyên chỗ trong hàng chờ, nhóm, sao và "
                                                  "ghi chú. Bài đang phát thì dừng bài rồi mới thay được");
inline const QString rangeHint = QStringLiteral("Kéo vạch VÀO / RA để chọn đoạn phát. Đường vàng là lên dần / tắt dần.");
inline const QString inLabel = QStringLiteral("Vào ");
inline const QString outLabel = QStringLiteral("Ra ");
inline const QString lengthLabel = QStringLiteral("Phát ");
inline const QString trim = QStringLiteral("Bỏ khoảng im đầu bài");
inline const QString revert = QStringLiteral("Về nguyên bài");
// Range, fades and level are also what plainSettings compares.
inline const QString revertHelp = QStringLiteral("Bỏ mọi chỉnh sửa đoạn phát, fade, âm lượng của bài này");

inline const QString fadeInLabel = QStringLiteral("Lên dần đầu bài (giây)");
inline const QString fadeOutLabel = QStringLiteral("Tắt dần cuối bài (giây)");
inline const QString warnLabel = QStringLiteral("Báo sắp hết trước");
inline const QString levelLabel = QStringLiteral("Âm lượng");
// levelText appends this directly to the number, so the leading blank is needed.
inline const QString dB = QStringLiteral(" dB");

inline const QString loudMeasuring = QStringLiteral("Tự cân độ to: đang đo…");
// loudnessText joins these pieces without adding blanks: -20 LUFS reads "Tự cân độ to: bài đo được
// −20,0 LUFS → nâng 4,0 dB cho bằng các bài khác".
inline const QString loudMeasured = QStringLiteral("Tự cân độ to: bài đo được ");
inline const QString loudArrow = QStringLiteral(" LUFS → ");
inline const QString loudRaise = QStringLiteral("nâng ");
// The word carries the direction and the number has no sign: -10 LUFS gives "hạ 6,0".
inline const QString loudLower = QStringLiteral("hạ ");
inline const QString loudTail = QStringLiteral(" dB cho bằng các bài khác");

} // namespace editorTexts
