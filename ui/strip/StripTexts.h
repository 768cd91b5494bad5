// Every text the now-playing strip shows the operator, in one place.
#pragma once

#include <QString>

namespace stripTexts {

// Title block
inline const QString playing = QStringLiteral("ĐANG PHÁT");
// Here and below, QStringLiteral lays the characters out at compile time, and inline gives the
// program one object per text instead of a copy per including file. The objects are still set up
// during static initialisation, so a static initialiser in another file must not read them.
inline const QString paused = QStringLiteral("TẠM DỪNG");
inline const QString noMusic = QStringLiteral("KHÔNG CÓ NHẠC");
// Ends in a space so that more text can be joined on directly; trimming it would run the words
// together.
inline const QString changeOver = QStringLiteral("Đang chuyển bài: ");
inline const QString fadingAway = QStringLiteral(" nhỏ dần");
// Stands in the title row when there is no deck to show, so it replaces a track name, not a badge.
inline const QString silent = QStringLiteral("Đang im");

// End-of-track line
inline const QString endLoop = QStringLiteral("Hết bài: LẶP LẠI (bấm L để tắt)");
// The trailing space parts these words from a title put behind them; endAutoWraps opens with a
// space to follow that title.
inline const QString endAuto = QStringLiteral("Hết bài: TỰ PHÁT ");
inline const QString endAutoWraps = QStringLiteral(" (lặp lại hàng chờ)");
inline const QString endStopNext = QStringLiteral("Hết bài: DỪNG · bài chờ: bấm GO");
inline const QString endQueueDone = QStringLiteral("Hết bài: DỪNG (đã phát hết hàng chờ)");
inline const QString endQueueEmpty = QStringLiteral("Hết bài: DỪNG (hàng chờ trống)");
inline const QString noOutput = QStringLiteral("Chưa có Output: cắm lại dây hoặc chọn Output ở Tùy chỉnh");
// Nothing can sound yet: a GO waits a moment for the output, then is refused.
inline const QString outputOpening = QStringLiteral("Đang mở Output… chưa phát được");
inline const QString pressGo = QStringLiteral("Bấm GO (Space) để phát: ");
// Has to end in exactly the characters of chooseTrackKey, leading space included: reword one and
// the other must change with it.
inline const QString chooseTrack = QStringLiteral("Chọn một bài trong kho, rồi bấm GO (Space)");
// The end of it that stays whole in a narrow strip: the key and what to do.
inline const QString chooseTrackKey = QStringLiteral(" rồi bấm GO (Space)");

// Alert banner
inline const QString laptopSpeaker = QStringLiteral("Phát tạm ra loa laptop");

// Buttons
inline const QString helpPrev = QStringLiteral("Về đầu bài. Trong 3 giây đầu bài: về bài trước (Shift+←)");
inline const QString helpBack = QStringLiteral("Lùi 10 giây");
inline const QString helpFwd = QStringLiteral("Tới 10 giây");
inline const QString helpNext = QStringLiteral("Phát bài KẾ TIẾP (Shift+→)");
inline const QString tenMark = QStringLiteral("10");
inline const QString seconds = QStringLiteral(" s");
inline const QString helpFadeBefore = QStringLiteral("Tắt dần trong ");
// Opens with the unit, so a bare number goes between helpFadeBefore and this: with 2,5 they read
// "Tắt dần trong 2,5 s. Bấm lần hai…".
inline const QString helpFadeAfter = QStringLiteral(" s. Bấm lần hai: tắt nhanh (Esc)");
inline const QString helpStop = QStringLiteral("Dừng ngay, không tắt dần (Shift+Esc)");
inline const QString helpResume = QStringLiteral("Phát tiếp (P)");
inline const QString helpPause = QStringLiteral("Tạm dừng (P)");
// Written with the true minus sign, not a hyphen, as in helpDuck and ducked. The figure is spelled
// out in all three, so they change together.
inline const QString duckCaption = QStringLiteral("−12 dB");
inline const QString helpDuck = QStringLiteral("Bật / tắt MC nói: hạ nhạc −12 dB khi MC nói (M)");
inline const QString helpLoop = QStringLiteral("Lặp bài đang phát (L)");

// Remaining-time block
inline const QString replug = QStringLiteral("BẤM P PHÁT TIẾP");
inline const QString pausedP = QStringLiteral("TẠM DỪNG · bấm P");
inline const QString fading = QStringLiteral("TẮT DẦN ");
inline const QString ducked = QStringLiteral("HẠ NHẠC −12 dB");
inline const QString remaining = QStringLiteral("CÒN");
inline const QString noClock = QStringLiteral("--:--");
inline const QString cancelFade = QStringLiteral("HỦY");
inline const QString helpCancelFade = QStringLiteral("Hủy tắt dần, nhạc lên lại");

// Waveform seek strip
inline const QString seekCancelled = QStringLiteral("Đã hủy tua");
inline const QString seekHint = QStringLiteral("Kéo trên dạng sóng hoặc bấm đúp để tua");
inline const QString seekedTo = QStringLiteral("Đã tua tới ");
// Starts with the full stop that closes seekedTo and the time: "Đã tua tới 1:05. Nhầm thì…".
inline const QString seekUndo = QStringLiteral(". Nhầm thì bấm nút ↶ để về chỗ cũ");

// Hold-to-stop button
inline const QString stopAll = QStringLiteral("TẤT CẢ");
// The hold times are plain words tied to no constant, so they need editing by hand if the times
// change.
inline const QString helpStopAll = QStringLiteral("Giữ nút nửa giây để dừng tất cả: nhạc và hiệu ứng (giữ Esc 1 s)");

} // namespace stripTexts
