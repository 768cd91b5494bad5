// The title row of the larger dialogs: a one-line bold title that is cut
// rather than wrapped, and a close (or back) button at the trailing edge.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorla {

class QStyleBody;
class ThemedText;

class HeadRow : public QWidget {
    Q_OBJECT
public:
    HeadRow(const QString& title, const QString& close, const std::optional<QString>& closeIcon,
            std::function<void()> action, QWidget* parent = nullptr);

    ThemedText* title() const { return title_; }
    QStyleBody* closeButton() const { return button_; }

private:
    ThemedText* title_;
    QStyleBody* button_;
};

} // namespace quorla
