// The import of the four fixture tracks and the section "Phím tắt": the real
// key router fed with built key events, and how the player answers.
#include "selftest/SelfTestRun.h"

#include "app/AppModel.h"
#include "app/KeyRouter.h"
#include "selftest/SelfTestChecks.h"
#include "selftest/ToneWav.h"

#include <cmath>

using namespace testKeys;

namespace {
// The analysis thread measures the tones during the first wait; on a loaded
// machine it may need longer, and a check that fails only because the
// computer was busy would say nothing about the program.
constexpr int kAnalysisWaitMs = 1500;
constexpr int kAnalysisGraceMs = 10000;
} // namespace

// Imports the fixtures and fills t1_ to t4_, which the later steps use. Returns false only after
// finish() has already ended the run, so the caller must simply return.
Task<bool> SelfTestRun::importStep()
{
    const QStringList paths = selfTestFixturePath(
        {QStringLiteral("An bai mot"), QStringLiteral("Bai hai"), QStringLiteral("Ca khuc ba"),
         QStringLiteral("Doan bon")},
        fixtures_);
    // The coroutine holds its own ref to the library while the import is suspended.
    MusicLibraryRef library = lib_;
    co_await library->importFiles(paths, false);
    co_await selfTestSleep(kAnalysisWaitMs);
    // Looks again every 100 ms and stops as soon as all four lengths are measured. With any other
    // number of tracks the check below fails whatever the wait, so the loop is skipped. The
    // fixtures last 30 s, which leaves a margin over the 29 s limit.
    for (int waited = 0; waited < kAnalysisGraceMs && lib_->tracks().size() == 4 &&
                         !allDurationsOver29s(lib_->tracks());
         waited += 100)
        co_await selfTestSleep(100);

    // Import order is not relied on: sorted by key, the names starting with A, B, C and D become
    // t1_, t2_, t3_ and t4_.
    const std::vector<TrackRef> sorted = sortedBySearchKey(lib_->tracks());
    check(QStringLiteral("nạp 4 bài, đo đúng độ dài"), sorted.size() == 4 && allDurationsOver29s(sorted));
    // Wrong lengths only count as a failure and the run goes on; a wrong number of tracks ends it,
    // because the refs below would be missing or stand for other songs.
    if (sorted.size() != 4) {
        finish();
        co_return false;
    }
    t1_ = sorted[0];
    t2_ = sorted[1];
    t3_ = sorted[2];
    t4_ = sorted[3];
    m_.libraryView().chooseChip(QStringLiteral("all"));
    // Each section title is written by the step before it, so that it comes ahead of that
    // section's first check.
    report_.section(QStringLiteral("Phím tắt"));
    co_await reset();
    co_return true;
}

Task<void> SelfTestRun::spaceFiresOnce()
{
    setQueue({t1_, t2_});
    down(space());
    check(QStringLiteral("Space phát bài đầu hàng chờ"), deckCount() == 1 && steady() == t1_);
    // Two auto-repeats of the held key, then a fresh press within the same second. Were any of
    // them accepted, t2_ would be playing or a second deck would exist.
    down(space(), true);
    down(space(), true);
    down(space());
    check(QStringLiteral("giữ Space (và bấm lại trong 1 giây) không phát thêm bài"),
          deckCount() == 1 && steady() == t1_);
    co_await reset();
}

// Leaves two things for escapeAfterDialog: the Esc key still down, and t1_ playing so that an Esc
// has something to fade.
Task<void> SelfTestRun::dialogSwallowsPlayKeys()
{
    setQueue({t1_});
    m_.openModal(modal::Help{}, 1080);
    down(space());
    down(enter());
    check(QStringLiteral("ô nổi đang mở thì Space, Enter không được phát nhạc"), deckCount() == 0);
    down(escape());
    check(QStringLiteral("Esc đóng ô nổi, không đụng tới nhạc"), !m_.modal() && deckCount() == 0);
    // Started on the controller, not by a key, so the router sees no play key between the two Esc
    // presses.
    c_.go(false);
    co_await selfTestSleep(50);
    // The next step goes on from here, without a reset.
}

Task<void> SelfTestRun::escapeAfterDialog()
{
    // Releases the Esc that closed the dialog in the step before; without it the next press would
    // not be a new one.
    up(escape());
    down(escape());
    up(escape());
    check(QStringLiteral("Esc ngay sau khi thoát ô nổi không tắt nhạc"), fadingEmpty());
    // No wait stands between the presses: the first after the dialog is ignored, the second starts
    // the fade, the third shortens it.
    down(escape());
    up(escape());
    check(QStringLiteral("Esc lần sau thì tắt dần"), !fadingEmpty());
    down(escape());
    up(escape());
    // Read at once, before the tick can run the fade down: 0.495 s left would still pass, 0.48 s
    // would not.
    const std::vector<PlayerRef> fading = c_.fadingPlayers();
    check(QStringLiteral("Esc lần hai thì tắt nhanh nửa giây"),
          !fading.empty() && std::abs(fading.front()->fadeRemain - 0.5) < 0.01);
    co_await reset();
}

