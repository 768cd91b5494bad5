// The sections "Xóa, Hoàn tác", "Hiệu ứng", "Hàng chờ", "Nhóm" and
// "Xuất / nhập".
#include "selftest/SelfTestRun.h"

#include "app/AppModel.h"
#include "model/FxPadTexts.h"
#include "app/KeyRouter.h"
#include "manage/GroupOrder.h"
#include "packages/Playlist.h"
#include "selftest/SelfTestChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace testKeys;

namespace {

// Background work: the package of the export step. False on any failure.
bool writeTestPackage(QString path, PackageContent content)
{
    // Any exception turns into false here, so it reaches the step as a failed check instead of
    // crossing the co_await.
    try {
        Playlist::writePackageQuiet(path, content);
        return true;
    } catch (...) {
        return false;
    }
}

// A null track counts as not having the tag.
bool tagsHold(const TrackRef& t, const QString& key)
{
    return t && t->tags.list().contains(key);
}

} // namespace

// Covers deletion from refusal to undo. It must end with t2_ back in the library, because
// queueOptions and packageRoundTrip still use it.
Task<void> SelfTestRun::deleteAndUndo()
{
    // t1_ plays while t2_ only waits in the queue, so the refusal and the later removal from the
    // queue can be told apart.
    setQueue({t2_});
    c_.play(t1_, false);
    m_.askDeleteTrack(t1_);
    check(QStringLiteral("bài đang phát thì không mở hộp xóa"), !m_.isModalOpen() && libraryHolds(t1_));
    m_.askClearLibrary();
    check(QStringLiteral("đang có nhạc thì không mở hộp xóa cả kho"), !m_.isModalOpen());
    // Deleting is refused while music plays, so the decks are cleared before asking again.
    c_.panic();
    co_await selfTestSleep(100);

    m_.askDeleteTrack(t2_);
    check(QStringLiteral("xóa bài phải hỏi lại trước"), m_.isModalOpen());
    down(enter());
    down(space());
    // All four conditions are needed: a key that confirmed the deletion would close the box and
    // drop t2_, and one that played would add a deck.
    check(QStringLiteral("hộp hỏi xóa đang mở thì Return, Space không xóa, không phát"),
          m_.isModalOpen() && libraryHolds(t2_) && queueHolds(t2_) && deckCount() == 0);
    down(escape());
    check(QStringLiteral("Esc là hủy, bài còn nguyên"), !m_.isModalOpen() && libraryHolds(t2_));

    m_.askDeleteTrack(t2_);
    // With no box, or a box of another kind, no action runs and the check after this block fails
    // instead.
    if (m_.modal()) {
        if (const auto* confirm = std::get_if<modal::Confirm>(&m_.modal()->kind)) {
            check(QStringLiteral("hộp hỏi có nút Xóa bài"), confirm->ok == QStringLiteral("Xóa bài"));
            // The button's own order: the card closes, then the action runs.
            const std::function<void()> action = confirm->action;
            // confirm points into the modal being closed, so after this call only the copied
            // action may be used.
            m_.closeModal();
            if (action)
                action();
        }
    }
    check(QStringLiteral("bấm Xóa thì bài mất khỏi kho và hàng chờ"), !libraryHolds(t2_) && !queueHolds(t2_));
    check(QStringLiteral("xóa xong có nút Hoàn tác"),
          m_.toast() && m_.toast()->actionText == QStringLiteral("Hoàn tác"));
    m_.runToastAction();
    // libraryHolds and queueHolds compare refs, so undo has to bring back the same track object,
    // not a new one with the same name.
    check(QStringLiteral("Hoàn tác thì bài về lại kho và hàng chờ"), libraryHolds(t2_) && queueHolds(t2_));
    report_.section(QStringLiteral("Hiệu ứng"));
    co_await reset();
}

