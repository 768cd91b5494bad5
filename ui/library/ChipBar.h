// The chips above the library list, in the order the operator knows them:
// the built-in chips, one per group, then the new-group chip "+". Laid out by
// a FlowLayout that wraps them onto more lines when they do not fit.
#pragma once

#include "ui/library/ChipView.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class AppModel;

// What the chip bar shows for the model's state now; noneFresh tells whether
// no track is in "new" (counted from the library when not given).
std::vector<ChipSpec> chipSpecs(const AppModel& m, std::optional<bool> noneFresh = std::nullopt);

class ChipBar : public QWidget {
    Q_OBJECT
public:
    ChipBar(AppModel& m, QWidget* parent = nullptr);

    // Brings the chips to the model: chips are changed in place, so a chip
    // whose own click or drop changed the model is never deleted under it.
    void refresh();
    const std::vector<ChipView*>& chips() const { return chips_; }
    ChipView* chip(const QString& key) const;

private:
    // Whether no track is in "new": counted again only after the view was
    // rebuilt from the library or once the first fresh track has aged out,
    // not on every revision of the model.
    bool noneFresh();

    AppModel& m_;
    std::vector<ChipView*> chips_;
    QString shownChip_; // the selected chip as last painted
    struct {
        uint64_t builds = UINT64_MAX;
        int64_t until = 0;
        bool none = true;
    } fresh_;
};
