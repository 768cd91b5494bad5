// GoogleTest fixture around a private PulseAudio server with two null sinks:
// "Loa A" (48 kHz, the default) and "Loa B" (44.1 kHz). One server per test
// process, so ctest -j runs them side by side. Skips when the server's tools
// are not installed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "support/pulse_server.h"
#include "support/test_environment.h"

namespace pulsetest {

inline const NullSink kSinkA{"quorla_test_a", "Loa A", 48000};
inline const NullSink kSinkB{"quorla_test_b", "Loa B", 44100};

// Polls until the condition holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PulseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        skipReason() = missingTools();
        if (!skipReason().empty())
            return;
        server() = std::make_unique<PulseServer>();
        std::string why;
        if (!server()->start(&why)) {
            failure() = why;
            server().reset();
            return;
        }
        server()->useInThisProcess();
    }
    static void TearDownTestSuite()
    {
        if (server())
            server()->stop();
        server().reset();
    }
    void SetUp() override
    {
        if (!skipReason().empty())
            SKIP_WITHOUT_ENVIRONMENT("no PulseAudio for the output tests: " << skipReason());
        ASSERT_TRUE(server()) << failure();
        moduleA = server()->loadNullSink(kSinkA);
        moduleB = server()->loadNullSink(kSinkB);
        ASSERT_GE(moduleA, 0);
        ASSERT_GE(moduleB, 0);
        ASSERT_TRUE(server()->setDefaultSink(kSinkA.name));
    }
    void TearDown() override
    {
        if (!server())
            return;
        if (moduleA >= 0)
            server()->unloadModule(moduleA);
        if (moduleB >= 0)
            server()->unloadModule(moduleB);
    }

    static std::unique_ptr<PulseServer>& server()
    {
        static std::unique_ptr<PulseServer> s;
        return s;
    }
    static std::string& skipReason()
    {
        static std::string s;
        return s;
    }
    static std::string& failure()
    {
        static std::string s;
        return s;
    }

    int moduleA = -1;
    int moduleB = -1;
};

// The same server with a fresh engine per test, destroyed before the sinks go.
class PulseEngineTest : public PulseTest {
protected:
    void SetUp() override
    {
        PulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        e = engine_create();
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override
    {
        engine_destroy(e);
        e = nullptr;
        PulseTest::TearDown();
    }
    engine_context* e = nullptr;
};

} // namespace pulsetest
