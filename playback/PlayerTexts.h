// Every message the player controller shows the operator.
#pragma once

#include "library/MusicLibraryTexts.h"

#include <QString>

namespace playerTexts {

inline QString quoted(const QString& name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

inline QString noOutput()
{
    return QStringLiteral("Chưa có Output: cắm lại dây jack trước đã");
}
// A start of a track pressed while the output was still being opened, once
// its second ran out before the open ended.
inline QString outputNotOpenYet()
{
    return QStringLiteral("Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở");
}
// A start of a track or a pad pressed while the output opened that waited
// past its second, the output already open, for a busy main thread to read
// it or for the window system to say which keys were pressed before the open
// ended (a stalled display server, a starved machine).
inline QString inputNotReadYet()
{
    return QStringLiteral("Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại");
}
// A stop, fade, pause or stop-all pressed while a GO waits for the output:
// the GO (and every start waiting with it) is dropped and never sounds when
// the open ends.
inline QString waitingGoCancelled()
{
    return QStringLiteral("Đã hủy GO đang chờ Output mở, sẽ không phát bài nào");
}
// The same for another start waiting (Backspace's replay, a row's play, the
// previous track) when no GO waited with it.
inline QString waitingStartCancelled()
{
    return QStringLiteral("Đã hủy lệnh phát đang chờ Output mở, sẽ không phát bài nào");
}
// A GO or a play refused while the sound server holds the output without
// answering: the cable is not the cause.
inline QString serverSilent()
{
    return QStringLiteral("Chưa có Output: âm thanh Linux không trả lời. Phần mềm tự mở lại khi nó trả lời");
}
inline QString queuePlayedThrough()
{
    return QStringLiteral(
        "Đã phát hết hàng chờ. Bấm một bài trong kho rồi bấm Space, hoặc bấm ▶ ở dòng bài trong hàng chờ");
}
inline QString nothingChosen()
{
    return QStringLiteral("Chưa chọn bài. Bấm một bài trong kho rồi bấm Space");
}
inline QString fileMissing(const QString& name)
{
    return quoted(name) + QStringLiteral(" thiếu file nên chưa phát được");
}
// The file is there, but did not decode when it was opened to play.
inline QString fileUnreadable(const QString& name)
{
    return quoted(name) + QStringLiteral(" có file nhưng không đọc được nên chưa phát được");
}
inline QString duckOffForNewTrack()
{
    return QStringLiteral("Đã tắt MC NÓI: bài mới phát ở mức thường");
}

inline QString quickFade()
{
    return QStringLiteral("Tắt nhanh trong nửa giây. Muốn giữ lại nhạc: bấm HỦY trên đồng hồ");
}
inline QString stoppedAll()
{
    return QStringLiteral("ĐÃ DỪNG TẤT CẢ. Bấm ⌫ để phát lại bài vừa tắt");
}
// The stop-all when no track was playing: there is nothing for ⌫ to bring back.
inline QString stoppedAllNothingCut()
{
    return QStringLiteral("ĐÃ DỪNG TẤT CẢ");
}
inline QString loopNeedsDeck()
{
    return QStringLiteral("Chỉ bật lặp được khi đang phát một bài");
}
inline QString loopOn()
{
    return QStringLiteral("LẶP: hết đoạn quay lại từ đầu, không tự dừng. Bấm L lần nữa để tắt");
}
inline QString loopOff()
{
    return QStringLiteral("Đã tắt lặp: hết bài sẽ dừng");
}
inline QString backToStart()
{
    return QStringLiteral("Về đầu bài. Nhầm thì bấm nút ↶ để về chỗ cũ");
}
inline QString noPrevious()
{
    return QStringLiteral("Chưa có bài trước");
}
inline QString nothingCut()
{
    return QStringLiteral("Chưa có bài nào vừa bị tắt");
}
inline QString replaying(const QString& name, const QString& time)
{
    return QStringLiteral("Phát lại ") + quoted(name) + QStringLiteral(" từ ") + time
        + QStringLiteral(", lên dần 1 giây");
}
inline QString stoppedTrack(const QString& name)
{
    return QStringLiteral("Đã dừng ") + quoted(name) + QStringLiteral(". Bấm ⌫ để phát lại từ chỗ vừa dừng");
}
inline QString fadeCancelled()
{
    return QStringLiteral("Đã hủy tắt dần, nhạc lên lại");
}

inline QString cannotPlay(const QString& name)
{
    return QStringLiteral("Không phát được ") + quoted(name);
}

// A file only FFmpeg reads, on a machine whose FFmpeg libraries are missing
// or of another version: what to install, and that the rest still plays.
inline QString needsFfmpeg(const QString& name, const QString& libraries)
{
    return quoted(name) + QStringLiteral(" chưa phát được: máy thiếu thư viện FFmpeg (") + libraries
        + QStringLiteral("). Nhạc WAV, FLAC, MP3 vẫn phát bình thường");
}

inline QString queued(const QString& name, int place)
{
    return QStringLiteral("Đã xếp ") + quoted(name) + QStringLiteral(" vào hàng chờ, thứ ") + QString::number(place);
}
inline QString movedUp(const QString& name, bool hasCursor)
{
    return QStringLiteral("Đã đưa ") + quoted(name) + QStringLiteral(" lên ")
        + (hasCursor ? QStringLiteral("làm bài chờ kế tiếp") : QStringLiteral("đầu hàng chờ"))
        + QStringLiteral(". Bấm Space để phát");
}

inline QString emptyPad(int key)
{
    return QStringLiteral("Phím ") + QString::number(key) + QStringLiteral(" chưa có hiệu ứng. Bấm vào ô để chọn file");
}
inline QString padUnreadable(const QString& name)
{
    return QStringLiteral("Chưa đọc được file của hiệu ứng ") + quoted(name);
}
// A pad pressed while its file was still being read, once its wait for the
// read ran out.
inline QString padStillReading(const QString& name)
{
    return QStringLiteral("Đang đọc file của hiệu ứng ") + quoted(name)
        + QStringLiteral(" nên chưa phát. Bấm lại sau giây lát");
}
inline QString padNeedsFfmpeg(const QString& name, const QString& libraries)
{
    return padUnreadable(name) + QStringLiteral(": ") + musicLibraryTexts::lackingFfmpeg(libraries);
}
inline QString padsStopped()
{
    return QStringLiteral("Đã tắt mọi hiệu ứng");
}

} // namespace playerTexts
