// The playback session as stored under "phien": queue, cursor, NEXT choice,
// the playing track and the last cut, by track id. The next start restores it;
// a playing track in it means the last run did not end cleanly.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

struct SessionData {
    QList<int64_t> queue;
    std::optional<int64_t> pick;
    std::optional<int64_t> curId; // absent in the clean-quit form
    double curPos = 0;            // seconds of the file
    std::optional<int64_t> cutId;
    double cutPos = 0;            // seconds of the file
    std::optional<int64_t> queueAt;

    struct CodingKeys {
        static constexpr const char* queue = "Queue";
        static constexpr const char* pick = "Pick";
        static constexpr const char* curId = "CurId";
        static constexpr const char* curPos = "CurPos";
        static constexpr const char* cutId = "CutId";
        static constexpr const char* cutPos = "CutPos";
        static constexpr const char* queueAt = "QueueAt";
    };

    // Compact JSON, absent fields left out; nothing when a position is no
    // finite number (JSON cannot hold it).
    std::optional<QByteArray> encode() const;
    // Nothing unless "Queue" is an array of integers and "CurPos" and "CutPos"
    // are numbers, or when an optional id is there but no integer (null counts
    // as absent); other keys are ignored.
    static std::optional<SessionData> decode(const QByteArray& text);
};
