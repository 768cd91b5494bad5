// The chips above the library list, in the order the operator knows them:
// the built-in chips, one per group, then the new-group chip "+". Laid out by
// a FlowLayout that wraps them onto more lines when they do not fit.
#pragma once

#include "ui/library/ChipView.h"

#include <QWidget>

#include <vector>

class AppModel;

// What the chip bar shows for the model's state now.
std::vector<ChipSpec> chipSpecs(const AppModel& m);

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
    AppModel& m_;
    std::vector<ChipView*> chips_;
};
