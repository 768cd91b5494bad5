/*
 * Lays out a group editor: a searchable library list on the left, the group's members on the
 * right, and the controls that move tracks between them. Searches, selections and the filter live
 * in the shared GroupEd, not in the widgets. Search and filter controls change GroupEd and emit
 * changed, while the list controls call body(). changed runs refresh, which asks body() for the
 * rows and writes them into the widgets. A drag is recorded by startDrag, recognised by ownDrag
 * and, when it lands on one of the lists, passed on to body() by dropOn.
 */
#include "ui/groups/GroupEditorPanes.h"

#include "app/AppModel.h"
#include "ui/drag/InAppDrag.h"
#include "ui/groups/CheckToggle.h"
#include "ui/groups/GroupEditorTexts.h"
#include "ui/groups/GroupRowList.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/QField.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

using namespace quorla;
namespace modelTexts = groupEditorTexts;

namespace {

using Lines = ThemedText::Lines;

const quorla::QStyle kGreen{&Theme::green, &Theme::green, Theme::white(), 8, 1.5, std::nullopt, false};
const quorla::QStyle kPlain{&Theme::panel2, &Theme::btnLine, &Theme::ink, 8, 1.5, std::nullopt, false};

QStyleBody* bigButton(const quorla::QStyle& style, const QString& icon, const QString& text, QFont::Weight weight,
                      double spacing, double padding, std::function<void()> action, QWidget* parent)
{
    ButtonLabel label(icon, 15, text);
    label.spacing = spacing;
    return new QStyleBody(style, label, uiFont(14, weight), padding, 36, std::move(action), parent);
}

// The width hint is ignored, so a long text does not widen its row; it needs a stretch or a column
// to get room.
ThemedText* oneLine(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
{
    auto* t = new ThemedText(text, font, color, Lines::one, parent);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return t;
}

QHBoxLayout* row(QWidget* owner, double spacing)
{
    auto* l = new QHBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(int(spacing));
    return l;
}

QVBoxLayout* column(QWidget* owner, double spacing)
{
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(int(spacing));
    return l;
}

} // namespace

GroupEditorPanes::GroupEditorPanes(AppModel& m, GroupEdRef ed, double listH, QWidget* parent)
    : QWidget(parent), m_(m), ed_(std::move(ed))
{
    auto* outer = column(this, 0);
    outer->addWidget(makeTitleRow());
    outer->addSpacing(4);
    auto* help = new ThemedText(modelTexts::help, uiFont(13), &Theme::ink2, Lines::wrap, this);
    outer->addWidget(help);
    outer->addSpacing(12);
    auto* columns = new QWidget(this);
    auto* cols = row(columns, 0);
    cols->addWidget(makeLeftColumn(listH), 1, Qt::AlignTop);
    cols->addWidget(makeMiddleColumn(), 0, Qt::AlignTop);
    cols->addWidget(makeRightColumn(listH), 1, Qt::AlignTop);
    outer->addWidget(columns);
    outer->addSpacing(12);
    outer->addWidget(makeBottomRow());

    // Connected once the widgets exist, since refresh writes to them. The parameter ed was moved
    // from above, so the body of the constructor has to use ed_.
    connect(ed_.get(), &GroupEd::changed, this, &GroupEditorPanes::refresh);
    refresh();
}

QWidget* GroupEditorPanes::makeTitleRow()
{
    auto* w = new QWidget(this);
    auto* l = row(w, 8);
    title_ = oneLine(QString(), uiFont(18, kBold), &Theme::ink, w);
    // The title is shortened to its own width, which only a layout pass settles, so its resizes
    // are watched.
    title_->installEventFilter(this);
    done_ = bigButton(
        kGreen, QStringLiteral("check"), modelTexts::done, kBold, 6, 16, [this] { m_.closeModal(); }, w);
    l->addWidget(title_, 1);
    l->addWidget(done_);
    return w;
}

// Works from the parts kept by refresh, not from the text shown, so a title shortened once grows
// back when there is room. The font used for measuring must stay the same as the title's in
// makeTitleRow.
void GroupEditorPanes::fitTitle()
{
    if (!titleParts_)
        return;
    const QString shown = modelTexts::fittedTitle(titleParts_->name, titleParts_->count, titleParts_->seconds,
                                             QFontMetricsF(uiFont(18, kBold)), title_->width());
    if (shown != title_->text())
        title_->setText(shown);
}

bool GroupEditorPanes::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == title_ && e->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, e);
}

