// The open group editor's state: which group it edits, what each pane shows
// and has selected, and the status line. Lives only while the group editor is
// the open dialog (AppModel::ged); every new opening starts from the values
// below. Main thread only.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class GroupEd : public QObject {
    Q_OBJECT
public:
    const QString key;                      // the edited group
    QString source = QStringLiteral("all"); // built-in chip key or another group's key
    QString leftFind;
    QString rightFind;
    bool hideIn = false; // hide tracks already in the group from the left pane
    QSet<int64_t> leftSel;
    QSet<int64_t> rightSel;
    bool focusRight = false; // the right pane was clicked last: Ctrl+A selects there
    QString status;
    std::optional<int64_t> leftAnchor; // start of a Shift range
    std::optional<int64_t> rightAnchor;

    explicit GroupEd(const QString& groupKey) : key(groupKey) {}

    static std::shared_ptr<GroupEd> init(const QString& groupKey) { return std::make_shared<GroupEd>(groupKey); }

signals:
    // Any field above changed; the editor redraws.
    void changed();
};

using GroupEdRef = std::shared_ptr<GroupEd>;
