// The track editor card: name, note, play range, fades, end warning, level
// and automatic loudness of the model's edited track, each applied to the
// track at once as it is typed, dragged or picked; no save, no cancel. The
// texts in the fields are the card's own: they are filled from the track when
// it is loaded and follow the operator's typing, not the model, so a field
// keeps what was typed even where the track stores something else. Everything
// else is read from the track at every redraw.
#pragma once

#include "library/Track.h"
#include "ui/editor/EditorRules.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QScrollArea;

namespace quorla {

class EditWave;
class HBtn;
class LevelSlider;
class QField;
class RunText;
class SegGroup;
class TwoColumns;
class LoudnessCheck;
class FileRow;

class ItemEditor : public QWidget {
    Q_OBJECT
public:
    ItemEditor(AppModel& m, QWidget* parent = nullptr);

    // Fills the fields from the track.
    void load(const TrackRef& track);
    // Each field's change, applied to the edited track.
    void commitName(const QString& typed);
    void commitNote(const QString& typed);
    void commitFade(const QString& typed, double Track::*setter);
    void setVolume(double dB);
    void pickWarn(const QString& value);
    void setLoud(bool on);
    void trimLeadingSilence();

    // The card's state, as the fields show it.
    const QString& name() const { return name_; }
    const QString& note() const { return note_; }
    const QString& fadeInText() const { return fi_; }
    const QString& fadeOutText() const { return fo_; }
    double volume() const { return vol_; }
    const std::optional<Marker>& drag() const { return drag_; }

    // The card's parts, for the column that places it and for tests.
    QField* nameField() const { return nameField_; }
    QField* noteField() const { return noteField_; }
    QField* fadeInField() const { return fadeInField_; }
    QField* fadeOutField() const { return fadeOutField_; }
    LevelSlider* slider() const { return slider_; }
    SegGroup* warnChoice() const { return warn_; }
    LoudnessCheck* loudCheck() const { return loud_; }
    EditWave* wave() const { return wave_; }
    HBtn* deleteButton() const { return delete_; }
    HBtn* replaceButton() const { return replace_; }
    HBtn* revertButton() const { return revert_; }
    HBtn* trimButton() const { return trim_; }
    HBtn* doneButton() const { return done_; }
    RunText* fileText() const { return fileText_; }
    RunText* levelReadout() const { return level_; }
    QString rangeText() const; // the three readouts, one after another

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kHeaderH = 34;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* buildHeader();
    QWidget* buildLeft();
    QWidget* buildRight();
    void refresh();
    void showLevel();

    AppModel& m_;
    TrackRef shown_; // the track the fields were loaded from
    QString name_, note_, fi_, fo_;
    double vol_ = 0; // dB
    std::optional<Marker> drag_;

    QWidget* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TwoColumns* body_ = nullptr;
    QField* nameField_ = nullptr;
    QField* noteField_ = nullptr;
    QField* fadeInField_ = nullptr;
    QField* fadeOutField_ = nullptr;
    LevelSlider* slider_ = nullptr;
    SegGroup* warn_ = nullptr;
    LoudnessCheck* loud_ = nullptr;
    EditWave* wave_ = nullptr;
    QWidget* waveSlot_ = nullptr;
    HBtn* delete_ = nullptr;
    HBtn* replace_ = nullptr;
    HBtn* revert_ = nullptr;
    HBtn* trim_ = nullptr;
    HBtn* done_ = nullptr;
    RunText* fileText_ = nullptr;
    RunText* inText_ = nullptr;
    RunText* outText_ = nullptr;
    RunText* lengthText_ = nullptr;
    RunText* level_ = nullptr;
};

} // namespace quorla
