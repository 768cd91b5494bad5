// The self-test's report: check lines and section headers in order, and the
// summary the run ends with.
#pragma once

#include <QString>
#include <QStringList>

struct SelfTestReport {
    QStringList lines;
    int failures = 0;

    void check(bool ok, const QString& text);
    void section(const QString& title);
    // The lines, an empty line, then "TẤT CẢ ĐÚNG" or "CÓ n CHỖ SAI", each
    // line ended by a line feed.
    QString text() const;
};
