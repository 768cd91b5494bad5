// What a launch says when the library it would open is another window's.
#pragma once

#include <QString>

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

} // namespace instanceTexts
