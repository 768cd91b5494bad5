/*
 * Shows the model's edited track as a card and writes changes back to that track. The constructor
 * builds a header and a scrolled two-column body, then runs refresh once and again on each
 * revChanged. Edits run the other way: a control calls its commit or set method, which changes the
 * track from editItem() and then calls applyEdit. refresh goes through load only when the edited
 * track differs from shown_, so typing is not overwritten; readouts, choices and button states it
 * takes from shown_ every time.
 */
#include "ui/editor/ItemEditor.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "ui/Panels.h"
#include "ui/editor/EditWave.h"
#include "ui/editor/EditorParts.h"
#include "ui/editor/EditorTexts.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/QField.h"
#include "ui/shell/SegGroup.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace quorla {

namespace {

constexpr double kRadius = 10;
constexpr int kFieldH = 32;
constexpr double kFieldText = 14;
constexpr int kWaveH = 150;
constexpr int kLabelBox = 118;
constexpr int kLevelBox = 60;
// The slider counts hundredths of a dB: fine enough that a drag reads as a
// continuous value, which setVolume rounds to half decibels.
constexpr int kSliderScale = 100;
constexpr int kMinLevel = -20, kMaxLevel = 6; // dB

ThemedText* label(const QString& text, double size, QWidget* parent)
{
    return new ThemedText(text, uiFont(size), &Theme::ink2, ThemedText::Lines::one, parent);
}

// A field that commits the operator's typing only: loading a track sets its
// text without committing anything.
QField* field(const QString& placeholder, std::function<void(const QString&)> edited, QWidget* parent)
{
    auto* f = new QField(placeholder, kFieldH, kFieldText, false, parent);
    QObject::connect(f->editor(), &QLineEdit::textEdited, f,
                     [edited = std::move(edited)](const QString& t) { edited(t); });
    return f;
}

// Two runs, the caption and an empty value. refresh later sets both through setTexts, so the order
// must stay the same in both places.
RunText* readout(const QString& label, QWidget* parent)
{
    return new RunText({{label, uiFont(13), &Theme::ink2}, {QString(), uiFont(13, kBold), &Theme::ink}}, Qt::AlignLeft,
                       parent);
}

// A fixed-width box holding a label at its left, as the rows of the right
// column line up their controls.
QWidget* boxed(QWidget* w, int width)
{
    w->setFixedWidth(width);
    return w;
}

} // namespace

// A 1-point line along the header's bottom edge.
class EditorHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // buildHeader leaves a bottom margin of 1, so the buttons stay off this last row.
        p.fillRect(QRectF(0, height() - 1, width(), 1), themeOf(this).line);
    }
};

ItemEditor::ItemEditor(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setFocusPolicy(Qt::NoFocus);
    header_ = buildHeader();
    // Built before the first refresh, which writes through the member pointers these two set.
    body_ = new TwoColumns(buildLeft(), buildRight());
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll_));
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(body_);
    // setWidget turns the widget's autoFillBackground on, so this must come after it; otherwise
    // the body would cover the panel that paintEvent draws.
    body_->setAutoFillBackground(false);

    connect(&m, &AppModel::revChanged, this, &ItemEditor::refresh);
    refresh();
}

QWidget* ItemEditor::buildHeader()
{
    auto* h = new EditorHeader(this);
    auto* row = new QHBoxLayout(h);
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(8);
    row->addWidget(new ThemedText(editorTexts::title, uiFont(13, kBold), &Theme::ink, ThemedText::Lines::one, h));
    auto* saved = label(editorTexts::savedAtOnce, 12.5, h);
    // With its width hint ignored, this text takes what is left over and does not push the buttons
    // out of a narrow header.
    saved->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(saved, 1);
    delete_ = new HBtn(
        ButtonLabel(QStringLiteral("trash"), 13, editorTexts::remove), 26,
        [this] {
            if (m_.editItem())
                m_.askDeleteTrack(m_.editItem());
        },
        ThemeColor(&Theme::red), ThemeColor(&Theme::redText), editorTexts::removeHelp, h);
    row->addWidget(delete_);
    // 16 after the delete button on top of the row's own spacing.
    row->addSpacing(16 - 8);
    done_ = new HBtn(
        ButtonLabel(QStringLiteral("check"), 13, editorTexts::done), 26, [this] { m_.closeEditor(); }, std::nullopt,
        std::nullopt, std::nullopt, h);
    row->addWidget(done_);
    h->setFixedHeight(kHeaderH);
    return h;
}