QWidget* GroupEditorPanes::makeLeftColumn(double listH)
{
    auto* w = new QWidget(this);
    auto* l = column(w, 6);

    auto* head = new QWidget(w);
    head->setFixedHeight(26);
    auto* hl = row(head, 8);
    leftCount_ = oneLine(QString(), uiFont(13, kBold), &Theme::amberText, head);
    leftAll_ = new HBtn(
        modelTexts::selectAll, 26, [this] { body().selectAll(false); }, std::nullopt, std::nullopt, std::nullopt, head);
    hl->addWidget(leftCount_, 1);
    hl->addWidget(leftAll_);
    l->addWidget(head);

    auto* pick = new QWidget(w);
    auto* pl = row(pick, 6);
    picker_ = new QStyleBody(
        quorla::QStyle{&Theme::panel2, &Theme::btnLine, &Theme::ink, 6, 1.5, std::nullopt, false},
        ButtonLabel(QString()), uiFont(13, kMedium), 10, 30, [this] { openSourceMenu(); }, pick);
    picker_->setElide(true);
    picker_->setFixedWidth(180);
    leftField_ = new QField(modelTexts::leftSearch, 30, 13, false, pick);
    leftField_->onEdit([this](const QString& t) {
        if (t == ed_->leftFind)
            return;
        ed_->leftFind = t;
        // Typing in the library's search changes nothing on the right: over
        // a large library each keystroke recomputes only the left pane.
        leftOnly_ = true;
        // emit runs refresh before it returns, since the connection is direct within one thread,
        // so the flag covers this one round only. Left set, it would keep later refreshes from
        // updating the right pane.
        emit ed_->changed();
        leftOnly_ = false;
    });
    pl->addWidget(picker_);
    pl->addWidget(leftField_, 1);
    l->addWidget(pick);

    hide_ = new CheckToggle(modelTexts::hideIn, 12.5, w);
    connect(hide_, &CheckToggle::toggled, this, [this](bool on) {
        if (on == ed_->hideIn)
            return;
        ed_->hideIn = on;
        emit ed_->changed();
    });
    l->addWidget(hide_);

    GroupRowList::Hooks hooks;
    hooks.click = [this](int64_t id, Qt::KeyboardModifiers mods) {
        // Ctrl and Meta are passed as one flag, so either key works. The first argument tells
        // body() the pane: false is left, true is right.
        body().rowClick(false, id, mods & Qt::ShiftModifier, mods & (Qt::ControlModifier | Qt::MetaModifier));
    };
    hooks.doubleClick = [this](const TrackRef& t) { body().rowDoubleClick(false, t); };
    hooks.startDrag = [this](int64_t id) { startDrag(false, id); };
    hooks.ownDrag = [this](const QMimeData* data) { return ownDrag(data); };
    // Asked anew on each call. An empty dragFrom_ compares unequal to right, so without a drag
    // this is false.
    hooks.dragFromRight = [this] { return dragFrom_ == GedDrag::right; };
    hooks.drop = [this](int index) { dropOn(false, index); };
    left_ = new GroupRowList(false, listH, std::move(hooks), w);
    l->addWidget(left_);
    return w;
}

QWidget* GroupEditorPanes::makeMiddleColumn()
{
    auto* w = new QWidget(this);
    w->setFixedWidth(160);
    auto* l = column(w, 10);
    l->setContentsMargins(14, 60, 14, 0);
    // The labels fill the column: no padding of their own.
    add_ = bigButton(
        kGreen, QStringLiteral("chev-right"), modelTexts::add, kBold, 4, 0, [this] { body().addSelected(); }, w);
    remove_ = bigButton(
        kPlain, QStringLiteral("chev-left"), modelTexts::remove, kSemibold, 4, 0, [this] { body().removeSelected(); }, w);
    for (QStyleBody* b : {add_, remove_}) {
        b->setElide(true);
        // Expanding gives both buttons the full 160 - 14 - 14 = 132, whatever their labels.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        l->addWidget(b);
    }
    l->addStretch(1);
    return w;
}

