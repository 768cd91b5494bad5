// The small values the window draws from the model: the one open dialog, the
// in-window menu, the toast, the warning pop-up, the alert card, the output
// pill, the progress of a long operation and what the pointer is over. Each
// is held in one optional field of AppModel; setting it shows it.
#pragma once

#include "library/Track.h"
#include "playback/Player.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Playlist;

// The dialogs, one struct per kind with what that dialog shows; the variant's
// order is the kinds' order.
namespace modal {
struct Confirm {
    QString title;
    QString body;
    QString ok; // label of the confirming button
    std::function<void()> action;
};
struct AskText {
    QString title;
    QString value;
    std::function<void(const QString&)> done;
};
struct Source {
    QString key; // of a watched source
};
struct Export {
    bool useQueue = false;
};
struct Preview {
    std::shared_ptr<Playlist> playlist;
    QString target; // "library", "queueAdd" or "queueNew"
    bool useParams = false;
};
struct Missing {
    QString scope; // "queue", "view" or anything else for all
};
struct GroupEditor {
    QString key;
};
struct FxFiles {
    QStringList files;
    std::optional<QString> folder;
};
struct Exit {};
struct Help {};
struct QueueOptions {};
struct ImportMain {};
struct Progress {};
struct PlaylistPick {};
} // namespace modal

using ModalKind = std::variant<modal::Confirm, modal::AskText, modal::Source, modal::Export, modal::Preview,
                               modal::Missing, modal::GroupEditor, modal::FxFiles, modal::Exit, modal::Help,
                               modal::QueueOptions, modal::ImportMain, modal::Progress, modal::PlaylistPick>;

// Card widths in points, as the openers use them.
namespace modalWidth {
inline constexpr double confirm = 540;
inline constexpr double askText = 460;
inline constexpr double source = 920;
inline constexpr double exportList = 720;
inline constexpr double preview = 920;
inline constexpr double missing = 720;
inline constexpr double groupEditor = 1000;
inline constexpr double fxFiles = 560;
inline constexpr double exit = 440;
inline constexpr double help = 1080;
inline constexpr double queueOptions = 480;
inline constexpr double importMain = 920;
inline constexpr double progressExport = 620;
inline constexpr double progressImport = 460;
inline constexpr double playlistPick = 720;
} // namespace modalWidth

struct ModalSpec {
    QUuid id; // new for every opening
    ModalKind kind;
    double width = 0;
    std::function<void()> onClose; // run once by closeModal

    template <class K>
    bool is() const
    {
        return std::holds_alternative<K>(kind);
    }
    template <class K>
    const K* as() const
    {
        return std::get_if<K>(&kind);
    }
};

struct MenuItem {
    QUuid id = QUuid::createUuid();
    QString text;
    std::function<void()> action;
    std::optional<QString> icon; // an icon name, or "#rrggbb" for a colour swatch
    bool danger = false;
};

struct MenuSpec {
    QString title;
    std::vector<MenuItem> items;
    QPointF at; // in the window's content area, origin top left
};

struct ToastState {
    QString text;
    ToastKind kind = ToastKind::normal;
    std::optional<QString> actionText;
    std::function<void()> action;
    double until = 0; // ms of the player clock
};

struct WarnPop {
    QString text;
    double until = 0; // ms of the player clock
};

struct Alert {
    QString title;
    QString msg;
    // The laptop speaker is offered as a stand-in; not when the sound server
    // itself does not answer, as the speaker goes through it too.
    bool offerLaptop = true;
};

// The output pill of the title bar: good (ok), an error (err), or neither (a
// warning).
struct PillOut {
    QString text;
    bool ok = true;
    bool err = false;
};

struct Progress {
    QString title;
    QString text;
    double frac = 0; // 0..1
    std::function<void()> cancel;
};

namespace hover {
struct Track {
    TrackRef track;
    bool operator==(const Track&) const = default;
};
struct Fx {
    int index = 0; // 0..8
    bool operator==(const Fx&) const = default;
};
struct Chip {
    QString key;
    bool operator==(const Chip&) const = default;
};
} // namespace hover
using HoverTarget = std::variant<hover::Track, hover::Fx, hover::Chip>;