// Loads the three effect fixtures and leaves them on the pads, where packageRoundTrip later
// collects them for its package.
Task<void> SelfTestRun::effectPads()
{
    const QStringList folder{fxFixtures_};
    const MusicLibrary::Collected found = co_await bg(&MusicLibrary::collectMediaFiles, folder);
    QStringList files = found.paths;
    // Plain text order would give "1 Trong don", "10 Cong", "2 Vo tay"; natural order puts 2
    // before 10, so Cong must land on the third pad.
    sortPathsNaturally(files);
    const QList<int> allPads{0, 1, 2, 3, 4, 5, 6, 7, 8};
    co_await m_.loadFxFiles(files, allPads, false);

    // A reference to the live pads, so the voice checks below see each key's effect without
    // fetching the list again.
    const std::vector<FxSlotRef>& fx = c_.fx;
    check(QStringLiteral("chọn thư mục hiệu ứng: xếp tự nhiên (2 trước 10), bỏ số đầu tên"),
          fx[0]->name == QStringLiteral("Trong don") && fx[1]->name == QStringLiteral("Vo tay") &&
              fx[2]->name == QStringLiteral("Cong"));
    // Only the three filled pads are passed, because the predicate fails a pad without a sound or
    // a file.
    check(QStringLiteral("hiệu ứng nạp vào RAM, chép vào thư mục của phần mềm"),
          fxFilesInsideFxFolder({fx[0], fx[1], fx[2]}));
    down(topDigit(1));
    check(QStringLiteral("phím 1 phát hiệu ứng 1"), fx[0]->voice != 0);
    // Pad 1 is still sounding, since its effect lasts 2 s and there was no wait; its voice
    // returning to 0 is therefore the work of this key.
    down(topDigit(2));
    check(QStringLiteral("bấm hiệu ứng khác thì hiệu ứng cũ tắt ngay"), fx[1]->voice != 0 && fx[0]->voice == 0);
    down(topDigit(0));
    check(QStringLiteral("phím 0 tắt mọi hiệu ứng"), noPadSounding(fx));

    // The same folder again, now that the pads are filled, which is what brings up the question.
    co_await m_.loadFxFolder(folder);
    check(QStringLiteral("bảng đã có hiệu ứng thì hỏi điền phím trống hay thay cả bảng"),
          m_.modal() && std::holds_alternative<modal::FxFiles>(m_.modal()->kind));
    // Closed without an answer, so the loaded pads stay as they are.
    m_.closeModal();
    report_.section(QStringLiteral("Hàng chờ"));
    co_await reset();
}

// Plays a kept, looping queue to its end and then turns removal on in the middle of it. reset()
// puts both options back on the controller.
Task<void> SelfTestRun::queueOptions()
{
    c_.setRemovePlayed(false);
    c_.setLoopQueue(true);
    c_.setQueue({t1_, t2_, t4_});
    c_.go(true);
    check(QStringLiteral("giữ bài đã phát: bài vẫn ở hàng chờ, kế tiếp là bài sau"),
          steady() == t1_ && c_.queue.size() == 3 && c_.nextCandidate() == t2_);
    // Called on the controller with no waits between: the first go played t1_, these two move on
    // to t2_ and t4_, and the next candidate wraps round to t1_.
    c_.go(true);
    c_.go(true);
    check(QStringLiteral("hết bài cuối thì lặp lại từ đầu, ô KẾ TIẾP ghi rõ"),
          steady() == t4_ && c_.nextCandidate() == t1_ && m_.nextBoxTitle().contains(QStringLiteral("LẶP LẠI")));
    m_.openModal(modal::QueueOptions{}, 480);
    down(space());
    check(QStringLiteral("hộp tùy chọn hàng chờ đang mở thì Space không phát"), steady() == t4_);
    // Goes through the model, not the controller as above, because the check also wants the choice
    // stored in the settings.
    m_.setRemovePlayed(true);
    // t4_ is still playing; the front of the queue has to be t1_, the track the loop continues
    // with.
    check(QStringLiteral("bật bỏ bài đã phát thì bài đã phát xuống cuối (đang lặp), nhớ lựa chọn"),
          c_.removePlayed && m_.set->queueRemovePlayed && !c_.queue.empty() && c_.queue.front() == t1_);
    m_.closeModal();
    report_.section(QStringLiteral("Nhóm"));
    co_await reset();
}

