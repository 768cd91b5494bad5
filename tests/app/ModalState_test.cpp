// One dialog, one menu, one toast and one warning at a time: how each is
// opened, replaced and closed.
#include "support/model_fixture.h"

#include "app/ModelTexts.h"

using namespace modeltest;

// A warning without a button goes to the warning pop-up; with a button it becomes a toast, since
// it needs something to press. A given duration wins over the defaults, which are 6000 with a
// button, 3600 for a plain toast and 4500 for a warning.
TEST_F(ModelTest, ToastOrWarningAndHowLong)
{
    AppModel& m = make();
    int ran = 0;
    const std::function<void()> undo = [&] { ++ran; };
    struct Case {
        const char* what;
        ToastKind kind;
        std::optional<QString> actionText;
        bool withAction;
        std::optional<double> duration;
        bool toast;
        double ms;
    };
    const Case cases[] = {
        {"warning", ToastKind::warn, std::nullopt, false, std::nullopt, false, 4500},
        {"warning with an undo", ToastKind::warn, QStringLiteral("Hoàn tác"), true, std::nullopt, true, 6000},
        {"ok with a button", ToastKind::ok, QStringLiteral("Hoàn tác"), true, std::nullopt, true, 6000},
        {"plain", ToastKind::normal, std::nullopt, false, std::nullopt, true, 3600},
        {"own duration", ToastKind::normal, QStringLiteral("Hoàn tác"), true, 10000.0, true, 10000},
        {"warning, own duration", ToastKind::warn, std::nullopt, false, 800.0, false, 800},
    };
    for (const Case& c : cases) {
        // Both are cleared before the revision is read, so the single step checked below comes
        // from showToast() alone and nothing is left from the case before.
        m.dialogs().clearToast();
        m.dialogs().clearWarn();
        const int rev = m.rev;
        m.showToast(QString::fromUtf8(c.what), c.kind, c.actionText, c.withAction ? undo : nullptr, c.duration);
        EXPECT_EQ(m.rev, rev + 1) << c.what;
        EXPECT_EQ(m.toast().has_value(), c.toast) << c.what;
        EXPECT_EQ(m.warnPop().has_value(), !c.toast) << c.what;
        EXPECT_EQ(c.toast ? m.toast()->until : m.warnPop()->until, nowMs + c.ms) << c.what;
    }

    m.runToastAction();
    EXPECT_EQ(ran, 0) << "the last toast was a warning pop-up; the previous toast was replaced";
    // Running the action also removes the toast, so one press cannot undo twice.
    m.showToast("x", ToastKind::ok, QStringLiteral("Hoàn tác"), undo);
    m.runToastAction();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(m.toast());
    m.showToast("x", ToastKind::ok, QStringLiteral("Hoàn tác"), nullptr);
    m.runToastAction();
    EXPECT_FALSE(m.toast()) << "a button without an action only removes the toast";
    EXPECT_EQ(ran, 1);
}

// Opening a dialog closes the menu and the set pop-up and takes the focus from the search field.
// The group editor's state in ged lives beside the dialog and is tied to the group's key: opening
// "g1" again keeps the typed filter, "g2" starts empty, and a dialog of another type drops it.
TEST_F(ModelTest, DialogsReplaceAndClose)
{
    AppModel& m = make();
    m.showMenu("menu", {});
    m.setPopOpen = true;
    m.libraryView().setSearchFocused(true);
    int closed = 0;
    m.openModal(modal::GroupEditor{"g1"}, modalWidth::groupEditor, [&] { ++closed; });
    EXPECT_FALSE(m.menu());
    EXPECT_FALSE(m.setPopOpen);
    EXPECT_FALSE(m.searchFocused());
    ASSERT_TRUE(m.ged);
    m.ged->leftFind = "abc";
    const QUuid first = m.modal()->id;

    // Opened without a close action this time, so the counter would move only if replacing the
    // first dialog ran its action.
    m.openModal(modal::GroupEditor{"g1"}, modalWidth::groupEditor);
    EXPECT_EQ(m.ged->leftFind, QStringLiteral("abc")) << "the same group keeps its state";
    EXPECT_NE(m.modal()->id, first) << "every opening is a new dialog";
    EXPECT_EQ(closed, 0) << "a replaced dialog's close action does not run";
    m.openModal(modal::GroupEditor{"g2"}, modalWidth::groupEditor);
    EXPECT_EQ(m.ged->key, QStringLiteral("g2"));
    EXPECT_TRUE(m.ged->leftFind.isEmpty());
    m.openModal(modal::Confirm{"t", "b", "ok", {}}, modalWidth::confirm);
    EXPECT_FALSE(m.ged);

    // The close action runs after the dialog is gone, and may open the next.
    bool sawNoDialog = false;
    m.openModal(modal::Help{}, modalWidth::help, [&] {
        sawNoDialog = !m.modal();
        m.openModal(modal::Exit{}, modalWidth::exit);
    });
    // One call closes the help dialog and, through its close action, leaves the exit dialog open.
    // That one has no action of its own, so the second call ends with no dialog.
    m.closeModal();
    EXPECT_TRUE(sawNoDialog);
    ASSERT_TRUE(m.modal());
    EXPECT_TRUE(m.modal()->is<modal::Exit>());
    m.closeModal();
    EXPECT_FALSE(m.modal());
    const int rev = m.rev;
    m.closeModal();
    EXPECT_EQ(m.rev, rev + 1) << "closing with nothing open still redraws";
}

// A menu opens at the point passed in, else at the last mouse press, else at (200, 200) when there
// has been no press. A new search text resets row and page together with the filter in a single
// revision step.
TEST_F(ModelTest, MenuAtTheLastPressAndSearchRebuildsOnce)
{
    AppModel& m = make();
    m.showMenu("t", {});
    EXPECT_EQ(m.menu()->at, QPointF(200, 200));
    m.setLastMouse({30, 40});
    m.showMenu("t", {});
    EXPECT_EQ(m.menu()->at, QPointF(30, 40));
    m.showMenu("t", {}, QPointF(5, 6));
    EXPECT_EQ(m.menu()->at, QPointF(5, 6));
    m.closeMenu();
    EXPECT_FALSE(m.menu());

    // Both calls take a step rather than a target, so the current value is subtracted to aim at
    // row 3 and page 2.
    m.moveSelection(3 - m.sel());
    m.turnPage(2 - m.page());
    // Read after the moves, so that their own revision steps do not count towards the search.
    int rev = m.rev;
    m.setSearch("bai");
    EXPECT_EQ(m.rev, rev + 1);
    EXPECT_EQ(m.sel(), 0);
    EXPECT_EQ(m.page(), 0);
    rev = m.rev;
    m.setSearch("bai");
    EXPECT_EQ(m.rev, rev) << "the same text does nothing";
}
