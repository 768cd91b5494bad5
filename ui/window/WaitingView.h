// What the window shows while the library is still being read: the title
// bar's band with only the window's own buttons, the logo and the name, and
// the free area the window is moved by, over the theme's background. No
// panel shows yet: none could tell an empty library from one still read.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>

namespace quorla {

class WaitingView : public QWidget {
public:
    // themeName: the settings' theme value ("light" or anything else for dark).
    explicit WaitingView(const QString& themeName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void warmFont(size_t next);
    bool warming_ = false;
};

} // namespace quorla
