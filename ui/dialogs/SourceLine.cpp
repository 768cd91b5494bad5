/*
 * One row of the sheet, a view onto an ImpLine that it doesn't own. Binding copies the line's
 * values into the tick, name field and group picker; from then on the controls write straight back
 * through the line pointer. That pointer doubles as a guard: while it is null, the edit handlers
 * return without storing anything. The hint has no widget of its own: its text is kept here and
 * painted into the space that the layout reserves.
 */
#include "ui/dialogs/SourceLine.h"

#include "app/AppModel.h"
#include "ui/dialogs/ImportTexts.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/QField.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace tx = importTexts;

namespace quorla {

namespace {
constexpr int kHintWidth = 220;
constexpr int kPickerWidth = 130;
constexpr int kGap = 8;
} // namespace

SourceLine::SourceLine(AppModel& m, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_(m), changed_(std::move(changed)), check_(new ThemedCheckBox(QString(), uiFont(13), this)),
      field_(new QField(QString(), 28, 13.5, false, this)),
      picker_(new QStyleBody(QStyle{&Theme::panel2, &Theme::btnLine, &Theme::ink, 6, 1.5, std::nullopt, false},
                             ButtonLabel(tx::noGroup), uiFont(13), 10, 28, [this] { openGroupMenu(); }, this)),
      // The layout puts no spacing beside a spacer: the hint's gap is in it.
      hintBox_(new QSpacerItem(kGap + kHintWidth, 10, QSizePolicy::Fixed, QSizePolicy::Minimum))
{
    // The picker's width is fixed so that the columns line up from row to row; a longer group name
    // is elided.
    picker_->setElide(true);
    picker_->setFixedWidth(kPickerWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(kGap);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(picker_, 0, Qt::AlignVCenter);
    row->addSpacerItem(hintBox_);
    // The list works out row positions and scroll range from kHeight alone, so a row must not take
    // any other height.
    setFixedHeight(kHeight);

    connect(check_, &QCheckBox::toggled, this, [this](bool on) {
        if (!line_)
            return;
        // Stored before the callback runs, because the callback counts the ticks by reading the
        // lines.
        line_->checked = on;
        changed_();
    });
    field_->onEdit([this](const QString& text) {
        if (!line_)
            return;
        line_->name = text;
        // The hint is worked out from the line, so the new name has to be in it first. The changed
        // callback is not called here: it is for ticks only.
        hint_ = lineHint(*line_);
        update();
    });
}

// Expects a real line, since it is dereferenced without a test. Binding the same line at the same
// index again does nothing, which leaves the focus and the text being typed alone.
void SourceLine::bind(ImpLine* line, int index)
{
    if (line == line_ && index == index_)
        return;
    // The row now stands for another file: what was being typed belonged to
    // the one before.
    if (field_->editor()->hasFocus())
        field_->editor()->clearFocus();
    line_ = nullptr; // no edit reaches a line while the controls are set
    {
        const QSignalBlocker quiet(check_);
        check_->setChecked(line->checked);
    }
    field_->setText(line->name);
    // Set only once the tick and the field hold the new values; from here on edits reach this
    // line.
    line_ = line;
    index_ = index;
    const QString file = lineFileName(*line);
    check_->setToolTip(file);
    field_->setToolTip(tx::originalName(file));
    hint_ = lineHint(*line);
    refreshGroup();
    update();
}

// An empty tag means no group. Otherwise the tag is looked up among the model's groups at each
// call, so a renamed group shows its new name.
QString SourceLine::groupLabel() const
{
    if (!line_ || line_->tag.isEmpty())
        return tx::noGroup;
    for (const GroupRef& g : m_.groups())
        if (g->key == line_->tag)
            return g->name;
    return QString(); // a group deleted meanwhile: nothing is chosen
}

void SourceLine::refreshGroup()
{
    picker_->setLabel(ButtonLabel(groupLabel()));
}

void SourceLine::openGroupMenu()
{
    if (!line_)
        return;
    // The popup doesn't block, so the menu has to outlive this call. It is kept until the next
    // opening, which replaces it with one built from the current groups.
    delete menu_;
    menu_ = new QMenu(this);
    auto entry = [this](const QString& label, const QString& key) {
        QAction* a = menu_->addAction(label);
        a->setCheckable(true);
        a->setChecked(line_->tag == key);
        // The row may stand for another line by the time the entry is picked.
        ImpLine* line = line_;
        connect(a, &QAction::triggered, this, [this, line, key] {
            line->tag = key;
            if (line == line_)
                refreshGroup();
        });
    };
    // The empty key is what groupLabel() reads as no group, so picking this entry clears the tag.
    entry(tx::noGroup, QString());
    for (const GroupRef& g : m_.groups())
        entry(g->name, g->key);
    menu_->popup(picker_->mapToGlobal(QPoint(0, picker_->height())));
}

void SourceLine::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), th.line);
    if (hint_.text.isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = uiFont(12.5, hint_.unreadable ? kBold : QFont::Normal);
    p.setFont(font);
    p.setPen(hint_.unreadable ? th.amberText : th.ink2);
    // The spacer is 228 wide, the gap of 8 and the hint's 220. Cutting 8 off the left leaves the
    // 220 for text, and a longer hint is elided to that.
    const QRect box = hintBox_->geometry().adjusted(kGap, 0, 0, 0);
    const QString shown = QFontMetricsF(font).elidedText(hint_.text, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace quorla
