/*
 * Builds the installed-categories record from an installation's categories and writes it into the
 * gallery's held folder. RecordText chooses, for each category, the version to list from its
 * action and result. WriteRecord turns that text into the file, or deletes the file when nothing
 * qualifies. The observer callbacks call WriteRecord after each successful open and after each run
 * ends.
 */
#include "installer/core/InstalledXmlWriter.h"

#include "gallery/model/InstalledCollections.h"
#include "gallery/install/GalleryInstallation.h"
#include "installer/core/Configuration.h"
#include "platform/files/HeldFolder.h"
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
        // An untouched category is listed only if it is installed, at its installed version. An
        // update always lists the offered version, and any other action lists nothing. For
        // example, a category with ActionAdd whose install failed and which was not installed
        // before gets no entry.
        switch (category->GetAction())
        {
        case CGalleryInstallation::ActionNone:
            if (category->IsInstalled())
                version = category->GetInstalledVersion();
            break;
        case CGalleryInstallation::ActionAdd:
            // Installed (0) or installed over an earlier version, whose
            // record was replaced (4): the offered version. Otherwise an
            // installed category keeps the version that is still there.
            if (category->GetResult() == 0 || category->GetResult() == kGalleryInstallReplacedRecord)
                version = category->GetVersion();
            else if (category->IsInstalled())
                version = category->GetInstalledVersion();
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
    // The root is linked even when nothing qualifies, so the document owns it and its children and
    // frees them on every path out.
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
    // Written in the gallery's folder as the install holds it.
    const std::shared_ptr<CHeldFolder>& held = installation->HeldFolder();
    if (!held)
        return;
    // This is the same relative path that RecordPath builds under the gallery folder.
    const std::string record = "Uninstall/updateinfo.xml";
    if (text.empty())
        held->RemoveFile(record);
    else
        ReplaceFileContentsUnlessSame(*held, record, text.data(), text.size());
}

} // namespace quorvane