Task<void> SelfTestRun::popoverSwallowsPlayKeys()
{
    setQueue({t1_, t2_});
    // reset() turned removal of played tracks on, so starting t1_ takes it out and leaves only t2_
    // queued. A Space or Enter that got through would change both the deck and the queue.
    c_.go(true);
    // The call is a toggle, so a popover that is already open must not be toggled again.
    if (!m_.setPopOpen)
        m_.toggleSettingsPop();
    down(space());
    down(enter());
    check(QStringLiteral("bảng Tùy chỉnh đang mở thì Space, Enter không phát nhạc"),
          steady() == t1_ && c_.queue.size() == 1 && c_.queue.front() == t2_);
    down(escape());
    up(escape());
    check(QStringLiteral("Esc đóng bảng Tùy chỉnh, không tắt nhạc"), !m_.setPopOpen && fadingEmpty());
    co_await reset();
}

Task<void> SelfTestRun::escapeHeld()
{
    setQueue({t1_});
    c_.go(true);
    down(escape());
    // Just over the one-second hold. The sleep keeps the main thread running, which the router's
    // hold timer needs in order to fire.
    co_await selfTestSleep(1150);
    up(escape());
    // Asks for no decks at all, which a mere fade from the key press would not give yet.
    check(QStringLiteral("giữ Esc 1 giây thì dừng tất cả"), deckCount() == 0);
    co_await reset();
}

Task<void> SelfTestRun::typingLocksPlayKeys()
{
    setQueue({t1_});
    down(letter('a'));
    down(space());
    check(QStringLiteral("gõ chữ ngoài ô tìm thì khóa Space 1,5 giây"), deckCount() == 0);
    // Emptied first, so that a cut found afterwards can only come from the two keys pressed next.
    c_.lastCut.reset();
    down(topDigit(1));
    down(backspace());
    check(QStringLiteral("đang khóa thì số và ⌫ cũng không chạy"), !c_.lastCut && deckCount() == 0);
    check(QStringLiteral("gõ chữ ngoài ô tìm thì có cảnh báo vàng"), m_.warnPop().has_value());
    // Outlasts the 1.5 s typing lock; the warning is checked before this wait, while it is still
    // fresh.
    co_await selfTestSleep(1600);
    down(space());
    check(QStringLiteral("hết khóa thì Space phát"), deckCount() == 1);
    co_await reset();
}

Task<void> SelfTestRun::arrowsAndLetters()
{
    setQueue({t1_, t2_, t4_});
    c_.go(true);
    // Longer than the second in which another play press is ignored.
    co_await selfTestSleep(1050);
    down(shiftRight());
    check(QStringLiteral("Shift+→ phát bài kế tiếp"), steady() == t2_);
    // If the repeat counted, t4_ would now be playing, since it is the only track left in the
    // queue.
    down(shiftRight(), true);
    check(QStringLiteral("giữ Shift+→ không phát thêm bài"), steady() == t2_);
    // Has to fit between two limits: past the one-second lock, but still within the first 3 s of
    // t2_, where Shift+← goes back a track.
    co_await selfTestSleep(1050);
    down(shiftLeft());
    check(QStringLiteral("Shift+← trong 3 giây đầu bài thì về bài trước, bài vừa bỏ ngang quay lại đầu hàng chờ"),
          steady() == t1_ && !c_.queue.empty() && c_.queue.front() == t2_);
    const int s = m_.sel();
    down(testKeys::down());
    check(QStringLiteral("mũi tên không Shift chỉ chọn bài, không phát"), steady() == t1_ && m_.sel() == s + 1);
    down(letter('m'));
    check(QStringLiteral("M hạ nhạc (MC nói)"), c_.duckOn);
    down(letter('m'));
    check(QStringLiteral("M lần nữa trả lại"), !c_.duckOn);
    down(letter('p'));
    check(QStringLiteral("P tạm dừng"), !c_.players.empty() && c_.players.front()->paused);
    down(letter('p'));
    check(QStringLiteral("P phát tiếp"), !c_.players.empty() && !c_.players.front()->paused);
    down(letter('l'));
    // The loop flag belongs to the deck, not the track, so newestSteadyTrack is no help here.
    // Without a break the loop ends on the last deck not fading, which is the newest.
    PlayerRef steadyDeck;
    for (const PlayerRef& p : c_.players)
        if (p->fade == FadeReason::none)
            steadyDeck = p;
    check(QStringLiteral("L bật lặp"), steadyDeck && steadyDeck->loop.value_or(false));
    co_await reset();
}

