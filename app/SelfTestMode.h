// Whether this run is the self-test, and where its report goes. Read from the
// command line and the environment.
#pragma once

#include <QString>

#include <optional>

// "--selftest" among the arguments, whatever the environment.
bool selfTestRequested();
// "--selftest" among the arguments and a non-empty "QUORLA_DATA": the
// self-test makes and changes a library of its own, so it never runs in the
// default data folder, where the operator's real library lives.
bool isSelfTestMode();
// The argument after "--selftest", if any.
std::optional<QString> selfTestReportPath();
