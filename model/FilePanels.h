// The modal open and save panels through which the operator picks music
// files, folders, a playlist or an export target. Every caller goes through
// these three functions, so all panels behave the same: a message line, a
// fixed set of allowed types, and nothing when the operator cancels.
//
// The panels themselves sit behind FilePanelHost, so a test can answer them.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileDialog;

// What one panel asks.
struct PanelRequest {
    enum class Kind { files, folders, save };
    Kind kind = Kind::files;
    QString message;
    bool multiple = false;
    QStringList types;       // extensions without the dot ("mp3")
    QString proposedName;    // save panels only
};

// Runs one panel modally; cancelling gives an empty list. A save panel gives
// at most one path.
class FilePanelHost {
public:
    virtual ~FilePanelHost() = default;
    virtual QStringList run(const PanelRequest& request) = 0;
};

// The host used from now on (none: every panel answers as cancelled). The
// previous one is returned so that a test can put it back.
std::shared_ptr<FilePanelHost> setFilePanelHost(std::shared_ptr<FilePanelHost> host);
// The platform's file dialogs: the desktop's own where its platform theme
// offers one, else Qt's, which speaks Vietnamese through the texts below.
std::shared_ptr<FilePanelHost> dialogFilePanelHost();
// Sets a dialog up for the request: modes, types, title, every label and
// button text, and for Qt's own dialog a size that shows its columns whole.
void prepareFileDialog(QFileDialog& dialog, const PanelRequest& request);
// The folder a panel opens in: the one it was last answered in for the same
// use during this run, else the music folder, else home; a folder that is
// gone is passed over.
QString panelStartFolder(const QString& lastUsed);

// extensions: with their leading dot (".mp3").
QStringList chooseFiles(const QString& message, bool multiple, const QStringList& extensions);
QStringList chooseFolders(const QString& message, bool multiple);
// type: one extension without a dot ("quorlist").
std::optional<QString> chooseSaveURL(const QString& message, const QString& proposedName, const QString& type);

// The audio extensions followed by the video extensions, each with its dot.
const QStringList& mediaExtensions();
