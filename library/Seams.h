// Moments a test holds a thread at, so that what is otherwise a matter of
// luck happens every run: the quit coming while a job is exactly there. Only
// a test build sets a hook; the program's own calls are then a load of a
// null pointer. The engine has its own for its threads (engine/decoder.h,
// engine/streaming.h).
#pragma once

#include <QString>

enum class Seam {
    jobStart, // a bg job begins its work, on the pool's thread
    jobEnd,   // a bg job's work is done, before its caller resumes
    reading,  // the library's reading thread, before it reads
    analysis, // the analysis thread, before it measures the file (subject)
    scan,     // a folder scan, before it lists what it was given (subject)
    copy,     // an import's copy into the library, before its bytes (subject: the source)
    removal,  // the copy owner, between its look at a copy and taking it off its name (subject: the path)
    partial,  // the copy owner's hidden partial made, its identity not yet recorded (subject: its path)
};

using SeamHook = void (*)(Seam where, const QString& subject);

// Tests only; null, as it starts: nothing is called.
void setSeamHook(SeamHook hook);
void atSeam(Seam where, const QString& subject = QString());