// Walks the replay key through its cases: a short tap over music is ignored, a long hold replays,
// and in silence a tap is enough.
Task<void> SelfTestRun::cutPointReplay()
{
    setQueue({t1_, t2_});
    c_.go(true);
    // Lets t1_ play for a moment before it is cut, so there is a place to remember.
    co_await selfTestSleep(300);
    c_.stopNow();
    co_await selfTestSleep(100);
    check(QStringLiteral("dừng thì nhớ chỗ vừa tắt"), c_.lastCut && c_.lastCut->item == t1_);
    c_.go(true);
    co_await selfTestSleep(100);
    down(backspace());
    // A tap of 100 ms, well below the half-second hold. The remembered cut must survive it,
    // because the hold below uses it.
    co_await selfTestSleep(100);
    up(backspace());
    check(QStringLiteral("đang có nhạc mà chạm ⌫ thì không phát lại"), steady() == t2_ && c_.lastCut.has_value());
    down(backspace());
    // Over the half second the hold needs, with room for a late timer.
    co_await selfTestSleep(650);
    up(backspace());
    check(QStringLiteral("giữ ⌫ nửa giây thì phát lại bài vừa tắt"), steady() == t1_);
    c_.panic();
    co_await selfTestSleep(100);
    // With the decks cleared, the press and release follow each other without a wait; the same tap
    // was ignored above while t2_ played.
    down(backspace());
    up(backspace());
    check(QStringLiteral("đang im thì ⌫ chạy ngay"), steady() == t1_);
    co_await reset();
}

Task<void> SelfTestRun::searchField()
{
    // Router and library view each keep their own idea of whether the search field has the keys,
    // so both are set before the text.
    auto typeInSearch = [this](const QString& text) {
        router_.testField = true;
        m_.libraryView().setSearchFocused(true);
        m_.setSearch(text);
    };
    typeInSearch(QStringLiteral("doan"));
    // Moves the selection back to row 0 (from row 2 it moves by -2), so that Enter acts on the
    // first match.
    m_.moveSelection(-m_.sel());
    down(enter());
    check(QStringLiteral("Return trong ô tìm lúc im thì phát"), steady() == t4_);
    check(QStringLiteral("phát xong ô tìm tự xóa"), m_.search().isEmpty());

    typeInSearch(QStringLiteral("ca khuc"));
    m_.moveSelection(-m_.sel());
    down(enter());
    check(QStringLiteral("Return lúc có nhạc không đè bài đang phát, đưa bài lên đầu hàng chờ"),
          steady() == t4_ && !c_.queue.empty() && c_.queue.front() == t3_);

    // Were M or P taken as commands, the music would be ducked or the deck paused, and the check
    // looks at both.
    typeInSearch(QStringLiteral("bai"));
    down(letter('m'));
    down(letter('p'));
    check(QStringLiteral("đang gõ trong ô tìm thì M, P là chữ"),
          !c_.duckOn && !c_.players.empty() && !c_.players.front()->paused);
    // testField stays set until after this Esc, so the router still handles it as a key pressed
    // inside the field.
    down(escape());
    router_.testField.reset();
    check(QStringLiteral("Esc thoát ô tìm"), m_.search().isEmpty() && !m_.searchFocused());
    down(escape());
    up(escape());
    check(QStringLiteral("Esc ngay sau khi thoát ô tìm không tắt nhạc"), fadingEmpty());

    // Alt+0 typed in the field: only that nothing breaks is asked of it.
    router_.testField = true;
    m_.libraryView().setSearchFocused(true);
    down(topDigit(0, true));
    router_.testField.reset();
    m_.libraryView().setSearchFocused(false);
    co_await reset();
}

Task<void> SelfTestRun::keypadKeys()
{
    setQueue({t1_});
    // The queue still holding its one track shows that nothing was started and then stopped.
    down(keypadDigit(0));
    check(QStringLiteral("phím 0 bàn phím số là tắt hiệu ứng, không phát nhạc"),
          deckCount() == 0 && c_.queue.size() == 1);
    down(keypadEnter());
    check(QStringLiteral("Enter bàn phím số là GO"), deckCount() == 1);
    co_await reset();
}

Task<void> SelfTestRun::pedalAndKeypadPlus()
{
    setQueue({t1_});
    down(pageDown());
    check(QStringLiteral("PageDown (bút trình chiếu) là GO"), deckCount() == 1);
    down(keypadPlus());
    check(QStringLiteral("dấu cộng bàn phím số hạ nhạc"), c_.duckOn);
    co_await reset();
}

Task<void> SelfTestRun::choiceBecomesNext()
{
    // selectTrack wants the row as well as the track, so the row is looked up in the current view.
    // If t2_ is not listed nothing is selected and the check fails.
    for (int i = 0; i < int(m_.view().size()); ++i) {
        if (m_.view()[i] == t2_) {
            m_.selectTrack(t2_, i);
            break;
        }
    }
    check(QStringLiteral("bấm một bài chỉ chọn làm KẾ TIẾP, không phát"),
          deckCount() == 0 && c_.nextCandidate() == t2_);
    down(space());
    check(QStringLiteral("Space phát bài vừa chọn"), steady() == t2_);
    report_.section(QStringLiteral("Xóa, Hoàn tác"));
    co_await reset();
}
