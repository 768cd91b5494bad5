// Every text of the playlist-package code that can reach the operator, kept
// together so a reader finds them all in one place.
#pragma once

#include <QString>

namespace packageTexts {

// Writing archives.
inline QString cannotWriteFile() { return QStringLiteral("Không ghi được file"); }
inline QString cannotReadSource(const QString& path) { return QStringLiteral("Không đọc được ") + path; }
inline QString cancelled() { return QStringLiteral("Đã hủy"); }
inline QString sourceChanged(const QString& path) { return QStringLiteral("File thay đổi trong lúc chép: ") + path; }
inline QString entryNameTooLong() { return QStringLiteral("Tên mục trong ZIP quá dài"); }

// Reading archives.
inline QString cannotOpenFile() { return QStringLiteral("Không mở được file"); }
inline QString notZip() { return QStringLiteral("Không phải file ZIP"); }
inline QString directoryTooLarge() { return QStringLiteral("Mục lục ZIP quá lớn"); }
inline QString truncated() { return QStringLiteral("File bị cụt"); }
inline QString missingEntry(const QString& name) { return QStringLiteral("Thiếu ") + name; }
inline QString tooLarge() { return QStringLiteral("Quá lớn"); }
inline QString damagedZip() { return QStringLiteral("File ZIP hỏng"); }
inline QString entryDamaged(const QString& name)
{
    return QStringLiteral("Dữ liệu của “") + name + QStringLiteral("” bị hỏng (sai CRC)");
}
inline QString unknownMethod() { return QStringLiteral("Kiểu nén lạ"); }
inline QString cannotInflate() { return QStringLiteral("Không giải nén được"); }

}  // namespace packageTexts
