/*
 * Builds the title bar's row and ties its controls to the model. A knob step goes through
 * setMaster(), which updates the knob and readout, and then to the model; the settings are saved
 * when the drag ends. The loudness and theme buttons only call the model, and refresh(), run on
 * revChanged, gives them their new look. The master level is not part of refresh(): it is read
 * from the settings at construction and whenever the bar is shown.
 */
#include "ui/titlebar/TitleBar.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/KnobSlider.h"
#include "ui/titlebar/OutputPill.h"
#include "ui/titlebar/TitleBarParts.h"
#include "ui/titlebar/TitleBarTexts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

using namespace quorla;

namespace {

// From -30 to 0 dB in steps of 1, on a slider 130 px wide with a 14 px knob. The knob travels 116
// px, about 3.9 px per dB: dragging 10 px right from -12 gives -12 + 2.59 = -9.41, which rounds to
// -9.
const KnobSpec kMasterKnob{-30, 0, 1, 130, 14};
constexpr double kIconSize = 17;
constexpr double kButtonW = 30;
constexpr double kButtonH = 24;
constexpr double kButtonRadius = 12;

// The readout: its text in the theme's ink, at least 46 wide so the bar does
// not shift as the level changes.
class Readout : public QWidget {
public:
    Readout(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font12());
        // Measured with tabularWidth() because the text is painted with drawTabular(); a plain
        // font measure could disagree with what is drawn.
        return QSize(std::max(46, int(std::ceil(tabularWidth(font12(), text_)))), int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QFont f = font12();
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(themeOf(this).ink);
        // The y is the text's baseline: half the spare height centres the line, and the ascent
        // leads down from its top.
        drawTabular(p, QPointF(0, (height() - fm.height()) / 2 + fm.ascent()), text_);
    }

private:
    static QFont font12() { return uiFont(12, kBold); }
    QString text_;
};

IconBtn::Options buttonColors(ThemeColor bg, ThemeColor border, ThemeColor fg)
{
    IconBtn::Options o;
    o.bg = bg;
    o.border = border;
    o.fg = fg;
    o.radius = kButtonRadius;
    return o;
}

// The same colours in the form setButtonStyle() takes, so refresh() can recolour a button that
// already exists.
quorla::QStyle styleOf(const IconBtn::Options& o)
{
    return quorla::QStyle{o.bg, o.border, o.fg, o.radius, 1.5, std::nullopt, false};
}

IconBtn::Options plainColors()
{
    return buttonColors(&Theme::panel2, &Theme::btnLine, &Theme::ink2);
}

// Works on the application's active window, which need not be the one holding this bar; when none
// is active the click does nothing. showNormal() also drops the maximised state, so a window
// maximised before full screen comes back at its normal size.
void toggleFullScreen()
{
    QWidget* w = QApplication::activeWindow();
    if (!w)
        return;
    if (w->isFullScreen())
        w->showNormal();
    else
        w->showFullScreen();
}

} // namespace

QString masterText(double db)
{
    if (db == 0)
        return QStringLiteral("0 dB");
    // Printed from the double, so a level no knob can reach still reads
    // sensibly instead of overflowing an integer.
    const QString whole = QString::number(std::trunc(std::abs(db)), 'f', 0);
    // The sign is taken from the level itself, since the digits were cut towards zero without it:
    // -12.7 reads "−12 dB". A level above zero gets no plus.
    return (db < 0 ? QStringLiteral("−") : QString()) + whole + QStringLiteral(" dB");
}

