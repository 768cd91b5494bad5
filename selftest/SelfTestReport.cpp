/*
 * Keeps check lines and section titles in call order and counts failed checks alone, so the final
 * summary and the exit status rest on the same number.
 */
#include "selftest/SelfTestReport.h"

void SelfTestReport::check(bool ok, const QString& text)
{
    lines << (ok ? QStringLiteral("  ĐÚNG  ") : QStringLiteral("  SAI   ")) + text;
    if (!ok)
        ++failures;
}

void SelfTestReport::section(const QString& title)
{
    lines << title;
}

QString SelfTestReport::text() const
{
    const QString summary = failures == 0 ? QStringLiteral("TẤT CẢ ĐÚNG")
                                          : QStringLiteral("CÓ %1 CHỖ SAI").arg(failures);
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + summary + QLatin1Char('\n');
}
