// Root's readers of a collection in another user's folder: a folder
// collection's item, its manifest (opened, and read again for the install
// record) and a collection package. Each that is a second name of a
// root-only file is refused with its reason and nothing of it reaches the
// gallery; each that is the user's own, hard-linked or not, is read. The
// hard links to root-only files are made by root, as the user could where
// the kernel lets them. Runs as root; skipped otherwise.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/HeldFolder.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// A collection tree of one item (href) in one category.
CGalleryManifest* OneItemTree(const std::wstring& id, const std::wstring& href)
{
    CGalleryManifest* m = galtest::MakeCollection(1);
    m->metadata->SetIdentifier(id.c_str());
    m->metadata->SetVersion(L"1");
    CGalleryActivity* cat = m->organizations->data[0]->activities->data[0];
    cat->metadata->titles->Set(L"en", L"cat");
    CGalleryFile* f = cat->files->data[0];
    f->metadata->SetIdentifier((id + L"-item").c_str());
    f->metadata->titles->Set(L"en", L"item");
    f->SetHref(href.c_str());
    return m;
}

void Free(CGalleryManifest*& m)
{
    if (m)
        galtest::FreeCollection(m);
}

class GalleryRootReads : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        user = vxtest::OtherUser();
        if (!user)
            GTEST_SKIP() << "needs root and a second user (\"nobody\")";
        GalleryCacheCompleteSignature();
        r = sandbox.root();
        ASSERT_EQ(chmod(r.c_str(), 0755), 0);
        gallery = r + "/gallery";
        ASSERT_TRUE(vxtest::makeDirs(gallery));
        CGalleryManifest* empty = nullptr;
        CGalleryManifest::Create(&empty);
        empty->metadata->SetIdentifier(L"gallery");
        empty->SetManifestPath(Wide(gallery + "/imsmanifest.xml").c_str());
        ASSERT_EQ(empty->SaveInPlace(), S_OK);
        Free(empty);
        CGalleryManifest::Create(&g);
        ASSERT_EQ(g->Open(Wide(gallery + "/imsmanifest.xml").c_str(), nullptr, false), S_OK);
        // Root's own collection, in a folder only root may enter.
        secret = r + "/secret";
        ASSERT_TRUE(vxtest::makeDirs(secret));
        ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
        WriteCollection(secret, L"S", "root only");
        for (const char* name : {"/imsmanifest.xml", "/item.png"})
            ASSERT_EQ(chmod((secret + name).c_str(), 0600), 0);
        ASSERT_TRUE(ZipFolder(CVeltraDirectoryPath(CAtlString(secret.c_str())),
                              CVeltraFilePath(CAtlString((r + "/secret.zip").c_str()))));
        ASSERT_EQ(chmod((r + "/secret.zip").c_str(), 0600), 0);
    }
    void TearDown() override { Free(g); }

    // A collection of one item (item.png holding content) in folder.
    static void WriteCollection(const std::string& folder, const std::wstring& id, const std::string& content)
    {
        std::ofstream(folder + "/item.png") << content;
        CGalleryManifest* m = OneItemTree(id, L"item.png");
        EXPECT_EQ(m->Save(Wide(folder + "/imsmanifest.xml").c_str(), false), S_OK);
        Free(m);
    }

    // A folder of the second user's, everything in it theirs.
    std::string UsersFolder(const std::string& name)
    {
        const std::string folder = r + "/" + name;
        EXPECT_TRUE(vxtest::makeDirs(folder));
        EXPECT_EQ(lchown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
        return folder;
    }
    void GiveAll(const std::string& folder)
    {
        for (const auto& [path, what] : vxtest::listTree(folder))
            EXPECT_EQ(lchown((folder + "/" + path).c_str(), user->pw_uid, user->pw_gid), 0) << path;
    }

    // Nothing of root's collection landed in the gallery.
    void ExpectNoRootOnlyBytes()
    {
        for (const auto& [path, what] : vxtest::listTree(gallery))
            EXPECT_EQ(what.find("root only"), std::string::npos) << path;
    }

    const passwd* user = nullptr;
    std::string r, gallery, secret;
    CGalleryManifest* g = nullptr;
};

