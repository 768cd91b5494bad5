#include "app/QuitRequest.h"

namespace {
std::function<void()>& answer()
{
    static std::function<void()> confirm;
    return confirm;
}

std::function<void()>& savedStep()
{
    static std::function<void()> step;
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

void quitSaved()
{
    if (savedStep())
        savedStep()();
}

void setQuitSavedStep(std::function<void()> step)
{
    savedStep() = std::move(step);
}
