/*
 * Turns a registry entry's tool argument template into the arguments handed to an external tool.
 * SplitToolArguments cuts the template first, and Replacements lists each variable with its value:
 * from the node, or from the entry when there is no node, plus language, metadata and version.
 * Expand runs that list through a CSegmentedText, which keeps inserted values apart from the
 * template text, so no value is ever searched again. ExpandToolArgumentList applies this to each
 * split argument. ExpandToolArguments expands the unsplit template as a whole.
 */
#include "gallery/view/ToolTemplates.h"

#include "platform/files/FilePath.h"

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The gallery version the %VER% variable stands for.
CAtlString GalleryVersionText()
{
    CAtlString text;
    text.Format(L"%d.%d.%d.%d", 9, 5, 0, 0);
    return text;
}

// Text being expanded: literal pieces of the template and values already
// inserted. Only literal pieces are searched for variables.
class CSegmentedText
{
public:
    // Starts as a single literal piece holding the whole template.
    explicit CSegmentedText(const CAtlString& text) { m_parts.push_back({text, true}); }

    // Replaces every occurrence of the variable in the literal pieces, left to
    // right without overlap.
    void Replace(const wchar_t* variable, const CAtlString& value)
    {
        const int length = CAtlString(variable).GetLength();
        std::vector<Part> result;
        for (const Part& part : m_parts)
        {
            if (!part.literal)
            {
                result.push_back(part);
                continue;
            }
            int start = 0;
            // Each search resumes at found + length, so matches never overlap. Example: "a%HREF%b"
            // with the value "x%LANG%" becomes the pieces "a" (literal), "x%LANG%" (value) and "b"
            // (literal). The later %LANG% pass skips the middle piece, so that text reaches the
            // tool as written.
            for (int found = part.text.Find(variable); found >= 0; found = part.text.Find(variable, start))
            {
                // No empty literal piece is kept, whether between two adjacent variables or before
                // a variable at the start.
                if (found > start)
                    result.push_back({part.text.Mid(start, found - start), true});
                result.push_back({value, false});
                start = found + length;
            }
            if (start < part.text.GetLength())
                result.push_back({part.text.Mid(start), true});
        }
        m_parts = std::move(result);
    }

    CAtlString Text() const
    {
        CAtlString text;
        for (const Part& part : m_parts)
            text += part.text;
        return text;
    }

private:
    struct Part
    {
        CAtlString text;
        bool literal;
    };
    std::vector<Part> m_parts;
};

// The variables and their values, in the order they are replaced.
std::vector<std::pair<const wchar_t*, CAtlString>>
Replacements(const CGalleryRegistryEntry& entry, const CToolNodeValues* node, const CAtlString& language)
{
    std::vector<std::pair<const wchar_t*, CAtlString>> steps;
    // Without a node the manifest path and its folder come from the entry. With a node only its
    // present values are listed, so an absent variable stays in the text.
    if (node == nullptr)
    {
        steps.emplace_back(L"%IMSMANIFESTXML%", entry.ImsManifestXml);
        steps.emplace_back(L"%CONTENTDIR%", CVeltraFilePath(entry.ImsManifestXml).GetDirectory().GetString());
    }
    else
    {
        // The order settles variables that share a percent sign. In "%FILEID%HREF%" the %FILEID%
        // match consumes the middle percent and start moves past it, so "HREF%" stays literal.
        const std::pair<const wchar_t*, const std::optional<CAtlString>*> nodeSteps[] = {
            {L"%FILEID%", &node->FileId},
            {L"%HREF%", &node->Href},
            {L"%HREFFILEPATH%", &node->HrefFilePath},
            {L"%ACTIVITYID%", &node->ActivityId},
            {L"%ORGANIZATIONID%", &node->OrganizationId},
            {L"%MANIFESTID%", &node->ManifestId},
            {L"%IMSMANIFESTXML%", &node->ImsManifestXml},
            {L"%CONTENTDIR%", &node->ContentDir},
        };
        for (const auto& [variable, value] : nodeSteps)
        {
            if (value->has_value())
                steps.emplace_back(variable, **value);
        }
    }
    steps.emplace_back(L"%LANG%", language);
    steps.emplace_back(L"%METADATAXML%", entry.MetadataXml);
    steps.emplace_back(L"%VER%", GalleryVersionText());
    return steps;
}

CAtlString Expand(const CAtlString& text, const std::vector<std::pair<const wchar_t*, CAtlString>>& steps)
{
    CSegmentedText segmented(text);
    for (const auto& [variable, value] : steps)
        segmented.Replace(variable, value);
    return segmented.Text();
}

} // namespace

const CAtlString& GetShortcutMenuGroup(int nodeKind)
{
    switch (nodeKind)
    {
    case 1:
        return CGalleryExtensionInfo::FileShortcutMenuExtensionType;
    case 2:
        return CGalleryExtensionInfo::ActivityShortcutMenuExtensionType;
    case 3:
        return CGalleryExtensionInfo::OrganizationShortcutMenuExtensionType;
    case 4:
        return CGalleryExtensionInfo::ManifestShortcutMenuExtensionType;
    case 8:
        return CGalleryExtensionInfo::RepositoryShortcutMenuExtensionType;
    default:
        break;
    }
    // A function-local static, so the returned reference stays valid after the call for every
    // unknown kind.
    static const CAtlString none;
    return none;
}

void ExpandToolArgumentList(const CGalleryRegistryEntry& entry, const CToolNodeValues* node,
                            const CAtlString& language, CAtlArray<CAtlString>& arguments)
{
    CAtlArray<CAtlString> split;
    // Splitting before any replacement keeps a value with blanks or quotes inside one argument.
    SplitToolArguments(entry.Args, split);
    const auto steps = Replacements(entry, node, language);
    for (const CAtlString& argument : split)
        arguments.Add(Expand(argument, steps));
}

CAtlString ExpandToolArguments(const CGalleryRegistryEntry& entry, const CToolNodeValues* node,
                               const CAtlString& language)
{
    return Expand(entry.Args, Replacements(entry, node, language));
}

void SplitToolArguments(const wchar_t* text, CAtlArray<CAtlString>& arguments)
{
    if (text == nullptr)
        return;
    std::wstring token;
    wchar_t quote = 0;
    bool escaped = false;
    bool started = false;
    for (const wchar_t* p = text; *p; ++p)
    {
        const wchar_t c = *p;
        // A blank ends an argument only outside quotes and not right after a backslash. A run of
        // blanks adds nothing, because started is already false again.
        if (std::iswspace(static_cast<wint_t>(c)) && quote == 0 && !escaped)
        {
            if (started)
                arguments.Add(CAtlString(token.c_str(), static_cast<int>(token.size())));
            token.clear();
            started = false;
            continue;
        }
        // Any other character sets started, even an opening quote; that is how "" yields one empty
        // argument.
        started = true;
        if (escaped)
        {
            escaped = false;
            if (c == L'\\' || (quote != 0 && c == quote))
                token += c;
            else
            {
                token += L'\\';
                token += c;
            }
        }
        else if (quote != 0 && c == quote)
            quote = 0;
        else if (c == L'"' || c == L'\'')
            quote = c;
        else if (c == L'\\')
            escaped = true;
        else
            token += c;
    }
    // A lone trailing backslash leaves escaped set and adds nothing, so "a\" at the end gives "a".
    if (started)
        arguments.Add(CAtlString(token.c_str(), static_cast<int>(token.size())));
}
