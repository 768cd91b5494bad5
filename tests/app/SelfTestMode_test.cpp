// When a launch is the self-test and where its report goes.
#include "app/SelfTestMode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>
#include <vector>

namespace {

// One launch and the answers expected of it. The switch alone decides requested, while mode also
// needs a non-empty QUORLA_DATA: "--selftest r.txt" with an empty value gives true, then false,
// yet still the path r.txt.
struct Case {
    std::vector<const char*> args; // after the program
    const char* quorlaData;         // nullptr: unset
    bool requested;
    bool mode;
    std::optional<QString> report;
};

} // namespace

TEST(SelfTestMode, SwitchEnvironmentAndReportPath)
{
    const Case cases[] = {
        {{"--selftest", "r.txt"}, "/tmp/x", true, true, QStringLiteral("r.txt")},
        {{"a.mp3", "--selftest"}, "/tmp/x", true, true, std::nullopt}, // last: printed only
        {{"--selftest", "--other"}, "/tmp/x", true, true, QStringLiteral("--other")},
        {{"--selftest", "r.txt"}, "", true, false, QStringLiteral("r.txt")}, // refused, never the default folder
        {{"--selftest"}, nullptr, true, false, std::nullopt},
        {{"--selftests"}, "/tmp/x", false, false, std::nullopt},
        {{}, "/tmp/x", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("quorla_player")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        // QCoreApplication holds argc by reference and reads argv later, so both are declared
        // before app and outlive it.
        int argc = int(argv.size());
        // The environment belongs to the process, so without the unset a case would inherit the
        // value of the one before.
        if (c.quorlaData)
            qputenv("QUORLA_DATA", c.quorlaData);
        else
            qunsetenv("QUORLA_DATA");
        // Qt allows one application object at a time; this one ends with its pass, before the next
        // case builds another.
        QCoreApplication app(argc, argv.data());
        SCOPED_TRACE(QCoreApplication::arguments().join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(selfTestRequested(), c.requested);
        EXPECT_EQ(isSelfTestMode(), c.mode);
        EXPECT_EQ(selfTestReportPath(), c.report);
    }
}
