// Step 1 of the playlist import on a real model: the file panel it opens, a
// cancelled panel, an unreadable file and a readable one.
#include "ui/Panels.h"
#include "ui/dialogs/DropZone.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"

#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"
#include "support/zip_tools.h"

#include <QAbstractButton>
#include <QTemporaryDir>

using namespace modeltest;

namespace {

// Runs the file choosing step of the playlist import against a real model, with a scripted file
// panel in place of the system one. The fixture only adds the widget application to the model
// fixture. The test clicks one button three times and changes the panel's answer in between, so
// each round starts from the dialog the round before left open. What reading a file leads to is
// awaited on the model, not expected right after the click.
struct PickTest : ModelTest {
    void SetUp() override
    {
        // Qt needs the application object before the first widget is built.
        widgettest::app();
        ModelTest::SetUp();
    }
};

TEST_F(PickTest, ChoosingAFileOpensThePreviewOnlyWhenItReads)
{
    panels_test::ScriptedPanelScope panels;
    QTemporaryDir scratch;
    const QString dir = scratch.path();
    // The extension is that of a package but the content is plain text, so it is the reading that
    // has to fail.
    ASSERT_TRUE(ziptools::writeAll(dir + "/hong.quorlist", "không phải zip"));
    ASSERT_TRUE(ziptools::writeAll(dir + "/ds.m3u", "#EXTM3U\n#EXTINF:185,Mở màn\nmo man.wav\n"));
    AppModel& m = make();
    m.openPlaylistPick();
    QWidget* view = makePlaylistPickView(m, nullptr);
    auto card = uitest::inCard(view, 720);
    uitest::writeScreens(*card, "playlist-pick", &quorla::Theme::helpBg);
    auto* choose = view->findChild<QAbstractButton*>("choosePlaylist");
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), "Chọn file…");
    EXPECT_EQ(choose->focusPolicy(), Qt::NoFocus);

    // No answer has been set on the panel yet, which counts as cancelling it.
    choose->click(); // cancelled
    ASSERT_EQ(panels->asked.size(), 1u);
    EXPECT_EQ(panels->asked[0].message, "Chọn danh sách phát");
    EXPECT_FALSE(panels->asked[0].multiple);
    EXPECT_TRUE(m.modal() && m.modal()->is<modal::PlaylistPick>());

    panels->answer = {dir + "/hong.quorlist"};
    choose->click();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.warnPop().has_value(); }));
    EXPECT_EQ(m.warnPop()->text, "File “hong.quorlist” bị hỏng hoặc không phải danh sách phát");
    EXPECT_TRUE(m.modal() && m.modal()->is<modal::PlaylistPick>()) << "step 1 stays";

    panels->answer = {dir + "/ds.m3u"};
    choose->click();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.modal() && m.modal()->is<modal::Preview>(); }));
    EXPECT_EQ(m.modal()->as<modal::Preview>()->target, "library");
    EXPECT_EQ(m.modal()->width, 920);
}

} // namespace
