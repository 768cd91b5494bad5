/*
 * Holds the two quit callbacks in function-local statics, built on first use, so they can be set
 * from any point of the start-up. Setting one replaces the one before.
 */
#include "app/QuitRequest.h"

namespace {
std::function<void()>& answer()
{
    static std::function<void()> confirm;
    return confirm;
}

std::function<void(bool)>& savedStep()
{
    static std::function<void(bool)> step;
    return step;
}
}

void confirmQuit()
{
    if (answer())
        answer()();
}

void setQuitConfirmation(std::function<void()> confirm)
{
    answer() = std::move(confirm);
}

void quitSaved(bool onDisk)
{
    if (savedStep())
        savedStep()(onDisk);
}

void setQuitSavedStep(std::function<void(bool)> step)
{
    savedStep() = std::move(step);
}
