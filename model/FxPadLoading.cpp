/*
 * Fills the effect pads from picked files or folders, with the number formatting and file ordering
 * this needs. loadFxFolder gathers, deduplicates and sorts the media files, then hands them
 * straight to loadFxFiles when no pad holds a file, or else opens a dialog with the list.
 * loadFxFiles installs one file at a time, saves after each success and ends with one toast that
 * sums up the result. Both share fxLoading_: loadFxFiles holds it during its run, and loadFxFolder
 * refuses to start while it is set. After each await the model's life is asked before any member
 * is touched.
 */
#include "model/FxBoard.h"

#include "model/DataDir.h"
#include "model/FxPadTexts.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

QString padKeysText(QList<int> indices)
{
    QList<int> keys;
    for (int i : indices)
        keys.append(i + 1);
    std::sort(keys.begin(), keys.end());
    // The size test comes first because first() and last() need a non-empty list; an empty one
    // yields an empty string. The run test counts on distinct keys: indices 2, 0, 1 become keys 1,
    // 2, 3, and 3 - 1 + 1 equals the size, so "1–3". Indices 0, 2, 3 span 4 for 3 keys and give
    // "1, 3, 4".
    if (keys.size() > 2 && keys.last() - keys.first() + 1 == keys.size())
        return QStringLiteral("%1–%2").arg(keys.first()).arg(keys.last());
    QStringList parts;
    for (int k : keys)
        parts.append(QString::number(k));
    return parts.join(QStringLiteral(", "));
}

namespace {

// Digit runs compare by value (leading zeros ignored, then the shorter run
// first), everything else case-blind character by character. The system's
// collator gives no numeric order under a plain C locale, so it is done here.
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            qsizetype si = i, sj = j;
            // Stops before the last digit, so a run of zeros such as "000" still keeps one "0" to
            // compare.
            while (si < ei - 1 && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < ej - 1 && b[sj] == QLatin1Char('0'))
                ++sj;
            // Without leading zeros the longer run is the larger number: "10" has two digits
            // against one in "9". Nothing is converted to an integer, so a very long run cannot
            // overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj)); c != 0)
                return c;
            // Equal values are told apart by the full run, zeros included: "7" goes before "007".
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and so far they match: the shorter goes first, and 0 means they differ
    // in case at most.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

void sortPathsNaturally(QStringList& paths)
{
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return naturalCompare(a, b) < 0; });
}

// Empties the pad in memory and adds its file path to removed; saving the pads and pruning those
// files is left to the caller.
void FxBoard::clearFxPad(FxSlot& pad, QStringList& removed)
{
    player_.stopFx(pad);
    player_.releasePadClip(pad.index);
    // Must be read before the reset below, which drops the path.
    if (pad.filePath && !pad.filePath->isEmpty())
        removed.append(*pad.filePath);
    pad.filePath.reset();
    pad.name.clear();
    pad.dur = 0;
    pad.color = QStringLiteral("green");
}

Task<void> FxBoard::loadFxFolder(QStringList paths)
{
    if (fxLoading_) {
        dialogs_.showToast(fxPadTexts::loadingBusy, ToastKind::warn);
        co_return;
    }
    // Taken before the await, since this object may be gone when the coroutine resumes.
    const ModelLifeRef life = life_;
    // A folder of thousands of files on a slow disk must not stall the keys.
    const MusicLibrary::Collected found = co_await bg(&MusicLibrary::collectMediaFiles, paths);
    if (modelGone(life))
        co_return;
    if (fxLoading_) { // another loading began during the walk
        dialogs_.showToast(fxPadTexts::loadingBusy, ToastKind::warn);
        co_return;
    }
    QStringList files;
    QSet<QString> seen;
    for (const QString& f : found.paths) {
        // Paths that differ only in case count as one file, and the first spelling found is kept.
        const QString lower = f.toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        files.append(f);
    }
    sortPathsNaturally(files);
    if (files.isEmpty()) {
        dialogs_.showToast(fxPadTexts::noMedia, ToastKind::warn);
        co_return;
    }
    const bool allEmpty = std::none_of(player_.fx.begin(), player_.fx.end(),
                                       [](const FxSlotRef& p) { return p->filePath && !p->filePath->isEmpty(); });
    // With nothing to overwrite there is no need to ask. Twelve files fill the nine pads with the
    // first nine in sorted order, and the other three are not used.
    if (allEmpty) {
        const QList<int> allPads = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        co_await loadFxFiles(files, allPads, false);
        co_return;
    }
    // Stays unset unless exactly one path was picked and it is a folder.
    std::optional<QString> folder;
    if (paths.size() == 1 && QFileInfo(paths.first()).isDir())
        folder = QFileInfo(paths.first()).fileName();
    dialogs_.openModal(modal::FxFiles{files, folder}, modalWidth::fxFiles);
}

