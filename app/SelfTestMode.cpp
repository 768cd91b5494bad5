#include "app/SelfTestMode.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
const QString kSwitch = QStringLiteral("--selftest");
}

bool isSelfTestMode()
{
    if (!QCoreApplication::instance() || !qEnvironmentVariableIsSet("QUORLA_DATA"))
        return false;
    return QCoreApplication::arguments().contains(kSwitch);
}

std::optional<QString> selfTestReportPath()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QStringList args = QCoreApplication::arguments();
    const qsizetype i = args.indexOf(kSwitch);
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    return args[i + 1];
}