QWidget* ItemEditor::buildLeft()
{
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* nameLabel = label(editorTexts::nameLabel, 12.5, col);
    nameLabel->setSpacing(0, 4);
    v->addWidget(nameLabel);
    nameField_ = field(
        QString(), [this](const QString& t) { commitName(t); }, col);
    v->addWidget(nameField_);
    auto* noteLabel = label(editorTexts::noteLabel, 12.5, col);
    noteLabel->setSpacing(11, 4);
    v->addWidget(noteLabel);
    noteField_ = field(
        QString(), [this](const QString& t) { commitNote(t); }, col);
    v->addWidget(noteField_);

    v->addSpacing(11);
    replace_ = new HBtn(
        ButtonLabel(editorTexts::replace), 26, [this] { (void)m_.replaceTrackFile(); }, std::nullopt, std::nullopt,
        editorTexts::replaceHelp);
    auto* file = new FileRow(replace_, col);
    fileText_ = file->text();
    v->addWidget(file);

    v->addSpacing(11);
    // The range editor needs a track; it is made on the first load.
    waveSlot_ = new QWidget(col);
    // The height is fixed while the slot is still empty, so the first load does not shift what
    // lies below.
    waveSlot_->setFixedHeight(kWaveH);
    auto* slot = new QVBoxLayout(waveSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    v->addWidget(waveSlot_);

    auto* hint = new ThemedText(editorTexts::rangeHint, uiFont(12.5), &Theme::ink2, ThemedText::Lines::wrap, col);
    hint->setSpacing(4, 0);
    v->addWidget(hint);

    v->addSpacing(8);
    inText_ = readout(editorTexts::inLabel, col);
    outText_ = readout(editorTexts::outLabel, col);
    lengthText_ = readout(editorTexts::lengthLabel, col);
    revert_ = new HBtn(
        ButtonLabel(editorTexts::revert), 28,
        [this] {
            if (!m_.editItem())
                return;
            m_.revertTrack();
            // refresh reloads the fields only when a different track is edited. Without this call
            // they would go on showing what was typed before the revert.
            load(m_.editItem());
        },
        std::nullopt, std::nullopt, editorTexts::revertHelp);
    trim_ = new HBtn(ButtonLabel(editorTexts::trim), 28, [this] { trimLeadingSilence(); });
    v->addWidget(new RangeRow({inText_, outText_, lengthText_}, {trim_, revert_}, col));
    return col;
}

QWidget* ItemEditor::buildRight()
{
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(11);

    auto* fades = new QHBoxLayout;
    fades->setSpacing(10);
    auto fadeBlock = [&](const QString& text, QField* f) {
        auto* b = new QVBoxLayout;
        b->setSpacing(4);
        auto* l = label(text, 12.5, col);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->addWidget(l);
        b->addWidget(f);
        fades->addLayout(b, 1);
    };
    fadeInField_ = field(
        QStringLiteral("0"), [this](const QString& t) { commitFade(t, &Track::fadeIn); }, col);
    fadeOutField_ = field(
        QStringLiteral("0"), [this](const QString& t) { commitFade(t, &Track::fadeOut); }, col);
    fadeBlock(editorTexts::fadeInLabel, fadeInField_);
    fadeBlock(editorTexts::fadeOutLabel, fadeOutField_);
    v->addLayout(fades);

    auto* warnRow = new QHBoxLayout;
    warnRow->setSpacing(0);
    warnRow->addWidget(boxed(label(editorTexts::warnLabel, 13, col), kLabelBox));
    // The keys are seconds as plain digits: pickWarn parses them, and refresh selects one through
    // QString::number(t.warn), so 15 finds "15". A unit inside a key would break both.
    warn_ = new SegGroup(
        {{QStringLiteral("10"), QStringLiteral("10 s")},
         {QStringLiteral("15"), QStringLiteral("15 s")},
         {QStringLiteral("20"), QStringLiteral("20 s")},
         {QStringLiteral("30"), QStringLiteral("30 s")}},
        std::nullopt, [this](const QString& v) { pickWarn(v); }, col);
    warnRow->addWidget(warn_);
    warnRow->addStretch(1);
    v->addLayout(warnRow);

    auto* levelRow = new QHBoxLayout;
    levelRow->setSpacing(0);
    levelRow->addWidget(boxed(label(editorTexts::levelLabel, 13, col), kLabelBox));
    slider_ = new LevelSlider(col);
    // In hundredths this is -2000 to 600; a single step of 50 is 0.5 dB and a page step of 100 is
    // 1 dB. A much smaller step could round back to the level it left.
    slider_->setRange(kMinLevel * kSliderScale, kMaxLevel * kSliderScale);
    slider_->setSingleStep(kSliderScale / 2);
    slider_->setPageStep(kSliderScale);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setVolume(double(v) / kSliderScale); });
    levelRow->addWidget(slider_, 1);
    level_ = new RunText({{QString(), uiFont(13, kBold), &Theme::ink}}, Qt::AlignRight, col);
    levelRow->addWidget(boxed(level_, kLevelBox));
    v->addLayout(levelRow);

    loud_ = new LoudnessCheck(
        uiFont(13), [this](bool on) { setLoud(on); }, col);
    v->addWidget(loud_);
    v->addStretch(1);
    return col;
}

