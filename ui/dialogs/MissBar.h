// The red warning card of the playlist and export dialogs: what is missing,
// why it matters, and the buttons that deal with it at the right end.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace quorla {

class MissBar : public QWidget {
    Q_OBJECT
public:
    MissBar(const QString& title, const QString& text, const QList<QWidget*>& buttons, QWidget* parent = nullptr);
};

} // namespace quorla
