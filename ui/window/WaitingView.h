// What the window shows while the library is still being read: the title
// bar's band with only the window's own buttons, the logo and the name, and
// the free area the window is moved by, over the theme's background. No
// panel shows yet: none could tell an empty library from one still read.
// When the start waits for something the operator can act on (another
// program holding the library), it says so in the free area.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>

namespace quorla {

class WaitingView : public QWidget {
public:
    // themeName: the settings' theme value ("light" or anything else for dark).
    explicit WaitingView(const QString& themeName, QWidget* parent = nullptr);
    // What the start waits for (first line a title, as a failure's text),
    // centred in the free area; a later call replaces it.
    void showNotice(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void warmFont(size_t next);
    bool warming_ = false;
    QPointer<QWidget> notice_;
};

} // namespace quorla
