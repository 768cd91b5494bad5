#include "selftest/SelfTestFolder.h"

#include "model/DataDir.h"
#include "app/SelfTestMode.h"
#include "library/FileUtil.h"
#include "selftest/SelfTestTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Written before the first self-test library is made in a folder: what the
// folder then holds is the self-test's own and may be cleared.
constexpr const char* kMarkerName = "tu_kiem_tra";

QStringList libraryFiles()
{
    const QString db = dataPath(kLibraryFileName);
    const QString settings = dataPath(kSettingsFileName);
    QStringList files{db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db + QStringLiteral("-journal"),
                      settings};
    // The temporaries of settings saves a killed run left: nothing else
    // writes the folder before the self-test's own model is made.
    files += leftoversBeside(settings, std::nullopt);
    return files;
}

QStringList copyFolders()
{
    return {dataPath(kFxFolderName), dataPath(kCopiedMusicFolderName)};
}

bool folderHoldsAnything(const QString& path)
{
    return !QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

std::optional<QString> prepareSelfTestFolder()
{
    if (qEnvironmentVariable("QUORLA_DATA").isEmpty())
        return selfTestTexts::noDataFolder;

    const QString marker = dataPath(kMarkerName);
    if (QFileInfo(marker).isFile()) {
        for (const QString& f : libraryFiles())
            if (QFileInfo::exists(f) && !QFile::remove(f))
                return selfTestTexts::oldRunNotCleared;
        for (const QString& d : copyFolders())
            if (QFileInfo(d).isDir() && !QDir(d).removeRecursively())
                return selfTestTexts::oldRunNotCleared;
        return std::nullopt;
    }

    for (const QString& f : libraryFiles())
        if (QFileInfo::exists(f))
            return selfTestTexts::foreignLibrary;
    for (const QString& d : copyFolders())
        if (folderHoldsAnything(d))
            return selfTestTexts::foreignLibrary;
    if (!QDir().mkpath(dataDir()) || !writeAtomically(QByteArrayLiteral("QuorlaPlayer self-test\n"), marker))
        return selfTestTexts::folderNotWritable;
    return std::nullopt;
}

void reportSelfTestRefusal(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    if (const std::optional<QString> report = selfTestReportPath())
        writeAtomically(bytes, *report);
    std::fputs(bytes.constData(), stderr);
    std::fflush(stderr);
}
