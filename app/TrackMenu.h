// The in-window menu a right click on a track opens: the operations an
// operator needs on one track during a show.
#pragma once

#include <QString>

// The menu's title for a track's display name: at most 40 characters (39 and
// "…" when longer), upper-cased.
QString trackMenuTitle(const QString& name);
