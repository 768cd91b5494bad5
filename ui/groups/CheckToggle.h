// A check box with its label, painted in the theme's colours; it never takes
// keyboard focus, so keys keep reaching the key router.
#pragma once

#include <QAbstractButton>
#include <QFont>

class CheckToggle : public QAbstractButton {
    Q_OBJECT
public:
    CheckToggle(const QString& text, double fontSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_;
};
