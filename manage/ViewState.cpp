/*
 * Keeps the library list's view, selection and page consistent with each other. refreshView
 * filters the library by search and chip, then brings the selection and the page back into range;
 * changing the chip, leaving the search and closing the editor go through it. Moving the
 * selection, turning pages and resizing the grid work on the view already built.
 */
#include "app/AppModel.h"

#include "library/TextUtil.h"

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

} // namespace

void AppModel::refreshView(bool resetPage)
{
    GroupRef group;
    for (const GroupRef& g : groups())
        if (g->key == chip)
            group = g;
    // A chip that is neither built in nor a present group falls back to "all". This comes before
    // the filter, which would otherwise be given the key of a group that is gone.
    if (!isBuiltInChip(chip) && !group)
        chip = QStringLiteral("all");
    view = lib->filtered(search, chip, group ? std::optional<QList<int64_t>>(group->order) : std::nullopt);
    ++viewBuilds;
    const int count = int(view.size());
    // A shorter list pulls the selection to its last row; an empty one leaves it at 0, not -1.
    if (sel >= count)
        sel = std::max(count - 1, 0);
    tileMode = chip == QLatin1String("fav") && count >= 1 && size_t(count) <= kMaxTiles && trimBlanks(search).isEmpty();
    if (resetPage)
        page = 0;
    const int size = std::max(pageSize, 1);
    // Rounded up: 45 tracks at 20 a page make 3 pages, indexes 0 to 2. An empty list still counts
    // as one page.
    const int pages = std::max((count + size - 1) / size, 1);
    if (page >= pages)
        page = pages - 1;
    else if (page < 0)
        page = 0;
    bump();
}

void AppModel::chooseChip(const QString& key)
{
    chip = key;
    sel = 0;
    refreshView(true);
}

void AppModel::moveSelection(int n)
{
    if (view.empty())
        return;
    sel = std::clamp(sel + n, 0, int(view.size()) - 1);
    // The page follows the selection: at 20 a page, row 41 is on page 2. A page size of 0 skips
    // this, which also avoids dividing by zero.
    if (pageSize > 0 && sel / pageSize != page)
        page = sel / pageSize;
    bump();
}

void AppModel::playPicked(const TrackRef& track)
{
    C->play(track, false);
    if (!search.isEmpty() || searchFocused)
        leaveSearch();
}

void AppModel::leaveSearch()
{
    setSearch(QString());
    sel = 0;
    leaveTextField();
    escGuard = C->now() + kEscGuardMs;
    refreshView(true);
}

void AppModel::openEditor(const TrackRef& track)
{
    editItem = track;
    bump();
}

void AppModel::closeEditor()
{
    if (!editItem)
        return;
    editItem.reset();
    leaveTextField();
    refreshView(false);
}

void AppModel::requestSearchFocus()
{
    ++focusSearchRequest;
    bump();
}

namespace {

// The last page's index for a list of count tracks, never below 0.
int lastPage(int count, int pageSize)
{
    const int size = std::max(pageSize, 1);
    return std::max((count + size - 1) / size - 1, 0);
}

} // namespace

void AppModel::setGrid(int newColumns, int newRows)
{
    const int size = std::max(newColumns * newRows, 1);
    // An unchanged grid must queue no redraw: this runs during layout, so each redraw could
    // otherwise ask for the next.
    if (columns == newColumns && rows == newRows && pageSize == size)
        return;
    columns = newColumns;
    rows = newRows;
    pageSize = size;
    // The page index is kept, not the first visible track: page 4 of 45 tracks at 10 a page
    // becomes page 2 at 20.
    page = std::clamp(page, 0, lastPage(int(view.size()), pageSize));
    // Called while the library column lays itself out: its redraw waits for
    // a later turn of the event loop.
    QTimer::singleShot(0, this, [this] { bump(); });
}

void AppModel::turnPage(int delta)
{
    const int target = std::min(std::max(page + delta, 0), lastPage(int(view.size()), pageSize));
    if (target == page)
        return;
    page = target;
    bump();
}

void AppModel::selectTrack(const TrackRef& track, int index)
{
    sel = index;
    C->setPick(track);
    // The flash counter moves only if the player holds a pick after the call.
    if (C->pick)
        ++nextFlash;
    bump();
}
