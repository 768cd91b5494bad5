// The library's search field: a frameless line edit in a rounded frame that
// turns green while the field has focus, with the search icon and a hint
// while it is empty. Its text and focus follow the model both ways: each edit
// calls setSearch once, the model clearing the search empties the field, a
// focus request focuses it with its whole text selected, and the model
// taking the focus away takes it.
#pragma once

#include <QWidget>

class AppModel;
class QLineEdit;

// The type size the hint "Bấm rồi gõ tên bài" takes in the room it has: the
// field's own size where it fits, else a step of the type scale down (12 at
// least), so the hint reads whole.
double searchHintSize(double room);

class SearchField : public QWidget {
    Q_OBJECT
public:
    SearchField(AppModel& m, QWidget* parent = nullptr);

    // Follows the model after a revision.
    void refresh();
    QLineEdit* editor() const { return edit_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppModel& m_;
    QLineEdit* edit_;
    int focusRequest_;   // the model's request counter last answered
    bool modelFocused_;  // the model's searchFocused at the last revision
    QString themeShown_; // the theme the editor's colours were set for
};
