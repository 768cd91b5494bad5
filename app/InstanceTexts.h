// What a launch says when the library it would open is another window's.
#pragma once

#include "app/ModelTexts.h"
#include "app/SingleInstance.h"

#include <QString>

#include <cerrno>

namespace instanceTexts {

// The first line is the title of the start-failure view.
inline QString libraryInUse(const QString& dataFolder)
{
    return QStringLiteral("Kho nhạc đang mở ở một cửa sổ Quorla Player khác\n"
                          "Thư mục dữ liệu “")
        + dataFolder
        + QStringLiteral("” đang được một cửa sổ Quorla Player khác dùng, nên cửa sổ này không mở kho nhạc để hai "
                         "cửa sổ không ghi đè lên nhau.\n"
                         "Hãy dùng cửa sổ đang mở. Nếu không thấy cửa sổ nào, hãy đợi vài giây rồi mở lại.");
}

// Why the lock file could not be locked, in the operator's words.
inline QString lockCause(int error)
{
    switch (error) {
    case ELOOP:
        return QStringLiteral("ở đó là một liên kết, không phải file khóa");
    case EINVAL:
        return QStringLiteral("ở đó không phải một file thường");
    case ENOLCK:
    case EOPNOTSUPP:
        return QStringLiteral("ổ đĩa này không cho khóa file (ổ mạng không có dịch vụ khóa)");
    default:
        return modelTexts::systemCause(error);
    }
}

// The lock could not be taken and no window answered: another writer cannot
// be ruled out, so the library is not opened.
inline QString libraryCannotBeLocked(const QString& lockFile, int error)
{
    const QString cause = lockCause(error);
    return QStringLiteral("Không khóa được kho nhạc, phần mềm chưa mở kho\n"
                          "File khóa: ")
        + lockFile + QStringLiteral("\nNguyên nhân: ") + (cause.isEmpty() ? QStringLiteral("không rõ") : cause)
        + QStringLiteral(".\nKhông khóa được thì không biết có cửa sổ Quorla Player nào khác đang ghi kho nhạc hay "
                         "không, nên cửa sổ này không mở kho nhạc để hai cửa sổ không ghi đè lên nhau.\n"
                         "Xóa thứ đang nằm ở chỗ file khóa, hoặc đặt thư mục dữ liệu trên ổ đĩa của máy này, rồi mở "
                         "lại phần mềm.");
}

// What became of the lock file while this window wrote the library.
inline QString lockFileFate(InstanceLock::Loss loss, int error)
{
    const QString cause = lockCause(error);
    const QString because = cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QStringLiteral(")");
    switch (loss) {
    case InstanceLock::Loss::link:
        return QStringLiteral("đã bị thay bằng một liên kết");
    case InstanceLock::Loss::fifo:
        return QStringLiteral("đã bị thay bằng một ống dẫn (FIFO)");
    case InstanceLock::Loss::folder:
        return QStringLiteral("đã bị thay bằng một thư mục");
    case InstanceLock::Loss::notAFile:
        return QStringLiteral("đã bị thay bằng một thứ không phải file thường");
    default:
        return QStringLiteral("đã bị thay bằng một file khác không khóa lại được") + because;
    }
}

// The lock file was let go a while, and another program wrote meanwhile:
// the library (a database tool, or a window that wrote and quit), the
// settings (a hand edit, or a window that saved and quit), or both.
inline QString othersWrote(InstanceLock::Loss loss, bool atQuit)
{
    QString written;
    switch (loss) {
    case InstanceLock::Loss::libraryWritten:
        written = QStringLiteral("Kho nhạc đã bị");
        break;
    case InstanceLock::Loss::settingsWritten:
        written = QStringLiteral("File tùy chỉnh đã bị sửa tay hoặc bị");
        break;
    default:
        written = QStringLiteral("Kho nhạc và file tùy chỉnh đã bị");
        break;
    }
    written += QStringLiteral(" một chương trình khác ghi trong lúc cửa sổ này mất file khóa");
    if (atQuit)
        return written + QStringLiteral(": thay đổi ở cửa sổ này, cả kho nhạc lẫn tùy chỉnh, không được lưu nữa.");
    return written
        + QStringLiteral(": cửa sổ này thôi ghi vào kho nhạc và tùy chỉnh để không ghi đè lên thay đổi đó, thay đổi "
                         "từ giờ không được lưu. Hãy đóng cửa sổ này");
}

// This window stopped writing the library and its settings, for good, since
// its lock file was taken away: who or what took it (another window, also
// one that wrote and quit meanwhile, is named as such). atQuit: the words of the
// quit question.
inline QString stoppedWriting(InstanceLock::Loss loss, int error, const QString& lockFile, bool atQuit)
{
    switch (loss) {
    case InstanceLock::Loss::none:
    case InstanceLock::Loss::otherHolder:
        return modelTexts::libraryOtherWriter(atQuit);
    case InstanceLock::Loss::libraryWritten:
    case InstanceLock::Loss::settingsWritten:
    case InstanceLock::Loss::libraryAndSettingsWritten:
        return othersWrote(loss, atQuit);
    default:
        break;
    }
    const QString fate =
        QStringLiteral("File khóa của kho nhạc “") + lockFile + QStringLiteral("” ") + lockFileFate(loss, error);
    if (atQuit)
        return fate + QStringLiteral(": thay đổi ở cửa sổ này, cả kho nhạc lẫn tùy chỉnh, không được lưu nữa.");
    return fate
        + QStringLiteral(": không còn biết có cửa sổ Quorla Player nào khác đang ghi kho nhạc hay không, nên cửa sổ "
                         "này thôi ghi vào kho nhạc và tùy chỉnh, thay đổi từ giờ không được lưu. Hãy đóng cửa sổ "
                         "này");
}

// Why the data folder does not answer, in the operator's words. 0: no
// answer at all, a look-up still waiting (a disk that stalls, a network
// folder whose server went silent).
inline QString folderCause(int error)
{
    switch (error) {
    case 0:
        return QStringLiteral("ổ đĩa hoặc ổ mạng không trả lời");
    case EIO:
        return QStringLiteral("ổ đĩa không đọc được, có thể vừa bị rút ra");
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
        return QStringLiteral("ổ mạng không trả lời");
    default:
        return modelTexts::systemCause(error);
    }
}

// The lock file could not be looked at for a while (a USB or network data
// folder that does not answer, its permissions taken away): the writes wait,
// and go once the folder answers again. atQuit: the words of the quit
// question.
inline QString folderUnreachable(const QString& dataFolder, int error, bool atQuit)
{
    const QString cause = folderCause(error);
    const QString unreachable = QStringLiteral("Không truy cập được thư mục dữ liệu “") + dataFolder
        + QStringLiteral("”") + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QStringLiteral(")"));
    if (atQuit)
        return unreachable
            + QStringLiteral(": kho nhạc và tùy chỉnh chưa lưu được, thoát bây giờ sẽ mất thay đổi. Cắm lại ổ đĩa "
                             "hoặc cho phép truy cập thư mục rồi hãy thoát.");
    return unreachable
        + QStringLiteral(": chưa lưu được kho nhạc và tùy chỉnh. Cắm lại ổ đĩa hoặc cho phép truy cập thư mục, phần "
                         "mềm tự lưu lại");
}

} // namespace instanceTexts
