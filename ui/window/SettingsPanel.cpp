/*
 * Builds the card of playback settings and keeps it level with the model. A pick goes through the
 * functions of SettingsChoices.h to the model, and refresh() reads the model's values back into
 * the widgets. The choosers are made without a value and first get one from the refresh() that
 * ends the constructor, so the widgets must all exist by then. SettingsLayer holds the panel at
 * the window's right edge and measures it again after each refresh.
 */
#include "ui/window/SettingsPanel.h"

#include "app/AppModel.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/SegGroup.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/SettingsChoices.h"
#include "ui/window/WindowTexts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {
namespace {

// The first text of a pair is the value. It has to be spelled as wholeSecondsValue() spells it,
// "2" and not "2.0", for the current length to match.
const std::vector<SegItem> kFadeChoices{{"2", "2 s"}, {"3", "3 s"}, {"5", "5 s"}, {"8", "8 s"}};
const std::vector<SegItem> kXfadeChoices{
    {"0", QStringLiteral("Cắt ngay")}, {"2", "2 s"}, {"3", "3 s"}, {"5", "5 s"}, {"8", "8 s"}};
const std::vector<SegItem> kFxFadeChoices{{"0", QStringLiteral("Tắt ngay")}, {"1", QStringLiteral("Tắt dần 1 s")}};
// pickExclusive() takes "1" as on and any other value as off.
const std::vector<SegItem> kExclusiveChoices{{"1", QStringLiteral("Bật")}, {"0", QStringLiteral("Tắt")}};

// A label 108 wide, the control, then free space.
QHBoxLayout* settingRow(QVBoxLayout* col, QWidget* parent, const QString& label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* text = new ThemedText(label, uiFont(13), &Theme::ink2, ThemedText::Lines::one, parent);
    text->setBoxWidth(108);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addWidget(control, 0, Qt::AlignVCenter);
    row->addStretch(1);
    col->addLayout(row);
    return row;
}

QStyle outputButtonStyle()
{
    return QStyle{std::nullopt, &Theme::btnLine, &Theme::ink, 7, 1.5, std::nullopt, true};
}

} // namespace

SettingsPanel::SettingsPanel(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    // Comes before the refresh() at the end, so that a menu without devices can already say that
    // they are being asked for.
    m.outputWatch().refreshDevices();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto* title = new ThemedText(windowTexts::settingsTitle, uiFont(14, kBold), &Theme::ink, ThemedText::Lines::one,
                                 this);
    title->setSpacing(0, 2);
    col->addWidget(title);

    fade_ = new SegGroup(kFadeChoices, std::nullopt, [&m](const QString& v) { pickFadeLen(m, v); }, this);
    settingRow(col, this, windowTexts::fadeRow, fade_);
    xfade_ = new SegGroup(kXfadeChoices, std::nullopt, [&m](const QString& v) { pickXfade(m, v); }, this);
    settingRow(col, this, windowTexts::xfadeRow, xfade_);
    fxFade_ = new SegGroup(kFxFadeChoices, std::nullopt, [&m](const QString& v) { pickFxFade(m, v); }, this);
    settingRow(col, this, windowTexts::fxFadeRow, fxFade_);

    menu_ = new QMenu(this);
    output_ = new QStyleBody(outputButtonStyle(), ButtonLabel(), uiFont(13), 8, 30, {}, this);
    output_->setElide(true);
    // What a row leaves for the button: 430 less the two side margins of 14 and the label's 108 is
    // 294. A longer device name is elided.
    output_->setMaximumWidth(kWidth - 28 - 108);
    // The menu opens at the click, never later: with no device known yet it
    // says that the list is being asked for and fills in when it comes. An
    // empty menu would stay unseen and show itself once the list arrived.
    connect(output_, &QAbstractButton::clicked, this, [this] {
        if (m_.outputWatch().knownDevices().isEmpty()) {
            m_.outputWatch().refreshDevices();
            showDevices();
        }
        // Restarted at each opening, so showDevices() measures the wait from this click and not
        // from an earlier one.
        popped_.start();
        menu_->popup(output_->mapToGlobal(QPoint(0, output_->height())));
    });
    settingRow(col, this, windowTexts::outputRow, output_);

    exclusive_ = new SegGroup(kExclusiveChoices, std::nullopt, [&m](const QString& v) { pickExclusive(m, v); }, this);
    settingRow(col, this, windowTexts::exclusiveRow, exclusive_);

    // The explanation and the question share this place under the last row, closer together than
    // the rows are.
    auto* below = new QVBoxLayout;
    below->setSpacing(4);
    explain_ = new ThemedText(QString(), uiFont(12.5), &Theme::ink2, ThemedText::Lines::wrap, this);
    below->addWidget(explain_);
    ask_ = new QWidget(this);
    auto* askCol = new QVBoxLayout(ask_);
    askCol->setContentsMargins(0, 0, 0, 0);
    askCol->setSpacing(4);
    askCol->addWidget(new ThemedText(windowTexts::exclusiveWhilePlaying, uiFont(12.5), &Theme::amberText,
                                     ThemedText::Lines::wrap, ask_));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    yes_ = new HBtn(ButtonLabel(windowTexts::switchAnyway), 28, [this] {
        // The waiting mode is read at the click, not when the button is made. With no question
        // waiting the click does nothing.
        if (m_.exAsk)
            confirmExclusive(m_, *m_.exAsk);
    }, std::nullopt, std::nullopt, std::nullopt, ask_);
    no_ = new HBtn(ButtonLabel(windowTexts::dontSwitch), 28, [this] { cancelExclusive(m_); }, std::nullopt,
                   std::nullopt, std::nullopt, ask_);
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    buttons->addStretch(1);
    askCol->addLayout(buttons);
    below->addWidget(ask_);
    col->addLayout(below);
    refresh();
}

