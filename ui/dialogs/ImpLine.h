// One waiting file of a watched source as the sheet edits it, and the rules
// that read the lines: the hint a line shows and what importing the checked
// lines hands to the library. No widgets here.
#pragma once

#include "library/SourceWatcher.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorla {

struct ImpLine {
    SourceWatcher::SourceFile file;
    bool checked = true;
    QString name; // the name the track will get
    QString tag;  // the group key; empty: no group
};

// One line per waiting file, in the source's order: ticked, no group, named
// with the cleaned title of the file's name.
std::vector<ImpLine> buildImpLines(const SourceWatcher::Source& source);

// The file's name: the last component of its path.
QString lineFileName(const ImpLine& line);

struct LineHint {
    QString text;            // empty for none
    bool unreadable = false; // a machine-made file name: shown bold in amber
};
LineHint lineHint(const ImpLine& line);

// The checked lines, in list order, as the import takes them: the paths and
// the names and groups keyed by path.
struct CheckedLines {
    QStringList paths;
    QHash<QString, QString> names;
    QHash<QString, QString> tags;
};
CheckedLines checkedLines(const std::vector<ImpLine>& lines);

int checkedCount(const std::vector<ImpLine>& lines);

} // namespace quorla
