// The left of the now-playing strip: the state badge with the change-over
// note, the shown deck's title and the line that says how it will end.
#pragma once

#include "ui/strip/StripRules.h"

#include <QWidget>

class AppModel;

namespace quorla {

class TitleBlock : public QWidget {
    Q_OBJECT
public:
    TitleBlock(AppModel& m, QWidget* parent = nullptr);

    // The texts as painted now (the title and note before eliding).
    QString badgeText() const;
    QString note() const;
    QString title() const;
    QString endLine() const;
    // The end line fitted to the block's width, as it is painted.
    FittedLine fittedEndLine() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& m_;
};

} // namespace quorla
