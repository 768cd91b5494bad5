/*
 * Checks the layer that holds the window's dialogs from both ends: dialogs are opened, changed and
 * closed through the model, and the results are read from the resulting widgets' geometry, text
 * and pixels. The path is openModal or setProgress on the model, a bump where an open dialog must
 * notice a change, then a settle before the card is measured. Some tests write pictures of the
 * dialogs under fixed names. The last test leaves the model out and compares two renderings of a
 * bare backdrop, one with the card's fill known to it and one without.
 */
#include "ui/window/ModalOverlay.h"

#include "model/DataDir.h"
#include "model/FxPadTexts.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/shell/AskTextView.h"
#include "ui/shell/Card.h"
#include "ui/shell/ConfirmView.h"
#include "ui/shell/ExitView.h"
#include "ui/shell/HelpView.h"
#include "ui/shell/ProgressModal.h"
#include "ui/shell/QField.h"
#include "ui/shell/QueueOptionsView.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/Backdrop.h"
#include "ui/window/ModalContent.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace quorla;
using windowtest::WindowTest;

namespace {

// Each call sits on one side of a limit. Width: 94% of 1100 is 1034, less than the wanted 1080,
// while 94% of 1366 is about 1284, so 1080 stands. Height: 10 is raised to the floor of 60, 300
// passes through, and 2000 is cut to 90% of 600, which is 540.
TEST(ModalGeometry, WidthAndHeightOfTheCard)
{
    EXPECT_EQ(modalCardWidth(1080, 1100), 1034);
    EXPECT_EQ(modalCardWidth(1080, 1366), 1080);
    EXPECT_EQ(modalCardWidth(540, 1100), 540);
    EXPECT_EQ(modalCardHeight(10, 600), 60);
    EXPECT_EQ(modalCardHeight(300, 600), 300);
    EXPECT_EQ(modalCardHeight(2000, 600), 540);
    EXPECT_EQ(groupEditorListHeight(728), 348);
    EXPECT_EQ(groupEditorListHeight(600), 240);
    EXPECT_EQ(sourceListHeight(1000), 460);
}

// Reaches the dialog layer through the view for each call instead of keeping a pointer, because
// opening and closing dialogs creates and removes the layer.
class ModalOverlayTest : public WindowTest {
protected:
    // Settles before looking, so a dialog opened on the line before is laid out by the time its
    // geometry is read. The check is EXPECT because ASSERT returns nothing and cannot be used in a
    // function that returns a reference.
    ModalOverlay& host()
    {
        settle();
        EXPECT_TRUE(view->modalLayer());
        return *view->modalLayer();
    }
    QRect card() { return host().cardWidget()->geometry(); }
};

TEST_F(ModalOverlayTest, ShortDialogCardFollowsItsContentCentred)
{
    // 1366 leaves room for the full confirm width of 540. QRect::center() works in whole pixels:
    // the window's centre is x = (0 + 1365) / 2 = 682, and a 540 px card from 413 to 952 gives 682
    // too, so the comparison needs no tolerance.
    open(1366, 728);
    model->openModal(modal::Confirm{QStringLiteral("Xóa bài?"), QStringLiteral("Có 10 giây để hoàn tác."),
                                    QStringLiteral("Xóa"), [] {}},
                     modalWidth::confirm);
    auto* content = qobject_cast<ConfirmView*>(host().content());
    ASSERT_TRUE(content);
    const QRect c = card();
    EXPECT_EQ(c.width(), 540);
    // Laid out inside the card's 1 px side borders.
    const int inner =
        content->hasHeightForWidth() ? content->heightForWidth(540 - 2 - 44) : content->sizeHint().height();
    // The content is measured at 540 - 2 - 44 = 494 px, the width left after the borders and the
    // side margins; 36 is the vertical share of margins and borders. Measuring at the card's full
    // width could count too few wrapped lines and expect too small a card.
    EXPECT_EQ(c.height(), std::max(60, inner + 36));
    EXPECT_EQ(c.center(), QRect(0, 0, 1366, 728).center());
    EXPECT_EQ(host().scroller()->verticalScrollBar()->maximum(), 0);
}

TEST_F(ModalOverlayTest, TallDialogIsCutTo90PercentAndScrolls)
{
    // The two sizes hit different limits. At 1100 x 600 both apply: width 1034 and height 540,
    // with content taller than that, so the bar gets a range.
    open(1100, 600);
    model->openModal(modal::Help{}, modalWidth::help);
    ASSERT_TRUE(qobject_cast<HelpView*>(host().content()));
    EXPECT_EQ(card().width(), 1034);
    EXPECT_GT(host().contentHeight(), 540);
    EXPECT_EQ(card().height(), 540);
    EXPECT_GT(host().scroller()->verticalScrollBar()->maximum(), 0);

    // Resizes with the dialog open, so the card has to follow the window and not keep its opening
    // size. The width is now the wanted 1080, and the height limit is 90% of 728, 655.2, cut to
    // 655; the min covers help text that fits without scrolling.
    view->resize(1366, 728);
    settle();
    EXPECT_EQ(card().width(), 1080);
    EXPECT_EQ(card().height(), std::min(host().contentHeight(), 655));
}

TEST_F(ModalOverlayTest, BackdropClickClosesThroughTheModelAndRunsOnClose)
{
    open();
    int closes = 0;
    // The callback belongs to this one opening. The counter goes from 0 to 1 on the backdrop
    // click, and the second dialog brings its own callback that takes it to 2, so a callback run
    // twice or left over from the first dialog would show in the count.
    model->openModal(modal::Exit{}, modalWidth::exit, [&] { ++closes; });
    clickAt(centreOf(host().cardWidget()));
    EXPECT_TRUE(model->modal()) << "a click inside the card does not close it";
    EXPECT_EQ(closes, 0);
    // x = 20 lies well left of the centred card, on the backdrop.
    clickAt(QPoint(20, 300));
    EXPECT_FALSE(model->modal());
    EXPECT_FALSE(view->modalLayer());
    EXPECT_EQ(closes, 1);

    // modal::Progress carries no values of its own; the title, line and fraction come from the
    // model's dialogs, so they are set before the dialog opens.
    model->dialogs().setProgress(Progress{QStringLiteral("Đang xuất"), QStringLiteral("Bài 3/10"), 0.3, {}});
    model->openModal(modal::Progress{}, modalWidth::progressExport, [&] { ++closes; });
    clickAt(QPoint(20, 300));
    EXPECT_FALSE(model->modal()) << "also the progress dialog";
    EXPECT_EQ(closes, 2);
}

TEST_F(ModalOverlayTest, ASecondPromptStartsFromItsOwnValue)
{
    open();
    std::vector<QString> done;
    // Opens a prompt over whatever is open, without closing it first, and returns its content
    // view. The commit callback appends to done, which therefore records the prompts that were
    // really committed.
    auto ask = [&](const QString& value) {
        model->openModal(modal::AskText{QStringLiteral("Tên nhóm"), value, [&](const QString& t) { done.push_back(t); }},
                         modalWidth::askText);
        return qobject_cast<AskTextView*>(host().content());
    };
    AskTextView* first = ask(QStringLiteral("Khai mạc"));
    ASSERT_TRUE(first);
    // Leaves unfinished text in the first prompt. If the second opening reused the view or its
    // field, this text would appear instead of the new value.
    first->field()->setText(QStringLiteral("đã gõ dở"));
    AskTextView* second = ask(QStringLiteral("Bế mạc"));
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->field()->text(), QStringLiteral("Bế mạc"));
    second->commit();
    settle();
    // Comparing the whole vector also proves that replacing the first prompt did not commit its
    // half-typed text.
    EXPECT_EQ(done, std::vector<QString>{QStringLiteral("Bế mạc")});
}

