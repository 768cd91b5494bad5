// Tests that need something of the machine (a sound server, ALSA's null
// device, permission to mount, /dev/full) skip where it is missing, so that a
// plain developer run still passes. Under CI (CI=true, which .ci/run sets) the
// machine is set up for every test, and the same skip fails instead: a check
// that silently did not run must not turn the run green.
#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace test_env {

inline bool everyTestMustRun()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Whether this process may do what the capability allows (CAP_SYS_ADMIN:
// mounting, a mount namespace of its own), whoever its user is: root
// without it may not, a user holding it may.
inline bool hasCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0 || capability < 0 || capability >= 32 * _LINUX_CAPABILITY_U32S_3)
        return false;
    return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

} // namespace test_env

// Use as a statement, also as the body of an unbraced if:
//     SKIP_WITHOUT_ENVIRONMENT("no /dev/full here");
// Returns from the test function as GTEST_SKIP and GTEST_FAIL do; it is one
// expression, so it never leaves an ambiguous else behind.
#define SKIP_WITHOUT_ENVIRONMENT(why)                                                                                  \
    return ::testing::internal::AssertHelper(::test_env::everyTestMustRun() ? ::testing::TestPartResult::kFatalFailure \
                                                                            : ::testing::TestPartResult::kSkip,        \
                                             __FILE__, __LINE__,                                                       \
                                             ::test_env::everyTestMustRun()                                            \
                                                 ? "Skipped, which CI (CI=true) does not allow"                        \
                                                 : "Skipped") = ::testing::Message() << why
