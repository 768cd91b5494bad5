// Every text the package export, the playlist import and its undo, and the
// library list menu show the operator.
#pragma once

#include "library/MusicLibraryTexts.h"

#include <QString>

#include <cstdint>

namespace packageIoTexts {

// Export.
inline QString noRoom(uint64_t estimate)
{
    return QStringLiteral("Ổ đĩa này không đủ chỗ: cần khoảng ") + QString::number(estimate / 1000000)
        + QStringLiteral(" MB");
}
inline QString exportingTitle(const QString& fileName)
{
    return QStringLiteral("Đang xuất “") + fileName + QStringLiteral("”");
}
inline QString exportCancelled()
{
    return QStringLiteral("Đã hủy xuất file");
}
inline QString exportFailed(const QString& error)
{
    return QStringLiteral("Không ghi được file: ") + error;
}
inline QString exported(const QString& fileName, int tracks, int effects)
{
    return QStringLiteral("Đã xuất “") + fileName + QStringLiteral("”: ") + QString::number(tracks)
        + QStringLiteral(" bài, ") + QString::number(effects) + QStringLiteral(" hiệu ứng");
}
// The library took no record of the export's temporary (held by another
// program, a full disk, not this window's to write): nothing is written, so
// that no half package is left that nothing would ever remove. Said after
// exportFailed's words.
inline QString exportNotRecorded()
{
    return QStringLiteral("kho nhạc đang không ghi được, thử lại sau");
}
// Said on standard error when a quit stops an export; its half-written file
// is removed, or else (stuck on a slow disk) at the next start.
inline QString exportStoppedAtQuit(const QString& fileName)
{
    return QStringLiteral("Thoát giữa lúc xuất “") + fileName + QStringLiteral("”: đã dừng xuất");
}
inline QString exportLeftAtQuit(const QString& fileName)
{
    return QStringLiteral("Chưa xóa được file đang ghi dở của “") + fileName
        + QStringLiteral("”: lần mở sau phần mềm sẽ xóa");
}

// Import.
inline QString copyingTitle(int jobs)
{
    return QStringLiteral("Đang chép ") + QString::number(jobs) + QStringLiteral(" bài vào kho…");
}
// Songs of the package whose copy the library could not record (held by
// another program, a full disk, not this window's to write): not copied, so
// that no copy is left that nothing would ever remove; their items are
// missing.
inline QString musicNotRecorded(int songs)
{
    return QStringLiteral("Kho nhạc chưa ghi được: ") + QString::number(songs)
        + QStringLiteral(" bài trong file chưa chép vào máy");
}
// The same for the package's effect files: their keys stay empty.
inline QString fxNotRecorded(int pads)
{
    return QStringLiteral(" · Kho nhạc chưa ghi được: ") + QString::number(pads)
        + QStringLiteral(" hiệu ứng trong file chưa chép vào máy");
}
inline QString musicCopyFailed()
{
    return QStringLiteral("File danh sách bị hỏng, không chép được nhạc");
}
inline QString fxCopyFailed()
{
    return QStringLiteral("Không lấy được bảng hiệu ứng trong file");
}
// A copy out of the package that the disk of its folder refused: the disk's
// cause, never a damaged package.
inline QString musicCopyRefused(const QString& folder, const CopyRefused& why)
{
    return musicLibraryTexts::copyRefused(QStringLiteral("“") + why.name + QStringLiteral("”"), folder, why);
}
inline QString fxCopyRefused(const QString& folder, const CopyRefused& why)
{
    return musicLibraryTexts::copyRefused(QStringLiteral("bảng hiệu ứng trong file"), folder, why);
}
inline QString addedToLibrary(int n)
{
    return QStringLiteral("Đã thêm ") + QString::number(n) + QStringLiteral(" bài vào kho nhạc");
}
inline QString allInLibrary()
{
    return QStringLiteral("Các bài trong file đã có sẵn trong kho");
}
inline QString queued(int n)
{
    return QStringLiteral("Đã xếp ") + QString::number(n) + QStringLiteral(" bài vào hàng chờ");
}
inline QString newInLibrary(int n)
{
    return QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" bài mới vào kho");
}
// New tracks the list brought once this window stopped writing the library:
// they play here, and the library does not keep them.
inline QString addedNotKept(int n)
{
    return QString::number(n)
        + QStringLiteral(" bài mới chỉ có ở cửa sổ này: cửa sổ này đã thôi ghi kho nhạc nên không lưu các bài này");
}
inline QString newNotKept(int n)
{
    return QStringLiteral(" · ") + addedNotKept(n);
}
inline QString fxBoardChanged()
{
    return QStringLiteral(" · đã đổi bảng hiệu ứng");
}
inline QString notSound(int n)
{
    return QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" bài trong file không phải nhạc, đã bỏ");
}
inline QString missingFiles(int n)
{
    return QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" bài thiếu file");
}
inline QString undoHint()
{
    return QStringLiteral(". Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
}
inline QString reverted()
{
    return QStringLiteral("Đã trở lại danh sách trước khi nhập");
}
inline QString choosePlaylist()
{
    return QStringLiteral("Chọn danh sách phát");
}

// The library list menu.
inline QString menuTitle()
{
    return QStringLiteral("DANH SÁCH NHẠC");
}
inline QString menuImport()
{
    return QStringLiteral("Nhập từ file…");
}
inline QString menuExport()
{
    return QStringLiteral("Xuất ra file…");
}
inline QString menuRevert()
{
    return QStringLiteral("Trở lại trước khi nhập");
}
inline QString menuMissing()
{
    return QStringLiteral("Tìm bài thiếu file");
}
inline QString menuClear()
{
    return QStringLiteral("Xóa tất cả bài trong kho…");
}
inline QString nothingToExport()
{
    return QStringLiteral("Danh sách đang trống, chưa có gì để xuất");
}
inline QString noneMissing()
{
    return QStringLiteral("Đủ file nhạc, không mục nào bị thiếu");
}

} // namespace packageIoTexts
