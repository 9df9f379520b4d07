// File references stored in pages (sound tokens, attachment links, picture
// paths) name files beside the page. Code that opens or copies such a file
// resolves the reference here, which keeps it inside the page's folder.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

// The file a reference names inside the folder. An optional "file://" and
// "attachments/" style relative path is accepted ('\' counts as '/');
// E_INVALIDARG for an empty reference, an absolute path, a ".." part, or a
// path whose existing part leads out of the folder through a symbolic link.
HRESULT ResolvePageReference(const CVeltraDirectoryPath& folder, const CAtlString& reference,
                             CVeltraFilePath* path);

// The folder of the page this thread is reading, set by whoever reads a page
// file for the time the object lives; scopes nest.
class CPageLoadContext
{
public:
    explicit CPageLoadContext(const CVeltraDirectoryPath& folder);
    ~CPageLoadContext();
    CPageLoadContext(const CPageLoadContext&) = delete;
    CPageLoadContext& operator=(const CPageLoadContext&) = delete;

    // Empty when no page is being read on this thread.
    static CVeltraDirectoryPath CurrentFolder();

private:
    CVeltraDirectoryPath m_previous;
};

// ResolvePageReference against the current page folder; E_UNEXPECTED when
// this thread reads no page.
HRESULT ResolveCurrentPageReference(const CAtlString& reference, CVeltraFilePath* path);
