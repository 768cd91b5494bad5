// The rules of the knob slider without the widget: the value follows the
// distance the knob is dragged, relative to the value when the drag began, in
// whole steps and inside the range. A click never sets the value.
#pragma once

#include <optional>

struct KnobSpec {
    double lower = 0;
    double upper = 1;
    double step = 1;
    double width = 100; // of the whole slider, px
    double knob = 14;   // diameter, px

    double travel() const { return width - knob; }
    // Where `value` puts the knob, 0..1; a value outside the range (an edited
    // settings file) draws the knob at the nearer end.
    double fraction(double value) const;
};

class KnobDrag {
public:
    explicit KnobDrag(const KnobSpec& spec) : spec_(spec) {}

    // A press on the knob. Each press starts afresh: a drag whose release
    // never came leaves nothing behind.
    void begin() { start_.reset(); }
    // The drag has moved `dx` px from its press; `value` is the slider's value
    // now. The new value, or nothing when it stays.
    std::optional<double> move(double value, double dx);
    void end() { start_.reset(); }

private:
    KnobSpec spec_;
    std::optional<double> start_; // the value when the drag began
};