TEST_F(ModalOverlayTest, OpenDialogsFollowTheModel)
{
    open();
    model->dialogs().setProgress(Progress{QStringLiteral("Đang xuất"), QStringLiteral("Bài 3/10"), 0.3, {}});
    model->openModal(modal::Progress{}, modalWidth::progressExport);
    auto* progress = qobject_cast<ProgressModal*>(host().content());
    ASSERT_TRUE(progress);
    EXPECT_FALSE(progress->offersCancel());
    // Works on a copy of the current progress and adds just the cancel callback, so title, line
    // and fraction stay equal and the cancel offer can come from nothing else.
    Progress cancellable = *model->progress();
    cancellable.cancel = [] {};
    model->dialogs().setProgress(cancellable);
    // offersCancel is read right after the bump with no settle between, so the open card has to
    // update within the bump itself. The pointer comparison below then shows that it was updated
    // in place and not rebuilt.
    model->bump();
    EXPECT_TRUE(progress->offersCancel()) << "the same card, brought up to date";
    EXPECT_EQ(qobject_cast<ProgressModal*>(host().content()), progress);
}

// A settings save the disk refuses while it lives: a folder that is not
// empty at the settings file's name, which no rename replaces. Each save is
// answered (on the library's writer) before the model is asked about it.
class RefusedSettingsSave {
public:
    explicit RefusedSettingsSave(AppModel& m) : m_(m), blocker_(dataPath(kSettingsFileName))
    {
        // A plain file of that name would stop mkpath from creating the folder, so it goes first.
        // The save must come after the folder is in place, and writesDone waits for its answer, so
        // the failure is known when the constructor returns.
        QFile::remove(blocker_);
        QDir().mkpath(blocker_ + "/x");
        m_.set->save();
        modeltest::writesDone(m_);
    }
    ~RefusedSettingsSave()
    {
        // Clears the way before saving again, so this save can succeed and the model's unsaved
        // notice can end. An open dialog shows the change after the next bump, which is left to
        // the caller.
        QDir(blocker_).removeRecursively();
        m_.set->save();
        modeltest::writesDone(m_);
    }

private:
    // A reference, so the model has to outlive this object; the destructor still saves through it.
    AppModel& m_;
    QString blocker_;
};

