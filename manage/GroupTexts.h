// Every text the group operations and commands show the operator, with the
// palette words of the colour menu.
#pragma once

#include "model/PaletteTexts.h"

#include <QString>

#include <array>

namespace groupTexts {

// Both the check before a group is made and the refusal texts read this number, so they cannot
// drift apart. undoDeleteGroup does not consult it.
inline constexpr int maxGroups = 12;

inline QString limitReached()
{
    return QStringLiteral("Đã đủ ") + QString::number(maxGroups)
        + QStringLiteral(" nhóm, không tạo thêm được. Xóa nhóm không dùng nữa (chuột phải vào chip nhóm) rồi tạo "
                         "nhóm mới");
}
// The names are joined by + rather than through arg(), so a name that itself contains something
// like %1 comes out as typed. The other texts with names in them follow the same way.
inline QString nameTaken(const QString& name)
{
    return QStringLiteral("Đã có nhóm tên “") + name + QStringLiteral("”");
}
inline QString created(const QString& name)
{
    return QStringLiteral("Đã tạo nhóm ") + name + QStringLiteral(". Kéo bài thả vào chip nhóm để thêm bài");
}
// Joined directly onto the imported name, hence the leading space.
inline const QString importSuffix = QStringLiteral(" (nhập)");
// This and the two import texts below open with a separator because importGroups hands them back
// as a tail for a longer message, not as a sentence of their own.
inline QString importRefused()
{
    return QStringLiteral(" · chưa tạo nhóm vì đã đủ ") + QString::number(maxGroups) + QStringLiteral(" nhóm");
}
inline QString importUpdated(const QString& name)
{
    return QStringLiteral(" · đã cập nhật nhóm ") + name;
}
inline QString importCreated(const QString& name)
{
    return QStringLiteral(" · đã tạo nhóm ") + name;
}
// Track first, group second, here and in the texts below. Both are QStrings, so swapped arguments
// would compile and show the wrong sentence.
inline QString addedToEnd(const QString& track, const QString& group)
{
    return QStringLiteral("Đã thêm “") + track + QStringLiteral("” vào cuối nhóm ") + group;
}
inline QString alreadyIn(const QString& track, const QString& group)
{
    return QStringLiteral("“") + track + QStringLiteral("” đã ở nhóm ") + group;
}
inline QString removedFrom(const QString& track, const QString& group)
{
    return QStringLiteral("Đã bỏ “") + track + QStringLiteral("” khỏi nhóm ") + group;
}
inline QString removedFromAll(const QString& track)
{
    return QStringLiteral("Đã bỏ “") + track + QStringLiteral("” khỏi mọi nhóm");
}
inline QString inNoGroup(const QString& track)
{
    return QStringLiteral("“") + track + QStringLiteral("” chưa ở nhóm nào");
}
inline QString starred(const QString& track)
{
    return QStringLiteral("“") + track + QStringLiteral("” đã ở Hay dùng");
}
// The stored groups could not be read: what is shown is not what is stored.
inline const QString loadFailed =
    QStringLiteral("Không đọc được danh sách nhóm trong kho nhạc. Nhóm và bài trong nhóm vẫn giữ nguyên; thử mở "
                   "lại phần mềm");

// ---- chip menu
inline QString chipMenuTitle(const QString& name)
{
    return QStringLiteral("NHÓM ") + name.toUpper();
}
// A label ends in an ellipsis when its command asks or opens something first; the entries without
// one act at once. The one exception is replacing an empty queue, which skips the question.
inline const QString editList = QStringLiteral("Sửa danh sách nhóm…");
inline const QString enqueueAll = QStringLiteral("Xếp cả nhóm vào hàng chờ");
inline const QString replaceQueue = QStringLiteral("Thay hàng chờ bằng nhóm này…");
inline const QString rename = QStringLiteral("Đổi tên…");
using paletteTexts::colorItem;
inline const QString deleteGroup = QStringLiteral("Xóa nhóm…");

using paletteTexts::ColorWord;
using paletteTexts::colorWords;

// ---- track group menu
inline QString trackMenuTitle(const QString& shortName)
{
    // Expects a name already shortened by the caller: showTrackGroupMenu cuts it before the
    // upper-casing here.
    return QStringLiteral("NHÓM CỦA ") + shortName.toUpper();
}
inline QString removeFromItem(const QString& group)
{
    return QStringLiteral("Bỏ khỏi nhóm ") + group;
}
inline QString addToItem(const QString& group)
{
    return QStringLiteral("Thêm vào nhóm ") + group;
}
inline const QString newGroupItem = QStringLiteral("Nhóm mới…");
inline const QString removeFromAllItem = QStringLiteral("Bỏ khỏi mọi nhóm");

// ---- prompts
inline QString newNameFor(const QString& track)
{
    // Used when the new group will take this track as its first member; newName below serves a
    // group made without one.
    return QStringLiteral("Tên nhóm mới cho “") + track + QStringLiteral("”");
}
inline const QString newName = QStringLiteral("Tên nhóm mới");
inline const QString renameTitle = QStringLiteral("Tên nhóm");

// ---- the queue from a group
inline QString emptyGroup(const QString& name)
{
    return QStringLiteral("Nhóm ") + name + QStringLiteral(" chưa có bài nào");
}
// Appended to whichever result text was chosen, so it starts with a space and has to stay last,
// after alreadyQueued.
inline const QString skippedPlaying = QStringLiteral(" (bỏ qua bài đang phát)");
// n is what went into the queue, which is less than the group's size when members are in a player.
inline QString queueIsGroup(const QString& name, int n)
{
    return QStringLiteral("Hàng chờ giờ là nhóm ") + name + QStringLiteral(", ") + QString::number(n)
        + QStringLiteral(" bài");
}
inline QString allQueued(const QString& name)
{
    return QStringLiteral("Cả nhóm ") + name + QStringLiteral(" đã ở trong hàng chờ");
}
inline QString appended(int n, const QString& name)
{
    return QStringLiteral("Đã xếp ") + QString::number(n) + QStringLiteral(" bài nhóm ") + name
        + QStringLiteral(" vào cuối hàng chờ");
}
// A continuation of appended(), which is why it begins with a comma. With two tracks added, one
// already queued and one playing, the toast reads as appended(2), then this with 1, then
// skippedPlaying.
inline QString alreadyQueued(int n)
{
    return QStringLiteral(", ") + QString::number(n) + QStringLiteral(" bài đã có sẵn");
}
inline QString replaceTitle(const QString& name)
{
    return QStringLiteral("Thay hàng chờ bằng nhóm “") + name + QStringLiteral("”?");
}
// Takes the length of the present queue, not of the group, because it tells the operator what will
// be pushed out.
inline QString replaceBody(int queued)
{
    return QString::number(queued)
        + QStringLiteral(" bài đang trong hàng chờ sẽ ra khỏi hàng chờ (vẫn còn trong kho), thay bằng các bài của "
                         "nhóm theo đúng thứ tự. Bài đang phát vẫn phát tiếp.");
}
inline const QString replaceOk = QStringLiteral("Thay hàng chờ");

// ---- delete and undo
inline QString deleteTitle(const QString& name)
{
    return QStringLiteral("Xóa nhóm “") + name + QStringLiteral("”?");
}
// A group without members gets its own opening, since a sentence about its tracks staying in the
// library would make no sense for 0.
inline QString deleteBody(int members)
{
    const QString head = members == 0 ? QStringLiteral("Nhóm đang trống. ")
                                      : QString::number(members)
            + QStringLiteral(" bài trong nhóm không bị xóa khỏi kho, chỉ ra khỏi nhóm này; nhóm "
                             "khác của các bài giữ nguyên. ");
    // The 10 seconds are written out here, while the toast's real duration is kDeleteUndoMs in the
    // commands; change both together.
    return head + QStringLiteral("Nhầm thì bấm Hoàn tác trong 10 giây.");
}
inline const QString deleteOk = QStringLiteral("Xóa nhóm");
inline QString deleted(const QString& name)
{
    return QStringLiteral("Đã xóa nhóm ") + name;
}
inline const QString undo = QStringLiteral("Hoàn tác");
inline QString restored(const QString& name)
{
    return QStringLiteral("Đã lấy lại nhóm ") + name;
}

} // namespace groupTexts
