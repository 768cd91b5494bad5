// The timed warning over the lower edge of the library column: an alert icon
// and the warning's text, wrapped onto as many lines as it needs, at most 760
// points wide. It has no buttons and lets the pointer through.
#pragma once

#include <QWidget>

class WarnBanner : public QWidget {
public:
    explicit WarnBanner(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The banner's size in a column this wide.
    QSize sizeFor(int columnWidth) const;

    static constexpr int maxWidth = 760;
    static constexpr int below = 16; // points between the banner and the column's bottom

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};
