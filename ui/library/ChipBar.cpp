/*
 * Derives the row of chips from the model, in the order built-in chips, groups, then the "+" chip,
 * and keeps one ChipView per spec. refresh matches views to specs by position, not by key, so
 * views are reused as groups come and go. The answer to whether anything is fresh is cached
 * between refreshes.
 */
#include "ui/library/ChipBar.h"

#include "app/AppModel.h"
#include "ui/library/FlowLayout.h"
#include "ui/library/LibraryTexts.h"

#include <QDateTime>

#include <utility>

namespace {
constexpr double kSpacing = 3;
constexpr double kLineSpacing = 2;
} // namespace

std::vector<ChipSpec> chipSpecs(const AppModel& m, std::optional<bool> noneFresh)
{
    std::vector<ChipSpec> specs;
    specs.reserve(libraryTexts::builtInChips.size() + m.groups().size() + 1);
    for (const auto& b : libraryTexts::builtInChips) {
        ChipSpec s;
        s.key = QString::fromLatin1(b.key);
        s.label = QString::fromUtf8(b.label);
        s.star = s.key == QLatin1String("fav");
        if (s.key == QLatin1String("new")) {
            const bool none = noneFresh ? *noneFresh : m.lib->chipCounts().of(s.key) == 0;
            // With nothing fresh the chip is disabled, unless it is the current one, which stays
            // enabled.
            s.enabled = !none || m.chip() == s.key;
            s.help = chipHelpText(s.key, none);
        } else {
            s.help = chipHelpText(s.key, false);
        }
        specs.push_back(s);
    }
    for (const GroupRef& g : m.groups())
        specs.push_back({g->key, g->name, g->color, false, true, libraryTexts::groupChipHelp(g->name)});
    // At the group limit the "+" chip stays in place but is disabled, and its help text gives the
    // limit instead.
    const bool room = int(m.groups().size()) < libraryTexts::groupLimit;
    specs.push_back({QStringLiteral("+"), libraryTexts::newGroupChip, std::nullopt, false, room,
                     room ? libraryTexts::newGroupHelp : libraryTexts::groupLimitHelp()});
    return specs;
}

ChipBar::ChipBar(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    // The layout must exist before refresh, which adds the chips through layout().
    new FlowLayout(kSpacing, kLineSpacing, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refresh();
}

bool ChipBar::noneFresh()
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Counts again when the view has been rebuilt or the time the last count was good for has
    // come, as tracks can stop being fresh without any rebuild.
    if (fresh_.builds != m_.libraryView().viewBuilds() || now >= fresh_.until) {
        const MusicLibrary::ChipCounts c = m_.lib->chipCounts();
        fresh_.builds = m_.libraryView().viewBuilds();
        fresh_.none = c.fresh == 0;
        fresh_.until = c.freshUntil;
    }
    return fresh_.none;
}

void ChipBar::refresh()
{
    const std::vector<ChipSpec> specs = chipSpecs(m_, noneFresh());
    // The selection follows the model's chip: the chips it left and reached
    // are repainted, the others only when their own spec changed.
    const QString was = std::exchange(shownChip_, m_.chip());
    bool moved = false;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (i < chips_.size()) {
            // If the second of three groups goes, its view takes the third group's spec, the next
            // view becomes "+", and the last view is dropped below.
            chips_[i]->setSpec(specs[i]);
            if (was != m_.chip() && (specs[i].key == was || specs[i].key == m_.chip()))
                chips_[i]->update();
        } else {
            auto* c = new ChipView(m_, specs[i], this);
            layout()->addWidget(c);
            c->show();
            chips_.push_back(c);
            moved = true;
        }
    }
    while (chips_.size() > specs.size()) {
        ChipView* c = chips_.back();
        chips_.pop_back();
        layout()->removeWidget(c);
        c->hide();
        c->deleteLater(); // it may be the chip whose drop is being handled
        moved = true;
    }
    if (moved)
        updateGeometry();
}

// Look the chip up afresh after a refresh, since the same view may then show another key or be on
// its way to deletion.
ChipView* ChipBar::chip(const QString& key) const
{
    for (ChipView* c : chips_)
        if (c->spec().key == key)
            return c;
    return nullptr;
}
