// What the library column shows and where the operator is in it: the chip,
// the search, the list those give, the selection, the page and the grid it is
// laid out in, the search field's focus and the track editor's track. Every
// change goes through an operation here, which redraws once.
//
// The groups, the guard against an Esc right after leaving a field, the NEXT
// box's flash and the window's end of text editing belong to the model, which
// hands them in as hooks. Main thread only.
#pragma once

#include "library/Group.h"
#include "library/MusicLibrary.h"
#include "library/Track.h"
#include "library/TrackList.h"
#include "model/ModelCore.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class LibraryView {
public:
    struct Hooks {
        // The group a chip key names; null for a built-in chip or a group
        // that is gone.
        std::function<GroupRef(const QString&)> findGroup;
        // Text editing in the window ends (the search was left).
        std::function<void()> textEditingEnded;
        // Until then (ms of the player clock) an Esc does not stop the music:
        // it was meant for the field just left.
        std::function<void(double until)> guardEsc;
        // A track was picked from the list: the NEXT box flashes at the redraw.
        std::function<void()> countFlash;
    };

    LibraryView(const ModelCore& core, Hooks hooks);
    LibraryView(const LibraryView&) = delete;
    LibraryView& operator=(const LibraryView&) = delete;

    const QString& chip() const { return chip_; }
    int sel() const { return sel_; }
    // Points into the library's snapshot: cheap to replace at 100,000 tracks.
    const TrackList& view() const { return view_; }
    // Counts the view's rebuilds from the library: what a view shows of the
    // library as a whole (the chips' counts) needs reading only after one.
    uint64_t viewBuilds() const { return viewBuilds_; }
    const QString& search() const { return search_; }
    int page() const { return page_; }
    int pageSize() const { return pageSize_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool tileMode() const { return tileMode_; }
    bool searchFocused() const { return searchFocused_; }
    // Grows by one at each request to put the caret in the search field.
    int focusSearchRequest() const { return focusSearchRequest_; }
    const TrackRef& editItem() const { return editItem_; }

    // Builds the list again from the library for the chip and the search;
    // resetPage: back to the first page.
    void refreshView(bool resetPage);
    // The chip bar's choice: the first track of the chip's view is selected.
    void chooseChip(const QString& key);
    // The same without the rebuild, for a caller that rebuilds once at its end.
    void showChip(const QString& key);
    // The group a chip named is gone: the view goes back to every track. No
    // rebuild: the caller rebuilds.
    void forgetChip(const QString& key);
    void moveSelection(int n);
    void selectTrack(const TrackRef& track, int index);
    // pressedAt: the window system's time of the press; 0 when not known.
    void playPicked(const TrackRef& track, quint64 pressedAt = 0);
    void setSearch(const QString& text);
    void leaveSearch();
    // The search field's focus ends with any text editing in the window.
    void leaveTextField();
    // What the search field reports; redraws on a change.
    void setSearchFocused(bool focused);
    void requestSearchFocus();
    void setGrid(int columns, int rows);
    void turnPage(int delta);
    void openEditor(const TrackRef& track);
    void closeEditor();

private:
    std::weak_ptr<MusicLibrary> lib_; // the quit releases the library before the model goes
    PlayerController& player_;
    std::function<void()> bump_;
    Hooks hooks_;
    // Takes a redraw still waiting for the event loop with it when the part goes.
    QObject timerContext_;

    QString chip_ = QStringLiteral("all");
    int sel_ = 0;
    TrackList view_;
    uint64_t viewBuilds_ = 0;
    QString search_;
    int page_ = 0;
    int pageSize_ = 1;
    int rows_ = 1;
    int columns_ = 2;
    bool tileMode_ = false;
    bool searchFocused_ = false;
    int focusSearchRequest_ = 0;
    TrackRef editItem_;
};
