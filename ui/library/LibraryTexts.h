// Every text the library column shows: the chips, the top bar, the empty
// views and the rows, in one place.
#pragma once

#include <QString>

#include <array>

namespace libraryTexts {

// The built-in chips in the order the chip bar shows them; also the list
// names the export dialog and the group editor's source picker use.
struct BuiltInChip {
    // Plain ASCII and separate from the label, so rewording a label leaves the key as it was.
    const char* key;
    // Has to be decoded as UTF-8, not Latin-1: letters such as "ấ" take several bytes.
    const char* label; // UTF-8
};
// The size is part of the type. A sixth chip needs the 5 raised, and a 5 left standing over fewer
// entries would leave null pointers at the end.
inline constexpr std::array<BuiltInChip, 5> builtInChips{{
    {"all", "Tất cả"},
    {"none", "Chưa có nhóm"},
    {"new", "Vừa nạp"},
    {"fav", "Hay dùng"},
    {"recent", "Vừa phát"},
}};

// The most groups the library holds; the "+" chip's texts name it.
inline constexpr int groupLimit = 12;

// inline gives the whole program one object for each text, however many files include this header.
inline const QString newGroupChip = QStringLiteral("Nhóm");
inline const QString newGroupHelp =
    QStringLiteral("Tạo nhóm mới. Kéo bài thả vào đây cũng được: tạo nhóm và thêm bài vào luôn");
// Built from groupLimit, so the number in the text follows the limit: now "Đã đủ 12 nhóm".
inline QString groupLimitHelp()
{
    return QStringLiteral("Đã đủ %1 nhóm. Xóa nhóm không dùng nữa (chuột phải vào chip nhóm) để tạo nhóm mới")
        .arg(groupLimit);
}
// The name is joined with + rather than put in by arg(), so a name that contains "%1" shows
// unchanged.
inline QString groupChipHelp(const QString& name)
{
    return QStringLiteral("Nhóm ") + name
        + QStringLiteral(". Kéo bài thả vào đây để thêm vào nhóm. Bấm đúp: sửa danh sách nhóm. Chuột phải: đổi tên, "
                         "màu, xóa");
}
inline const QString newChipNone = QStringLiteral("Chưa có bài nạp trong 24 giờ qua");
inline const QString newChip = QStringLiteral("Bài nạp trong 24 giờ qua");
inline const QString noneChip = QStringLiteral("Bài chưa ở nhóm nào. Kéo bài thả vào đây để bỏ bài khỏi mọi nhóm");
inline const QString favChip = QStringLiteral("Bài hay dùng (có sao). Kéo bài thả vào đây để đánh sao");

inline const QString searchPlaceholder = QStringLiteral("Bấm rồi gõ tên bài");
inline const QString pageBack = QStringLiteral("Trang trước");
inline const QString pageForward = QStringLiteral("Trang sau");
inline const QString listMenuHelp = QStringLiteral("Danh sách nhạc: nhập, xuất, tìm bài thiếu file, xóa tất cả bài");
inline const QString importLabel = QStringLiteral("Nạp");
inline const QString importHelp = QStringLiteral("Nạp nhạc vào kho (Ctrl+O). Kéo thả file vào cửa sổ cũng được");

// Quotes the label of the "all" chip by hand; a new label there has to be repeated here.
inline const QString noMatch = QStringLiteral("Không thấy bài nào. Thử gõ ít chữ hơn, hoặc chọn nhóm “Tất cả”.");
// Names the import button by its label, so it has to change together with importLabel.
inline const QString libraryEmpty =
    QStringLiteral("Kho nhạc đang trống. Kéo thả file hoặc cả thư mục nhạc vào cửa sổ này, hoặc bấm nút Nạp.");

inline const QString starHelp = QStringLiteral("Bài hay dùng");
inline const QString renameLabel = QStringLiteral("đặt tên");
inline const QString editedHelp = QStringLiteral("Đã chỉnh đoạn phát, fade hoặc âm lượng");
inline const QString analyzingMark = QStringLiteral("…");
inline const QString missingMark = QStringLiteral("THIẾU FILE");
// Ends in a space because groupBadge appends the names directly: "Nhóm: A, B".
inline const QString groupsHelpPrefix = QStringLiteral("Nhóm: ");
inline const QString editHelp = QStringLiteral("Sửa đoạn phát, fade, âm lượng của bài này (Ctrl+E)");
inline const QString queueHelp = QStringLiteral("Xếp vào hàng chờ");
// place counts from 1, while RowState::queuePlace counts from 0; rowButtons adds the 1, so the
// head of the queue reads "thứ 1".
inline QString queuedHelp(int place)
{
    return QStringLiteral("Bài đã ở hàng chờ, thứ %1").arg(place);
}
inline const QString stopHelp = QStringLiteral("Dừng bài này ngay. Nhầm thì bấm ⌫ để phát lại từ chỗ vừa dừng");
inline const QString missingHelp = QStringLiteral("Thiếu file nhạc, chưa phát được");
inline const QString playHelp = QStringLiteral("Phát ngay");

} // namespace libraryTexts