TEST_F(GalleryRootReads, EachReaderRefusesARootOnlyFileAndReadsTheUsersOwn)
{
    const std::string reason = ": it lies where another user can change it, and that user could not read it";
    // The item: a second name of root's item, or the user's own item
    // with a second name.
    for (const bool users : {false, true})
    {
        SCOPED_TRACE(users ? "the user's own item" : "root's item");
        const std::string folder = UsersFolder(users ? "ownItem" : "rootsItem");
        WriteCollection(folder, users ? L"OwnItem" : L"RootsItem", "the user's item");
        ASSERT_EQ(unlink((folder + "/item.png").c_str()), 0);
        if (users)
        {
            std::ofstream(folder + "/elsewhere.png") << "the user's item";
            ASSERT_EQ(chmod((folder + "/elsewhere.png").c_str(), 0600), 0);
        }
        ASSERT_EQ(link(users ? (folder + "/elsewhere.png").c_str() : (secret + "/item.png").c_str(),
                       (folder + "/item.png").c_str()),
                  0);
        GiveAll(folder);
        if (!users)
            ASSERT_EQ(lchown((folder + "/item.png").c_str(), 0, 0), 0);
        CGalleryManifest* c = nullptr;
        CGalleryManifest::Create(&c);
        ASSERT_EQ(c->Open(Wide(folder + "/imsmanifest.xml").c_str(), nullptr, false), S_OK);
        GalleryTakeInstallProblem();
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
        Free(c);
        if (users)
        {
            EXPECT_TRUE(SUCCEEDED(hr));
            EXPECT_EQ(vxtest::readFile(gallery + "/item.png").value_or(""), "the user's item");
        }
        else
        {
            EXPECT_EQ(hr, kGalleryNotReadable);
            EXPECT_EQ(std::string(CAtlStringA(GalleryTakeInstallProblem()).GetString()),
                      "cannot read " + folder + "/item.png" + reason);
        }
        ExpectNoRootOnlyBytes();
    }

    // The manifest: opened through the held folder, and read again for the
    // install record after it was swapped for a second name of root's.
    {
        const std::string folder = UsersFolder("manifest");
        WriteCollection(folder, L"Manifest", "the user's item");
        ASSERT_EQ(link((secret + "/imsmanifest.xml").c_str(), (folder + "/roots.xml").c_str()), 0);
        ASSERT_EQ(link((folder + "/imsmanifest.xml").c_str(), (folder + "/own.xml").c_str()), 0);
        GiveAll(folder);
        ASSERT_EQ(lchown((folder + "/roots.xml").c_str(), 0, 0), 0);
        const std::shared_ptr<CHeldFolder> held =
            CHeldFolder::Hold(CVeltraDirectoryPath(CAtlString(r.c_str())));
        ASSERT_TRUE(held);
        const struct
        {
            const char* name;
            HRESULT answer;
        } opens[] = {{"/roots.xml", kGalleryNotReadable}, {"/own.xml", S_OK}};
        for (const auto& open : opens)
        {
            SCOPED_TRACE(open.name);
            CGalleryManifest* m = nullptr;
            CGalleryManifest::Create(&m);
            EXPECT_EQ(m->Open(Wide(folder + open.name).c_str(), nullptr, false, held.get()), open.answer);
            Free(m);
        }
        CGalleryManifest* c = nullptr;
        CGalleryManifest::Create(&c);
        ASSERT_EQ(c->Open(Wide(folder + "/imsmanifest.xml").c_str(), nullptr, false), S_OK);
        ASSERT_EQ(rename((folder + "/roots.xml").c_str(), (folder + "/imsmanifest.xml").c_str()), 0);
        GalleryTakeInstallProblem();
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
        Free(c);
        EXPECT_EQ(hr, kGalleryNotReadable);
        EXPECT_EQ(std::string(CAtlStringA(GalleryTakeInstallProblem()).GetString()),
                  "cannot read " + folder + "/imsmanifest.xml" + reason);
        ExpectNoRootOnlyBytes();
    }

    // The package: a second name of root's package, or the user's own.
    {
        const std::string folder = UsersFolder("packages");
        const std::string own = r + "/ownSource";
        ASSERT_TRUE(vxtest::makeDirs(own));
        WriteCollection(own, L"Package", "the user's item");
        ASSERT_TRUE(ZipFolder(CVeltraDirectoryPath(CAtlString(own.c_str())),
                              CVeltraFilePath(CAtlString((folder + "/own.zip").c_str()))));
        ASSERT_EQ(chmod((folder + "/own.zip").c_str(), 0600), 0);
        ASSERT_EQ(link((folder + "/own.zip").c_str(), (folder + "/ownAgain.zip").c_str()), 0);
        ASSERT_EQ(link((r + "/secret.zip").c_str(), (folder + "/roots.zip").c_str()), 0);
        GiveAll(folder);
        ASSERT_EQ(lchown((folder + "/roots.zip").c_str(), 0, 0), 0);
        const struct
        {
            const char* name;
            bool opens;
        } packages[] = {{"/roots.zip", false}, {"/ownAgain.zip", true}};
        for (const auto& package : packages)
        {
            SCOPED_TRACE(package.name);
            CGalleryManifest* m = nullptr;
            CGalleryManifest::Create(&m);
            const HRESULT hr = m->Open(Wide(folder + package.name).c_str(), nullptr, false);
            EXPECT_EQ(hr == S_OK, package.opens);
            if (!package.opens)
            {
                EXPECT_EQ(GetLastZipErrorText(), "cannot open " + folder + package.name + reason);
            }
            Free(m);
        }
    }
}

} // namespace
