// The platform's check box, drawn in the current theme's colours and never
// taking keyboard focus, so Space stays GO.
#pragma once

#include <QCheckBox>

namespace quorla {

class ThemedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    ThemedCheckBox(const QString& text, const QFont& font, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