// Copies the track's texts and level into the card's own state and from there into the widgets. A
// null track changes nothing.
void ItemEditor::load(const TrackRef& track)
{
    if (!track)
        return;
    shown_ = track;
    name_ = track->name;
    note_ = track->note;
    fi_ = fadeFieldText(track->fadeIn);
    fo_ = fadeFieldText(track->fadeOut);
    vol_ = track->vol;
    // Setting the texts is no edit: the fields commit on typing only.
    for (const auto& [f, text] : {std::pair{nameField_, &name_}, std::pair{noteField_, &note_},
                                  std::pair{fadeInField_, &fi_}, std::pair{fadeOutField_, &fo_}}) {
        f->setText(*text);
        f->editor()->setCursorPosition(0); // a long text shows its start
    }
    {
        // Unblocked, setValue would run setVolume: merely showing a track could store its level
        // rounded to half a decibel and apply an edit.
        const QSignalBlocker quiet(slider_);
        // lround, since a cast alone cuts off: 0.29 * 100 is 28.999... in binary and would land on
        // 28 instead of 29. A level outside the slider's range leaves it at the end, while vol_
        // keeps the track's value.
        slider_->setValue(int(std::lround(vol_ * kSliderScale)));
    }
    if (!wave_) {
        wave_ = new EditWave(m_, m_.tkRow, track, drag_, waveSlot_);
        waveSlot_->layout()->addWidget(wave_);
    } else {
        wave_->setTrack(track);
    }
    showLevel();
}

// The card keeps the raw text and the track gets storedName's form of it, so the field is not
// rewritten under the cursor. Typing a name also clears the junk mark. With no edited track only
// name_ changes.
void ItemEditor::commitName(const QString& typed)
{
    name_ = typed;
    const TrackRef t = m_.editItem();
    if (!t)
        return;
    t->setName(storedName(typed));
    t->junk = false;
    m_.applyEdit();
}

void ItemEditor::commitNote(const QString& typed)
{
    note_ = typed;
    const TrackRef t = m_.editItem();
    if (!t)
        return;
    t->note = typed;
    m_.applyEdit();
}

// The field's text is kept even where fadeFromText finds no value in it; the track's fade then
// stays as it was and no edit is applied. A setter other than fadeIn counts as fadeOut.
void ItemEditor::commitFade(const QString& typed, double Track::*setter)
{
    (setter == &Track::fadeIn ? fi_ : fo_) = typed;
    const TrackRef t = m_.editItem();
    const std::optional<double> v = fadeFromText(typed);
    if (!t || !v)
        return;
    (*t).*setter = *v;
    m_.applyEdit();
}

// Rounds the level, then updates the slider, the readout and the track in that order. A drag to
// -333 arrives as -3.33, becomes -3.5, and the slider is put on -350.
void ItemEditor::setVolume(double dB)
{
    vol_ = halfDb(dB);
    {
        // The slider rests on the half decibel that was stored.
        const QSignalBlocker quiet(slider_);
        // A second valueChanged from here would call setVolume again and apply the edit twice.
        slider_->setValue(int(std::lround(vol_ * kSliderScale)));
    }
    showLevel();
    const TrackRef t = m_.editItem();
    if (!t)
        return;
    t->vol = vol_;
    m_.applyEdit();
}