Task<void> SelfTestRun::groupSteps()
{
    const TrackList ungrouped = lib_->filtered(QString(), QStringLiteral("none"));
    check(QStringLiteral("bài mới là Chưa có nhóm"),
          std::find(ungrouped.begin(), ungrouped.end(), t1_) != ungrouped.end());
    const GroupRef g1 = m_.createGroup(QStringLiteral("Thử nhóm"));
    check(QStringLiteral("tạo được nhóm"), g1 != nullptr);
    // The same name in different letter case must be refused. Only then is the second name tried,
    // and it must be refused too, so either one being created fails the check.
    GroupRef duplicate = m_.createGroup(QStringLiteral("thử nhóm"));
    if (!duplicate)
        duplicate = m_.createGroup(QStringLiteral("Hay dùng"));
    check(QStringLiteral("không tạo được nhóm trùng tên"), duplicate == nullptr);

    if (g1) {
        // Copied because the group is deleted below and afterwards looked up by key alone.
        const QString key = g1->key;
        // With the group limit reached by g1, g2 is missing and the
        // membership check fails; the step goes on.
        const GroupRef g2 = m_.createGroup(QStringLiteral("Nhóm hai"));
        m_.addToGroup(t1_, key);
        m_.addToGroup(t4_, key);
        if (g2)
            m_.addToGroup(t1_, g2->key);
        // g2 is tested first, so a missing second group fails the check without being
        // dereferenced. The tag list must keep the order of adding.
        check(QStringLiteral("một bài ở được nhiều nhóm"),
              g2 && t1_->tags.list() == QStringList{key, g2->key} &&
                  lib_->filtered(QString(), key, g1->order).size() == 2);
        check(QStringLiteral("bài trong nhóm theo thứ tự thêm vào"),
              trackNames(m_.groupTracks(g1)) == QStringList{t1_->name, t4_->name});
        // Moves t4_ up by one place: t1_, t4_ becomes t4_, t1_.
        m_.setGroupTracks(g1, moveSelectedBy(m_.groupTracks(g1), TrackSet{t4_}, -1));
        const std::vector<TrackRef> moved = m_.groupTracks(g1);
        check(QStringLiteral("dời bài lên trong nhóm"), !moved.empty() && moved.front() == t4_);
        // The queue must then start with t4_, which shows that it follows the rearranged group and
        // not the library's order.
        m_.enqueueGroup(g1, true);
        check(QStringLiteral("thay hàng chờ bằng nhóm, đúng thứ tự nhóm"),
              c_.queue.size() == 2 && c_.queue.front() == t4_);
        m_.deleteGroup(g1);
        check(QStringLiteral("xóa nhóm: bài vẫn ở kho, ra khỏi nhóm"),
              !m_.findGroup(key) && !tagsHold(t1_, key) && libraryHolds(t1_));
        m_.runToastAction();
        // Looked up by key instead of through g1, so the check does not depend on undo restoring
        // the same group object.
        check(QStringLiteral("Hoàn tác xóa nhóm thì nhóm và bài về lại"),
              m_.findGroup(key) && tagsHold(t1_, key) && tagsHold(t4_, key));
    }
    report_.section(QStringLiteral("Xuất / nhập"));
    co_await reset();
}

Task<void> SelfTestRun::packageRoundTrip()
{
    const QString pkg = QDir(fixtures_).filePath(QStringLiteral("thu.quorlist"));
    // The fixtures folder is not among what prepareSelfTestFolder clears, so a package from an
    // earlier run could still be here and make the existence check pass.
    QFile::remove(pkg);
    // On the track object only: nothing is marked for saving.
    t1_->inP = 2.0;
    t1_->fadeIn = 1.5;

    PackageContent content;
    content.name = QStringLiteral("Thu");
    // The content is put together on the main thread, where the tracks and pads live; only the
    // writing goes to the background.
    content.tracks = {PackageTrack::of(*t1_), PackageTrack::of(*t2_)};
    for (const FxSlotRef& pad : c_.fx)
        content.pads << PackagePad{pad->index, pad->name, pad->color, pad->filePath, pad->dur};
    content.groupName = QStringLiteral("Thử nhóm");
    content.groupColor = QStringLiteral("#2cc7b0");
    const bool ok = co_await bg(&writeTestPackage, pkg, content);
    check(QStringLiteral("xuất được file .quorlist"), ok && QFileInfo::exists(pkg));

    PlaylistRef read;
    // A package that cannot be read becomes null and so a failed check, and the run still reaches
    // its summary.
    try {
        read = Playlist::readPackage(pkg);
    } catch (...) {
        read = nullptr;
    }
    if (!read) {
        check(QStringLiteral("đọc lại file .quorlist"), false);
    } else {
        // An item without an entry has no music inside the package, so one such item is enough to
        // fail the check.
        bool allEntries = true;
        for (const PlaylistItemRef& item : read->items)
            allEntries = allEntries && item->entry.has_value();
        // The size is compared first, so items[0] is reached only when there are two items. 2.0
        // and 1.5 are exact in binary, which makes == reasonable here.
        check(QStringLiteral("đọc lại file: đủ bài, đủ thông số, có nhạc bên trong"),
              read->items.size() == 2 && read->items[0]->inP == 2.0 && read->items[0]->fadeIn == 1.5 &&
                  allEntries);
        check(QStringLiteral("file mang theo nhóm và bảng hiệu ứng"),
              read->group && read->group->name == QStringLiteral("Thử nhóm") && read->effects &&
                  read->effects->size() == 3);

        // Fewer than two items or a second item outside the package: nothing
        // to extract, and the check below fails.
        QStringList made;
        if (read->items.size() >= 2 && read->items[1]->entry) {
            // A failed extraction is not reported here; the hash comparison after it does that.
            try {
                Playlist::extractMusicFiles(
                    pkg, {ExtractJob{*read->items[1]->entry, QDir(fixtures_).filePath(QStringLiteral("giai_nen.wav"))}},
                    lib_->store->owned, &made);
            } catch (...) {
            }
        }
        // With nothing extracted there is no hash and the check fails. Otherwise it must equal the
        // hash t2_ got from its own file.
        const std::optional<QString> hash = made.isEmpty() ? std::nullopt : MusicLibrary::quickHash(made.first());
        check(QStringLiteral("nhạc lấy ra khỏi gói giống hệt file gốc"), hash && *hash == t2_->quickHash);
    }
    co_await reset();
}
