// Every text of the watcher that the operator sees, in one place.
#pragma once

#include <QString>

namespace watcherTexts {

// The chat source's title when its folder is the whole download folder.
inline QString chatDownloadsTitle()
{
    return QStringLiteral("Zalo / Tải về");
}
inline QString chatTitle()
{
    return QStringLiteral("Zalo");
}
// Followed by the volume's name.
inline QString usbTitlePrefix()
{
    return QStringLiteral("USB ");
}

} // namespace watcherTexts
