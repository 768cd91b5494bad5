// Every text the application model shows the operator, and how long toasts and
// warnings stay. Durations are ms of the player clock.
#pragma once

#include "library/MusicLibraryTexts.h"
#include "model/Dialogs.h"

#include <QString>

#include <cerrno>
#include <cstring>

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

// The settings file, or the folder it is in, takes no writes (chattr +i, a
// read-only mount, another user's folder): space would not help.
inline QString settingsNotPermitted(const QString& path, bool atQuit)
{
    if (atQuit)
        return QStringLiteral("Không được phép ghi vào file tùy chỉnh %1: tùy chỉnh chưa lưu được, thoát bây giờ sẽ "
                              "mất thay đổi. Cho phép ghi vào file đó rồi hãy thoát.")
            .arg(path);
    return QStringLiteral("Không được phép ghi vào file tùy chỉnh %1: chưa lưu được tùy chỉnh. Cho phép ghi vào file "
                          "đó, phần mềm tự lưu lại")
        .arg(path);
}

// Another program holds the library's write lock (a tool that opened the
// file): the disk is not to blame, and the writes wait for that program.
inline QString libraryHeld(bool atQuit)
{
    if (atQuit)
        return QStringLiteral("Kho nhạc đang bị một chương trình khác giữ: kho nhạc chưa lưu được, thoát bây giờ sẽ "
                              "mất thay đổi. Đóng chương trình đang mở file kho nhạc rồi hãy thoát.");
    return QStringLiteral("Kho nhạc đang bị một chương trình khác giữ: chưa lưu được kho nhạc. Đóng chương trình "
                          "đang mở file kho nhạc, phần mềm tự lưu lại");
}

// The library takes no writes: said from the start, since nothing will be.
inline QString libraryReadOnly(bool atQuit)
{
    if (atQuit)
        return QStringLiteral("Kho nhạc chỉ đọc: thay đổi chưa lưu được, thoát bây giờ sẽ mất thay đổi.");
    return QStringLiteral("Kho nhạc chỉ đọc: thay đổi sẽ không được lưu. Cho phép ghi vào file kho nhạc rồi mở lại "
                          "phần mềm");
}

// Another program may write the library now (this one's lock file was
// taken away from it): this window stops writing, the library and its
// settings, for good.
inline QString libraryOtherWriter(bool atQuit)
{
    if (atQuit)
        return QStringLiteral("Kho nhạc đang do một cửa sổ Quorla Player khác ghi: thay đổi ở cửa sổ này, cả kho nhạc "
                              "lẫn tùy chỉnh, không được lưu nữa.");
    return QStringLiteral("Kho nhạc đã bị một cửa sổ Quorla Player khác mở: cửa sổ này thôi ghi vào kho nhạc và tùy "
                          "chỉnh để hai cửa sổ không ghi đè lên nhau, thay đổi từ giờ không được lưu. Hãy đóng cửa sổ "
                          "này");
}

// New tracks added once this window stopped writing the library: they play
// here, and the library does not keep them.
inline QString importNotKept(int count, bool queued)
{
    return QString::number(count) + QStringLiteral(" bài mới chỉ có ở cửa sổ này")
        + (queued ? QStringLiteral(", đã xếp vào hàng chờ") : QString())
        + QStringLiteral(": cửa sổ này đã thôi ghi kho nhạc nên không lưu các bài này");
}
// The same for a file that came into a watched folder, and for the tracks
// of a folder just added to the watched ones.
inline QString watchedNewNotKept(const QString& name)
{
    return watchedNew + name + QStringLiteral(" · ") + importNotKept(1, false);
}
inline QString watchedFolderNotKept(int count)
{
    return QStringLiteral("Đã thêm thư mục · ") + importNotKept(count, false);
}

// ---- the start failed: the first line is the title, every further line a
// paragraph. p is the full path, name its last part.

