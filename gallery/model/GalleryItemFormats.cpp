// Item classification by MIME type, and the import of files into a category.
#include "gallery/model/GalleryItemFormats.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryEditing.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryState.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/GalleryThreads.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/OldContentIndex.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/RegisteredCollectionLookup.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/SaxParser.h"

#include <cstdlib>

// --- Classification ----------------------------------------------------------

CGalleryFormatInfo::CGalleryFormatInfo(const wchar_t* mimeType)
{
    // The fields start at their defaults of 0, so Classify works on a fresh record and its final
    // defaults (item type 1, category 2) apply.
    Classify(mimeType);
}

namespace
{

// Takes the text of the first "lom:format" element and stops the parse.
class CGalleryFormatInfoSaxHelper : public VeltraSaxContentHandler
{
public:
    HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString* qualifiedName,
                         const VeltraSaxAttributes*, const VeltraSaxString* text, unsigned int,
                         unsigned int) override
    {
        // Any other element is passed over with S_OK, so the parse goes on to the next one.
        if (!qualifiedName || *qualifiedName != "lom:format")
            return S_OK;
        // A "lom:format" element without text gives an empty string, which replaces the
        // octet-stream default.
        m_format = text ? text->Decode() : CAtlString();
        m_found = true;
        return 1;
    }

    // This default is kept when "metadata.xml" cannot be extracted or has no "lom:format". Traced
    // through Classify, "application/octet-stream" matches no rule, so it ends as item type 1 and
    // category 2.
    CAtlString m_format{L"application/octet-stream"};
    bool m_found = false;
};

} // namespace

CGalleryFormatInfo::CGalleryFormatInfo(const CVeltraFilePath& package)
{
    CGalleryFormatInfoSaxHelper helper;
    BYTE* data = nullptr;
    DWORD size = 0;
    // The buffer is parsed only when extraction succeeded and returned data. It is released with
    // free() after the parse.
    if (ExtractZipEntryToMemory(package, CAtlString(L"metadata.xml"), &data, &size) && data)
    {
        ParseSax(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size), &helper);
        free(data);
    }
    Classify(helper.m_format.GetString());
}

