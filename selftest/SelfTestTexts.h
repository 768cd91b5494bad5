// What the self-test says outside its report's check lines.
#pragma once

#include <QString>

namespace selfTestTexts {
// Each of these four texts opens by saying that the self-test does not run, then gives the cause;
// here QUORLA_DATA must name a separate folder.
inline const QString noDataFolder =
    QStringLiteral("Không chạy tự kiểm tra: cần đặt QUORLA_DATA là một thư mục riêng cho lần thử, "
                   "để không đụng tới kho nhạc thật.");
// For a folder whose library or settings the self-test did not create; it asks for an empty one.
inline const QString foreignLibrary =
    QStringLiteral("Không chạy tự kiểm tra: thư mục QUORLA_DATA đã có kho nhạc hoặc tùy chỉnh không do tự kiểm tra "
                   "tạo ra. Hãy chọn một thư mục trống.");
inline const QString folderNotWritable =
    QStringLiteral("Không chạy tự kiểm tra: không ghi được vào thư mục QUORLA_DATA.");
// For leftovers of an earlier run that could not be removed.
inline const QString oldRunNotCleared =
    QStringLiteral("Không chạy tự kiểm tra: không dọn được kho thử của lần trước trong thư mục QUORLA_DATA.");
} // namespace selfTestTexts
