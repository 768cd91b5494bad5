// The right end of the library column's top bar: the page control (shown
// from two pages on), the library-list menu button and the import button
// with the count of files waiting in the chat application's folder.
#pragma once

#include <QAbstractButton>
#include <QWidget>

class AppModel;
class QLabel;
namespace quorla {
class IconBtn;
}

// The page count of a view of n tracks at this page size; 0 for no tracks.
int libraryPageCount(int n, int pageSize);
// "3/12": the page shown, from 1, of at least one.
QString pageText(int page, int pageCount);

class PageControl : public QWidget {
    Q_OBJECT
public:
    PageControl(AppModel& m, QWidget* parent = nullptr);
    void refresh();
    quorla::IconBtn* back() const { return back_; }
    quorla::IconBtn* forward() const { return forward_; }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& m_;
    quorla::IconBtn* back_;
    quorla::IconBtn* forward_;
    QString text_;
    double textW_ = 0;
};

// The import button: "+" and "Nạp", and a badge with the number of files the
// chat application's folder holds for the library.
class ImportButton : public QAbstractButton {
    Q_OBJECT
public:
    ImportButton(AppModel& m, QWidget* parent = nullptr);
    void refresh();
    int badge() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    double badgeWidth() const;

    AppModel& m_;
    int badge_ = 0;
    bool hover_ = false;
};
