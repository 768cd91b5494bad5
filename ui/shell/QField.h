// A single-line text field in the kit's frame: a rounded input fill with a
// border inside its edge around a frameless line edit.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace quorla {

class QField : public QWidget {
    Q_OBJECT
public:
    QField(const QString& placeholder, double height, double size, bool mono, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Every edit, at once (the caller's copy of the text follows it).
    void onEdit(std::function<void(const QString&)> edited);
    // Return while the field has keyboard focus.
    void onSubmit(std::function<void()> submit);
    QLineEdit* editor() const { return edit_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void syncColors();

    QLineEdit* edit_;
    QString themeShown_; // the theme the editor's colours were last set for
};

} // namespace quorla
