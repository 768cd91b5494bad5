/*
 * Derives the pads' texts, colours and progress from the slots passed in. Nothing is kept between
 * calls, so a caller asks again as a pad's position moves. fitActiveText starts from activeText
 * and takes the line apart into names and times just when the whole is too wide.
 */
#include "ui/pads/FxPadLook.h"

#include "library/Group.h"
#include "library/TextUtil.h"
#include "ui/pads/FxTexts.h"
#include "ui/shell/Theme.h"

#include <QStringList>

#include <algorithm>

namespace fxTexts {

bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

QColor padColor(const FxSlot& pad)
{
    return quorla::colorFromHex(groupColorHex(pad.color));
}

double progress(const FxSlot& pad)
{
    // Written as !(dur > 0) so that a NaN length also gives 0, as a zero length does before it
    // could divide.
    if (!pad.isPlaying() || !(pad.dur > 0))
        return 0;
    return std::clamp(pad.pos / pad.dur, 0.0, 1.0);
}

QString activeText(const std::vector<FxSlotRef>& pads)
{
    QStringList parts;
    for (const FxSlotRef& p : pads)
        if (p->isPlaying())
            parts.append(p->name + QLatin1Char(' ') + formatTime(p->dur - p->pos, false));
    return parts.join(QStringLiteral(" · "));
}

QString fitActiveText(const std::vector<FxSlotRef>& pads, const QFontMetricsF& fm, double width)
{
    const QString whole = activeText(pads);
    if (fm.horizontalAdvance(whole) <= width)
        return whole;
    QStringList names, times;
    for (const FxSlotRef& p : pads)
        if (p->isPlaying()) {
            names << p->name;
            times << QLatin1Char(' ') + formatTime(p->dur - p->pos, false);
        }
    const QString sep = QStringLiteral(" · ");
    // The separators and times are never cut, so their width comes off first and the names share
    // what is left.
    double fixed = fm.horizontalAdvance(sep) * double(names.size() - 1);
    for (const QString& t : times)
        fixed += fm.horizontalAdvance(t);
    // A name narrower than its share lends the rest to the others.
    double room = std::max(0.0, width - fixed);
    qsizetype open = names.size();
    std::vector<bool> fits(size_t(names.size()), false);
    // Each pass settles names that fit an even share, and passes repeat while one did. Room 100
    // with names 80, 38 and 20 wide: the share 33.3 settles 20, the share 80 / 2 = 40 settles 38,
    // and the name of 80 is cut to the remaining 42.
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!fits[size_t(i)] && fm.horizontalAdvance(names[i]) <= room / double(open)) {
                fits[size_t(i)] = true;
                room -= fm.horizontalAdvance(names[i]);
                --open;
                changed = true;
            }
    }
    QStringList parts;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name =
            fits[size_t(i)] ? names[i] : fm.elidedText(names[i], Qt::ElideRight, open ? room / double(open) : 0);
        // With no room for a name an ellipsis still stands before its time, so the result can be
        // wider than asked.
        parts << (name.isEmpty() ? QStringLiteral("…") : name) + times[i];
    }
    return parts.join(sep);
}

bool anySounding(const std::vector<FxSlotRef>& pads)
{
    return std::any_of(pads.begin(), pads.end(), [](const FxSlotRef& p) { return p->isPlaying(); });
}

QString tileHelp(const FxSlot& pad)
{
    if (!hasFile(pad))
        return emptyHelp;
    return pad.name + QStringLiteral(" · ") + formatTime(pad.dur, false) + assignedHelpTail;
}

} // namespace fxTexts