void ItemEditor::pickWarn(const QString& value)
{
    const TrackRef t = m_.editItem();
    if (!t)
        return;
    bool ok = false;
    // toInt gives 0 on failure, which would pass for a warning at 0 seconds; ok tells the two
    // apart, and 10 is used instead.
    const int w = value.toInt(&ok);
    t->warn = ok ? w : 10;
    m_.applyEdit();
}

void ItemEditor::setLoud(bool on)
{
    const TrackRef t = m_.editItem();
    if (!t)
        return;
    t->loud = on;
    m_.applyEdit();
}

void ItemEditor::trimLeadingSilence()
{
    // The model's task runs on to its end by itself, also when the card is
    // closed or shows another track meanwhile.
    if (const TrackRef t = m_.editItem())
        (void)m_.cutLeadingSilence(t->filePath, t);
}

// Prints vol_ and not the track's value, so the readout follows a drag even with no track being
// edited.
void ItemEditor::showLevel()
{
    level_->setTexts({levelText(vol_)});
}

QString ItemEditor::rangeText() const
{
    return inText_->text() + QLatin1Char(' ') + outText_->text() + QLatin1Char(' ') + lengthText_->text();
}

void ItemEditor::refresh()
{
    // With no edited track, shown_ stays as it was and the card goes on showing the last one
    // loaded.
    if (m_.editItem() && m_.editItem() != shown_)
        load(m_.editItem());
    if (!shown_)
        return;
    const Track& t = *shown_;
    const auto& decks = m_.C->players;
    fileText_->setTexts({t.fileName + editorTexts::lengthJoin + formatTime(t.dur, false)});
    const double out = outPoint(t);
    inText_->setTexts({editorTexts::inLabel, formatTime(t.inP, true)});
    outText_->setTexts({editorTexts::outLabel, formatTime(out, true)});
    // An out point before the in point reads as zero length: in 12 and out 10 gives 0, not -2.
    lengthText_->setTexts({editorTexts::lengthLabel, formatTime(std::max(0.0, out - t.inP), true)});
    warn_->setValue(QString::number(t.warn));
    loud_->setState(t.loud, loudnessText(t.lufs));
    // A track held by a deck cannot be deleted here, a steadily playing one cannot have its file
    // replaced, and revert needs settings that differ from the plain ones.
    delete_->setEnabled(!heldByDeck(t, decks));
    replace_->setEnabled(!playedSteadily(t, decks));
    revert_->setEnabled(!plainSettings(t));
    showLevel();
    update();
}

int ItemEditor::heightForWidth(int width) const
{
    return kHeaderH + body_->heightForWidth(width);
}

QSize ItemEditor::sizeHint() const
{
    // As wide as the column offers; as high as the content at that width.
    const int w = parentWidget() ? parentWidget()->width() : body_->sizeHint().width();
    // A width of -1 states no preference in Qt; the height still has to be worked out for a real
    // width.
    return QSize(-1, heightForWidth(w));
}

void ItemEditor::resizeEvent(QResizeEvent*)
{
    header_->setGeometry(0, 0, width(), kHeaderH);
    // The card itself has no layout, so the children are placed here. A height of 20 would give 20
    // - 34 = -14, which max turns into 0.
    scroll_->setGeometry(0, kHeaderH, width(), std::max(0, height() - kHeaderH));
}

void ItemEditor::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 is centred on its path, so the inset of 0.5 puts the outline on the
    // outermost pixels instead of half outside. A card 100 wide runs from 0.5 to 99.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The stronger line: the card lies over the list, in the list's colour.
    p.setPen(QPen(th.line2, 1));
    p.setBrush(th.panel);
    p.drawRoundedRect(r, kRadius, kRadius);
}

} // namespace quorla

// Lets callers create the card as a plain QWidget without knowing ItemEditor. The parent owns it;
// with a null parent the caller must delete it.
QWidget* makeItemEditor(AppModel& m, QWidget* parent)
{
    return new quorla::ItemEditor(m, parent);
}
