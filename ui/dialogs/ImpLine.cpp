/*
 * Turns the waiting files of a source into editable lines, derives the hint of a line, and gathers
 * the ticked lines for the import. cleanTitle() serves twice: buildImpLines() takes the starting
 * name from it, and lineHint() asks it again whether the file name gave no usable title. The
 * caller owns the lines; the functions that read them change nothing.
 */
#include "ui/dialogs/ImpLine.h"

#include "library/TextUtil.h"
#include "library/Track.h"
#include "ui/dialogs/ImportTexts.h"

#include <algorithm>

namespace tx = importTexts;

namespace quorla {

namespace {

bool isVideoExtension(const QString& dotExtension)
{
    // The entries are lower case with their dot and contains() compares exactly, so ".MP4" or
    // "mp4" would not match.
    static const QStringList video = {QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
                                      QStringLiteral(".3gp")};
    return video.contains(dotExtension);
}

QString fileNameOf(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

std::vector<ImpLine> buildImpLines(const SourceWatcher::Source& source)
{
    std::vector<ImpLine> lines;
    lines.reserve(source.files.size());
    for (const SourceWatcher::SourceFile& f : source.files)
        lines.push_back(ImpLine{f, true, cleanTitle(fileNameOf(f.path)).title, QString()});
    return lines;
}

QString lineFileName(const ImpLine& line)
{
    return fileNameOf(line.file.path);
}

LineHint lineHint(const ImpLine& line)
{
    const QString file = lineFileName(line);
    QStringList parts;
    LineHint hint;
    if (cleanTitle(file).unnamed) {
        hint.unreadable = true;
        parts.append(tx::hintUnreadable);
    } else {
        // Only the last dot splits off the extension: "a.b.mp3" is compared as "a.b", and a name
        // without a dot is compared whole.
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        if (line.name != (dot < 0 ? file : file.left(dot)))
            parts.append(tx::hintCleaned);
    }
    if (isVideoExtension(pathDotExtension(line.file.path)))
        parts.append(tx::hintVideo);
    hint.text = parts.join(tx::hintJoin);
    return hint;
}

CheckedLines checkedLines(const std::vector<ImpLine>& lines)
{
    CheckedLines out;
    for (const ImpLine& l : lines) {
        if (!l.checked)
            continue;
        out.paths.append(l.file.path);
        // The path is the key that ties a name and a tag back to its entry in paths.
        out.names.insert(l.file.path, l.name);
        out.tags.insert(l.file.path, l.tag);
    }
    return out;
}

int checkedCount(const std::vector<ImpLine>& lines)
{
    return int(std::count_if(lines.begin(), lines.end(), [](const ImpLine& l) { return l.checked; }));
}

} // namespace quorla
