// The operator's preferences, one JSON file "tuy_chinh.json" in the data
// folder. One object per run: read once while the model is built, changed in
// place by whoever owns a preference and saved whole right after the change.
// Main thread only; once the library's writer is given (saveOn), the file is
// looked at and written on its thread, never on the caller's.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;
class WriteRight;

class Settings {
public:
    QString theme = QStringLiteral("dark"); // "light" selects the light palette
    bool exclusive = false;                 // take the output device exclusively
    bool exclusiveChosen = false;           // the exclusive switch has been used
    std::optional<QString> deviceName;      // absent = system default device
    double fadeLen = 3.0;                   // seconds, the fade keys
    double xfade = 0;                       // seconds; 0 = cut
    double fxFade = 0;                      // above 0: pads change with a fade
    double masterDb = 0;                    // dB
    bool autoLoud = true;
    bool autoQueue = true;
    bool queueRemovePlayed = false;
    bool queueLoop = true;
    std::optional<QString> zaloDir; // the chat application's download folder
    QStringList watchFolders;

    // The file's keys, one per field in field order.
    struct CodingKeys {
        static constexpr const char* theme = "Theme";
        static constexpr const char* exclusive = "Exclusive";
        static constexpr const char* exclusiveChosen = "ExclusiveChosen";
        static constexpr const char* deviceName = "DeviceName";
        static constexpr const char* fadeLen = "FadeLen";
        static constexpr const char* xfade = "Xfade";
        static constexpr const char* fxFade = "FxFade";
        static constexpr const char* masterDb = "MasterDb";
        static constexpr const char* autoLoud = "AutoLoud";
        static constexpr const char* autoQueue = "AutoQueue";
        static constexpr const char* queueRemovePlayed = "QueueRemovePlayed";
        static constexpr const char* queueLoop = "QueueLoop";
        static constexpr const char* zaloDir = "ZaloDir";
        static constexpr const char* watchFolders = "WatchFolders";
    };

    // Creates the data folder and its "Nhac da chep" and "Hieu ung"; failures
    // are left to the later writes into them.
    static void ensureFolders();

    // Never fails and never changes the file: a missing file gives the
    // defaults; an unreadable one, or one that is no JSON object, gives the
    // defaults too, and a value of the wrong type leaves its own field at the
    // default. Only a regular file (a link to one is fine) of at most
    // kMaxFileBytes is read. A file not taken whole is named in unread() and
    // on one line of standard error. The program reads it once per run and
    // hands that object on. right is asked before every save: no once this
    // process no longer writes the data folder's library (another program
    // may, and its settings are that program's to write); none: every save
    // may write. The object tells the right whether another program wrote
    // the file since this one last read or wrote it.
    static std::shared_ptr<Settings> load(std::shared_ptr<WriteRight> right = {});
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    // What was wrong with a file that load did not take whole.
    struct Unread {
        QString why;         // the cause, as the operator is told it
        bool partly = false; // the values of the right type were taken
    };
    const std::optional<Unread>& unread() const { return unread_; }

    // An unread file is the operator's work (a hand edit with one comma too
    // many): before anything is written over it, it is moved beside itself
    // as "tuy_chinh.json.hong-<yyyyMMdd-HHmmss>", without being opened (a
    // FIFO or a folder moves as it is). Gives where it now is; nothing when
    // there was nothing to keep or it could not be moved, in which case no
    // save writes over it (each save tries the move again first).
    std::optional<QString> keepUnreadAside() const;
    bool unreadInTheWay() const;
    static constexpr const char* kKeptAsideMark = ".hong-";

    // The values the controls can set. A number read from the file is held
    // to its range; one that is no finite number keeps the default.
    struct Range {
        double lower;
        double upper;
    };
    static constexpr Range fadeLenRange{0, 8};    // the fade choices go up to 8 s
    static constexpr Range xfadeRange{0, 8};      // 0 (cut) to the longest crossfade choice
    static constexpr Range fxFadeRange{0, 1};     // "Tắt ngay" and "Tắt dần 1 s"
    static constexpr Range masterDbRange{-30, 0}; // the master knob's travel

    // From now on every save is written on the writer's thread (the
    // library's write queue, which also decides the write right): save
    // only queues the object's form, and never waits for the data folder.
    // Saves queued before the writer comes round are written once, in their
    // newest form. A writer that is gone (the store released at the quit)
    // leaves saves on the caller's thread again, as before it was given.
    void saveOn(std::weak_ptr<SerialQueue> writer);

    // Writes the whole object over the file, atomically, once an unread file
    // there is kept aside (keepUnreadAside): on the writer's thread once
    // given (unsaved() then tells the outcome once it has run), else at
    // once. A failed write is remembered until a later save succeeds: the
    // program tries again while unsaved() and tells the operator why.
    // notTheWriter: the write right said no, and nothing was written, the
    // unread file's move aside included. A save of what the file already
    // holds, as this process read or wrote it, writes nothing.
    void save() const;
    enum class Trouble {
        none,
        diskFull,
        notPermitted, // the file or its folder takes no writes (EPERM, EACCES, EROFS)
        writeFailed,
        notTheWriter, // the write right said no
        unreachable   // the write right could not tell (the data folder did not answer): tried again
    };
    // The outcome of the last save that has run. Any thread.
    Trouble unsaved() const;

    // What a save killed midway left beside the file (its temporary) and
    // that changed before startedAt: removed in the background. Only while
    // this process alone writes the data folder.
    static void removeLeftovers(const QDateTime& startedAt);

    // The file form; nothing when a number cannot be written as JSON.
    std::optional<QByteArray> encode() const;
    static std::shared_ptr<Settings> decode(const QByteArray& bytes);

private:
    // A save's outcome for an object made without load.
    mutable Trouble unsaved_ = Trouble::none;
    // The file as this process last read or wrote it, the right, this
    // object's witness to it and the writer's thread (shared by copies;
    // made by load).
    struct WriterTie;
    std::shared_ptr<WriterTie> writer_;
    std::optional<Unread> unread_;
};
