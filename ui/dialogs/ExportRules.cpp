/*
 * Derives the export dialog's labels, group and file name from the model's search, chip and queue,
 * keeping no state of its own. A search takes precedence over the chip, and a search of blanks
 * alone counts as none.
 */
#include "ui/dialogs/ExportRules.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "ui/dialogs/ExportTexts.h"
#include "ui/library/LibraryTexts.h"
#include "ui/queue/QueueRows.h"

namespace quorla::exportRules {

namespace {

// Null when no group has the chip's key, as callers expect for chips that are not groups.
GroupRef chipGroup(const AppModel& m)
{
    for (const GroupRef& g : m.groups())
        if (g->key == m.chip())
            return g;
    return nullptr;
}

} // namespace

bool searchInUse(const AppModel& m)
{
    return !m.search().trimmed().isEmpty();
}

QString listLabel(const AppModel& m)
{
    if (searchInUse(m))
        return exportTexts::searchLabel;
    if (m.chip() == QLatin1String("all"))
        return exportTexts::wholeLibraryLabel;
    if (const GroupRef g = chipGroup(m))
        return g->name;
    for (const auto& chip : libraryTexts::builtInChips)
        if (m.chip() == QLatin1String(chip.key))
            return QString::fromUtf8(chip.label);
    return {};
}

GroupRef exportGroup(const AppModel& m, bool useQueue)
{
    if (useQueue || searchInUse(m))
        return nullptr;
    return chipGroup(m);
}

// 999,999 bytes give 1, and 2,999,999 give 2.
long long sizeMb(uint64_t bytes)
{
    return bytes < 1000000 ? 1 : static_cast<long long>(bytes / 1000000);
}

QString listOptionSub(const AppModel& m)
{
    return exportTexts::listSub(listLabel(m), int(m.view().size()));
}

QString queueOptionSub(const std::vector<TrackRef>& queue)
{
    // An empty queue gets its own text instead of a zero count and time.
    if (queue.empty())
        return exportTexts::queueEmpty;
    double total = 0;
    for (const TrackRef& t : queue)
        total += queueview::playLength(*t);
    return exportTexts::queueSub(int(queue.size()), formatTime(total, false));
}

// On 5 March the queue gives "Hàng chờ 05-03" before safeFileName; chip "all" without a search
// gives "Kho nhạc 05-03", and with one "Danh sách Kết quả tìm 05-03".
QString defaultName(const AppModel& m, bool useQueue, const QDate& today)
{
    const QString base = useQueue                            ? exportTexts::queueName
        : m.chip() != QLatin1String("all") || searchInUse(m) ? exportTexts::listNamePrefix + listLabel(m)
                                                             : exportTexts::libraryName;
    return safeFileName(base + QLatin1Char(' ') + today.toString(QStringLiteral("dd-MM")));
}

} // namespace quorla::exportRules