// Adds one thorough check of the open dialog and a picture writer. The check takes a label that
// goes into its failure messages, since a single test runs it many times over two window sizes.
class ShortDialogFit : public ModalOverlayTest {
protected:
    // The open dialog shows all its text and no scroll bar: every text lies
    // in the visible part at the height its width asks, its last line has ink
    // in the card's picture, and no thumb is drawn down the card's right side.
    void expectWholeAndStill(const QString& what)
    {
        settle();
        ModalOverlay& h = host();
        QScrollArea* s = h.scroller();
        QWidget* card = h.cardWidget();
        // The bar must be hidden and also have no range: a hidden bar over content that is too
        // tall would still mean lost text.
        EXPECT_FALSE(s->verticalScrollBar()->isVisible()) << qPrintable(what);
        EXPECT_EQ(s->verticalScrollBar()->maximum(), 0) << qPrintable(what);
        // A card at the 90% limit may have been cut, so it must be strictly lower: under 540 in a
        // 600 px window, under 655 in a 728 px one.
        EXPECT_LT(card->height(), int(0.9 * view->height())) << qPrintable(what) << ": a short dialog";

        const QRect content(h.content()->mapTo(s->viewport(), QPoint()), h.content()->size());
        EXPECT_TRUE(s->viewport()->rect().contains(content)) << qPrintable(what + ": the content");

        // Widget coordinates are used directly as pixel positions in this picture, which holds at
        // a device pixel ratio of 1.
        const QImage face = card->grab().toImage();
        const QColor ground = face.pixelColor(12, face.height() / 2); // inside the left margin
        // Counts the pixels in r that differ clearly from the card's ground colour: the three
        // channel differences are summed and must exceed 60. On a ground of 30,30,30 a pixel of
        // 50,50,50 gives exactly 60 and is not counted, while 51,50,50 is. The loops are clamped
        // to the picture, so a rectangle reaching outside it is counted for its inside part.
        auto inked = [&](QRect r) {
            int n = 0;
            for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), face.height() - 1); ++y)
                for (int x = std::max(r.left(), 0); x <= std::min(r.right(), face.width() - 1); ++x) {
                    const QColor c = face.pixelColor(x, y);
                    n += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                            + std::abs(c.blue() - ground.blue())
                        > 60;
                }
            return n;
        };
        const QList<ThemedText*> texts = h.content()->findChildren<ThemedText*>();
        // Without this, a dialog in which no text was found would pass the loop below unchecked.
        ASSERT_FALSE(texts.isEmpty());
        for (ThemedText* t : texts) {
            const QRect inView(t->mapTo(s->viewport(), QPoint()), t->size());
            EXPECT_TRUE(s->viewport()->rect().contains(inView)) << qPrintable(what + ": " + t->text());
            EXPECT_GE(t->height(), t->heightForWidth(t->width())) << qPrintable(what + ": " + t->text());
            const int line = QFontMetrics(t->font()).height();
            // The bottom strip of the text, one font line high: a 40 px text with 20 px lines is
            // examined from y = 20. Geometry alone can be right while the line is covered or
            // unpainted, so ink is required as well.
            const QRect lastLine(t->mapTo(card, QPoint(0, t->height() - line)), QSize(t->width(), line));
            EXPECT_GT(inked(lastLine), 10) << qPrintable(what + ": the last line of " + t->text());
        }
        // Keeps the strip clear of the rounded corners, whose pixels differ from the ground. The
        // strip runs from 20 to 4 px before the right edge, where a scroll bar's thumb would leave
        // ink.
        const int r = int(dialogShadow.radius) + 4;
        EXPECT_EQ(inked(QRect(QPoint(face.width() - 20, r), QPoint(face.width() - 4, face.height() - r))), 0)
            << qPrintable(what + ": a scroll bar");
    }
    void screens(const QString& name)
    {
        // The window's width is part of the name, so the pictures of the two sizes do not
        // overwrite each other.
        uitest::writeScreens(*view, QStringLiteral("host-whole-%1-%2").arg(name).arg(view->width()));
    }
};

