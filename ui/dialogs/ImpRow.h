// One card row of the import dialog: a bold title, a count, where it is, and
// the row's button at the right end. The two texts lose their middle when
// the row is short of space, so the button always stays in view.
#pragma once

#include <QString>
#include <QWidget>

namespace quorla {

class MiddleText;
class ThemedText;

class ImpRow : public QWidget {
    Q_OBJECT
public:
    ImpRow(const QString& title, const QString& count, const QString& whereText, QWidget* button,
           QWidget* parent = nullptr);

    MiddleText* title() const { return title_; }
    ThemedText* count() const { return count_; }
    MiddleText* whereText() const { return where_; }
    QWidget* button() const { return button_; }

private:
    MiddleText* title_;
    ThemedText* count_;
    MiddleText* where_;
    QWidget* button_;
};

} // namespace quorla
