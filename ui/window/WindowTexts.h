// Every text the main window's own layers show, in one place: the bottom
// bar, the playback-settings pop-over and the file-drop layer.
#pragma once

#include <QString>

#include <array>

namespace windowTexts {

// The bottom bar's reminders, in the order they are shown.
struct KeyHintText {
    // A label to read, not a key code: "1–9" covers nine keys in one entry.
    QString key;
    QString meaning;
};
// Keep the 8 in step with the list: a missing entry would leave an empty hint at the end, one too
// many does not compile. Like the texts below, this is one object shared by every including file
// and built at run time, so another file's static initialiser must not rely on it.
inline const std::array<KeyHintText, 8> keyHints{{
    {QStringLiteral("Space"), QStringLiteral("GO")},
    {QStringLiteral("Esc"), QStringLiteral("tắt dần")},
    {QStringLiteral("⌫"), QStringLiteral("phát lại")},
    {QStringLiteral("1–9"), QStringLiteral("hiệu ứng")},
    {QStringLiteral("0"), QStringLiteral("tắt hiệu ứng")},
    {QStringLiteral("M"), QStringLiteral("MC nói")},
    {QStringLiteral("P"), QStringLiteral("tạm dừng")},
    {QStringLiteral("/"), QStringLiteral("tìm bài")},
}};
inline const QString allShortcuts = QStringLiteral("Tất cả phím tắt");

inline const QString settingsTitle = QStringLiteral("Tùy chỉnh phát");
inline const QString fadeRow = QStringLiteral("Tắt dần trong");
inline const QString xfadeRow = QStringLiteral("Chuyển bài");
inline const QString fxFadeRow = QStringLiteral("Đổi hiệu ứng");
inline const QString outputRow = QStringLiteral("Output");
inline const QString exclusiveRow = QStringLiteral("Chặn app khác");
inline const QString noDevice = QStringLiteral("(chưa mở)");
// The output menu while no device is known.
inline const QString askingDevices = QStringLiteral("Đang hỏi Linux danh sách Output…");
// For an answer that came back empty, unlike the text above, where it is still awaited. It
// promises that another click asks again.
inline const QString noDevicesListed = QStringLiteral("Không thấy Output nào. Bấm lại để hỏi lại");
// This and the next text are a pair describing opposite modes: whether other apps can share the
// output and whether their sound reaches the mixer.
inline const QString sharedExplained =
    QStringLiteral("Phát chung được với app khác (YouTube, Zoom). Tiếng Zalo, Linux cũng lên mixer");
inline const QString exclusiveExplained =
    QStringLiteral("Tiếng Zalo, Linux không lên mixer. App khác không phát ra được cổng này");
// Warns that switching interrupts the music briefly; the two texts below are the answers, go ahead
// or leave it.
inline const QString exclusiveWhilePlaying = QStringLiteral("Đang có nhạc: đổi sẽ làm ngắt tiếng một thoáng");
inline const QString switchAnyway = QStringLiteral("Vẫn đổi");
inline const QString dontSwitch = QStringLiteral("Thôi");

inline const QString dropTitle = QStringLiteral("Thả vào đây để nạp vào kho nhạc");
// Promises a question before import for playlists only, and names their extensions, so it must
// change with the accepted formats.
inline const QString dropNote =
    QStringLiteral("File nhạc hoặc cả thư mục. File danh sách phát (.quorlist, .m3u) thì hỏi trước khi nhập");

} // namespace windowTexts
