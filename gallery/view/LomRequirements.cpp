/*
 * Edits a LOM record held in a TinyXML document so that its technical section requires the lesson
 * program and, optionally, its core module. The path helpers walk or build chains of child
 * elements through GalleryXmlWalkPath, taking a variadic list of names ended by nullptr.
 * SetLomTechnicalRequirements removes every existing lom:requirement, appends one fresh
 * requirement, and fills it through FindOrCreateOrComposite and SetElementText. Matching and
 * writing element text both go by the element's text child.
 */
#include "gallery/view/LomRequirements.h"

#include "gallery/model/GalleryText.h"

#include <cstdarg>
#include <cstring>
#include <tinyxml.h>

const char kPagoraCoreModuleUri[] = "http://gallery.veltra.invalid/pagora/core";

namespace
{

// The text an element has for comparisons: its first child's value when
// that child is text.
const char* ElementText(TiXmlNode* node)
{
    // Only the first child counts: text that follows a comment or a child element is not seen, and
    // a null node gives null.
    if (node == nullptr)
        return nullptr;
    TiXmlNode* first = node->FirstChild();
    return first != nullptr && first->Type() == TiXmlNode::TINYXML_TEXT ? first->Value() : nullptr;
}

bool TextIs(TiXmlNode* node, const CAtlStringA& text)
{
    const char* value = ElementText(node);
    return value != nullptr && strcmp(value, text.GetString()) == 0;
}

TiXmlNode* WalkPath(TiXmlNode* node, bool create, va_list names)
{
    // The first name is pulled from the list here and the rest are passed on, so va_start and
    // va_end stay in the public wrappers that own the list.
    const char* first = va_arg(names, const char*);
    return GalleryXmlWalkPath(node, create, first, names);
}

TiXmlElement* AppendElement(TiXmlNode* parent, const char* name)
{
    // InsertEndChild adds a copy of the temporary element and returns that copy, or null.
    TiXmlNode* added = parent->InsertEndChild(TiXmlElement(name));
    return added ? added->ToElement() : nullptr;
}

TiXmlElement* AppendTextElement(TiXmlNode* parent, const char* name, const CAtlStringA& text)
{
    TiXmlElement* element = AppendElement(parent, name);
    SetElementText(element, text);
    return element;
}

TiXmlElement* AppendVocabulary(TiXmlNode* parent, const char* name, const CAtlStringA& value)
{
    TiXmlElement* element = AppendElement(parent, name);
    if (element != nullptr)
    {
        AppendTextElement(element, "lom:source", "LOMv1.0");
        AppendTextElement(element, "lom:value", value);
    }
    return element;
}

} // namespace

TiXmlNode* FindChildElementPath(TiXmlNode* node, ...)
{
    va_list names;
    va_start(names, node);
    TiXmlNode* found = WalkPath(node, false, names);
    va_end(names);
    return found;
}

TiXmlNode* FindOrCreateChildElementPath(TiXmlNode* node, ...)
{
    va_list names;
    va_start(names, node);
    TiXmlNode* found = WalkPath(node, true, names);
    va_end(names);
    return found;
}

void SetElementText(TiXmlElement* element, const CAtlStringA& text)
{
    if (element == nullptr)
        return;
    // The first text child is changed in place and other children are kept; only when there is no
    // text child does Clear drop every child.
    for (TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
        if (child->Type() == TiXmlNode::TINYXML_TEXT)
        {
            child->SetValue(text.GetString());
            return;
        }
    element->Clear();
    TiXmlText node(text.GetString());
    // The text is stored as a plain text node rather than CDATA, so it is escaped when the
    // document is saved.
    node.SetCDATA(false);
    element->InsertEndChild(node);
}

TiXmlElement* FindOrCreateOrComposite(TiXmlElement* requirement, const CAtlStringA& type,
                                      const CAtlStringA& name, bool create)
{
    // The search starts at the given requirement and continues through its following
    // lom:requirement siblings; an entry matches only when both its type value and its name value
    // equal the given texts.
    for (TiXmlElement* r = requirement; r != nullptr; r = r->NextSiblingElement("lom:requirement"))
        for (TiXmlElement* entry = r->FirstChildElement("lom:orComposite"); entry != nullptr;
             entry = entry->NextSiblingElement("lom:orComposite"))
            if (TextIs(FindChildElementPath(entry, "lom:type", "lom:value", nullptr), type) &&
                TextIs(FindChildElementPath(entry, "lom:name", "lom:value", nullptr), name))
                return entry;
    // New entries go only into the given requirement, never into a sibling.
    if (!create || requirement == nullptr)
        return nullptr;
    TiXmlElement* entry = AppendElement(requirement, "lom:orComposite");
    if (entry != nullptr)
    {
        AppendVocabulary(entry, "lom:type", type);
        AppendVocabulary(entry, "lom:name", name);
    }
    return entry;
}

void SetLomTechnicalRequirements(const std::shared_ptr<TiXmlDocument>& document, bool withCoreModule)
{
    if (!document)
        return;
    TiXmlElement* root = document->FirstChildElement();
    if (root == nullptr)
        return;
    TiXmlNode* technical = FindOrCreateChildElementPath(root, "lom:technical", nullptr);
    // Every old requirement is removed, so the record ends with just the one built below.
    while (TiXmlElement* old = technical->FirstChildElement("lom:requirement"))
        technical->RemoveChild(old);
    TiXmlNode* added = technical->InsertEndChild(TiXmlElement("lom:requirement"));
    TiXmlElement* requirement = added ? added->ToElement() : nullptr;
    if (requirement == nullptr)
        return;
    // The requirement is fresh, so each lookup finds nothing and appends a new orComposite.
    TiXmlElement* program = FindOrCreateOrComposite(requirement, "browser", "x-veltrasoft-pagora", true);
    if (program != nullptr)
        SetElementText(FindOrCreateChildElementPath(program, "lom:minimumVersion", nullptr)->ToElement(),
                       "ms-windows:9.5;macos:9.5;unix:9.5");
    // Without the core module the record holds only the program's entry.
    if (!withCoreModule)
        return;
    TiXmlElement* core =
        FindOrCreateOrComposite(requirement, "x-veltrasoft-pagora", kPagoraCoreModuleUri, true);
    if (core != nullptr)
        SetElementText(FindOrCreateChildElementPath(core, "lom:minimumVersion", nullptr)->ToElement(),
                       "ms-windows:1.0;macos:1.0;unix:1.0");
}
