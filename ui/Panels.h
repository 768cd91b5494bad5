// The panels and dialog contents that one part of the window builds and
// another places. Each is made by a free function so the placing side needs
// only this header.
#pragma once

class AppModel;
class QWidget;

namespace modal {
struct Source;
struct FxFiles;
struct Preview;
struct Missing;
struct Export;
struct GroupEditor;
} // namespace modal

// The main column, top to bottom, and the right column.
QWidget* makeTitleBar(AppModel& m, QWidget* parent);     // 36 high
QWidget* makeNowStrip(AppModel& m, QWidget* parent);     // 72 high
QWidget* makeLibraryPanel(AppModel& m, QWidget* parent); // takes the rest of the width
QWidget* makeRightColumn(AppModel& m, QWidget* parent);  // 356 wide

// Inside the panels above.
QWidget* makeLevelMeters(AppModel& m, QWidget* parent); // 28 × 58, in the now-playing strip
QWidget* makeFxPadPanel(AppModel& m, QWidget* parent);  // in the right column
QWidget* makeQueuePanel(AppModel& m, QWidget* parent);  // in the right column
QWidget* makeItemEditor(AppModel& m, QWidget* parent);  // in the library column, while a track is edited

// Dialog contents the dialog host builds for the kinds other parts own;
// maxH and listH as the host computes them from the height it is given.
QWidget* makeImportMainView(AppModel& m, QWidget* parent);
QWidget* makeSourceView(AppModel& m, const modal::Source& spec, int maxH, QWidget* parent);
QWidget* makeFxFilesView(AppModel& m, const modal::FxFiles& spec, QWidget* parent);
QWidget* makePlaylistPickView(AppModel& m, QWidget* parent);
QWidget* makePreviewView(AppModel& m, const modal::Preview& spec, int maxH, QWidget* parent);
QWidget* makeMissingView(AppModel& m, const modal::Missing& spec, int maxH, QWidget* parent);
QWidget* makeExportView(AppModel& m, const modal::Export& spec, QWidget* parent);
QWidget* makeGroupEditorView(AppModel& m, const modal::GroupEditor& spec, int listH, QWidget* parent);
