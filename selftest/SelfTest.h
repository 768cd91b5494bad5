// The program's own end-to-end check ("--selftest"): the real model and key
// router driven through a fixed list of checks on the offline engine. The
// process ends inside; exit status 0 when every check held, else 1.
#pragma once

#include "library/Bg.h"

class AppModel;

Task<void> runSelfTest(AppModel& model);