// The type part becomes major and minor, and the parameters may change them or set fields. Worked
// example: "audio/mpeg;x-veltrasoft-pagora-sound=yes" sets m_bSound 1 and category 3. The audio
// fallback then gives item type 3.
void CGalleryFormatInfo::Classify(const wchar_t* mimeType)
{
    CAtlArray<CAtlString> parts;
    // parts[0] holds the type and parts[1] the parameter text, which is split again at ";" below.
    GallerySplitString(mimeType, parts, L";", 1);
    if (parts.IsEmpty())
        return;
    CAtlArray<CAtlString> type;
    GallerySplitString(parts[0].GetString(), type, L"/", 1);
    // A type without exactly one "/" part (for example "text") returns before the final defaults,
    // so a fresh record keeps item type and category 0.
    if (type.GetCount() != 2)
        return;
    CAtlString major = type[0];
    CAtlString minor = type[1];
    // Category 5 (lesson activity) is assigned directly and this setter never overwrites it, so a
    // lessonactivity parameter wins whatever order the parameters come in.
    auto setCategory = [this](int32_t value)
    {
        if (m_nCategory != 5)
            m_nCategory = value;
    };

    if (parts.GetCount() > 1)
    {
        CAtlArray<CAtlString> parameters;
        GallerySplitString(parts[1].GetString(), parameters, L";");
        for (const CAtlString& parameter : parameters)
        {
            CAtlArray<CAtlString> pair;
            GallerySplitString(parameter.GetString(), pair, L"=", 1);
            // Parameters without "=" or without a value on both sides are ignored.
            if (pair.GetCount() != 2 || parameter.Find(L'=') < 0)
                continue;
            const CAtlString& name = pair[0];
            const CAtlString& value = pair[1];
            // The later page and website checks test major and minor as they stand when their
            // parameter is read, so only parameters after x-original-type see the wrapped type.
            // Example from the header: "x-original-type=image/xml+svg" followed by
            // "pagora-page=template" gives item type 4, category 4 and content type 2.
            if (name == L"x-original-type")
            {
                CAtlArray<CAtlString> original;
                GallerySplitString(value.GetString(), original, L"/", 1);
                if (original.GetCount() == 2)
                {
                    major = original[0];
                    minor = original[1];
                }
            }
            else if (name == L"x-veltrasoft-pagora-link")
            {
                // Any other value leaves m_nLinkType at 0.
                if (value == L"page")
                    m_nLinkType = 1;
                else if (value == L"web")
                    m_nLinkType = 2;
                else if (value == L"shortcut")
                    m_nLinkType = 3;
            }
            else if (name == L"x-veltrasoft-pagora-sound")
            {
                // The sound flag later turns an audio type into item type 3 instead of 1.
                m_bSound = 1;
                setCategory(3);
            }
            else if (name == L"x-veltrasoft-gallery-lessonactivity")
            {
                // Only "yes" counts. It bypasses setCategory, so it overrides any category set
                // before it.
                if (value == L"yes")
                    m_nCategory = 5;
            }
            else if (name == L"x-veltrasoft-pagora-page")
            {
                // Background and template apply only to image/xml+svg, after any x-original-type
                // has been applied.
                if (major == L"image" && minor == L"xml+svg" && value == L"background")
                {
                    m_nItemType = 2;
                    setCategory(2);
                    m_nContentType = 1;
                }
                else if (major == L"image" && minor == L"xml+svg" && value == L"template")
                {
                    m_nItemType = 4;
                    setCategory(4);
                    m_nContentType = 2;
                }
            }
            else if (name == L"x-veltrasoft-pagora-animation")
            {
                if (value == L"yes")
                {
                    setCategory(3);
                    m_nContentType = 3;
                }
            }
            else if (name == L"x-veltrasoft-gallery-website")
            {
                // This applies only when the major type, possibly replaced by x-original-type, is
                // "image".
                if (major == L"image" && value == L"yes")
                    setCategory(6);
            }
        }
    }

    // The fallbacks by major type run only when no page parameter already chose an item type.
    // Video, Flash and lesson files set no item type here, so they reach 1 below.
    if (m_nItemType == 0)
    {
        if (major == L"audio")
        {
            m_nItemType = m_bSound ? 3 : 1;
            setCategory(3);
        }
        else if (major == L"video" || (major == L"flv-application" && minor == L"octet-stream"))
        {
            m_nContentType = 3;
            setCategory(3);
        }
        else if (major == L"application" && minor == L"x-shockwave-flash")
        {
            m_nContentType = 0;
            m_bFlash = 1;
            setCategory(3);
        }
        else if (major == L"application" && minor == L"x-veltrasoft-pagora")
        {
            m_nContentType = 4;
            setCategory(4);
        }
    }
    // Defaults for anything the rules left unset.
    if (m_nItemType == 0)
        m_nItemType = 1;
    if (m_nCategory == 0)
        m_nCategory = 2;
}

// --- Import ------------------------------------------------------------------------

