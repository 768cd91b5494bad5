// The 30-high strip at the bottom of the window: the eight most used keys,
// the button to the shortcut reference and the library's analysis progress;
// while the model holds a toast, the toast covers the whole strip.
#pragma once

#include "model/ModelState.h"
#include "ui/shell/Theme.h"

#include <QWidget>

#include <optional>

class AppModel;

namespace quorla {

class HBtn;
class ThemedText;

// Background and text colour of a toast of that kind.
struct ToastColors {
    QColor Theme::*bg;
    QColor Theme::*ink;
};
ToastColors toastColors(ToastKind kind);

// One reminder: the key in a bordered chip, then what it does.
class KeyHint : public QWidget {
    Q_OBJECT
public:
    KeyHint(const QString& key, const QString& meaning, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    const QString& meaning() const { return meaning_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double chipWidth() const;
    QString key_, meaning_;
};

// The toast over the bar: its text on one line, cut at its end when too long,
// and its action button, always whole, at the right.
class ToastStrip : public QWidget {
    Q_OBJECT
public:
    explicit ToastStrip(AppModel& m, QWidget* parent = nullptr);

    void present(const ToastState& toast);
    const QString& text() const { return text_; }
    ToastKind kind() const { return kind_; }
    HBtn* actionButton() const { return button_; }
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF textRect() const;
    void placeButton();

    AppModel& m_;
    QString text_;
    ToastKind kind_ = ToastKind::normal;
    std::optional<QString> actionText_;
    HBtn* button_ = nullptr;
};

class BottomBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(AppModel& m, QWidget* parent = nullptr);

    // Reads the toast and the library status again.
    void refresh();

    QList<KeyHint*> hints() const;
    HBtn* shortcutsButton() const { return shortcuts_; }
    ThemedText* statusText() const { return status_; }
    ToastStrip* toast() const { return toast_; }

    static constexpr int kHeight = 30;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRect toastRect() const;

    AppModel& m_;
    HBtn* shortcuts_;
    ThemedText* status_;
    ToastStrip* toast_;
};

} // namespace quorla
