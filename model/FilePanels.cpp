#include "model/FilePanels.h"

#include "library/MusicLibrary.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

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

// The widest text of a few samples.
int widest(const QFontMetrics& fm, const QStringList& texts)
{
    int w = 0;
    for (const QString& t : texts)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

// Qt's own dialog opens at its size hint, too narrow for its own columns:
// dates, sizes and the home folder's name came out cut. Here the sidebar
// gets the width of its longest place, the columns the width of the widest
// text each can hold (sizes, the allowed types, dates in the system's short
// form) beside room for a file name, and the dialog the sum, within the
// screen. Once a folder is read, a column whose texts came out wider still
// grows. Nothing happens for the desktop's own dialog (no such widgets).
class QtDialogFit final : public QObject {
public:
    QtDialogFit(QFileDialog& d, const QStringList& types, bool fitted) : QObject(&d), types_(types), fitted_(fitted)
    {
    }

    // False when the dialog has no widgets of Qt's own (yet).
    static bool apply(QFileDialog& d, const QStringList& types)
    {
        auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* sidebar = d.findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = d.findChild<QSplitter*>(QStringLiteral("splitter"));
        if (!tree || !sidebar || !splitter || !tree->header() || tree->header()->count() < 4)
            return false;
        QHeaderView* header = tree->header();
        const QFontMetrics fm = tree->fontMetrics();
        const int pad = fm.horizontalAdvance(QStringLiteral("MM")); // a cell's margins and its sort arrow
        const QLocale locale = QLocale::system();

        QStringList sizes;
        for (qint64 bytes : {qint64(1023), qint64(1000) * 1024 - 1, qint64(1000) * 1024 * 1024 - 1,
                             qint64(1000) * 1024 * 1024 * 1024 - 1})
            sizes << locale.formattedDataSize(bytes);
        QStringList kinds{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
        const QMimeDatabase mimes;
        for (const QString& t : types) {
            const QMimeType m = mimes.mimeTypeForFile(QStringLiteral("x.") + t, QMimeDatabase::MatchExtension);
            kinds << (m.comment().isEmpty() ? m.name() : m.comment());
        }
        QStringList dates;
        for (const QTime& t : {QTime(10, 58, 58), QTime(23, 59, 59)})
            dates << locale.toString(QDateTime(QDate(2026, 12, 28), t), QLocale::ShortFormat);

        int cols[4] = {fm.horizontalAdvance(QLatin1Char('x')) * 34, widest(fm, sizes), widest(fm, kinds),
                       widest(fm, dates)};
        for (int i = 0; i < 4; ++i) {
            cols[i] = std::max(cols[i] + pad, header->sectionSizeHint(i));
            header->resizeSection(i, cols[i]);
        }
        int places = 0;
        for (int row = 0; sidebar->model() && row < sidebar->model()->rowCount(); ++row)
            places = std::max(places, sidebar->sizeHintForIndex(sidebar->model()->index(row, 0)).width());
        places += 2 * sidebar->frameWidth() + pad;

        const QStyle* st = d.style();
        const QMargins m = d.layout() ? d.layout()->contentsMargins() : QMargins();
        const int scroll = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        const int width = m.left() + m.right() + places + splitter->handleWidth() + cols[0] + cols[1] + cols[2]
                          + cols[3] + 2 * tree->frameWidth() + scroll + pad;
        const int height = std::max(d.height(), fm.lineSpacing() * 36);
        QSize size(std::max(width, d.width()), height);
        const QScreen* screen = d.screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        if (room.isValid())
            size = size.boundedTo(room.size() * 19 / 20);
        const QPoint centre = d.geometry().center();
        d.resize(size);
        // Placed already (as it shows): kept centred where it was put, on
        // the screen. Not yet: the dialog centres itself as it shows.
        if (room.isValid() && d.testAttribute(Qt::WA_Moved)) {
            QRect r(QPoint(), size);
            r.moveCenter(centre);
            r.moveLeft(std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - size.width())));
            r.moveTop(std::clamp(r.top(), room.top(), std::max(room.top(), room.bottom() - size.height())));
            d.move(r.topLeft());
        }
        splitter->setSizes({places, size.width() - places});

        // The type list whole, however narrow the dialog is made: it was cut
        // in the middle of a type.
        if (auto* typeList = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            QStyleOptionComboBox o;
            o.initFrom(typeList);
            const QFontMetrics tfm = typeList->fontMetrics();
            int text = 0;
            for (int i = 0; i < typeList->count(); ++i)
                text = std::max(text, tfm.horizontalAdvance(typeList->itemText(i)));
            typeList->setMinimumWidth(
                st->sizeFromContents(QStyle::CT_ComboBox, &o, QSize(text, tfm.height()), typeList).width());
        }

        // What a folder really holds may be wider than the samples.
        if (auto* files = d.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] {
                QHeaderView* h = tree->header();
                for (int i = 1; i < h->count() - 1; ++i)
                    h->resizeSection(
                        i, std::max(h->sectionSize(i), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(i)));
            });
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Qt builds its own dialog's widgets only as it shows.
        if (e->type() == QEvent::Show && !fitted_)
            if (auto* d = qobject_cast<QFileDialog*>(watched))
                fitted_ = apply(*d, types_);
        return false;
    }

