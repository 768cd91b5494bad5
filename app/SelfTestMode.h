// Whether this run is the self-test, and where its report goes. Read from the
// command line and the environment.
#pragma once

#include <QString>

#include <optional>

// "--selftest" among the arguments and "QUORLA_DATA" in the environment (any
// value): the self-test must never touch the operator's real library.
bool isSelfTestMode();
// The argument after "--selftest", if any.
std::optional<QString> selfTestReportPath();
