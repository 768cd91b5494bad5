/*
 * Opens the text prompt in a card and drives it with key and mouse events, while its two callbacks
 * only record what they receive. The tests follow one value from the preselected text through
 * typing to commit or cancel. A commit closes the prompt and hands on the trimmed text if any is
 * left; cancelling closes it and hands on nothing.
 */
#include "ui/shell/AskTextView.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/QField.h"

#include "support/ui_screens.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// The callbacks capture `this`, so a Prompt must stay where it was built. The card owns the view
// through its layout and is declared last, so both are destroyed while the recorded results still
// exist.
struct Prompt {
    std::vector<QString> done;
    int closes = 0;
    AskTextView* view;
    std::unique_ptr<QWidget> card;

    explicit Prompt(const QString& value)
    {
        uitest::app();
        view = new AskTextView(
            QStringLiteral("Đổi tên nhóm"), value, [this](const QString& t) { done.push_back(t); },
            [this] { ++closes; });
        card = uitest::inCard(view, 460);
        card->show();
        // A widget has keyboard focus only in the active window, which the focus check and the key
        // events rely on.
        QApplication::setActiveWindow(card.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }
    QLineEdit* editor() const { return view->field()->editor(); }
    DlgBtn* button(const QString& text) const
    {
        for (DlgBtn* b : view->findChildren<DlgBtn*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

TEST(AskTextView, OpensWithTheValueSelectedAndTheFirstKeyReplacesIt)
{
    Prompt p(QStringLiteral("Intro"));
    EXPECT_EQ(p.editor()->text(), QStringLiteral("Intro"));
    // Polls for up to 2 s, since the selection may be made by an event that arrives after showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.editor()->selectedText() == QStringLiteral("Intro"); }, 2000));
    EXPECT_TRUE(p.editor()->hasFocus());
    QTest::keyClick(p.editor(), 'x');
    EXPECT_EQ(p.editor()->text(), QStringLiteral("x"));
    EXPECT_TRUE(p.done.empty()); // nothing reaches the caller before commit
    uitest::writeScreens(*p.card, QStringLiteral("ask-text"), &Theme::helpBg);
}

TEST(AskTextView, CommitTrimsBlanksAndNeverHandsOnAnEmptyText)
{
    struct Case {
        const char* typed;
        std::optional<QString> done;
    };
    const Case cases[] = {
        {"  Intro  ", QStringLiteral("Intro")},
        {"\tNhạc mở màn \t", QStringLiteral("Nhạc mở màn")},
        {"a  b", QStringLiteral("a  b")},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const bool viaButton : {false, true}) {
        for (const Case& c : cases) {
            // A fresh prompt for each case starts the counts at zero: two ways to commit times
            // five texts.
            Prompt p(QStringLiteral("cũ"));
            p.editor()->setText(QString::fromUtf8(c.typed));
            if (viaButton)
                QTest::mouseClick(p.button(QStringLiteral("Lưu")), Qt::LeftButton);
            else
                QTest::keyClick(p.editor(), Qt::Key_Return);
            EXPECT_EQ(p.closes, 1) << c.typed;
            if (c.done)
                EXPECT_EQ(p.done, std::vector<QString>{*c.done}) << c.typed;
            else
                EXPECT_TRUE(p.done.empty()) << c.typed;
        }
    }
}

TEST(AskTextView, CancelAndEscOnlyClose)
{
    Prompt p(QStringLiteral("Intro"));
    QTest::mouseClick(p.button(QStringLiteral("Hủy")), Qt::LeftButton);
    // The close callback only counts and hides nothing, so the same prompt can take Esc after the
    // cancel click.
    QTest::keyClick(p.editor(), Qt::Key_Escape);
    EXPECT_EQ(p.closes, 2);
    EXPECT_TRUE(p.done.empty());
}

} // namespace