QWidget* GroupEditorPanes::makeRightColumn(double listH)
{
    auto* w = new QWidget(this);
    auto* l = column(w, 6);

    auto* head = new QWidget(w);
    head->setFixedHeight(26);
    auto* hl = row(head, 4);
    rightCount_ = oneLine(QString(), uiFont(13, kBold), &Theme::greenText, head);
    IconBtn::Options small;
    small.radius = 6;
    up_ = new IconBtn(
        QStringLiteral("chev-up"), 15, 30, 26, modelTexts::moveUp, [this] { body().moveSelected(-1); }, small, head);
    down_ = new IconBtn(
        QStringLiteral("chev-down"), 15, 30, 26, modelTexts::moveDown, [this] { body().moveSelected(+1); }, small, head);
    rightAll_ = new HBtn(
        modelTexts::selectAll, 26, [this] { body().selectAll(true); }, std::nullopt, std::nullopt, std::nullopt, head);
    hl->addWidget(rightCount_, 1);
    hl->addWidget(up_);
    hl->addWidget(down_);
    hl->addWidget(rightAll_);
    l->addWidget(head);

    rightField_ = new QField(modelTexts::rightSearch, 30, 13, false, w);
    rightField_->onEdit([this](const QString& t) {
        if (t == ed_->rightFind)
            return;
        ed_->rightFind = t;
        // leftOnly_ stays false here, as the right rows depend on this search and need the full
        // refresh.
        emit ed_->changed();
    });
    l->addWidget(rightField_);

    auto* hint = oneLine(modelTexts::rightHint, uiFont(12.5), &Theme::ink2, w);
    hint->setSpacing(1, 1);
    l->addWidget(hint);

    GroupRowList::Hooks hooks;
    hooks.click = [this](int64_t id, Qt::KeyboardModifiers mods) {
        body().rowClick(true, id, mods & Qt::ShiftModifier, mods & (Qt::ControlModifier | Qt::MetaModifier));
    };
    hooks.doubleClick = [this](const TrackRef& t) { body().rowDoubleClick(true, t); };
    hooks.startDrag = [this](int64_t id) { startDrag(true, id); };
    hooks.ownDrag = [this](const QMimeData* data) { return ownDrag(data); };
    hooks.dragFromRight = [this] { return dragFrom_ == GedDrag::right; };
    hooks.drop = [this](int index) { dropOn(true, index); };
    right_ = new GroupRowList(true, listH, std::move(hooks), w);
    l->addWidget(right_);
    return w;
}

QWidget* GroupEditorPanes::makeBottomRow()
{
    auto* w = new QWidget(this);
    auto* l = row(w, 8);
    status_ = oneLine(QString(), uiFont(13), &Theme::ink2, w);
    enqueue_ = bigButton(
        kPlain, QStringLiteral("list-plus"), modelTexts::enqueue, kSemibold, 6, 14,
        [this] {
            const GroupEdRef ed = ed_; // the toast's redraw may replace this view
            if (const GroupRef g = body().group()) {
                // The answer goes into GroupEd rather than into status_, so it shows in whichever
                // view listens to it. From this call on only the locals ed and g are used.
                ed->status = m_.enqueueGroup(g, false);
                emit ed->changed();
            }
        },
        w);
    enqueue_->setToolTip(modelTexts::enqueueHelp);
    replace_ = new DlgBtn(
        modelTexts::replaceQueue, BtnKind::secondary, 36,
        [this] {
            if (const GroupRef g = body().group())
                m_.askReplaceQueueByGroup(g);
        },
        w);
    l->addWidget(status_, 1);
    l->addWidget(enqueue_);
    l->addWidget(replace_);
    return w;
}

// A built-in source wins over a group; a key that fits neither, such as that of a group gone
// meanwhile, gives an empty label.
QString GroupEditorPanes::sourceLabel() const
{
    for (const auto& chip : libraryTexts::builtInChips)
        if (ed_->source == QLatin1String(chip.key))
            return QString::fromUtf8(chip.label);
    if (const GroupRef g = m_.findGroup(ed_->source))
        return modelTexts::groupEntry(g->name);
    return {};
}

void GroupEditorPanes::openSourceMenu()
{
    // popup returns while the menu is still open, so the menu has to outlive this method. It is
    // kept in menu_ and deleted at the next opening.
    delete menu_;
    menu_ = new QMenu(this);
    auto entry = [this](const QString& label, const QString& key) {
        QAction* a = menu_->addAction(label);
        a->setCheckable(true);
        a->setChecked(key == ed_->source);
        // key is copied, because the reference passed to entry may be gone by the time the action
        // fires.
        connect(a, &QAction::triggered, this, [this, key] {
            if (key == ed_->source)
                return;
            ed_->source = key;
            emit ed_->changed();
        });
    };
    for (const auto& chip : libraryTexts::builtInChips)
        entry(QString::fromUtf8(chip.label), QString::fromLatin1(chip.key));
    // The edited group is not offered as a source for itself.
    for (const GroupRef& g : m_.groups())
        if (g->key != ed_->key)
            entry(modelTexts::groupEntry(g->name), g->key);
    menu_->popup(picker_->mapToGlobal(QPoint(0, picker_->height())));
}

