#include "model/FilePanels.h"

#include "library/MusicLibrary.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QToolButton>
#include <QTreeView>

namespace {

std::shared_ptr<FilePanelHost>& currentHost()
{
    static std::shared_ptr<FilePanelHost> host;
    return host;
}

QStringList runPanel(const PanelRequest& request)
{
    const std::shared_ptr<FilePanelHost> host = currentHost();
    return host ? host->run(request) : QStringList{};
}

// Qt has no Vietnamese for its own dialog: its tool buttons are named here
// once they exist.
class ToolTipsInVietnamese final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* d = qobject_cast<QFileDialog*>(watched))
                nameToolButtons(*d);
        return false;
    }
    static void nameToolButtons(QFileDialog& d)
    {
        static const std::pair<const char*, const char*> tips[] = {
            {"backButton", "Lùi lại"},
            {"forwardButton", "Tới"},
            {"toParentButton", "Lên thư mục cha"},
            {"newFolderButton", "Tạo thư mục mới"},
            {"listModeButton", "Xem dạng danh sách"},
            {"detailModeButton", "Xem chi tiết"},
        };
        for (const auto& [name, tip] : tips)
            if (auto* b = d.findChild<QToolButton*>(QLatin1String(name)))
                b->setToolTip(QString::fromUtf8(tip));
    }
};

class DialogHost final : public FilePanelHost {
public:
    QStringList run(const PanelRequest& r) override
    {
        QFileDialog d(nullptr);
        prepareFileDialog(d, r);
        if (d.exec() != QDialog::Accepted)
            return {};
        return d.selectedFiles();
    }
};

} // namespace

std::shared_ptr<FilePanelHost> setFilePanelHost(std::shared_ptr<FilePanelHost> host)
{
    return std::exchange(currentHost(), std::move(host));
}

void prepareFileDialog(QFileDialog& d, const PanelRequest& r)
{
    d.setWindowTitle(r.message);
    QStringList patterns;
    for (const QString& t : r.types) // names compare case-sensitively here
        patterns << QStringLiteral("*.") + t << QStringLiteral("*.") + t.toUpper();
    switch (r.kind) {
    case PanelRequest::Kind::files:
        d.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!patterns.isEmpty())
            d.setNameFilter(patterns.join(QLatin1Char(' ')));
        break;
    case PanelRequest::Kind::folders:
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        if (r.multiple) {
            // Only Qt's own dialog lets several folders be chosen at once.
            d.setOption(QFileDialog::DontUseNativeDialog);
            for (auto* view : d.findChildren<QAbstractItemView*>())
                if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
                    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        break;
    case PanelRequest::Kind::save:
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        if (!r.types.isEmpty()) {
            d.setDefaultSuffix(r.types.first());
            d.setNameFilter(patterns.join(QLatin1Char(' ')));
        }
        d.selectFile(r.proposedName);
        break;
    }
    // Last: a change of mode puts Qt's English texts back.
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Thư mục:"));
    d.setLabelText(QFileDialog::FileName, r.kind == PanelRequest::Kind::folders ? QStringLiteral("Tên thư mục:")
                                                                               : QStringLiteral("Tên file:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Loại file:"));
    d.setLabelText(QFileDialog::Accept, r.kind == PanelRequest::Kind::save      ? QStringLiteral("Lưu")
                                        : r.kind == PanelRequest::Kind::folders ? QStringLiteral("Chọn")
                                                                                : QStringLiteral("Mở"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Hủy"));
    ToolTipsInVietnamese::nameToolButtons(d);
    d.installEventFilter(new ToolTipsInVietnamese(&d));
}

std::shared_ptr<FilePanelHost> dialogFilePanelHost()
{
    return std::make_shared<DialogHost>();
}

QStringList chooseFiles(const QString& message, bool multiple, const QStringList& extensions)
{
    PanelRequest r;
    r.kind = PanelRequest::Kind::files;
    r.message = message;
    r.multiple = multiple;
    for (const QString& e : extensions)
        r.types << e.mid(1);
    QStringList out;
    // Whatever the panel allowed, a folder is never taken for a file.
    for (const QString& p : runPanel(r))
        if (!p.isEmpty() && !QFileInfo(p).isDir())
            out << p;
    if (!multiple && out.size() > 1)
        out = out.mid(0, 1);
    return out;
}

QStringList chooseFolders(const QString& message, bool multiple)
{
    PanelRequest r;
    r.kind = PanelRequest::Kind::folders;
    r.message = message;
    r.multiple = multiple;
    QStringList out;
    for (const QString& p : runPanel(r))
        if (QFileInfo(p).isDir())
            out << p;
    if (!multiple && out.size() > 1)
        out = out.mid(0, 1);
    return out;
}

std::optional<QString> chooseSaveURL(const QString& message, const QString& proposedName, const QString& type)
{
    PanelRequest r;
    r.kind = PanelRequest::Kind::save;
    r.message = message;
    r.types = {type};
    r.proposedName = proposedName;
    const QStringList chosen = runPanel(r);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

const QStringList& mediaExtensions()
{
    static const QStringList list = MusicLibrary::audioExtensions() + MusicLibrary::videoExtensions();
    return list;
}
