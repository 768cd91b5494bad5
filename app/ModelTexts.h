// Every text the application model shows the operator, and how long toasts and
// warnings stay. Durations are ms of the player clock.
#pragma once

#include "model/Dialogs.h"

#include <QString>

namespace modelTexts {

inline constexpr double toastMs = Dialogs::toastMs;
inline constexpr double toastWithActionMs = Dialogs::toastWithActionMs;
inline constexpr double warnMs = Dialogs::warnMs;

inline const QString watchedNew = QStringLiteral("Thư mục theo dõi có bài mới: ");
inline const QString autoLoudOn = QStringLiteral("Đã bật tự cân độ to: các bài to nhỏ đều nhau");
inline const QString autoLoudOff = QStringLiteral("Đã tắt tự cân độ to: bài nào phát đúng độ to của file đó");
inline const QString panicHint =
    QStringLiteral("Giữ nút nửa giây mới dừng tất cả, để bấm lệch trong tối không tắt nhạc");
inline const QString selfTestNoRouter = QStringLiteral("CÓ 1 CHỖ SAI: chưa gắn được bộ xử lý phím\n");
inline const QString displaySleepReason =
    QStringLiteral("Quorla Player đang mở: giữ màn hình sáng khi chạy chương trình");

inline QString crashNotice(const QString& name)
{
    return QStringLiteral("Lần trước phần mềm tắt đột ngột khi đang phát “") + name
        + QStringLiteral("”. Bấm ⌫ để phát tiếp");
}

// A write the disk refused: what is waiting to be saved. The warning stays
// until the writes go through; the quit question says what quitting now loses.
inline QString unsaved(bool diskFull, bool library, bool settings, bool atQuit)
{
    const QString what = library && settings ? QStringLiteral("kho nhạc và tùy chỉnh")
        : library                            ? QStringLiteral("kho nhạc")
                                             : QStringLiteral("tùy chỉnh");
    const QString cause = diskFull ? QStringLiteral("Ổ đĩa đầy: ") : QStringLiteral("Không ghi được vào ổ đĩa: ");
    if (atQuit)
        return cause + what
            + QStringLiteral(" chưa lưu được, thoát bây giờ sẽ mất thay đổi. Dọn bớt file rồi hãy thoát.");
    return cause + QStringLiteral("chưa lưu được ") + what
        + (diskFull ? QStringLiteral(". Dọn bớt file cho trống chỗ, phần mềm tự lưu lại")
                    : QStringLiteral(". Phần mềm đang thử lưu lại"));
}

inline QString debugLine(int bumps, int waveFrames, int timeFrames)
{
    return QStringLiteral("vẽ lại cả cửa sổ: %1 lần / 5 giây, dạng sóng: %2, đồng hồ: %3\n")
        .arg(bumps)
        .arg(waveFrames)
        .arg(timeFrames);
}

// ---- queue and NEXT box
inline const QString nextPicked = QStringLiteral("KẾ TIẾP · BÀI VỪA CHỌN");
inline const QString nextPlain = QStringLiteral("KẾ TIẾP");
inline const QString nextLoopFirst = QStringLiteral("KẾ TIẾP · LẶP LẠI TỪ ĐẦU HÀNG CHỜ");
inline const QString nextLoopNth = QStringLiteral("KẾ TIẾP · LẶP LẠI, BÀI CHỜ THỨ ");
inline const QString nextFirst = QStringLiteral("KẾ TIẾP · BÀI CHỜ ĐẦU TIÊN");
inline const QString nextNth = QStringLiteral("KẾ TIẾP · BÀI CHỜ THỨ ");
inline const QString hintNoGroup = QStringLiteral("Chưa có nhóm");
inline const QString hintPlayedThrough = QStringLiteral(
    "Bấm một bài để chọn, hoặc bấm ▶ ở dòng bài trong hàng chờ. Muốn phát vòng tròn thì bật lặp lại ở nút "
    "tùy chọn hàng chờ");
inline const QString hintEmpty = QStringLiteral("Bấm một bài trong kho để chọn, rồi bấm Space để phát");
inline const QString replayNone = QStringLiteral("Phát lại chỗ vừa tắt");
inline const QString stopRefused =
    QStringLiteral("Bài vừa bắt đầu phát nên chưa dừng. Muốn dừng thì bấm nút dừng lần nữa");
inline const QString renameTitle = QStringLiteral("Tên hiển thị của bài");
inline const QString clearQueueBody = QStringLiteral("Bài vẫn còn trong kho nhạc, chỉ ra khỏi hàng chờ.");

inline QString analysing(int done, int total)
{
    return QStringLiteral("Đang phân tích %1/%2 bài…").arg(done).arg(total);
}
inline QString clearQueueTitle(int n)
{
    return QStringLiteral("Bỏ hết %1 bài khỏi hàng chờ?").arg(n);
}
inline QString clearQueueOk(int n)
{
    return QStringLiteral("Bỏ hết %1 bài").arg(n);
}
inline QString queueCleared(int n)
{
    return QStringLiteral("Đã bỏ hết %1 bài khỏi hàng chờ").arg(n);
}
inline QString queuedAt(const QString& name, int place)
{
    return QStringLiteral("Đã xếp “") + name + QStringLiteral("” vào hàng chờ, thứ ") + QString::number(place);
}
inline QString playedMoved(int n)
{
    return QStringLiteral("Đã đưa %1 bài đã phát xuống cuối hàng chờ").arg(n);
}
inline QString playedRemoved(int n)
{
    return QStringLiteral("Đã bỏ %1 bài đã phát khỏi hàng chờ").arg(n);
}

// ---- key router
inline const QString typingLocked =
    QStringLiteral("Gõ ngoài ô tìm nên phím lệnh khóa 1,5 giây. Muốn tìm bài: bấm vào ô tìm (hoặc phím /)");
inline const QString typeNameFirst = QStringLiteral("Gõ tên bài trước đã");
inline const QString escAfterField =
    QStringLiteral("Vừa thoát ô chữ nên Esc này không tắt nhạc. Muốn tắt dần: bấm Esc lần nữa");
inline const QString holdToReplay = QStringLiteral("Đang có nhạc: giữ ⌫ nửa giây mới phát lại bài vừa tắt");

// ---- track context menu
inline const QString menuEdit = QStringLiteral("Sửa bài");
inline const QString menuEnqueue = QStringLiteral("Xếp vào hàng chờ");
inline const QString menuGroups = QStringLiteral("Nhóm…");
inline const QString menuLeaveGroup = QStringLiteral("Bỏ khỏi nhóm ");
inline const QString menuDelete = QStringLiteral("Xóa khỏi kho nhạc…");

inline QString removedFromGroup(const QString& track, const QString& group)
{
    return QStringLiteral("Đã bỏ “") + track + QStringLiteral("” khỏi nhóm ") + group;
}

} // namespace modelTexts
