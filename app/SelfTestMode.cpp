/*
 * Answers from the application's argument list, so until a QCoreApplication exists the answers are
 * no or nothing.
 */
#include "app/SelfTestMode.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
const QString kSwitch = QStringLiteral("--selftest");
}

bool selfTestRequested()
{
    return QCoreApplication::instance() && QCoreApplication::arguments().contains(kSwitch);
}

bool isSelfTestMode()
{
    return selfTestRequested() && !qEnvironmentVariable("QUORLA_DATA").isEmpty();
}

std::optional<QString> selfTestReportPath()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QStringList args = QCoreApplication::arguments();
    const qsizetype i = args.indexOf(kSwitch);
    // The switch as last argument has no path after it. The next argument is taken as it stands,
    // even if it looks like another switch.
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    return args[i + 1];
}
