// Test support for installation jobs: collection packages and descriptions
// written into a sandbox, an observer that records every notification, and
// snapshots of folder trees to show what a job changed.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/install/GalleryInstallation.h"
#include "platform/archive/ZipHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace jobtest
{

// Builds a CAtlString from the narrow characters for every gallery call that takes text; only
// c_str() is passed, so the text ends at the first embedded null.
inline CAtlString W(const std::string& s)
{
    return CAtlString(s.c_str());
}

// A collection folder: manifest with identifier and version, organization
// "org", one category catId, items "<prefix>N.png" holding their own name.
inline void WriteCollection(const std::string& folder, const std::string& id, const std::string& version,
                            int items, const std::string& catId = "cat", const std::string& prefix = "")
{
    // The folder must exist before the item files below are opened for writing.
    vxtest::makeDirs(folder);
    CGalleryManifest* m = nullptr;
    // ASSERT_EQ inside a void helper returns from this helper only, so the calling test continues
    // unless it checks for fatal failures itself.
    ASSERT_EQ(CGalleryManifest::Create(&m), S_OK);
    m->metadata->SetIdentifier(W(id));
    m->metadata->SetVersion(W(version));
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"org");
    // Each level gets a back-link to its parent as well as being added to the parent's list, so
    // the saved manifest sees a connected tree.
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* a = nullptr;
    CGalleryActivity::Create(&a);
    a->metadata->SetIdentifier(W(catId));
    a->organization = org;
    org->activities->Add(a);
    // With no prefix, id "c1" and two items give "c1_0.png" and "c1_1.png", with identifiers
    // "c1/item0" and "c1/item1".
    const std::string p = prefix.empty() ? id + "_" : prefix;
    for (int i = 0; i < items; ++i)
    {
        const std::string name = p + std::to_string(i) + ".png";
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(W(id + "/item" + std::to_string(i)));
        f->SetHref(W(name));
        f->activity = a;
        a->files->Add(f);
        // Each item file holds its own name as its content, so a test can check after a job which
        // copy ended up where.
        FILE* out = fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fputs(name.c_str(), out);
        fclose(out);
    }
    // The manifest is saved only after all items are attached; Cleanup and Destroy then release
    // it, and the files stay on disk.
    EXPECT_EQ(m->Save(W(folder + "/imsmanifest.xml"), false), S_OK);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

// The same collection packed as a .zip at path.
inline void WriteCollectionZip(const std::string& path, const std::string& id, const std::string& version,
                               int items)
{
    // The collection is built in a temporary folder and its contents are zipped, so the manifest
    // sits at the archive root.
    vxtest::TempDir staging("zipstage");
    WriteCollection(staging.path(), id, version, items);
    // The parent folder is everything before the last '/', so path is expected to use forward
    // slashes.
    const std::string parent = path.substr(0, path.rfind('/'));
    vxtest::makeDirs(parent);
    ASSERT_TRUE(ZipFolder(CVeltraDirectoryPath(W(staging.path())), CVeltraFilePath(W(path))));
}

struct Package
{
    std::string path;
    std::string id;
    std::string version;
    std::string strings = {}; // "de:1;fr:2", empty for none
};

struct Category
{
    std::string id;
    std::vector<Package> packages;
    std::vector<std::pair<std::string, std::string>> translations = {}; // language, path
    long long diskSize = 100;                                           // 0: none announced
};

// Values are pasted in without XML escaping, so ids, versions and paths must not contain quotes,
// '<' or '&'; one category "a" with one package gives "<category id="a" version="1.0"
// disksize="100">...".
inline std::string Description(const std::vector<Category>& categories,
                               const std::vector<std::string>& removals = {})
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gallery><categories>";
    for (const Category& c : categories)
    {
        xml += "<category id=\"" + c.id + "\" version=\"1.0\"";
        // A diskSize of zero or below leaves the disksize attribute out.
        if (c.diskSize > 0)
            xml += " disksize=\"" + std::to_string(c.diskSize) + "\"";
        xml += "><title><t language=\"en\">" + c.id + "</t></title><files>";
        for (const Package& p : c.packages)
        {
            xml += "<file id=\"" + p.id + "\" version=\"" + p.version + "\"";
            if (!p.strings.empty())
                xml += " strings=\"" + p.strings + "\"";
            xml += ">" + p.path + "</file>";
        }
        xml += "</files><strings>";
        for (const auto& t : c.translations)
            xml += "<s language=\"" + t.first + "\">" + t.second + "</s>";
        xml += "</strings></category>";
    }
    // The mandatory removals element is written even when the list is empty.
    xml += "</categories><mandatory><removals>";
    for (const std::string& r : removals)
        xml += "<r id=\"" + r + "\"/>";
    xml += "</removals></mandatory></gallery>\n";
    return xml;
}

// Holds the arguments of one OnProgress call; category is kept as a raw pointer and is not owned
// by the note.
struct Note
{
    int kind;
    const CGalleryCategory* category;
    std::wstring text;
    int percent;
    int overall;
};

class Recorder : public IGalleryInstallationObserver
{
public:
    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                    int percent, int overall) override
    {
        // A null text is stored as an empty string; the note is appended before onNote runs, so
        // back() is the new one.
        notes.push_back({kind, category, text ? text : L"", percent, overall});
        if (onNote)
            onNote(notes.back());
    }
    // "kind/percent@overall" for each notification.
    std::vector<std::string> Steps() const
    {
        // A note with kind 2, percent 50 and overall 75 becomes "2/50@75".
        std::vector<std::string> out;
        for (const Note& n : notes)
            out.push_back(std::to_string(n.kind) + "/" + std::to_string(n.percent) + "@" +
                          std::to_string(n.overall));
        return out;
    }
    std::vector<Note> notes;
    // Optional hook called for each notification as it arrives, for example to act on a job
    // partway through.
    std::function<void(const Note&)> onNote;
};

// A job released at the end of the scope.
struct Job
{
    // If Create fails, EXPECT_EQ records the failure and the test goes on with job possibly still
    // null.
    Job() { EXPECT_EQ(CGalleryInstallation::Create(&job), S_OK); }
    ~Job() { CGalleryInstallation::Release(&job); }
    CGalleryInstallation* operator->() const { return job; }
    CGalleryInstallation* job = nullptr;
};

} // namespace jobtest
