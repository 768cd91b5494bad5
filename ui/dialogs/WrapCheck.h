// A check box whose label wraps to its full height, for the long sentences of
// the import choices. Clicking the box or the label toggles it; it never takes
// keyboard focus, so keys keep reaching the key router. A disabled one is
// greyed and ignores clicks.
#pragma once

#include "ui/shell/Theme.h"

#include <QWidget>

#include <functional>

class CheckToggle;

namespace quorla {

class ThemedText;

class WrapCheck : public QWidget {
    Q_OBJECT
public:
    WrapCheck(const QString& label, ThemeColor color, bool checked, std::function<void(bool)> changed,
              QWidget* parent = nullptr);

    bool isChecked() const;
    QString label() const;
    CheckToggle* box() const { return box_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CheckToggle* box_;
    ThemedText* text_;
};

} // namespace quorla