TEST_F(ShortDialogFit, EveryShortDialogShowsItsWholeTextWithoutScrolling)
{
    for (const QSize size : {QSize(1366, 728), QSize(1100, 600)}) {
        const QString at = QStringLiteral(" at %1×%2").arg(size.width()).arg(size.height());
        open(size.width(), size.height());

        model->openModal(modal::Exit{}, modalWidth::exit);
        expectWholeAndStill("quit" + at);
        screens(QStringLiteral("exit"));
        {
            // The message grows while the question is open, and shrinks back.
            RefusedSettingsSave refused(*model);
            // The notice has to exist before the bump, otherwise the dialog would have nothing to
            // grow by and the next checks would prove little.
            ASSERT_TRUE(model->unsavedNotice(true));
            model->bump();
            auto* quit = qobject_cast<ExitView*>(host().content());
            ASSERT_TRUE(quit);
            EXPECT_EQ(quit->message(), *model->unsavedNotice(true));
            expectWholeAndStill("quit, a save refused while open" + at);
            // Closing and reopening tests the other way to the long message: it is now there from
            // the first layout instead of arriving in an open dialog.
            model->closeModal();
            model->openModal(modal::Exit{}, modalWidth::exit);
            expectWholeAndStill("quit with the unsaved line" + at);
            screens(QStringLiteral("exit-unsaved"));
        }
        // The block's end has removed the obstacle and saved again, but the dialog reopened inside
        // it is still up with the long message. This bump makes it drop that line, and the card
        // must fit the shorter text.
        model->bump();
        expectWholeAndStill("quit, saved again" + at);
        model->closeModal();

        model->openModal(modal::Confirm{fxPadTexts::deleteAllTitle(9), fxPadTexts::deleteAllBody, fxPadTexts::deleteAllOk(9),
                                        [] {}},
                         modalWidth::confirm);
        expectWholeAndStill("confirm" + at);
        screens(QStringLiteral("confirm"));
        model->closeModal();

        model->openModal(modal::AskText{QStringLiteral("Đổi tên nhóm “Nhạc nền giờ giải lao buổi chiều”"),
                                        QStringLiteral("Nhạc nền giờ giải lao buổi chiều"), [](const QString&) {}},
                         modalWidth::askText);
        expectWholeAndStill("prompt" + at);
        screens(QStringLiteral("asktext"));
        model->closeModal();
    }
}

