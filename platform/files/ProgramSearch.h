// Finding a program to start on PATH, the one way every program of the
// suite does it (browsers, mail and document openers, calculators, tools,
// elevation tools): only absolute folders of PATH are searched. An empty or
// relative entry ("", ".", "bin") names a folder below the working folder,
// which may be anybody's; a program started from there as root would run
// whatever was planted in it.
#pragma once

#include <QString>
#include <QStringList>

// The absolute path of the first executable regular file of one of the
// names in the absolute folders of PATH: the folders in order, within each
// folder the names in list order (an early folder holding a late name wins).
// Empty when PATH is unset or holds none; a name with a "/" is never
// searched. An entry is taken as written and the path found is resolved as
// exec resolves it (".." after a link goes up from the link's target), so
// the program found is the one exec would start from that entry.
QString FindFirstProgramOnPath(const QStringList& names);

// FindFirstProgramOnPath for one name.
QString FindProgramOnPath(const QString& name);
