/*
 * Paints the search box around a frameless line edit and keeps text and focus equal to the model's
 * in both directions. Typing reaches the model through textChanged, focus changes reach it through
 * the event filter, and refresh brings the model's own changes back to the edit. Each direction
 * compares before it writes, so a value does not go round in a loop. focusRequest_ and
 * modelFocused_ hold what was last seen of the model, which lets refresh act on a change rather
 * than on a state.
 */
#include "ui/library/SearchField.h"

#include "app/AppModel.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

using namespace quorla;

namespace {
constexpr int kWidth = 146;
constexpr int kHeight = 30;
constexpr double kRadius = 6;
constexpr double kBorder = 1.5;
} // namespace

// Tries the sizes from large to small. 12 is returned even when the hint does not fit, and
// paintEvent then shortens the text with an ellipsis.
double searchHintSize(double room)
{
    for (double size : {13.5, 13.0, 12.5, 12.0})
        if (QFontMetricsF(uiFont(size)).horizontalAdvance(libraryTexts::searchPlaceholder) <= room)
            return size;
    return 12;
}

SearchField::SearchField(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), edit_(new QLineEdit(this)), focusRequest_(m.focusSearchRequest()),
      modelFocused_(m.searchFocused())
{
    setFixedSize(kWidth, kHeight);
    // Never focused by the window's own focus chain: at start and after a
    // dialog, keys belong to the key router, not to the field.
    edit_->setFocusPolicy(Qt::ClickFocus);
    edit_->setFrame(false);
    edit_->setFont(uiFont(13.5));
    edit_->setGeometry(8, 0, kWidth - 16, kHeight);
    edit_->installEventFilter(this);
    // Set before textChanged is connected, so the starting text is not sent back to the model.
    edit_->setText(m.search());
    setFocusProxy(edit_);
    // The model ends text editing (a dialog opens, the search is left).
    connect(&m, &AppModel::textEditingEnded, edit_, [this] {
        if (edit_->hasFocus())
            edit_->clearFocus();
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        update(); // the hint comes and goes with the text
        if (text != m_.search())
            m_.setSearch(text);
    });
}

void SearchField::refresh()
{
    if (edit_->text() != m_.search()) {
        // The model's own change, never sent back to it.
        const QSignalBlocker block(edit_);
        edit_->setText(m_.search());
        update();
    }
    if (m_.focusSearchRequest() != focusRequest_) {
        focusRequest_ = m_.focusSearchRequest();
        edit_->setFocus(Qt::ShortcutFocusReason);
        // After the focus has settled, also when the field had it already.
        QTimer::singleShot(0, edit_, [e = QPointer<QLineEdit>(edit_)] {
            if (e && e->hasFocus())
                e->selectAll();
        });
    }
    // Only a step from focused to unfocused in the model takes the focus away; a model that was
    // unfocused all along leaves the edit alone.
    if (modelFocused_ && !m_.searchFocused() && edit_->hasFocus())
        edit_->clearFocus();
    modelFocused_ = m_.searchFocused();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        update();
        if (m_.searchFocused() != focused) {
            // Noted before the model is told, so a refresh raised by that call already compares
            // with the new value.
            modelFocused_ = focused;
            m_.libraryView().setSearchFocused(focused);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    // Setting a palette can itself cause a repaint, so it is done only when the theme's name
    // changes. The transparent base lets the hint painted here show through the edit lying over
    // it.
    if (th.name != themeShown_) {
        themeShown_ = th.name;
        QPalette pal = edit_->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Text, th.ink);
        edit_->setPalette(pal);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, kRadius, th.inputBg);
    if (edit_->text().isEmpty()) {
        Icon::paint(p, QStringLiteral("search"), QPointF(10, (r.height() - 15) / 2), 15, th.muted);
        // Icon inset 10, icon 15 and gap 6 put the text at 31; with 4 free on the right, a width
        // of 146 leaves 111.
        const QRectF hint(10 + 15 + 6, 0, r.width() - 31 - 4, r.height());
        p.setFont(uiFont(searchHintSize(hint.width())));
        p.setPen(th.muted);
        p.drawText(hint, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(libraryTexts::searchPlaceholder, Qt::ElideRight, hint.width()));
    }
    // A stroke is centred on its path, so an inset of half its width, 0.75, keeps it whole inside
    // the widget; the radius shrinks with it to 5.25.
    const double in = kBorder / 2;
    p.setPen(QPen(edit_->hasFocus() ? th.green2 : th.line2, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
}