namespace
{

template <class T> CGalleryNode* AsNode(T* node)
{
    return reinterpret_cast<CGalleryNode*>(node);
}

// Frees the activity's subtree first, then the activity record itself.
void FreeActivity(CGalleryActivity* activity)
{
    activity->DestroyTree();
    CGalleryActivity::Destroy(&activity);
}

// An item file copied under a free name into the content folder; null when
// the source is not a regular file or the copy fails (nothing is left).
CGalleryFile* CopyItem(const CVeltraFilePath& source, const CVeltraDirectoryPath& content,
                       CVeltraFilePath& destination)
{
    // The copy is refused when the source is not a regular file or the content folder does not
    // exist.
    if (!GalleryIsRegularFile(source) || !content.Exists())
        return nullptr;
    CGalleryFile* file = nullptr;
    if (FAILED(CGalleryFile::Create(&file)))
        return nullptr;
    // The destination gets a name not yet used in the content folder, built from the source's
    // title and extension.
    destination = CVeltraFilePath::MakeUniqueFilePath(content, source.GetFileTitle(), source.GetExtension());
    if (destination.IsEmpty() || !source.CopyTo(destination, false) ||
        FAILED(file->SetHref(destination.GetFileName().GetString())))
    {
        // A destination that was already made is deleted, so a failed copy or href leaves no file
        // behind.
        if (!destination.IsEmpty())
            destination.Delete();
        file->CleanupAll();
        CGalleryFile::Destroy(&file);
        return nullptr;
    }
    // The caller owns the returned file. It is not yet in any activity; AttachItem puts it there.
    return file;
}

// Fills a copied item's node and hangs it below target.
HRESULT AttachItem(CGalleryFile* file, CGalleryActivity* target, const CVeltraFilePath& package)
{
    // The file joins the target's list before anything else, so on a later failure the caller has
    // to find it there and remove it.
    HRESULT hr = target->GetFiles()->Add(file);
    if (FAILED(hr))
        return hr;
    file->SetActivity(target);
    // The metadata comes from the copied file. ImportFiles passes the destination path as package.
    file->metadata->ReadFromPackage(package);
    CAtlString url;
    GalleryPathToUrl(url, file->GetHref(), L"file://", 0);
    CAtlString id;
    GalleryMakeChildIdentifier(id, CGalleryNode::GetIdentifier(AsNode(target)), url.GetString());
    hr = file->metadata->SetIdentifier(id.GetString());
    file->metadata->SetCreationTime(GalleryGetCurrentTime());
    CAtlString date;
    if (SUCCEEDED(hr))
        hr = file->metadata->SetVersion(GalleryFormatCurrentTime(date, false).GetString());
    // An item with no title gets the copied file's title, in the gallery's current language.
    if (SUCCEEDED(hr) && GalleryStrIsEmpty(file->metadata->GetTitles()->Get(nullptr)))
        file->metadata->GetTitles()->SetText(CGallery::GetLanguage(), package.GetFileTitle().GetString());
    if (SUCCEEDED(hr))
        file->metadata->SaveToPackage(package, false);
    return hr;
}

// A ".gallery" package: into My Content by copy, else installed into the
// collection its identifier designates. The found collection, or null when
// the package was refused.
CGalleryManifest* ImportPackage(const CVeltraFilePath& path, bool notify, HRESULT& createResult)
{
    GalleryState& state = GalleryGetState();
    // The value is cleared first, so a refused package leaves GetLastWalkManifest returning null.
    state.lastImport.store(nullptr);
    CGalleryManifest* package = nullptr;
    // A creation failure is reported separately so that ImportFiles can stop the whole import
    // instead of refusing just this path.
    createResult = CGalleryManifest::Create(&package);
    if (FAILED(createResult))
        return nullptr;
    // Only S_OK is accepted. Any other success code from Open is turned into E_FAIL, so the path
    // is refused.
    HRESULT hr = package->Open(path.GetString().GetString(), nullptr, false);
    CGalleryManifest* found = nullptr;
    if (hr == S_OK)
    {
        // The package's own identifier selects the registered collection it belongs to. An unknown
        // identifier refuses the package.
        found = FindRegisteredCollectionManifest(CGalleryNode::GetIdentifier(AsNode(package)));
        if (!found)
            hr = E_FAIL;
    }
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    if (SUCCEEDED(hr) && found == CGallery::GetMyContentManifest())
    {
        CGalleryNodeArray collected;
        CGalleryOrganizationArray* organizations = package->GetOrganizations();
        // Every activity is taken out of its organization's list and collected. The loop after the
        // drop then frees them once the copies exist.
        for (size_t i = 0; organizations && i < organizations->GetCount(); ++i)
        {
            CGalleryActivityList* activities = organizations->GetAt(i)->GetActivities();
            for (size_t j = 0; j < activities->GetCount(); ++j)
                collected.Add(AsNode(activities->GetAt(j)));
            activities->RemoveAll();
        }
        CGalleryNodeArray produced;
        // The collected categories are copied below the My Content activity, and produced receives
        // the new nodes.
        hr = CGallery::DropNodesQuiet(collected, CGallery::GetMyContentActivity(), produced);
        // Copied, not moved: the package's categories are nobody's now.
        for (CGalleryNode* node : collected)
            FreeActivity(reinterpret_cast<CGalleryActivity*>(node));
        // Observers are told, or the first new node is recorded, only when the drop returned S_OK
        // and produced at least one node.
        if (hr == S_OK && !produced.IsEmpty())
        {
            if (notify)
            {
                CGalleryUnlockScope unlocked;
                CGallery::NotifyObservers(GalleryEventNodesAdded, &produced);
            }
            else
                state.lastImport.store(produced[0]);
        }
    }
    else if (SUCCEEDED(hr))
    {
        CGalleryActivity* first = nullptr;
        // Install receives the package pointer by address. The check below allows for it being
        // null afterwards.
        hr = CGalleryInstalledManifest::Install(found, &package, &first);
        if (SUCCEEDED(hr))
        {
            if (notify)
            {
                CGalleryUnlockScope unlocked;
                CGallery::NotifyNodeChanged(GalleryEventNodeReplaced, AsNode(found));
            }
            else
                state.lastImport.store(AsNode(first));
        }
    }
    // The collection that received the content is saved only after a successful import.
    if (SUCCEEDED(hr))
        found->SaveInPlace();
    if (package)
    {
        package->Cleanup();
        CGalleryManifest::Destroy(&package);
    }
    return SUCCEEDED(hr) ? found : nullptr;
}

} // namespace

