// The package export dialog: what the file will hold, a refusal while any
// file is missing, the size estimate and the proposed name; "Xuất file" asks
// where to save and hands everything to the model's export.
//
// The existence checks and the estimate are a system call per file: they run
// when the dialog opens and on every redraw signal, in the background
// (FileScanner), never in a paint. Until the first check of a long list has
// ended its numbers show "…" and the export waits.
#pragma once

#include "ui/dialogs/FileScan.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QHBoxLayout;
class QVBoxLayout;

namespace quorla {

class DlgBtn;
class MissBar;
class QField;
class TargetOption;
class ThemedText;

class ExportView : public QWidget {
    Q_OBJECT
public:
    ExportView(AppModel& m, bool useQueue, QWidget* parent = nullptr);

    // The "Xuất file" button: refuses an empty name with a warning, else asks
    // for the target and starts the export.
    void exportFile();
    // The "Tìm bài thiếu…" button: the missing-file dialog of this list.
    void findMissing();

    bool checking() const { return scanner_.busy(); }
    const std::optional<ScanResult>& lastCheck() const { return scan_; }
    const QString& listSub() const { return listSub_; }
    const QString& queueSub() const { return queueSub_; }
    TargetOption* listOption() const { return listOption_; }
    TargetOption* queueOption() const { return queueOption_; }
    ThemedText* contentsLine() const { return contents_; }
    ThemedText* sizeLine() const { return size_; }
    MissBar* missBar() const { return missBar_; }
    QField* nameField() const { return field_; }
    DlgBtn* exportButton() const { return export_; }

private:
    void refresh();
    void showCheck(const ScanResult& r);
    void showOptions();
    void showMissing(int entries);
    std::vector<TrackRef> sourceList() const;
    ScanSource scanSource() const;
    int effectCount() const;

    AppModel& m_;
    const bool useQueue_;
    QString name_;
    QString listSub_, queueSub_;
    std::optional<ScanResult> scan_;
    int missShown_ = 0;

    QHBoxLayout* options_;
    TargetOption* listOption_ = nullptr;
    TargetOption* queueOption_ = nullptr;
    ThemedText* contents_;
    ThemedText* size_;
    QVBoxLayout* missSlot_;
    MissBar* missBar_ = nullptr;
    QField* field_;
    DlgBtn* export_;
    FileScanner scanner_;
};

} // namespace quorla
