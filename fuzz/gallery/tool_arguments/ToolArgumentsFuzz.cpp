// Fuzz target for the tool command templates: the input (UTF-8) is split as a
// template, and expanded with hostile values. Substituting values never adds
// or removes an argument, and a template without variables expands to
// exactly its split.
#include "gallery/view/ToolTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CAtlString text(bytes.c_str()); // up to the first zero byte

    CAtlArray<CAtlString> split;
    SplitToolArguments(text, split);
    for (const CAtlString& argument : split)
        Check(argument.GetLength() <= text.GetLength());

    CGalleryRegistryEntry entry;
    entry.Args = text;
    entry.ImsManifestXml = text;
    entry.MetadataXml = L"a \"b\" 'c' \\ %VER%";
    CToolNodeValues node;
    node.FileId = L" %HREF% ";
    node.Href = text;
    node.HrefFilePath = L"$(id) `id`";
    node.ContentDir = L"\\\"";
    for (const CToolNodeValues* values :
         {static_cast<const CToolNodeValues*>(nullptr), static_cast<const CToolNodeValues*>(&node)})
    {
        CAtlArray<CAtlString> expanded;
        ExpandToolArgumentList(entry, values, text, expanded);
        Check(expanded.GetCount() == split.GetCount());
        if (text.Find(L'%') < 0)
        {
            for (size_t i = 0; i < split.GetCount(); ++i)
                Check(expanded[i] == split[i]);
        }
        (void)ExpandToolArguments(entry, values, text);
    }
    return 0;
}
