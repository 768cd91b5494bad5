// The open group editor's state: which group it edits and what each pane
// shows and has selected. Lives only while the group editor is the open
// dialog.
#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class GroupEd {
public:
    QString key;                        // the edited group
    QString source = QStringLiteral("all"); // chip key of the left pane
    QString searchLeft;
    QString searchRight;
    bool hideIn = false;                // hide tracks already in the group
    QSet<int64_t> selLeft;
    QSet<int64_t> selRight;
    bool focusRight = false;
    QString status;
    std::optional<int64_t> anchorLeft;  // shift-click anchors
    std::optional<int64_t> anchorRight;

    static std::shared_ptr<GroupEd> init(const QString& groupKey)
    {
        auto g = std::make_shared<GroupEd>();
        g->key = groupKey;
        return g;
    }
};

using GroupEdRef = std::shared_ptr<GroupEd>;
