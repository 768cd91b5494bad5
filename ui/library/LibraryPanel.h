// The library column: the top bar (search field, chip bar, page control,
// library-list menu and import buttons) over the paged list or tile grid; the
// track editor card over it while a track is edited, and the timed warning
// over its lower edge. A view over the model: it redraws on every revision
// and acts only through the model's operations.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AppModel;
class ChipBar;
class ImportButton;
class LibraryGrid;
class PageControl;
class SearchField;
class Track;
class WarnBanner;
namespace quorla {
class IconBtn;
}

class LibraryPanel : public QWidget {
    Q_OBJECT
public:
    LibraryPanel(AppModel& m, QWidget* parent = nullptr);

    void refresh();

    SearchField* search() const { return search_; }
    ChipBar* chipBar() const { return chips_; }
    PageControl* pageControl() const { return pages_; }
    quorla::IconBtn* menuButton() const { return menu_; }
    ImportButton* importButton() const { return import_; }
    LibraryGrid* grid() const { return grid_; }
    WarnBanner* banner() const { return banner_; }
    QWidget* editor() const { return editor_; }
    int topBarHeight() const { return topH_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void layoutParts();
    void followEditor();

    AppModel& m_;
    SearchField* search_;
    ChipBar* chips_;
    PageControl* pages_;
    quorla::IconBtn* menu_;
    ImportButton* import_;
    LibraryGrid* grid_;
    WarnBanner* banner_;
    QPointer<QWidget> editor_;
    std::weak_ptr<Track> edited_; // the track the editor card was made for
    int topH_ = 37;
};
