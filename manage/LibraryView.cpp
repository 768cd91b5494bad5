/*
 * Keeps the library column's list and the operator's place in it consistent. refreshView()
 * rebuilds the list from the chip and the search, pulls selection and page back into range, then
 * asks for a redraw. Moves within the list skip the rebuild and only redraw, while showChip() and
 * forgetChip() change state alone and count on the caller to rebuild. The library is held weakly,
 * so a rebuild after it is gone does nothing.
 */
#include "manage/LibraryView.h"

#include "library/TextUtil.h"

#include <QTimer>

#include <algorithm>

namespace {

bool isBuiltInChip(const QString& key)
{
    static const QStringList builtIn{QStringLiteral("all"), QStringLiteral("none"), QStringLiteral("fav"),
                                     QStringLiteral("recent"), QStringLiteral("new")};
    return builtIn.contains(key);
}

constexpr double kEscGuardMs = 2000;
constexpr size_t kMaxTiles = 18;

// The last page's index for a list of count tracks, never below 0.
int lastPage(int count, int pageSize)
{
    const int size = std::max(pageSize, 1);
    // Rounds up: 41 tracks at 20 a page give (41 + 19) / 20 - 1 = 2, the third page. An empty list
    // gives -1, which is raised to 0.
    return std::max((count + size - 1) / size - 1, 0);
}

} // namespace

LibraryView::LibraryView(const ModelCore& core, Hooks hooks)
    : lib_(core.lib), player_(core.player), bump_(core.bump), hooks_(std::move(hooks))
{
}

void LibraryView::refreshView(bool resetPage)
{
    const MusicLibraryRef lib = lib_.lock();
    if (!lib)
        return;
    const GroupRef group = hooks_.findGroup(chip_);
    // With the group gone, the filter below gets the chip "all" and no order list.
    if (!isBuiltInChip(chip_) && !group)
        chip_ = QStringLiteral("all");
    view_ = lib->filtered(search_, chip_, group ? std::optional<QList<int64_t>>(group->order) : std::nullopt);
    ++viewBuilds_;
    const int count = int(view_.size());
    // Selection 7 in a list shrunk to 5 tracks becomes 4; in an empty list it becomes 0.
    if (sel_ >= count)
        sel_ = std::max(count - 1, 0);
    // Tiles need 1 to 18 favourites; a nineteenth brings the rows back. A search of blanks alone
    // counts as none.
    tileMode_ =
        chip_ == QLatin1String("fav") && count >= 1 && size_t(count) <= kMaxTiles && trimBlanks(search_).isEmpty();
    if (resetPage)
        page_ = 0;
    const int size = std::max(pageSize_, 1);
    const int pages = std::max((count + size - 1) / size, 1);
    if (page_ >= pages)
        page_ = pages - 1;
    else if (page_ < 0)
        page_ = 0;
    bump_();
}

void LibraryView::chooseChip(const QString& key)
{
    showChip(key);
    refreshView(true);
}

void LibraryView::showChip(const QString& key)
{
    chip_ = key;
    sel_ = 0;
}

void LibraryView::forgetChip(const QString& key)
{
    if (chip_ == key)
        chip_ = QStringLiteral("all");
}

void LibraryView::moveSelection(int n)
{
    if (view_.empty())
        return;
    sel_ = std::clamp(sel_ + n, 0, int(view_.size()) - 1);
    // The page follows the selection: at 20 a page, moving from 19 to 20 turns to page 1.
    if (pageSize_ > 0 && sel_ / pageSize_ != page_)
        page_ = sel_ / pageSize_;
    bump_();
}

void LibraryView::selectTrack(const TrackRef& track, int index)
{
    sel_ = index;
    player_.setPick(track);
    if (player_.pick)
        hooks_.countFlash();
    bump_();
}

void LibraryView::playPicked(const TrackRef& track, quint64 pressedAt)
{
    player_.play(track, false, pressedAt);
    if (!search_.isEmpty() || searchFocused_)
        leaveSearch();
}

void LibraryView::setSearch(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    sel_ = 0;
    page_ = 0;
    refreshView(false);
}

void LibraryView::leaveSearch()
{
    // Does nothing when the search is already empty, so the selection reset and the rebuild below
    // are still needed for a field that only had the focus.
    setSearch(QString());
    sel_ = 0;
    leaveTextField();
    hooks_.guardEsc(player_.now() + kEscGuardMs);
    refreshView(true);
}

void LibraryView::leaveTextField()
{
    searchFocused_ = false;
    hooks_.textEditingEnded();
}

void LibraryView::setSearchFocused(bool focused)
{
    if (searchFocused_ == focused)
        return;
    searchFocused_ = focused;
    bump_();
}

void LibraryView::requestSearchFocus()
{
    ++focusSearchRequest_;
    bump_();
}

void LibraryView::setGrid(int newColumns, int newRows)
{
    const int size = std::max(newColumns * newRows, 1);
    if (columns_ == newColumns && rows_ == newRows && pageSize_ == size)
        return;
    columns_ = newColumns;
    rows_ = newRows;
    pageSize_ = size;
    page_ = std::clamp(page_, 0, lastPage(int(view_.size()), pageSize_));
    // Called while the library column lays itself out: its redraw waits for
    // a later turn of the event loop.
    QTimer::singleShot(0, &timerContext_, [this] { bump_(); });
}

void LibraryView::turnPage(int delta)
{
    // Past either end the target equals the current page, and no redraw is asked for.
    const int target = std::min(std::max(page_ + delta, 0), lastPage(int(view_.size()), pageSize_));
    if (target == page_)
        return;
    page_ = target;
    bump_();
}

void LibraryView::openEditor(const TrackRef& track)
{
    editItem_ = track;
    bump_();
}

void LibraryView::closeEditor()
{
    if (!editItem_)
        return;
    editItem_.reset();
    leaveTextField();
    refreshView(false);
}
