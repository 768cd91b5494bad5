/*
 * Lets the user choose two queue flags, each with a chooser and a line of explanation below it. A
 * pick travels from the chooser to a setter, which applies it through a hook, has the view behind
 * refreshed and then calls refresh. That reads both flags back and updates both choosers and
 * texts, so the dialog shows what is in force and not merely what was clicked.
 */
#include "ui/shell/QueueOptionsView.h"

#include "model/Settings.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/SegGroup.h"
#include "ui/shell/ShellTexts.h"

#include <QVBoxLayout>

namespace quorla {

namespace {

QString flagValue(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The loop text depends on both flags: with looping off it is loopOff whatever removePlayed says;
// with looping on it is loopWithRemove or loopKeep.
std::pair<QString, QString> queueOptionTexts(bool removePlayed, bool loopQueue)
{
    using namespace shellTexts;
    return {removePlayed ? removePlayedOn : removePlayedOff,
            !loopQueue         ? loopOff
                : removePlayed ? loopWithRemove
                               : loopKeep};
}

// The settings are held by reference and must outlive the dialog. Any hook may be empty, as each
// is tested before it is called.
QueueOptionsView::QueueOptionsView(const Settings& settings, QueueOptionsHooks hooks, std::function<void()> close,
                                   QWidget* parent)
    : DialogView(std::move(close), parent), settings_(settings), hooks_(std::move(hooks))
{
    using namespace shellTexts;
    using Lines = ThemedText::Lines;
    const QString off = QStringLiteral("0"), on = QStringLiteral("1");
    // The two choosers list their answers in opposite orders.
    removeSeg_ = new SegGroup(
        {{off, no}, {on, yes}}, std::nullopt, [this](const QString& v) { setRemovePlayed(v); }, this);
    loopSeg_ = new SegGroup(
        {{on, yes}, {off, no}}, std::nullopt, [this](const QString& v) { setLoop(v); }, this);
    removeText_ = new ThemedText(QString(), uiFont(13), &Theme::ink2, Lines::wrap, this);
    loopText_ = new ThemedText(QString(), uiFont(13), &Theme::ink2, Lines::wrap, this);

    column_->addWidget(new ThemedText(queueOptionsTitle, uiFont(17, kBold), &Theme::ink, Lines::wrap, this));
    column_->addSpacing(14);
    auto block = [&](const QString& title, SegGroup* seg, ThemedText* text) {
        auto* b = new QVBoxLayout;
        b->setSpacing(6);
        b->addWidget(new ThemedText(title, uiFont(14.5, kSemibold), &Theme::ink, Lines::wrap, this));
        b->addWidget(seg, 0, Qt::AlignLeft);
        b->addWidget(text);
        column_->addLayout(b);
        column_->addSpacing(16);
    };
    block(removePlayedTitle, removeSeg_, removeText_);
    block(loopTitle, loopSeg_, loopText_);
    addButtonRow(0,
                 {new DlgBtn(
                     done, BtnKind::secondary, 30, [this] { runClose(); }, this)});
    // The choosers start with no value and the texts empty; this fills them in.
    refresh();
}

void QueueOptionsView::refresh()
{
    // Each flag falls back to the settings on its own, so one may come from its hook while the
    // other does not.
    const bool remove = hooks_.removePlayed ? hooks_.removePlayed() : settings_.queueRemovePlayed;
    const bool loop = hooks_.loopQueue ? hooks_.loopQueue() : settings_.queueLoop;
    // SegGroup::setValue does not call the pick function, so showing a value here cannot loop back
    // into the setters.
    removeSeg_->setValue(flagValue(remove));
    loopSeg_->setValue(flagValue(loop));
    const auto [removeText, loopText] = queueOptionTexts(remove, loop);
    removeText_->setText(removeText);
    loopText_->setText(loopText);
}

// A pick of the value already shown runs the same steps again.
void QueueOptionsView::setRemovePlayed(const QString& value)
{
    // Any value other than "1" counts as off.
    const bool on = value == QLatin1String("1");
    if (hooks_.applyRemovePlayed)
        hooks_.applyRemovePlayed(on);
    if (hooks_.refreshView)
        hooks_.refreshView();
    // Runs after the hooks so that it reads the flag as they left it. It also renews the loop
    // explanation, which changes with this flag.
    refresh();
}

void QueueOptionsView::setLoop(const QString& value)
{
    const bool on = value == QLatin1String("1");
    if (hooks_.applyLoop)
        hooks_.applyLoop(on);
    if (hooks_.refreshView)
        hooks_.refreshView();
    refresh();
}

QString QueueOptionsView::removePlayedText() const
{
    return removeText_->text();
}

QString QueueOptionsView::loopText() const
{
    return loopText_->text();
}

} // namespace quorla
