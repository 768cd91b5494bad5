// What the window shows when the program could not start: the failure text in
// the program's own look, the theme of the saved settings, centred. The first
// line of the text is its title, every further line a paragraph of its own.
#pragma once

#include <QString>
#include <QWidget>

namespace quorla {

class StartFailureView : public QWidget {
public:
    // themeName: the settings' theme value ("light" or anything else for dark).
    StartFailureView(const QString& text, const QString& themeName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
