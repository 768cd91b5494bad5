// A write right whose answer the test gives, asked wherever the program asks
// its own: before each transaction, on the write queue.
#pragma once

#include "library/WriteRight.h"

#include <functional>

struct ScriptedRight : WriteRight {
    std::function<bool()> answer; // empty: the right's own answer
    bool mayWrite() override { return answer ? !ended() && answer() : WriteRight::mayWrite(); }
};
