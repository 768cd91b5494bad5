// Every text the title bar shows or says.
#pragma once

#include <QString>

namespace titleBarTexts {

// Inline, so every source file that includes this header shares one object per text.
inline const QString programName = QStringLiteral("Quorla Player");
inline const QString masterHelp = QStringLiteral("Âm lượng tổng. Kéo nút tròn để đổi, bấm vào thanh không đổi");
// Shown when the bar beside the knob is clicked. It repeats the advice in masterHelp, so the two
// should change together.
inline const QString masterTapWarning =
    QStringLiteral("Âm lượng: kéo nút tròn để đổi, bấm vào thanh không đổi");
inline const QString pillHelp =
    QStringLiteral("Trạng thái Output. Chọn Output, bật / tắt chặn app khác ở nút Tùy chỉnh");
// The two loudness texts describe the present state, on or off, not what a click will do.
inline const QString loudOnHelp = QStringLiteral("Cân độ to: BẬT. Mọi bài to đều nhau, không sửa file gốc");
inline const QString loudOffHelp = QStringLiteral("Cân độ to: TẮT. Bài nào phát đúng độ to của file đó");
inline const QString settingsHelp =
    QStringLiteral("Tùy chỉnh phát: tắt dần, chuyển bài, đổi hiệu ứng, Output, chặn app khác");
// The theme texts do the reverse and name the theme a click leads to: the dark theme shows this
// one.
inline const QString toLightHelp = QStringLiteral("Đổi sang giao diện sáng, hợp với rạp ngoài trời, ban ngày");
inline const QString toDarkHelp = QStringLiteral("Đổi sang giao diện tối");
inline const QString closeHelp = QStringLiteral("Thoát phần mềm (Ctrl+Q)");
inline const QString minimiseHelp = QStringLiteral("Thu nhỏ cửa sổ");
inline const QString maximiseHelp = QStringLiteral("Phóng to cửa sổ");
// Replaces maximiseHelp while the window is maximised or full screen.
inline const QString restoreHelp = QStringLiteral("Trả cửa sổ về cỡ cũ");
inline const QString fullScreenHelp = QStringLiteral("Toàn màn hình (thấy được nhiều bài hơn)");

} // namespace titleBarTexts