void GroupEditorPanes::refreshLeft(const GroupEditorBody& b)
{
    TrackList rows = b.leftList();
    leftCount_->setText(modelTexts::leftCount(int(rows.size()), int(ed_->leftSel.size())));
    add_->setEnabled(!ed_->leftSel.isEmpty());
    // rows is moved from here, so its size has to be read before. The last argument is empty, as
    // only the right pane is given positions.
    left_->setRows(std::move(rows), ed_->leftSel, ed_->key, {});
}

void GroupEditorPanes::refresh()
{
    const GroupEditorBody b = body();
    const GroupRef g = b.group();
    if (!g)
        return; // the view shows its placeholder instead
    if (leftOnly_) {
        refreshLeft(b);
        return;
    }
    // members is the whole group, shownMembers only what the search leaves. Title, count, play
    // time and positions come from the whole: with 3 hits among 12 tracks the count still gets 12.
    const std::vector<TrackRef> members = b.groupList();
    const std::vector<TrackRef> shownMembers = b.rightRows(members);
    const GroupEd& ed = *ed_;

    titleParts_ = TitleParts{g->name, int(members.size()), playTime(members)};
    fitTitle();
    rightCount_->setText(modelTexts::rightCount(int(members.size())));
    status_->setText(ed.status);
    picker_->setLabel(ButtonLabel(sourceLabel()));
    // Setting an unchanged text could throw the cursor to the end while the operator types in the
    // middle of it.
    if (leftField_->text() != ed.leftFind)
        leftField_->setText(ed.leftFind);
    if (rightField_->text() != ed.rightFind)
        rightField_->setText(ed.rightFind);
    {
        // Keeps setChecked from emitting toggled in the middle of a refresh.
        const QSignalBlocker quiet(hide_);
        hide_->setChecked(ed.hideIn);
    }
    for (QStyleBody* button : {remove_, up_, down_})
        button->setEnabled(!ed.rightSel.isEmpty());
    // Depends on the whole group, not on the search: with no hits shown, the group can still be
    // queued.
    for (QStyleBody* button : {enqueue_, replace_})
        button->setEnabled(!members.empty());

    refreshLeft(b);
    right_->setRows(TrackList(shownMembers), ed.rightSel, ed.key, GroupEditorBody::positions(members));
}

// Both tests are needed: the data's mark tells that group rows are dragged, dragFrom_ that the
// drag began in this view.
bool GroupEditorPanes::ownDrag(const QMimeData* data) const
{
    return dragFrom_ && dnd::ownDragSource(data) == dnd::DragSource::groupRow;
}

// Needs the row to be in the pane's current list, which gives its track and picture; an id not
// found there starts no drag. dragRows decides which rows travel with it.
void GroupEditorPanes::startDrag(bool right, int64_t id)
{
    GroupRowList* pane = right ? right_ : left_;
    TrackRef track;
    QPixmap image;
    for (size_t i = 0; i < pane->rows().size(); ++i) {
        if (pane->rows()[i]->id == id) {
            track = pane->rows()[i];
            image = pane->grab(pane->rowOnWidget(int(i))); // the row itself is the drag's picture
            break;
        }
    }
    if (!track)
        return;
    // Set before startRowDrag, because the panes' hooks read this state while the drag is running.
    dragIds_ = body().dragRows(right, id);
    dragFrom_ = right ? GedDrag::right : GedDrag::left;

    const QPointer<GroupEditorPanes> self(this);
    dnd::startRowDrag(m_, pane, dnd::DragSource::groupRow, track, image);
    // The view may have been deleted while the drag ran. Then no member may be touched, so this
    // check comes before the clearing below.
    if (!self)
        return;
    // However the drag ended (a drop here, elsewhere, Esc), nothing of it may
    // outlive it: a later text dropped from another program must find no
    // rows to move.
    dragFrom_.reset();
    dragIds_.clear();
    left_->clearDragHover();
    right_->clearDragHover();
}

// Takes the recorded rows once: dragFrom_ is cleared before the move, so a second drop returns at
// the first test. For rows 4 and 7 taken from the right and dropped on the left at index 2, body()
// gets the origin and both ids, and the index is not used.
void GroupEditorPanes::dropOn(bool right, int index)
{
    if (!dragFrom_)
        return;
    const GedDrag from = *dragFrom_;
    const QList<int64_t> ids = dragIds_;
    dragFrom_.reset();
    if (right)
        body().dropOnRight(from, ids, index);
    else
        body().dropOnLeft(from, ids);
}
