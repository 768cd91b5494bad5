// One of the nine effect pads. The player controller makes all nine at start;
// their saved form is a separate record, not this one.
#pragma once

#include "engine/engine.h"

#include <QString>

#include <memory>
#include <optional>

class FxSlot {
public:
    explicit FxSlot(int index) : index(index) {}
    FxSlot(const FxSlot&) = delete;
    FxSlot& operator=(const FxSlot&) = delete;

    const int index; // 0..8, position among the nine
    QString name;    // label on the pad
    QString color = QStringLiteral("green");
    std::optional<QString> filePath;
    double dur = 0;                // seconds
    engine_clip* sample = nullptr; // decoded sound held by the engine; null = none
    engine_voice_handle voice = 0; // voice now playing the pad; 0 = none
    double pos = 0;                // play position shown on the pad, seconds
    bool fading = false;
    // Its sound could not be had because the file needs FFmpeg, whose
    // libraries this run lacks.
    bool needsFfmpeg = false;

    bool isPlaying() const { return voice != 0; }
};

using FxSlotRef = std::shared_ptr<FxSlot>;
