// configuration.xml and metadata.xml: readers and writers over TinyXML.
// Reading goes through the XML helpers (the condense switch set under the
// XML mutex); writing prints the document and replaces the file atomically.
#include "installer/core/Configuration.h"
#include "installer/core/ConfigurationFiles.h"
#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

#include <climits>
#include <exception>

namespace quorvane
{

namespace
{
// Namespace declarations written on the metadata root element.
const char kLomNamespace[] = "http://ltsc.ieee.org/xsd/LOM";
const char kGalleryNamespace[] = "http://www.veltrasoft.com/2006-01/gallery";
// Stripped from the identifier entry on reading and put back on writing, so Identifier holds the
// entry without it.
const wchar_t kHttpPrefix[] = L"http://";

// A missing element or attribute gives an empty string, which the readers treat as absent.
CAtlString Text(const TiXmlElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? UTF8ToCAtlString(value) : CAtlString();
}

// Leading digits after an optional sign, base 10, whatever the locale; 0
// without digits; clamped to the 32-bit range.
int32_t Integer(const TiXmlElement* element, const char* name)
{
    // Examples: "-12abc" gives -12 and "abc" gives 0. "99999999999" stops growing at 2147483648
    // and comes out as 2147483647. "-99999999999" comes out as -2147483648, because the running
    // value is held one past INT_MAX so that the negative end can still reach INT_MIN.
    const char* value = element->Attribute(name);
    if (!value)
        return 0;
    bool negative = false;
    if (*value == '+' || *value == '-')
        negative = *value++ == '-';
    long long result = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
    {
        result = result * 10 + (*value - '0');
        // Holding the value at INT_MAX + 1 also keeps the long long from overflowing, however many
        // digits follow.
        if (result > 1LL + INT_MAX)
            result = 1LL + INT_MAX;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX)
        result = INT_MAX;
    return static_cast<int32_t>(result);
}

std::string Utf8(const CAtlString& text)
{
    return std::string(CAtlStringToUTF8(text).GetString());
}

// Writers keep only the file name because Save copies each listed file flat into the target folder
// under its file name; "art/logo.png" is written as "logo.png".
CAtlString FileNameOf(const CAtlString& field)
{
    return field.IsEmpty() ? CAtlString() : CVeltraFilePath(field).GetFileName();
}

TiXmlElement* Append(TiXmlNode* parent, const char* name)
{
    // InsertEndChild copies the temporary element into the tree; the returned pointer is that
    // copy, which the later calls fill in.
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

void AppendValue(TiXmlNode* parent, const char* name, const CAtlString& value)
{
    Append(parent, name)->SetAttribute("Value", Utf8(value).c_str());
}

TiXmlDocument NewDocument()
{
    TiXmlDocument document;
    // Each written file starts with a UTF-8, standalone declaration.
    document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
    return document;
}

// The writers set TinyXML's process-wide switch as its readers expect it,
// under the XML mutex.
void CondenseForWriting()
{
    // The switch is shared by every TinyXML user in the process, so it is changed only while the
    // XML mutex that the readers also take is held.
    TinyXmlLock lock(TinyXmlMutex());
    TiXmlBase::SetCondenseWhiteSpace(true);
}

CAtlString ElementText(const TiXmlElement* element)
{
    // Only a first child that is text counts; an element that is empty, or whose first child is a
    // comment or an element, reads as empty.
    const TiXmlNode* child = element->FirstChild();
    if (!child || !child->ToText())
        return CAtlString();
    return UTF8ToCAtlString(child->Value());
}
} // namespace

bool CConfigurationCategory::Read(const TiXmlElement* element)
{
    if (!element)
        return false;
    ShortID = Text(element, "ShortID");
    GUID = Text(element, "GUID");
    // Both attributes must be present and non-empty for the category to count.
    return !ShortID.IsEmpty() && !GUID.IsEmpty();
}

bool CConfigurationCategory::Write(TiXmlElement* galleryElement) const
{
    if (!galleryElement)
        return false;
    TiXmlElement* element = Append(galleryElement, "Category");
    element->SetAttribute("ShortID", Utf8(ShortID).c_str());
    element->SetAttribute("GUID", Utf8(GUID).c_str());
    return true;
}

bool CApplicationData::Read(const TiXmlElement* element)
{
    if (!element)
        return false;
    if (const TiXmlElement* title = element->FirstChildElement("Title"))
        Title = Text(title, "Value");
    if (const TiXmlElement* about = element->FirstChildElement("About"))
    {
        About = Text(about, "Value");
        // The name goes through AddRelativeFile so that Save and StoreFiles copy it; an element
        // without the attribute passes an empty name, which IsSafeRelativeName rejects.
        Files->AddRelativeFile(About);
    }
    if (const TiXmlElement* pathOverride = element->FirstChildElement("PathOverride"))
        PathOverride = Text(pathOverride, "Value");
    if (const TiXmlElement* splash = element->FirstChildElement("SplashScreen"))
    {
        // The splash picture's name comes from the Text attribute, not Value; the offsets use the
        // clamped Integer reading.
        SplashScreen = Text(splash, "Text");
        Files->AddRelativeFile(SplashScreen);
        TextOffset_X = Integer(splash, "TextOffset_X");
        TextOffset_Y = Integer(splash, "TextOffset_Y");
        const char* show = splash->Attribute("ShowText");
        // Only the exact text "true" turns the caption on; "True" or "1" leave it off.
        ShowText = show && std::string(show) == "true";
    }
    if (const TiXmlElement* styleSheet = element->FirstChildElement("StyleSheet"))
    {
        StyleSheet = Text(styleSheet, "Value");
        Files->AddRelativeFile(StyleSheet);
    }
    if (const TiXmlElement* additional = element->FirstChildElement("AdditionalFiles"))
    {
        // All Directory entries are listed before any File entries, whatever their order in the
        // document.
        for (const TiXmlElement* folder = additional->FirstChildElement("Directory"); folder;
             folder = folder->NextSiblingElement("Directory"))
            Files->AddRelativeFolder(Text(folder, "Path"));
        for (const TiXmlElement* file = additional->FirstChildElement("File"); file;
             file = file->NextSiblingElement("File"))
            Files->AddRelativeFile(Text(file, "Path"));
    }
    // Returns true even when optional children are missing; unsafe names show up through the file
    // list, not through this result.
    return true;
}

bool CApplicationData::Write(TiXmlElement* element) const
{
    if (!element)
        return false;
    AppendValue(element, "Title", Title);
    // Title and SplashScreen are always written, even when empty; the other entries are left out
    // when empty.
    if (!PathOverride.IsEmpty())
        AppendValue(element, "PathOverride", PathOverride);
    TiXmlElement* splash = Append(element, "SplashScreen");
    splash->SetAttribute("Text", Utf8(FileNameOf(SplashScreen)).c_str());
    splash->SetAttribute("TextOffset_X", TextOffset_X);
    splash->SetAttribute("TextOffset_Y", TextOffset_Y);
    // ShowText is written only when it is on; the reader takes a missing attribute as false, so
    // both states survive a round trip.
    if (ShowText)
        splash->SetAttribute("ShowText", "true");
    if (!About.IsEmpty())
        AppendValue(element, "About", FileNameOf(About));
    if (!StyleSheet.IsEmpty())
        AppendValue(element, "StyleSheet", FileNameOf(StyleSheet));
    return true;
}

bool COrganizationData::Read(const TiXmlElement* element)
{
    if (!element)
        return false;
    if (const TiXmlElement* name = element->FirstChildElement("Name"))
        Name = Text(name, "Value");
    if (const TiXmlElement* logo = element->FirstChildElement("Logo"))
    {
        Logo = Text(logo, "Value");
        // The logo and the licence join the shared file list the same way the application's files
        // do.
        Files->AddRelativeFile(Logo);
    }
    if (const TiXmlElement* license = element->FirstChildElement("License"))
    {
        License = Text(license, "Value");
        Files->AddRelativeFile(License);
    }
    return true;
}

bool COrganizationData::Write(TiXmlElement* element) const
{
    if (!element)
        return false;
    if (!Name.IsEmpty())
        AppendValue(element, "Name", Name);
    if (!Logo.IsEmpty())
        AppendValue(element, "Logo", FileNameOf(Logo));
    if (!License.IsEmpty())
        AppendValue(element, "License", FileNameOf(License));
    return true;
}

bool CGalleryData::Read(const TiXmlElement* element)
{
    if (!element)
        return false;
    GUID = Text(element, "GUID");
    DefaultSource = Text(element, "DefaultSource");
    Name = Text(element, "Name");
    for (const TiXmlElement* child = element->FirstChildElement("Category"); child;
         child = child->NextSiblingElement("Category"))
    {
        CConfigurationCategory category;
        // Incomplete categories are dropped without a report; a later category with the same
        // ShortID replaces an earlier one.
        if (category.Read(child))
            Categories[category.ShortID] = category;
    }
    return true;
}

bool CGalleryData::Write(TiXmlElement* element) const
{
    if (!element)
        return false;
    element->SetAttribute("GUID", Utf8(GUID).c_str());
    element->SetAttribute("DefaultSource", Utf8(DefaultSource).c_str());
    element->SetAttribute("Name", Utf8(Name).c_str());
    // The map yields the categories sorted by ShortID, not in the order they were read.
    for (const auto& entry : Categories)
        entry.second.Write(element);
    return true;
}

bool CConfiguration::ReadConfigurationXml(const CVeltraFilePath& path)
{
    // The file is listed before it is read, so it is among the files Save copies even when the
    // read fails.
    Files->AddFile(path);
    const auto fail = [this, &path](const CAtlString& why)
    {
        // Only the first reason is kept, so a later failure does not overwrite an earlier one.
        if (Problem.IsEmpty())
            Problem = path.GetString() + L": " + why;
        return false;
    };
    if (!path.Exists())
        return fail(L"missing");
    try
    {
        TiXmlDocument document;
        if (FAILED(LoadXmlFile(document, path)))
            return fail(XmlLoadProblem(document));
        const TiXmlElement* root = document.RootElement();
        if (!root)
            return fail(L"no document element");
        Version = Text(root, "Version");
        // A version that compares above the supported one is refused.
        if (SupportedConfigurationVersion() < Version)
            return fail(L"a configuration version this program does not know");
        // The sections are read in the order Gallery, Application, Organization; a missing later
        // section fails after the earlier ones have already filled in their data.
        const TiXmlElement* gallery = root->FirstChildElement("Gallery");
        if (!gallery)
            return fail(L"no \"Gallery\" element");
        Gallery->Read(gallery);
        const TiXmlElement* application = root->FirstChildElement("Application");
        if (!application)
            return fail(L"no \"Application\" element");
        Application->Read(application);
        const TiXmlElement* organization = root->FirstChildElement("Organization");
        if (!organization)
            return fail(L"no \"Organization\" element");
        Organization->Read(organization);
        return true;
    }
    catch (const std::exception& error)
    {
        // A standard exception thrown while reading becomes the Problem text instead of leaving
        // the call.
        return fail(UTF8ToCAtlString(error.what()));
    }
}

bool CConfiguration::WriteConfigurationXml(const CVeltraFilePath& path)
{
    // The written file joins the configuration's files; Save loops over a copy of the list, so
    // this addition does not disturb its loop.
    Files->AddFile(path);
    CondenseForWriting();
    TiXmlDocument document = NewDocument();
    TiXmlElement* root = Append(&document, "CCSettings");
    if (!root)
        return false;
    // The version written is always the supported one, not the Version that was read.
    root->SetAttribute("Version", Utf8(SupportedConfigurationVersion().GetString()).c_str());
    // Each section is written even when an earlier one fails, and the file is saved regardless;
    // the result reports any failure.
    bool ok = Application->Write(Append(root, "Application"));
    ok = Organization->Write(Append(root, "Organization")) && ok;
    ok = Gallery->Write(Append(root, "Gallery")) && ok;
    return SaveXmlDocumentAtomically(document, path) && ok;
}

bool MetaDataXml::Read(const CVeltraFilePath& path)
{
    if (!path.Exists())
        return false;
    TiXmlDocument document;
    if (FAILED(LoadXmlFile(document, path)))
        return false;
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* general = root ? root->FirstChildElement("lom:general") : nullptr;
    const TiXmlElement* identifier = general ? general->FirstChildElement("lom:identifier") : nullptr;
    const TiXmlElement* entry = identifier ? identifier->FirstChildElement("lom:entry") : nullptr;
    // Without an identifier entry the metadata is rejected; the titles are optional.
    if (!entry)
        return false;
    const CAtlString text = ElementText(entry);
    const int prefix = static_cast<int>(wcslen(kHttpPrefix));
    Identifier =
        text.GetLength() >= prefix && text.Left(prefix) == CAtlString(kHttpPrefix) ? text.Mid(prefix) : text;
    const TiXmlElement* title = general->FirstChildElement("lom:title");
    if (!title)
        return true;
    for (const TiXmlElement* string = title->FirstChildElement("lom:string"); string;
         string = string->NextSiblingElement("lom:string"))
    {
        const CAtlString language = Text(string, "language");
        // Strings without a language are skipped; for a repeated language the last string is kept.
        if (!language.IsEmpty())
            Titles[language] = ElementText(string);
    }
    return true;
}

bool MetaDataXml::Write(const CVeltraFilePath& path) const
{
    CondenseForWriting();
    TiXmlDocument document = NewDocument();
    TiXmlElement* root = Append(&document, "lom:lom");
    if (!root)
        return false;
    root->SetAttribute("xmlns:lom", kLomNamespace);
    root->SetAttribute("xmlns:veltragallery", kGalleryNamespace);
    TiXmlElement* general = Append(root, "lom:general");
    TiXmlElement* identifier = Append(general, "lom:identifier");
    Append(identifier, "lom:category")->InsertEndChild(TiXmlText("URI"));
    // The prefix is added back here, the reverse of the strip in Read.
    Append(identifier, "lom:entry")
        ->InsertEndChild(TiXmlText(Utf8(CAtlString(kHttpPrefix) + Identifier).c_str()));
    TiXmlElement* title = Append(general, "lom:title");
    // Titles are written sorted by language code, the order in which the map holds them.
    for (const auto& entry : Titles)
    {
        TiXmlElement* string = Append(title, "lom:string");
        string->SetAttribute("language", Utf8(entry.first).c_str());
        string->InsertEndChild(TiXmlText(Utf8(entry.second).c_str()));
    }
    return SaveXmlDocumentAtomically(document, path);
}

bool CConfiguration::ReadMetadataXml(const CVeltraFilePath& path)
{
    Files->AddFile(path);
    return MetaData->Read(path);
}

bool CConfiguration::WriteMetadataXml(const CVeltraFilePath& path)
{
    Files->AddFile(path);
    return MetaData->Write(path);
}

} // namespace quorvane
