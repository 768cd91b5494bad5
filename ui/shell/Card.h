// The kit's containers and text pieces: a bordered rounded card, a section
// heading, and a themed text that either wraps or stays one cut line.
#pragma once

#include "ui/shell/Theme.h"

#include <QFont>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <optional>

namespace quorla {

// Content with padding on a rounded (8) fill, bordered inside its edge; it
// takes the full width offered, content at the leading edge.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(std::optional<ThemeColor> border, std::optional<ThemeColor> bg, const QMarginsF& padding, double bw,
         QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<ThemeColor> border_, bg_;
    double bw_;
};

// Text in a theme colour. Wrapping text keeps its full height at any width;
// one-line text is cut with an ellipsis when space is short.
class ThemedText : public QWidget {
    Q_OBJECT
public:
    enum class Lines { wrap, one };
    ThemedText(const QString& text, const QFont& font, ThemeColor color, Lines lines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Space kept above and below the text, inside the widget.
    void setSpacing(double above, double below);
    // A fixed width for the text box (the text stays at its leading edge).
    void setBoxWidth(double width);
    // Wrapped lines centred in the width (notes under centred buttons).
    void setCentredLines();

    bool hasHeightForWidth() const override { return lines_ == Lines::wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int textHeight(double width) const;

    QString text_;
    QFont font_;
    ThemeColor color_;
    Lines lines_;
    double above_ = 0, below_ = 0;
    std::optional<double> box_;
    Qt::Alignment align_ = Qt::AlignLeft;
};

// A section heading: 13 px bold amber, 14 above and 6 below; a long one wraps.
class H3 : public ThemedText {
    Q_OBJECT
public:
    explicit H3(const QString& text, QWidget* parent = nullptr);
};

} // namespace quorla
