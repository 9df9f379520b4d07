// Reading a text file the program shows but does not own (the licence and
// intellectual-property texts of the documentation folder): opened through
// the opener for outside files (non-blocking, regular files only, links
// under the link rule: as root a root-owned link is followed), at most
// 1 MiB, decoded as UTF-8.
//
// Thread: any thread.
#pragma once

#include <QString>

namespace vxdiag
{

enum class OutsideTextResult
{
    Read,
    Missing,    // no file at the path
    Unreadable, // there, but not a readable regular file
};

inline constexpr qint64 kOutsideTextMaxBytes = 1024 * 1024;

// The first kOutsideTextMaxBytes of the file as text.
OutsideTextResult ReadOutsideText(const QString& path, QString* text);

} // namespace vxdiag
