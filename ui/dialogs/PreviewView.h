// Step 2 of the playlist import: what the chosen file holds and how it meets
// this machine, where its music goes and which of its extras are taken over.
// Nothing changes until the import button; going to another target, back to
// step 1 or refreshing after a relink opens the dialog afresh.
#pragma once

#include "ui/dialogs/PreviewFacts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppModel;
class Playlist;

namespace modal {
struct Preview;
}

namespace quorla {

class DlgBtn;
class MissBar;
class TargetOption;
class ThemedText;
class WrapCheck;

class PreviewView : public QWidget {
    Q_OBJECT
public:
    PreviewView(AppModel& m, const modal::Preview& spec, int maxH, QWidget* parent = nullptr);

    // The parts of what is shown now (a model change may rebuild them).
    const PreviewFacts& facts() const { return facts_; }
    QString summary() const;
    // A package's size unpacked; empty for an M3U list.
    QString unpackedLine() const;
    MissBar* missBar() const { return missBar_; }
    QList<QWidget*> missButtons() const { return missButtons_; }
    QList<TargetOption*> targets() const { return targets_; }
    WrapCheck* paramsSwitch() const { return paramsSwitch_; }
    WrapCheck* fxSwitch() const { return fxSwitch_; }
    WrapCheck* groupSwitch() const { return groupSwitch_; }
    QWidget* rowList() const { return rowList_; }
    QWidget* otherFileButton() const { return otherFile_; }
    DlgBtn* importButton() const { return import_; }

    void pickTarget(const QString& target);
    void resolveAndRefresh();
    void chooseOtherFile();
    void startImport();

private:
    void refresh();
    void build();
    void relink(bool folder);

    AppModel& m_;
    std::shared_ptr<Playlist> pl_;
    QString target_;
    int maxH_;
    bool params_;
    bool useFx_;
    bool useGroup_ = true;
    bool importing_ = false;
    LibraryMatches matches_;
    PreviewFacts facts_;

    QWidget* body_ = nullptr;
    ThemedText* summary_ = nullptr;
    ThemedText* unpacked_ = nullptr;
    QWidget* rowList_ = nullptr;
    MissBar* missBar_ = nullptr;
    QList<QWidget*> missButtons_;
    QList<TargetOption*> targets_;
    WrapCheck* paramsSwitch_ = nullptr;
    WrapCheck* fxSwitch_ = nullptr;
    WrapCheck* groupSwitch_ = nullptr;
    QWidget* otherFile_ = nullptr;
    DlgBtn* import_ = nullptr;
};

} // namespace quorla