TEST_F(ModalOverlayTest, ScreensOfEachSmallDialog)
{
    open(1366, 728);
    // Set once before the loop because the progress entry in the table is empty and reads its
    // values from here.
    model->dialogs().setProgress(Progress{QStringLiteral("Đang xuất “Đêm nhạc mùa thu”"),
                               QStringLiteral("Chép bài 4/12: Mùa thu cho em.mp3"), 0.33, [] {}});
    const struct {
        const char* name;
        ModalKind kind;
        double width;
    } dialogs[] = {
        {"confirm",
         modal::Confirm{QStringLiteral("Xóa “Nhạc mở màn”?"),
                        QStringLiteral("Bài bị xóa khỏi kho nhạc và hàng chờ. Có 10 giây để hoàn tác."),
                        QStringLiteral("Xóa"), [] {}},
         modalWidth::confirm},
        {"asktext", modal::AskText{QStringLiteral("Đổi tên bài"), QStringLiteral("Nhạc mở màn"), [](const QString&) {}},
         modalWidth::askText},
        {"exit", modal::Exit{}, modalWidth::exit},
        {"help", modal::Help{}, modalWidth::help},
        {"queueoptions", modal::QueueOptions{}, modalWidth::queueOptions},
        {"progress", modal::Progress{}, modalWidth::progressExport},
    };
    // Opens each dialog over the one before; openModal replaces what is shown, so no close is
    // needed between pictures.
    for (const auto& d : dialogs) {
        model->openModal(d.kind, d.width);
        settle();
        uitest::writeScreens(*view, QStringLiteral("host-%1").arg(QLatin1String(d.name)));
    }
}

} // namespace

// The shadow left out under a card's opaque face is never seen: the layer
// paints the same pixels as with the whole shadow drawn, in both themes and
// under a see-through face (where nothing may be left out).
TEST(BackdropShadow, LeftOutUnderTheFaceOnlyWhereTheFaceHidesIt)
{
    // This test has no fixture, and widgets cannot be created before the application object
    // exists.
    uitest::app();
    class Face : public QWidget {
    public:
        Face(quorla::ThemeColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // The theme is looked up at paint time. It is put on the layer alone, so one face
            // class serves both themes.
            const quorla::Theme& th = quorla::themeOf(this);
            QPainter p(this);
            quorla::paintCardFace(p, QRectF(rect()), quorla::dialogShadow.radius, fill_.of(th), th);
        }

    private:
        quorla::ThemeColor fill_;
    };
    // One opaque theme colour and one with alpha 0x80, about half see-through. Under the second
    // the shadow shows through the face, so leaving part of it out would change pixels.
    const quorla::ThemeColor faces[] = {quorla::ThemeColor(&quorla::Theme::helpBg),
                                        quorla::ThemeColor(QColor(0x30, 0x60, 0x50, 0x80))};
    for (const quorla::Theme* th : {&quorla::Theme::dark(), &quorla::Theme::light()}) {
        for (const quorla::ThemeColor& face : faces) {
            quorla::Backdrop layer([] {}, quorla::ThemeColor(&quorla::Theme::dimBg), quorla::dialogShadow);
            quorla::putTheme(&layer, *th);
            layer.resize(500, 400);
            // The layer owns the card as its child and deletes it at the end of each round.
            auto* card = new Face(face, &layer);
            card->setGeometry(60, 50, 300, 220);
            layer.show(); // the shadow is drawn under a card on screen
            // Starts from a white image each time, so both renderings blend the translucent
            // dimming and shadow over the same base and can be compared exactly.
            auto render = [&] {
                QImage img(layer.size(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::white);
                layer.render(&img);
                return img;
            };
            // Without a fill the layer knows nothing about the face and draws the whole shadow.
            // The second call names the fill, which permits the saving, and the picture must not
            // change by a single pixel.
            layer.setCard(card);
            const QImage whole = render();
            layer.setCard(card, face);
            EXPECT_EQ(render(), whole) << th->name.toStdString() << " face alpha " << face.of(*th).alpha();
        }
    }
}