// What the system said, in the operator's words; empty when nothing is known.
inline QString systemCause(int error)
{
    switch (error) {
    case 0:
        return QString();
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ổ đĩa đầy");
    case EROFS:
        return QStringLiteral("ổ đĩa chỉ cho đọc, không cho ghi");
    case EACCES:
    case EPERM:
        return QStringLiteral("không có quyền đọc hoặc ghi");
    case ENOTDIR:
        return QStringLiteral("một phần của đường dẫn là file, không phải thư mục");
    case ENOENT:
        return QStringLiteral("không có thư mục này, hoặc liên kết trỏ tới chỗ không còn");
    case ELOOP:
        return QStringLiteral("liên kết trỏ vòng về chính nó");
    case EISDIR:
        return QStringLiteral("đây là một thư mục, không phải file");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

inline QString pathAndCause(const QString& p, const QString& cause)
{
    return cause.isEmpty() ? p : p + QStringLiteral(": ") + cause;
}

inline QString libraryDamaged(const QString& p, const QString& name)
{
    return QStringLiteral("Kho nhạc bị hỏng, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Phần mềm để nguyên file này, không ghi gì vào đó.\n"
                          "Để chạy lại, làm một trong hai cách rồi mở lại phần mềm:\n"
                          "Chuyển file này ra chỗ khác, cùng hai file %2-wal và %2-shm nếu có: "
                          "phần mềm bắt đầu với kho nhạc trống.\n"
                          "Hoặc chép bản sao lưu của kho nhạc vào đúng chỗ file này.")
        .arg(p, name);
}

inline QString libraryOtherLayout(const QString& p, const QString& name)
{
    return QStringLiteral("Kho nhạc có bảng khác dạng phần mềm này đọc được, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Phần mềm để nguyên file này, không ghi gì vào đó.\n"
                          "Để chạy lại, chuyển file này ra chỗ khác, cùng hai file %2-wal và %2-shm nếu có: "
                          "phần mềm bắt đầu với kho nhạc trống. Hoặc chép bản sao lưu của kho nhạc vào đúng chỗ "
                          "file này.")
        .arg(p, name);
}

inline QString libraryDiskFull(const QString& p)
{
    return QStringLiteral("Ổ đĩa đầy, phần mềm chưa mở được kho nhạc\n"
                          "File kho nhạc: %1\n"
                          "Nguyên nhân: ổ đĩa chứa file này đã hết chỗ trống.\n"
                          "Dọn bớt file trên ổ đĩa này cho trống chỗ rồi mở lại phần mềm.")
        .arg(p);
}

inline QString libraryReadOnlyAtStart(const QString& p, const QString& cause)
{
    return QStringLiteral("Không ghi được vào kho nhạc, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Nguyên nhân: %2.\n"
                          "Cho phép ghi vào file này và thư mục chứa nó (sửa quyền, hoặc gắn ổ đĩa ở chế độ cho "
                          "ghi) rồi mở lại phần mềm.")
        .arg(p, cause.isEmpty() ? QStringLiteral("file hoặc thư mục chỉ cho đọc") : cause);
}

// No library yet, and its folder takes no new file (a read-only disk, a
// folder without write permission). folder: the data folder.
inline QString libraryFolderReadOnlyAtStart(const QString& folder, const QString& cause)
{
    return QStringLiteral("Không ghi được vào thư mục dữ liệu, phần mềm chưa tạo được kho nhạc\n"
                          "Thư mục dữ liệu: %1\n"
                          "Nguyên nhân: %2. Thư mục này chưa có kho nhạc, và phần mềm không tạo được file kho nhạc "
                          "mới trong đó.\n"
                          "Cho phép ghi vào thư mục này (sửa quyền, hoặc gắn ổ đĩa ở chế độ cho ghi) rồi mở lại "
                          "phần mềm.")
        .arg(folder, cause.isEmpty() ? QStringLiteral("thư mục chỉ cho đọc") : cause);
}

// waitS: how long the start waited for the other program, in all.
inline QString libraryBusy(const QString& p, int waitS)
{
    return QStringLiteral("Kho nhạc đang bị một chương trình khác giữ, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Nguyên nhân: đã chờ %2 giây mà chương trình kia vẫn khóa file này.\n"
                          "Đóng chương trình đang mở file này rồi thử mở lại phần mềm.")
        .arg(p)
        .arg(waitS);
}

// Shown while the start waits for another program's lock, from the moment
// it begins to wait; waitS: the longest it waits, in all.
inline QString libraryHeldWaiting(const QString& p, int waitS)
{
    return QStringLiteral("Kho nhạc đang bị một chương trình khác giữ, phần mềm đang chờ\n"
                          "File kho nhạc: %1\n"
                          "Phần mềm chờ tối đa %2 giây cho chương trình kia nhả file này. Đóng chương trình đang "
                          "mở file này thì phần mềm mở tiếp ngay.")
        .arg(p)
        .arg(waitS);
}

// A link stands where the library's log ("-wal") or its index ("-shm")
// belongs: SQLite opens neither through a link.
inline QString libraryLogLinked(const QString& p, const QString& name)
{
    return QStringLiteral("Ở chỗ file nhật ký của kho nhạc có một liên kết, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Nguyên nhân: %2-wal hoặc %2-shm bên cạnh là liên kết tới chỗ khác, không phải file "
                          "thật. Kho nhạc chỉ dùng nhật ký nằm ngay cạnh nó, không dùng qua liên kết. Phần mềm để "
                          "nguyên liên kết và file nó trỏ tới.\n"
                          "Chuyển liên kết đó ra chỗ khác (nếu nó trỏ tới nhật ký của chính kho nhạc này, chép "
                          "file đó vào đúng chỗ liên kết) rồi mở lại phần mềm.")
        .arg(p, name);
}

// The library's log ("-wal") holds nothing, and its index ("-shm") must be
// rebuilt before the library can be read, which only a window that may
// write the library does.
inline QString libraryLogIndex(const QString& p, const QString& name)
{
    return QStringLiteral("Chỉ mục nhật ký của kho nhạc phải được dựng lại, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "Nguyên nhân: lần chạy trước bị tắt ngang, để lại file nhật ký %2-wal không có dữ liệu "
                          "và file chỉ mục %2-shm đã cũ. Kho nhạc không hỏng, nhưng phải ghi lại file %2-shm thì "
                          "mới đọc được, mà cửa sổ này không được ghi kho nhạc. Phần mềm để nguyên cả ba file.\n"
                          "Đóng cửa sổ Quorla Player khác hoặc chương trình khác đang mở kho nhạc này rồi mở lại "
                          "phần mềm: cửa sổ được ghi kho nhạc tự dựng lại chỉ mục.")
        .arg(p, name);
}

inline QString libraryEmptyWithLog(const QString& p, const QString& name)
{
    return QStringLiteral("File kho nhạc trống nhưng file nhật ký bên cạnh còn dữ liệu, phần mềm chưa mở được\n"
                          "File kho nhạc: %1\n"
                          "File này có 0 byte, còn file %2-wal bên cạnh vẫn chứa dữ liệu của kho nhạc: mở như "
                          "kho nhạc mới sẽ xóa mất phần đó. Phần mềm để nguyên cả hai file.\n"
                          "Để chạy lại, chép bản sao lưu của kho nhạc vào đúng chỗ file này, hoặc chuyển cả hai "
                          "file ra chỗ khác: phần mềm bắt đầu với kho nhạc trống.")
        .arg(p, name);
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

// ---- files only FFmpeg reads, on a machine without its libraries;
// `libraries` names each with its cause
inline QString videosNeedFfmpeg(int count, const QString& libraries)
{
    return QString::number(count) + QStringLiteral(" video chưa lấy được tiếng: ")
        + musicLibraryTexts::lackingFfmpeg(libraries);
}
inline QString cutNeedsFfmpeg(const QString& libraries)
{
    return QStringLiteral("Không đọc được file này: ") + musicLibraryTexts::lackingFfmpeg(libraries);
}

} // namespace modelTexts
