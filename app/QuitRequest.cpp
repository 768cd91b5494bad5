#include "app/QuitRequest.h"

namespace {
std::function<void()>& answer()
{
    static std::function<void()> confirm;
    return confirm;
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