private:
    QStringList types_;
    bool fitted_;
};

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

const QString kOpen = QStringLiteral("Mở");

// Qt's own dialog names its accept button anew, in English, for a moment of
// its own: a folder typed into the name field reads "Open" there, whatever
// label was set. That one word is translated for it; its other texts are set
// on each dialog.
class QtDialogWords final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QFileDialog") == 0 && qstrcmp(source, "&Open") == 0)
            return kOpen;
        return {};
    }
};

// Once, before the first dialog is made: installing a translator tells every
// window then open that the language changed, and a file dialog told so puts
// Qt's English texts back.
void installQtDialogWords()
{
    static const bool installed = [] {
        return QCoreApplication::installTranslator(new QtDialogWords(QCoreApplication::instance()));
    }();
    (void)installed;
}

// One use of the panels: what is asked for and the message without the
// track's name or the pad's number in it, so that every pad's file panel is
// one use and the music panels another.
QString purposeOf(const PanelRequest& r)
{
    QString message = r.message;
    const qsizetype cut = message.indexOf(QRegularExpression(QStringLiteral("[“\\d]")));
    if (cut >= 0)
        message.truncate(cut);
    return QString::number(int(r.kind)) + QLatin1Char('|') + r.types.join(QLatin1Char(' ')) + QLatin1Char('|')
           + message;
}

class DialogHost final : public FilePanelHost {
public:
    DialogHost() { installQtDialogWords(); }
    QStringList run(const PanelRequest& r) override
    {
        QFileDialog d(nullptr);
        const QString purpose = purposeOf(r);
        d.setDirectory(panelStartFolder(lastFolders_.value(purpose)));
        prepareFileDialog(d, r);
        if (d.exec() != QDialog::Accepted)
            return {};
        lastFolders_.insert(purpose, d.directory().absolutePath());
        return d.selectedFiles();
    }

private:
    // For this run only: where each use of the panels was last answered.
    QHash<QString, QString> lastFolders_;
};

} // namespace

std::shared_ptr<FilePanelHost> setFilePanelHost(std::shared_ptr<FilePanelHost> host)
{
    return std::exchange(currentHost(), std::move(host));
}

void prepareFileDialog(QFileDialog& d, const PanelRequest& r)
{
    d.setWindowTitle(r.message);
    QStringList patterns, shown;
    for (const QString& t : r.types) { // names compare case-sensitively here
        patterns << QStringLiteral("*.") + t << QStringLiteral("*.") + t.toUpper();
        shown << QStringLiteral("*.") + t;
    }
    // The type list shows each type once, in small letters, and whole: with
    // both cases of every type it was cut in the middle of the list.
    const QString filter = shown.join(QLatin1Char(' ')) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                           + QLatin1Char(')');
    if (!patterns.isEmpty())
        d.setOption(QFileDialog::HideNameFilterDetails);
    switch (r.kind) {
    case PanelRequest::Kind::files:
        d.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!patterns.isEmpty())
            d.setNameFilter(filter);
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
            d.setNameFilter(filter);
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
                                                                                : kOpen);
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Hủy"));
    ToolTipsInVietnamese::nameToolButtons(d);
    d.installEventFilter(new ToolTipsInVietnamese(&d));
    // Widgets made already (Qt's own dialog asked for): fitted now, else
    // when Qt makes them as it shows.
    d.installEventFilter(new QtDialogFit(d, r.types, QtDialogFit::apply(d, r.types)));
}

QString panelStartFolder(const QString& lastUsed)
{
    for (const QString& f :
         {lastUsed, QStandardPaths::writableLocation(QStandardPaths::MusicLocation), QDir::homePath()})
        if (!f.isEmpty() && QFileInfo(f).isDir())
            return f;
    return QDir::homePath();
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
