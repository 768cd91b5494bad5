// The watched-source sheet: the files waiting in one source, each with a
// tick, a name and a group, imported together. The lines are made when the
// sheet appears and live only as long as it is shown; the header's count
// and whether the source still exists are read from the model at each
// redraw.
#pragma once

#include "ui/dialogs/ImpLine.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AppModel;

namespace quorla {

class DlgBtn;
class HeadRow;
class SourceLineList;
class ThemedCheckBox;

class SourceView : public QWidget {
    Q_OBJECT
public:
    SourceView(AppModel& m, const QString& key, int maxH, QWidget* parent = nullptr);

    void buildLines(const SourceWatcher::Source& source);
    void recount();
    // Back to the import dialog, in place of this sheet.
    void back();
    void importChecked(bool queue);

    std::vector<ImpLine>& lines() { return lines_; }
    bool copy() const { return copy_; }
    int count() const { return count_; }
    // Whether the sheet shows the "source gone" layout.
    bool gone() const { return gone_; }
    HeadRow* head() const { return head_; }
    SourceLineList* list() const { return list_; }
    ThemedCheckBox* copyBox() const { return copyBox_; }
    DlgBtn* queueButton() const { return queueButton_; }
    DlgBtn* importButton() const { return importButton_; }

private:
    std::optional<SourceWatcher::Source> source() const;
    void refresh();
    void showFound(const SourceWatcher::Source& source);
    void showGone();
    void replaceBody(QWidget* body);

    AppModel& m_;
    const QString key_;
    const int maxH_;
    std::vector<ImpLine> lines_;
    bool copy_ = true;
    int count_ = 0;
    bool gone_ = false;
    QWidget* body_ = nullptr;
    HeadRow* head_ = nullptr;
    SourceLineList* list_ = nullptr;
    ThemedCheckBox* copyBox_ = nullptr;
    DlgBtn* queueButton_ = nullptr;
    DlgBtn* importButton_ = nullptr;
};

} // namespace quorla