Task<void> FxBoard::loadFxFiles(QStringList files, QList<int> indices, bool clearRest)
{
    const ModelLifeRef life = life_;
    fxLoading_ = true;
    // Files and pads pair up by position, so the shorter list sets the count: 4 files for 9 pads
    // give 4.
    const int n = int(std::min(indices.size(), files.size()));
    dialogs_.showToast(fxPadTexts::loading(n), ToastKind::normal);
    QStringList failed, notRecorded, removed;
    QList<CopyRefused> refused;
    QList<int> assigned;
    for (int k = 0; k < n; ++k) {
        const int i = indices[k];
        if (i < 0 || i >= int(player_.fx.size()))
            continue;
        // Copied before the install, because afterwards the pad may already name the new file.
        const std::optional<QString> previous = player_.fx[size_t(i)]->filePath;
        CopyRefused why;
        const std::optional<QString> error = co_await installFxFile(i, files[k], &why);
        if (modelGone(life))
            co_return;
        // A failed file does not end the load; the next one still gets its own pad. The cause
        // picks the list, and an error with neither text nor a refused name enters none of them.
        if (error) {
            if (*error == fxPadTexts::notRecorded)
                notRecorded.append(QFileInfo(files[k]).fileName());
            else if (!why.name.isEmpty())
                refused.append(why);
            else if (!error->isEmpty())
                failed.append(QFileInfo(files[k]).fileName());
            continue;
        }
        assigned.append(i);
        // Saved as it shows: a quit before the last pad of the load keeps
        // the pads the panel already named.
        saveFxPads();
        // Comes after the save, so that the saved pads have stopped naming the old file before it
        // is handed over for pruning.
        if (previous && !previous->isEmpty())
            pruneFxFiles({*previous});
    }
    if (clearRest) {
        // Starts after the pads that were paired with a file: 4 files for 9 pads clear positions 4
        // to 8. A pad whose file failed is not among them.
        for (int k = n; k < indices.size(); ++k) {
            const int i = indices[k];
            if (i >= 0 && i < int(player_.fx.size()))
                clearFxPad(*player_.fx[size_t(i)], removed);
        }
        saveFxPads();
        pruneFxFiles(removed);
    }

    const QString head = assigned.isEmpty()
        ? fxPadTexts::noneAssigned
        : QStringLiteral("Đã gán %1 hiệu ứng vào phím %2").arg(assigned.size()).arg(padKeysText(assigned));
    // A single problem turns the whole toast into a warning, even when other pads were filled.
    if (!failed.isEmpty() || !notRecorded.isEmpty() || !refused.isEmpty()) {
        QString text = head;
        if (!notRecorded.isEmpty())
            text += QStringLiteral(" · ") + fxPadTexts::notRecordedFiles(notRecorded);
        if (!refused.isEmpty())
            text += QStringLiteral(" · ") + fxPadTexts::copiesRefused(dataPath(kFxFolderName), refused);
        if (!failed.isEmpty()) {
            // The count covers all failed files but at most three are named; from the fourth on an
            // ellipsis follows.
            text += QStringLiteral(" · %1 file không phát được: ").arg(failed.size())
                + failed.mid(0, 3).join(QStringLiteral(", "));
            if (failed.size() >= 4)
                text += QStringLiteral("…");
        }
        dialogs_.showToast(text, ToastKind::warn);
    } else if (!assigned.isEmpty()) {
        dialogs_.showToast(head, ToastKind::ok);
    } else {
        dialogs_.showToast(head, ToastKind::warn);
    }
    // Reset at the very end, so a folder load is refused until the last pad is done.
    fxLoading_ = false;
}
