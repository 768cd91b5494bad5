/*
 * Chooses the data folder and joins names onto it with a slash; nothing here creates the folder or
 * checks that it exists.
 */
#include "model/DataDir.h"

#include <QStandardPaths>

QString dataDirFor(const QByteArray& quorlaData)
{
    if (!quorlaData.isEmpty())
        return QString::fromLocal8Bit(quorlaData);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/QuorlaPlayer");
}

const QString& dataDir()
{
    static const QString dir = dataDirFor(qgetenv("QUORLA_DATA"));
    return dir;
}

QString dataPath(const char* component)
{
    return dataDir() + QLatin1Char('/') + QString::fromUtf8(component);
}
