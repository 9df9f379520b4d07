/*
 * Win32-style path helpers over forward-slash text, mostly working in place. They find and rename
 * a file name's extension, add or strip a trailing slash, split off the last component, append a
 * component and resolve "." and ".." components. The in-place writers assume buffers of kMaxPath
 * characters, and refuse or cut off any output that would not fit.
 */
#include "platform/files/FileApiParts.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// Path text functions

int FindExtensionIndex(const wchar_t* path)
{
    if (!path)
        return -1;
    // Tracks the last "." seen since the last "/". So "/a.b/c" gives -1, "/d/x.tar.gz" gives the
    // dot before "gz", and "/d/.rc" gives its leading dot.
    int dot = -1;
    for (int i = 0; path[i]; ++i)
    {
        if (path[i] == L'/')
            dot = -1;
        else if (path[i] == L'.')
            dot = i;
    }
    return dot;
}

int FindExtensionIndex(const char* path)
{
    if (!path)
        return -1;
    int dot = -1;
    for (int i = 0; path[i]; ++i)
    {
        if (path[i] == '/')
            dot = -1;
        else if (path[i] == '.')
            dot = i;
    }
    return dot;
}

wchar_t* PathFindExtension(const wchar_t* path)
{
    int i = FindExtensionIndex(path);
    return i < 0 ? nullptr : const_cast<wchar_t*>(path + i);
}

BOOL PathRenameExtension(wchar_t* path, const wchar_t* ext)
{
    int dot = FindExtensionIndex(path);
    if (dot < 0 || !ext)
        return FALSE;
    size_t len = wcslen(ext);
    // ext goes after the existing dot, so it carries no dot of its own: "/a/b.txt" with "png"
    // gives "/a/b.png". The dot, ext and terminator must all fit in kMaxPath.
    if (dot + len + 2 > static_cast<size_t>(kMaxPath))
        return FALSE;
    wmemcpy(path + dot + 1, ext, len);
    path[dot + 1 + len] = 0;
    return TRUE;
}

int PathRemoveExtension(wchar_t* path)
{
    int dot = FindExtensionIndex(path);
    if (dot >= 0)
        path[dot] = 0;
    return dot;
}

int PathRemoveExtension(char* path)
{
    int dot = FindExtensionIndex(path);
    if (dot >= 0)
        path[dot] = 0;
    return dot;
}

wchar_t* PathAddBackslash(wchar_t* path)
{
    // An empty path stays empty: appending would turn it into the root.
    size_t len = wcslen(path);
    if (len > 0 && path[len - 1] != L'/' && len + 1 < static_cast<size_t>(kMaxPath))
    {
        path[len] = L'/';
        path[len + 1] = 0;
    }
    return path;
}

wchar_t* PathRemoveBackslash(wchar_t* path)
{
    size_t len = wcslen(path);
    // Stops at one character so "/" stays the root; returns a pointer to the new terminator.
    while (len > 1 && path[len - 1] == L'/')
        path[--len] = 0;
    return path + len;
}

wchar_t* PathFindFileName(const wchar_t* path)
{
    size_t end = wcslen(path);
    // Trailing slashes are skipped, so "/a/b/" yields "b/"; an empty or all-slash path yields the
    // whole text.
    while (end > 0 && path[end - 1] == L'/')
        --end;
    if (end == 0)
        return const_cast<wchar_t*>(path);
    size_t start = end;
    while (start > 0 && path[start - 1] != L'/')
        --start;
    return const_cast<wchar_t*>(path + start);
}

BOOL PathRemoveFileSpec(wchar_t* path)
{
    if (!path || !path[0])
        return FALSE;
    const wchar_t* slash = wcsrchr(path, L'/');
    // "/a/b" becomes "/a", but "/a" becomes empty, and so does a name without any "/".
    if (slash)
        path[slash - path] = 0;
    else
        path[0] = 0;
    return TRUE;
}

BOOL PathAppend(wchar_t* path, const wchar_t* more)
{
    size_t len = wcslen(path);
    if (len > static_cast<size_t>(kMaxPath - 1))
        return FALSE;
    if (!more)
        return TRUE;
    // A separator goes in only when neither side already has one. Text past kMaxPath - 1
    // characters is dropped and TRUE is still returned.
    if (len > 0 && path[len - 1] != L'/' && more[0] != L'/' && len < static_cast<size_t>(kMaxPath - 1))
        path[len++] = L'/';
    for (size_t i = 0; more[i] && len < static_cast<size_t>(kMaxPath - 1); ++i)
        path[len++] = more[i];
    path[len] = 0;
    return TRUE;
}

BOOL PathCanonicalize(wchar_t* dest, const wchar_t* src)
{
    if (!src || !src[0])
        return FALSE;
    const bool absolute = src[0] == L'/';
    std::vector<std::wstring> parts;
    std::wstring text(src + (absolute ? 1 : 0));
    size_t pos = 0;
    for (;;)
    {
        size_t slash = text.find(L'/', pos);
        std::wstring part = text.substr(pos, slash == std::wstring::npos ? std::wstring::npos : slash - pos);
        const bool last = slash == std::wstring::npos;
        if (part == L".")
        {
            // dropped with its separator
        }
        else if (part == L"..")
        {
            // ".." cancels only a kept name, never an earlier kept "..". So "a/../../b" gives
            // "../b", while "/../a" gives "/a".
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // nothing to cancel: kept for relative paths
            // for absolute paths ".." above the root is dropped
        }
        else
            parts.push_back(part);
        if (last)
            break;
        pos = slash + 1;
    }
    // Empty components from "//" are kept, so doubled slashes survive; "a/.." gives an empty
    // result.
    std::wstring result = absolute ? L"/" : L"";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            result += L'/';
        result += parts[i];
    }
    if (result == L"/" && !absolute)
        result.clear();
    if (result.size() >= static_cast<size_t>(kMaxPath))
        return FALSE; // would not fit the caller's MAX_PATH buffer
    wmemcpy(dest, result.c_str(), result.size() + 1);
    return TRUE;
}
