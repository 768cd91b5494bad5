// Every text of the playlist-package code that can reach the operator, kept
// together so a reader finds them all in one place.
#pragma once

#include <QString>

#include <cstdint>

namespace packageTexts {

// Writing archives.
inline QString cannotWriteFile()
{
    return QStringLiteral("Không ghi được file");
}
// The path is joined on, not filled in through arg, so a percent sign in a file name comes out as
// it stands.
inline QString cannotReadSource(const QString& path)
{
    return QStringLiteral("Không đọc được ") + path;
}
inline QString cancelled()
{
    return QStringLiteral("Đã hủy");
}
inline QString sourceChanged(const QString& path)
{
    return QStringLiteral("File thay đổi trong lúc chép: ") + path;
}
inline QString entryNameTooLong()
{
    return QStringLiteral("Tên mục trong ZIP quá dài");
}

// Reading archives.
inline QString cannotOpenFile()
{
    return QStringLiteral("Không mở được file");
}
inline QString notZip()
{
    return QStringLiteral("Không phải file ZIP");
}
inline QString directoryTooLarge()
{
    return QStringLiteral("Mục lục ZIP quá lớn");
}
inline QString truncated()
{
    return QStringLiteral("File bị cụt");
}
inline QString missingEntry(const QString& name)
{
    return QStringLiteral("Thiếu ") + name;
}
inline QString tooLarge()
{
    return QStringLiteral("Quá lớn");
}
inline QString damagedZip()
{
    return QStringLiteral("File ZIP hỏng");
}
// The text blames the checksum, so it fits a CRC mismatch and nothing else; an entry that cannot
// be unpacked at all has cannotInflate.
inline QString entryDamaged(const QString& name)
{
    return QStringLiteral("Dữ liệu của “") + name + QStringLiteral("” bị hỏng (sai CRC)");
}
inline QString unknownMethod()
{
    return QStringLiteral("Kiểu nén lạ");
}
inline QString cannotInflate()
{
    return QStringLiteral("Không giải nén được");
}

// Writing and reading playlists. Names of files stand between curly quotes.
inline QString quoted(const QString& name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}
// fillPackage passes i counted from 1 and n as the number of distinct files, so a list of twelve
// lines with two repeats ends at 10/10.
inline QString copyingTrack(int i, int n)
{
    return QStringLiteral("Đang chép bài %1/%2").arg(i).arg(n);
}
// Here k is the position among the pads being packed, counted from 1, not the pad's slot number.
inline QString copyingEffect(int k, int n)
{
    return QStringLiteral("Đang chép hiệu ứng %1/%2").arg(k).arg(n);
}
inline QString m3uEmpty()
{
    return QStringLiteral("File M3U này không có bài nào");
}
inline QString listTooLarge(const QString& name)
{
    return QStringLiteral("File ") + quoted(name) + QStringLiteral(" quá lớn, không phải danh sách phát");
}
inline QString cannotReadNamed(const QString& name)
{
    return QStringLiteral("Không đọc được file ") + quoted(name);
}
inline QString cannotReadThis()
{
    return QStringLiteral("Không đọc được file này");
}
// Leaves open that the file is no playlist at all, where packageDamaged speaks of damage alone.
inline QString damagedOrNotList(const QString& name)
{
    return QStringLiteral("File ") + quoted(name) + QStringLiteral(" bị hỏng hoặc không phải danh sách phát");
}
inline QString notOurList(const QString& name)
{
    return QStringLiteral("File ") + quoted(name) + QStringLiteral(" không phải danh sách của Quorla Player");
}
inline QString packageDamaged(const QString& name)
{
    return QStringLiteral("File ") + quoted(name) + QStringLiteral(" bị hỏng");
}
inline QString newerFormat()
{
    return QStringLiteral("File này tạo từ bản Quorla Player mới hơn. Cập nhật phần mềm rồi nhập lại");
}
inline QString emptyList()
{
    return QStringLiteral("Danh sách trong file này đang trống");
}
inline QString musicMissingInside()
{
    return QStringLiteral("File bị thiếu nhạc bên trong");
}
inline QString targetExists()
{
    return QStringLiteral("File đã có");
}
// Sizes in whole megabytes, rounded up: "needs 1 MB" for 300 KB.
inline QString noRoomToCopy(uint64_t needBytes, uint64_t freeBytes)
{
    // The two figures round in opposite directions: the need goes up, the free space down. A need
    // of 10000001 bytes against 10000000 free reads 11 MB and 10 MB, so a need that exceeds the
    // room by a single byte still shows as the larger number. The closing words say nothing has
    // been copied yet, so this text is only true before the first write.
    return QStringLiteral("Ổ đĩa không đủ chỗ để chép nhạc trong file danh sách: cần khoảng ")
        + QString::number((needBytes + 999999) / 1000000) + QStringLiteral(" MB, ổ chỉ còn ")
        + QString::number(freeBytes / 1000000) + QStringLiteral(" MB. Chưa chép gì vào kho");
}
inline QString notMusicInside(uint64_t sizeBytes, uint64_t packedBytes)
{
    // Both sizes round up, so a packed size of 300000 bytes reads 1 MB and not 0; 70000000 bytes
    // from 1200000 reads 70 MB from 2 MB. As above, the text states that nothing was copied.
    return QStringLiteral("File danh sách có một bài giải nén ra ") + QString::number((sizeBytes + 999999) / 1000000)
        + QStringLiteral(" MB từ ") + QString::number((packedBytes + 999999) / 1000000)
        + QStringLiteral(" MB: nhạc không nén được nhiều như vậy, file bị hỏng hoặc không phải nhạc. Chưa chép gì vào kho");
}
// The same for the songs of a package together: songs of them, sizeBytes in
// all from the packedBytes of the whole file.
inline QString notMusicInside(uint64_t sizeBytes, uint64_t packedBytes, int songs)
{
    // The third argument alone selects this overload, and the sizes then mean totals, not those of
    // one entry.
    return QStringLiteral("File danh sách có ") + QString::number(songs) + QStringLiteral(" bài giải nén ra tổng cộng ")
        + QString::number((sizeBytes + 999999) / 1000000) + QStringLiteral(" MB từ ")
        + QString::number((packedBytes + 999999) / 1000000)
        + QStringLiteral(
               " MB: nhạc không nén được nhiều như vậy, file bị hỏng hoặc không phải nhạc. Chưa chép gì vào kho");
}
inline QString diskFilledWhileCopying()
{
    // Unlike the refusals above, this one tells the operator that copying has stopped and the
    // partial file is deleted, so both must be done before it is shown.
    return QStringLiteral("Ổ đĩa đầy khi đang chép nhạc trong file danh sách: đã dừng chép và xóa file chép dở");
}

} // namespace packageTexts
