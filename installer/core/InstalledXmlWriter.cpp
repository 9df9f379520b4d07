#include "installer/core/InstalledXmlWriter.h"

#include "gallery/install/GalleryInstallation.h"
#include "installer/core/Configuration.h"
#include "platform/xml/FileOutput.h"

#include <tinyxml.h>

#include <cassert>

namespace quorvane
{

CVeltraFilePath InstalledXmlWriter::RecordPath(const CVeltraDirectoryPath& galleryFolder)
{
    CVeltraDirectoryPath folder = galleryFolder;
    folder.Append(L"Uninstall");
    return CVeltraFilePath(folder, L"updateinfo.xml");
}

std::string InstalledXmlWriter::RecordText(CGalleryInstallation* installation)
{
    if (!installation)
        return std::string();
    TiXmlDocument document;
    TiXmlElement* root = new TiXmlElement("categories");
    bool any = false;
    for (unsigned i = 0; i < installation->GetCategoryCount(); ++i)
    {
        const CGalleryCategory* category = installation->GetCategory(i);
        const wchar_t* version = nullptr;
        switch (category->GetAction())
        {
        case CGalleryInstallation::ActionNone:
            if (category->IsInstalled())
                version = category->GetInstalledVersion();
            break;
        case CGalleryInstallation::ActionAdd:
            if (category->GetResult() == 0)
                version = category->GetVersion();
            break;
        case CGalleryInstallation::ActionUpdate:
            version = category->GetVersion();
            break;
        default:
            break;
        }
        if (!version)
            continue;
        TiXmlElement* element = new TiXmlElement("category");
        element->SetAttribute("id", CAtlStringToUTF8(category->GetId()).GetString());
        element->SetAttribute("version", CAtlStringToUTF8(version).GetString());
        root->LinkEndChild(element);
        any = true;
    }
    document.LinkEndChild(root);
    if (!any)
        return std::string();
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return std::string(printer.CStr(), printer.Size());
}

void InstalledXmlWriter::WriteRecord(CGalleryInstallation* installation)
{
    if (!installation)
        return;
    assert(m_configuration);
    const std::string text = RecordText(installation);
    const CVeltraFilePath path = RecordPath(m_configuration->GalleryFolder);
    if (text.empty())
        CVeltraFilePath(path).Delete();
    else
        ReplaceFileContents(path, text.data(), text.size());
}

} // namespace quorvane
