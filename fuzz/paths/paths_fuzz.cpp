// Path texts from content (archive entries, manifest hrefs, shortcut files):
// the in-place path functions never write past a MAX_PATH buffer, the path
// classes keep their normal form, canonical paths hold no "." or ".."
// component, and file names round-trip byte for byte.
#include "platform/files/FileApi.h"
#include "platform/files/FilePath.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasDotComponent(const std::wstring& path, bool absolute)
{
    size_t pos = 0;
    for (;;)
    {
        size_t slash = path.find(L'/', pos);
        std::wstring part = path.substr(pos, slash == std::wstring::npos ? std::wstring::npos : slash - pos);
        if (part == L"." || (absolute && part == L".."))
            return true;
        if (slash == std::wstring::npos)
            return false;
        pos = slash + 1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const CAtlString text(bytes.c_str());
    std::wstring wide(static_cast<const wchar_t*>(text));

    // A MAX_PATH buffer with a guard zone behind it.
    std::vector<wchar_t> buffer(MAX_PATH + 64, L'\x7777');
    wchar_t* path = buffer.data();
    const std::wstring input = wide.substr(0, MAX_PATH - 1);
    wmemcpy(path, input.c_str(), input.size() + 1);

    if (PathCanonicalize(path, input.c_str()))
    {
        check(wcslen(path) < MAX_PATH);
        check(!hasDotComponent(path, input[0] == L'/'));
    }
    wmemcpy(path, input.c_str(), input.size() + 1);
    PathAppend(path, wide.c_str());
    check(wcslen(path) < MAX_PATH);
    PathAddBackslash(path);
    PathRenameExtension(path, L"xml");
    PathRemoveBackslash(path);
    PathFindFileName(path);
    PathRemoveFileSpec(path);
    check(wcslen(path) < MAX_PATH);
    for (size_t i = MAX_PATH; i < buffer.size(); ++i)
        check(buffer[i] == L'\x7777');

    CVeltraFilePath file(text);
    const CAtlString normal = file.GetString();
    check(normal.Find(L'\\') < 0);
    file.GetFileName();
    file.GetFileTitle();
    file.GetExtension();
    file.GetDirectory().GetName();
    file.MakeValid(CAtlString(L"x"));
    check(CVeltraFilePath::IsValidFileName(file.GetFileName()));
    CAtlString cleaned(text);
    CVeltraFilePath::RemoveInvalidPathCharacters(cleaned);
    check(CVeltraFilePath::IsValidPath(cleaned));
    CVeltraFilePath raw;
    raw.SetFromFileUrl(text);
    CVeltraDirectoryPath folder(text);
    folder.StartsWith(CVeltraDirectoryPath(text));

    // A name as the OS gives it survives the trip through wide text byte
    // for byte, whatever the bytes.
    const std::string name(bytes.c_str());
    const CAtlString wideName = FileNameBytesToCAtlString(name.c_str());
    const CAtlStringA back = CAtlStringToFileNameBytes(wideName);
    check(std::string(static_cast<const char*>(back), static_cast<size_t>(back.GetLength())) == name);
    return 0;
}