void SettingsPanel::refresh()
{
    fade_->setValue(wholeSecondsValue(m_.C->fadeLen));
    xfade_->setValue(wholeSecondsValue(m_.C->xfade));
    // Any fade above zero shows as "1": 0.5 s would be "0" by wholeSecondsValue(), yet it is not
    // off.
    fxFade_->setValue(QString::fromLatin1(m_.C->fxFade > 0 ? "1" : "0"));
    exclusive_->setValue(QString::fromLatin1(m_.set->exclusive ? "1" : "0"));
    output_->setLabel(ButtonLabel(deviceLabel(m_.currentDeviceName())));
    showDevices();
    // The device list is a platform menu: it takes the card's colours.
    const Theme& th = themeOf(this);
    // Starts from the menu's own palette, so the roles not set here keep their colours.
    QPalette pal = menu_->palette();
    pal.setColor(QPalette::Window, th.menuBg);
    pal.setColor(QPalette::Base, th.menuBg);
    pal.setColor(QPalette::WindowText, th.ink);
    pal.setColor(QPalette::Text, th.ink);
    pal.setColor(QPalette::Highlight, th.menuHover);
    pal.setColor(QPalette::HighlightedText, th.ink);
    menu_->setPalette(pal);
    explain_->setText(m_.set->exclusive ? windowTexts::exclusiveExplained : windowTexts::sharedExplained);
    // Exactly one of the two is visible: the question while a switch waits for its answer, else
    // the explanation.
    explain_->setVisible(!m_.exAsk);
    ask_->setVisible(m_.exAsk.has_value());
    // The text now shown may wrap to another number of lines, so the height known so far no longer
    // holds.
    updateGeometry();
}

void SettingsPanel::showDevices()
{
    QStringList names;
    for (const OutputDevice& d : m_.outputWatch().knownDevices())
        names << d.name;
    // Empty when devices are known; otherwise the text of the one entry that stands in for them.
    std::optional<QString> noList;
    if (names.isEmpty())
        noList = m_.outputWatch().listingDevices() ? windowTexts::askingDevices : windowTexts::noDevicesListed;
    // The same entries as before leave the menu alone, so a refresh() for some other setting does
    // not rebuild it while it is open.
    if (names == devices_ && noList == noListEntry_ && !menu_->actions().isEmpty())
        return;
    // A menu that has waited long for the list is closed rather than filled:
    // a list growing out of it seconds after the click would be a menu the
    // operator did not just ask for. The next click shows the list.
    if (noListEntry_ && menu_->isVisible() && popped_.isValid() && popped_.elapsed() > kFillOpenMenuMs)
        menu_->hide();
    // Remembered for the next comparison. An open menu that waited 400 ms is filled in place from
    // here on; one that waited 1500 ms has just been hidden and is filled unseen.
    devices_ = names;
    noListEntry_ = noList;
    menu_->clear();
    if (noList)
        menu_->addAction(*noList)->setEnabled(false);
    // Each action holds its own copy of the name, because the loop's reference points into
    // devices_, which a later list replaces.
    for (const QString& name : devices_)
        menu_->addAction(name, this, [this, name] { m_.switchOutput(name); });
}

int SettingsPanel::heightForWidth(int width) const
{
    // Measured at the given width with the margins included, so wrapped texts count with the lines
    // they really take.
    return layout()->totalHeightForWidth(width);
}

void SettingsPanel::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    paintCardFace(p, QRectF(rect()), popoverShadow.radius, th.menuBg, th);
}

// Passes no colour where ModalOverlay passes its dimming one. The click callback closes the
// pop-over through the model and leaves a waiting question to the model.
SettingsLayer::SettingsLayer(AppModel& m, QWidget* parent)
    : Backdrop(
          [&m] { m.closeSettingsPop(); },
          std::nullopt, popoverShadow, parent)
{
    panel_ = new SettingsPanel(m, this);
    setCard(panel_, ThemeColor(&Theme::menuBg));
    place();
}

void SettingsLayer::refresh()
{
    panel_->refresh();
    // Has to follow the panel's refresh: swapping the explanation for the question can change the
    // height that place() asks for.
    place();
}

void SettingsLayer::place()
{
    const int h = panel_->heightForWidth(SettingsPanel::kWidth);
    // Counted from the right edge: in a window 1100 wide the card starts at 1100 − 10 − 430 = 660.
    // The width is fixed, and only the height follows the content.
    panel_->setGeometry(width() - kRight - SettingsPanel::kWidth, kTop, SettingsPanel::kWidth, h);
    update();
}

void SettingsLayer::resizeEvent(QResizeEvent*)
{
    // The card's left edge depends on the layer's width, so each new size places it again.
    place();
}

} // namespace quorla