TitleBar::TitleBar(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    windowButtons_ = new WindowButtons(this);
    row->addWidget(windowButtons_);
    row->addWidget(new LogoView(this));
    row->addSpacing(8);
    row->addWidget(new ThemedText(titleBarTexts::programName, uiFont(15, kBold), &Theme::ink, ThemedText::Lines::one,
                                  this));
    // The only item with a stretch, so it takes all spare width and pushes the volume, pill,
    // buttons and clock to the right.
    row->addWidget(new WindowDragArea(this), 1);

    auto* master = new QWidget(this);
    master->setToolTip(titleBarTexts::masterHelp);
    auto* masterRow = new QHBoxLayout(master);
    masterRow->setContentsMargins(0, 0, 0, 0);
    masterRow->setSpacing(0);
    masterRow->addWidget(new Icon(QStringLiteral("volume"), kIconSize, ThemeColor(&Theme::ink2), master));
    masterRow->addSpacing(8);
    knob_ = new KnobSlider(kMasterKnob, master);
    masterRow->addWidget(knob_);
    masterRow->addSpacing(6);
    auto* readout = new Readout(masterText(0), master);
    // Held as a plain QWidget because Readout is local to this file. setMaster() casts it back, so
    // this pointer must refer to a Readout and nothing else.
    readoutView_ = readout;
    readout_ = masterText(0);
    masterRow->addWidget(readout);
    row->addWidget(master);
    row->addSpacing(10);

    knob_->onTapTrack = [this] {
        m_.showWarn(titleBarTexts::masterTapWarning, 4500);
    };
    // setMaster() hands the knob the value it already holds, so setValue() returns at once and the
    // callback does not loop.
    knob_->onChange = [this](double v) {
        setMaster(v);
        m_.setMasterDb(v);
    };
    // The settings file is written once per drag, not on every step.
    knob_->onEnd = [this] { m_.set->save(); };

    pill_ = new OutputPill(m, this);
    row->addWidget(pill_);
    row->addSpacing(6);

    // The loudness and theme buttons start with provisional looks; the refresh() at the end of the
    // constructor sets the ones that match the model.
    loud_ = new IconBtn(QStringLiteral("loud"), kIconSize, kButtonW, kButtonH, titleBarTexts::loudOnHelp,
                        [this] { m_.toggleAutoLoud(); }, plainColors(), this);
    settings_ = new IconBtn(
        QStringLiteral("settings"), kIconSize, kButtonW, kButtonH, titleBarTexts::settingsHelp,
        [this] { m_.toggleSettingsPop(); },
        plainColors(), this);
    theme_ = new IconBtn(QStringLiteral("sun"), kIconSize, kButtonW, kButtonH, titleBarTexts::toLightHelp,
                         [this] { m_.toggleTheme(); }, plainColors(), this);
    full_ = new IconBtn(QStringLiteral("full"), kIconSize, kButtonW, kButtonH, titleBarTexts::fullScreenHelp,
                        toggleFullScreen, plainColors(), this);
    for (IconBtn* b : {loud_, settings_, theme_, full_}) {
        row->addWidget(b);
        row->addSpacing(6);
    }
    row->addWidget(new ClockText(m, this));

    connect(&m, &AppModel::revChanged, this, &TitleBar::refresh);
    // Needs the knob and the readout to exist, so it comes after the row is built. It sets no
    // model value and fires no callback.
    setMaster(m.set->masterDb);
    refresh();
}

void TitleBar::setMaster(double db)
{
    knob_->setValue(db);
    readout_ = masterText(db);
    static_cast<Readout*>(readoutView_)->setText(readout_);
}

void TitleBar::showEvent(QShowEvent* e)
{
    // A revision change does not update the level, so showing the bar picks up a value that was
    // altered while it was hidden.
    setMaster(m_.set->masterDb);
    QWidget::showEvent(e);
}

void TitleBar::refresh()
{
    const bool loud = m_.C->autoLoud;
    const bool dark = m_.themeName() == QLatin1String("dark");
    // Loudness is bit 0 and the dark theme bit 1: both on give 3, light with loudness off gives 0.
    // The initial -1 matches no combination, so the first call always styles the buttons, and
    // later revisions that touch neither cost nothing.
    const int shown = (loud ? 1 : 0) | (dark ? 2 : 0);
    if (shown == shown_)
        return;
    shown_ = shown;
    const IconBtn::Options loudColors = loud ? buttonColors(&Theme::panel2, &Theme::btnLine, &Theme::greenText)
                                             : buttonColors(&Theme::amberTint, &Theme::amber, &Theme::amberText);
    loud_->setButtonStyle(styleOf(loudColors));
    loud_->setLabel(ButtonLabel(loud ? QStringLiteral("loud") : QStringLiteral("loud-off"), kIconSize, QString()));
    loud_->setToolTip(loud ? titleBarTexts::loudOnHelp : titleBarTexts::loudOffHelp);

    theme_->setLabel(ButtonLabel(dark ? QStringLiteral("sun") : QStringLiteral("moon"), kIconSize, QString()));
    theme_->setToolTip(dark ? titleBarTexts::toLightHelp : titleBarTexts::toDarkHelp);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.fillRect(rect(), th.bar);
    // The bottom pixel row, y = 35 in the 36 px bar, separates it from what lies below.
    p.fillRect(QRect(0, height() - 1, width(), 1), th.line);
}

QWidget* makeTitleBar(AppModel& m, QWidget* parent)
{
    return new TitleBar(m, parent);
}
