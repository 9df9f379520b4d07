// The folder chooser's path and its write probe. The probe never creates a
// missing folder: for a folder that does not exist yet it probes the nearest
// existing parent, the one where creating it would start. The probe file is
// made exclusively (never a planted file or link), written through that
// descriptor and removed.
#pragma once

#include "platform/core/AtlString.h"

namespace quorvane
{

class PathSelector
{
public:
    PathSelector() = default;
    virtual ~PathSelector() = default;

    void SetPath(const CAtlString& path) { m_path = path; }
    CAtlString GetPath() const { return m_path; }

    // Whether a file can be written in the folder (or the nearest folder
    // above it that exists). When not, *error (if given) holds the reason's
    // errno: ENOSPC tells a full disk from a folder that is not writable.
    // The folder is reached as CHeldFolder walks it: a link that root must
    // not follow gives ELOOP and, in *refusal (if given), the message that
    // names it.
    static bool CheckWritePermission(const CAtlString& folder, int* error = nullptr,
                                     CAtlString* refusal = nullptr);

protected:
    CAtlString m_path;
};

} // namespace quorvane
