// A write right whose answer the test gives, asked wherever the program asks
// its own: inside each transaction, on the write queue.
#pragma once

#include "library/WriteRight.h"

#include <functional>

struct ScriptedRight : WriteRight {
    std::function<bool()> answer; // empty: the right's own answer
    Answer ask(bool mayDecide = true) override
    {
        if (!answer)
            return WriteRight::ask(mayDecide);
        return !ended() && answer() ? Answer::yes : Answer::no;
    }
};
