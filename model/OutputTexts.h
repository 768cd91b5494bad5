// The texts the output's supervision shows the operator: the pill in the
// title bar, the alert over the now-playing strip, and the warnings and toasts
// of opening, losing and switching the output.
#pragma once

#include <QString>

namespace outputTexts {

inline const QString pillOpening = QStringLiteral("Đang mở Output…");
inline const QString noOutputTitle = QStringLiteral("CHƯA CÓ OUTPUT ÂM THANH");
// Tells the operator that plugging in is enough, so this text depends on the output being reopened
// without a click.
inline const QString noOutputMsg =
    QStringLiteral("Máy chưa nhận thiết bị phát tiếng nào. Cắm dây hoặc card âm thanh vào, phần mềm tự kết nối lại.");
inline const QString noOutputPill = QStringLiteral("Chưa có Output âm thanh");
inline const QString lostTitle = QStringLiteral("MẤT OUTPUT: dây jack vừa bị rút");
// Names the P key and the 2 second fade-in, as silentMsg and outputBack also do; a change to
// either has to reach all three texts.
inline const QString lostMsg = QStringLiteral(
    "Đã tạm dừng mọi bài để nhạc không phát ra loa laptop. Cắm lại dây xong, nhạc vẫn chờ: bấm P để phát "
    "tiếp, nhạc lên dần 2 giây.");
inline const QString lostPill = QStringLiteral("Mất Output: dây jack bị rút");
// The sound server stopped answering: the device is still there, the cable
// is not the cause, and the laptop speaker would go through the same server.
inline const QString silentTitle = QStringLiteral("MẤT OUTPUT: âm thanh Linux không trả lời");
// Asks for no replugging, unlike lostMsg, because the cable is not the cause here.
inline const QString silentMsg = QStringLiteral(
    "Đã tạm dừng mọi bài. Phần mềm tự mở lại Output khi âm thanh Linux trả lời, nhạc vẫn chờ: bấm P để phát tiếp, "
    "nhạc lên dần 2 giây.");
// Short, so that the cause still shows in the narrow window's pill.
inline const QString silentPill = QStringLiteral("Âm thanh Linux không trả lời");
inline const QString silentAtStartTitle = QStringLiteral("CHƯA CÓ OUTPUT: âm thanh Linux không trả lời");
// Speaks of no paused songs and no P key, unlike silentMsg: here the output has not been opened
// yet.
inline const QString silentAtStartMsg =
    QStringLiteral("Chưa mở được Output vì âm thanh Linux không trả lời. Phần mềm tự mở Output khi nó trả lời.");
inline const QString cannotOpenTitle = QStringLiteral("KHÔNG MỞ ĐƯỢC OUTPUT");
// Sends the operator to the sound settings of the system only if the automatic retries do not
// help.
inline const QString cannotOpenMsg =
    QStringLiteral("Đã tạm dừng mọi bài. Phần mềm đang tự thử mở lại. Nếu vẫn báo, kiểm tra thiết bị trong Cài đặt hệ "
                   "thống > Âm thanh của Linux.");
inline const QString cannotOpenPill = QStringLiteral("Không mở được Output");
// The return of the output does not restart the music; the operator still has to press P.
inline const QString outputBack = QStringLiteral("Đã có lại Output. Nhạc vẫn chờ: bấm P để phát tiếp (lên dần 2 giây)");
inline const QString laptopFailed = QStringLiteral("Không mở được loa của máy");
inline const QString laptopOn = QStringLiteral("Đã chuyển ra loa laptop. Bấm P để phát tiếp");
inline const QString switchWhilePlaying = QStringLiteral("Đang có nhạc: dừng nhạc rồi mới đổi Output");
inline const QString exclusiveBusy = QStringLiteral("Output đang được mở, thử lại sau một giây");
// Being refused exclusive use is not a failure to play: this text and the next both end by saying
// that the sound goes out shared with other apps.
inline const QString exclusiveRefusedAtStart =
    QStringLiteral("Không giữ riêng được cổng ra (app khác đang giữ, hoặc Linux không cho). Đang phát chung");
inline const QString exclusiveRefused =
    QStringLiteral("Không giữ riêng được cổng này (app khác đang giữ, hoặc Linux không cho). Đang phát chung");
inline const QString exclusiveOn = QStringLiteral("Đã bật chặn app khác: tiếng Zalo, Linux không lên mixer");
inline const QString exclusiveOff = QStringLiteral("Đã tắt chặn app khác: tiếng Zalo, Linux sẽ lên mixer");

// These builders join with + instead of arg(), so a device name that holds "%1" comes out as it
// stands.
inline QString pillTemp(const QString& n)
{
    return QStringLiteral("Đang phát TẠM ra ") + n;
}
// Begins like pillNormal and differs only in the ending, which says that other apps are blocked.
inline QString pillExclusive(const QString& n)
{
    return QStringLiteral("Output: ") + n + QStringLiteral(" · chặn app khác");
}
// Puts the refusal ahead of the device name, where the other pills begin with the output.
inline QString pillRefused(const QString& n)
{
    return QStringLiteral("Không giữ riêng được · ") + n;
}
inline QString pillNormal(const QString& n)
{
    return QStringLiteral("Output: ") + n;
}
// Takes the name of the device that was not found; the one now in use is just called the default
// output.
inline QString fellBack(const QString& wanted)
{
    return QStringLiteral("Không thấy “") + wanted + QStringLiteral("”, đang dùng Output mặc định");
}
// Both parameters are strings, so swapped arguments would still compile: the device that failed
// comes first, the one still in use second. With "A" and "B" it says that “A” could not be opened
// and “B” stays in use.
inline QString switchFailed(const QString& name, const QString& previous)
{
    return QStringLiteral("Không mở được “") + name + QStringLiteral("”, vẫn dùng “") + previous + QStringLiteral("”");
}
// The switch itself worked and only the exclusive hold was refused, so the text confirms the new
// device first and then says that it plays shared.
inline QString switchedRefused(const QString& name)
{
    return QStringLiteral("Đã chuyển sang “") + name
        + QStringLiteral("”, nhưng không giữ riêng được cổng này nên đang phát chung");
}
inline QString switched(const QString& name)
{
    return QStringLiteral("Đã chuyển Output sang “") + name + QStringLiteral("”");
}

} // namespace outputTexts
