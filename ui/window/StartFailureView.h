// What the window shows when the program could not start: the failure text in
// the program's own look, the theme of the saved settings, centred. The first
// line of the text is its title, every further line a paragraph of its own.
#pragma once

#include <QString>
#include <QWidget>

namespace quorla {

// The text as StartFailureView sets it: the first line a title, every
// further line a centred paragraph, in a column of a paragraph's width. The
// waiting window says what it waits for in the same look.
QWidget* startTextColumn(const QString& text, QWidget* parent);

class StartFailureView : public QWidget {
public:
    // themeName: the settings' theme value ("light" or anything else for dark).
    StartFailureView(const QString& text, const QString& themeName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
