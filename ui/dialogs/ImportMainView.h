// The import dialog: every way of bringing music into the library in one
// place. It keeps nothing of its own: the waiting sources, the watched
// folders and their counts are read from the model at each redraw, and every
// button calls one model operation.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class AppModel;

namespace quorla {

class ImpRow;

class ImportMainView : public QWidget {
    Q_OBJECT
public:
    ImportMainView(AppModel& m, QWidget* parent = nullptr);

    // What the lists show, as read from the model.
    struct SourceRow {
        QString key, title, whereText;
        qsizetype files = 0;
        bool operator==(const SourceRow&) const = default;
    };
    struct FolderRow {
        QString path;
        qsizetype tracks = 0;
        bool operator==(const FolderRow&) const = default;
    };
    struct Lists {
        std::vector<SourceRow> sources;
        std::vector<FolderRow> folders;
        bool operator==(const Lists&) const = default;
    };
    static Lists read(const AppModel& m);

    // The rows shown now, sources first.
    std::vector<ImpRow*> sourceRows() const;
    std::vector<ImpRow*> folderRows() const;

private:
    void refresh();
    void rebuild(QWidget* list);
    QWidget* dropContent();
    QWidget* addRow();

    AppModel& m_;
    Lists shown_;
    QWidget* sources_;
    QWidget* folders_;
};

} // namespace quorla
