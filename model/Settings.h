// The operator's preferences, one JSON file "tuy_chinh.json" in the data
// folder. One object per run: read once while the model is built, changed in
// place by whoever owns a preference and saved whole right after the change.
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

    // Never fails: a missing or unreadable file, or one that is no JSON object,
    // gives the defaults and stays as it is on disk until the next save; a bad
    // key only leaves its own field at the default. Only a regular file (a
    // link to one is fine) of at most kMaxFileBytes is read: anything else
    // gives the defaults and one line on standard error naming the file. The
    // program reads it once per run and hands that object on.
    static std::shared_ptr<Settings> load();
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    // The values the controls can set. A number read from the file is held
    // to its range; one that is no finite number keeps the default.
    struct Range {
        double lower;
        double upper;
    };
    static constexpr Range fadeLenRange{0, 8}; // the fade choices go up to 8 s
    static constexpr Range xfadeRange{0, 8};   // 0 (cut) to the longest crossfade choice
    static constexpr Range fxFadeRange{0, 1};  // "Tắt ngay" and "Tắt dần 1 s"
    static constexpr Range masterDbRange{-30, 0}; // the master knob's travel

    // Writes the whole object over the file, atomically. A failed write is
    // remembered until a later save succeeds: the program tries again while
    // unsaved() and tells the operator why.
    void save() const;
    enum class Trouble { none, diskFull, writeFailed };
    Trouble unsaved() const { return unsaved_; }

    // The file form; nothing when a number cannot be written as JSON.
    std::optional<QByteArray> encode() const;
    static std::shared_ptr<Settings> decode(const QByteArray& bytes);

private:
    mutable Trouble unsaved_ = Trouble::none;
};