// Returns the node recorded by the last import that ran without notification. It is null after a
// refused package.
CGalleryNode* CGallery::GetLastWalkManifest()
{
    return GalleryGetState().lastImport.load();
}

// A null target, or a target without a collection, adds nothing and refuses nothing, so the result
// is S_FALSE.
HRESULT CGallery::ImportFiles(CGalleryActivity* target, const CAtlArray<CVeltraFilePath>& paths,
                              CAtlArray<CVeltraFilePath>& refused, bool notify)
{
    CGalleryNodeArray added;
    bool anyAdded = false;
    {
        // The lock covers all the copying and saving. Its block ends before NotifyObservers, so
        // observers run without it.
        CGalleryLockGuard lock;
        CGalleryManifest* collection = target ? target->GetManifest() : nullptr;
        if (collection)
        {
            // A collection that is not current aborts before any path is looked at.
            if (!collection->IsCurrent())
                return E_ABORT;
            CVeltraDirectoryPath content;
            collection->GetContentDirectory(content);
            for (const CVeltraFilePath& path : paths)
            {
                const CAtlString extension = path.GetExtension();
                bool pathAdded = false;
                CGalleryFile* file = nullptr;
                CVeltraFilePath copied;
                // Extensions compare without regard to case. A path of any other kind, and not
                // named galleryindex.xml, ends up in refused.
                if (extension.CompareNoCase(L".galleryitem") == 0 || extension.CompareNoCase(L".pagora") == 0)
                {
                    GalleryEnsureContentFolder(collection);
                    file = CopyItem(path, content, copied);
                }
                else if (extension.CompareNoCase(L".gallery") == 0)
                {
                    HRESULT created = S_OK;
                    pathAdded = ImportPackage(path, notify, created) != nullptr;
                    // A failure to create the package object returns at once. This skips the save
                    // and the notification for paths handled before it.
                    if (FAILED(created))
                        return created;
                }
                else if (path.GetFileName().CompareNoCase(L"galleryindex.xml") == 0)
                {
                    CGalleryManifest* myContent = GetMyContentManifest();
                    if (!myContent)
                        return E_FAIL;
                    GalleryEnsureContentFolder(myContent);
                    // My Content is saved both before and after the old index is imported.
                    myContent->SaveInPlace();
                    const CVeltraFilePath index(GetGalleryIndexFolder().GetString() + L"/galleryindex.xml");
                    const HRESULT hr = ImportOldContentIndex(GetMyContentActivity(), index,
                                                             GetGalleryIndexFilesFolder(), nullptr);
                    if (FAILED(hr))
                        return hr;
                    myContent->SaveInPlace();
                    added.Add(AsNode(GetMyContentActivity()));
                    pathAdded = true;
                }
                if (file)
                {
                    // A failed attach is undone completely: the file leaves the target's list, is
                    // destroyed, and its copy is deleted, so the path is refused.
                    if (FAILED(AttachItem(file, target, copied)))
                    {
                        const int index = target->GetFiles()->IndexOf(file);
                        if (index >= 0)
                            target->GetFiles()->RemoveAt(static_cast<size_t>(index));
                        file->CleanupAll();
                        CGalleryFile::Destroy(&file);
                        copied.Delete();
                    }
                    else
                    {
                        collection->SetModified(true);
                        added.Add(AsNode(file));
                        pathAdded = true;
                    }
                }
                if (!pathAdded)
                    refused.Add(path);
                anyAdded = anyAdded || pathAdded;
            }
            // The collection is saved once, after all paths.
            collection->SaveInPlace();
        }
    }
    if (!added.IsEmpty())
        NotifyObservers(GalleryEventNodesAdded, &added);
    // refused is checked as given, so any entry in it gives E_FAIL, even when other paths were
    // added. Otherwise the result is S_OK if anything was added and S_FALSE if not.
    if (!refused.IsEmpty())
        return E_FAIL;
    return anyAdded ? S_OK : S_FALSE;
}
