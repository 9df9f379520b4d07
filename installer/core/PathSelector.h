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

    static bool CheckWritePermission(const CAtlString& folder);

protected:
    CAtlString m_path;
};

} // namespace quorvane
