// QuorvaneSample: writes a sample gallery for the installer with the suite's
// own writers: the configuration as "<out>/<name>.gallerycollection"
// and the local source "<out>/Gallery Data Files" (the collection
// description "gallery_categories.xml" and one package per category, each a
// collection of generated items). Nothing of it comes from elsewhere. The
// demo and the installer's tests install from it.
//
//   QuorvaneSample <out folder> [--categories N] [--items N] [--bytes N]
//                  [--version V] [--folders] [--default-source URL]
//                  [--id ID] [--name NAME] [--license FILE]
//                  [--about FILE] [--splash FILE]
//                  [--translation LANGUAGE:FILE]...
//
// Categories are "bio", "chem", "phys", ... with ids
// "http://<id>/<alias>"; the gallery id is "sci-0001" and its name
// "Sample Science" unless --id and --name give others (several galleries
// side by side need both); the wizard's title is the name and " Gallery".
// Each category's "disksize" is the size in bytes of its package's files,
// as the collection description gives sizes. With --license the
// configuration names FILE (copied into the collection) as the
// organisation's licence, which the wizard asks the user to accept; with
// --about and --splash the about text and the text shown while the
// collection is read (copied in too; the side panel shows its texts). Each
// --translation puts the catalogue FILE into the collection as its own
// translation for LANGUAGE ("Languages/<LANGUAGE>/Quorvane.qm"), which the
// installer loads when it opens the collection in that language.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "installer/core/Configuration.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/FilePath.h"
#include "platform/xml/MarkupEscape.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

CAtlString W(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && ok;
}

std::string Escape(const std::string& text)
{
    return MarkupEscaped(text, kEscapeHtml);
}

// One collection: manifest "<id>", one organisation and category, items
// "<alias>_<n>.txt" of the given size.
bool WritePackage(const std::string& folder, const std::string& galleryId, const std::string& alias,
                  const std::string& version, int items, size_t bytes)
{
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return false;
    const std::string id = "http://" + galleryId + "/" + alias;
    CGalleryManifest* manifest = nullptr;
    if (CGalleryManifest::Create(&manifest) != S_OK)
        return false;
    manifest->metadata->SetIdentifier(W(id + "/collection"));
    manifest->metadata->SetVersion(W(version));
    CGalleryOrganization* organization = nullptr;
    CGalleryOrganization::Create(&organization);
    organization->metadata->SetIdentifier(W(id + "/organization"));
    organization->manifest = manifest;
    manifest->organizations->Add(organization);
    CGalleryActivity* activity = nullptr;
    CGalleryActivity::Create(&activity);
    activity->metadata->SetIdentifier(W(id + "/category"));
    activity->organization = organization;
    organization->activities->Add(activity);
    bool ok = true;
    for (int i = 0; i < items && ok; ++i)
    {
        const std::string name = alias + "_" + std::to_string(i) + ".txt";
        CGalleryFile* file = nullptr;
        CGalleryFile::Create(&file);
        file->metadata->SetIdentifier(W(id + "/item" + std::to_string(i)));
        file->SetHref(W(name));
        file->activity = activity;
        activity->files->Add(file);
        std::string text = "Sample item " + std::to_string(i) + " of " + alias + "\n";
        while (text.size() < bytes)
            text += text.substr(0, std::min(text.size(), bytes - text.size()));
        ok = WriteFile(folder + "/" + name, text);
    }
    ok = ok && manifest->Save(W(folder + "/imsmanifest.xml"), false) == S_OK;
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
    return ok;
}

// The bytes of the files below the folder (what the package installs).
long long FolderBytes(const std::string& folder)
{
    long long total = 0;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

const char* const kAliases[] = {"bio", "chem", "phys", "geo", "astro", "math", "art", "music"};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::string out;
    int categories = 2, items = 3;
    size_t bytes = 64;
    std::string version = "1.0", defaultSource = "http://sci-0001.invalid/gallery";
    std::string galleryId = "sci-0001", name = "Sample Science";
    std::string license, about, splash;
    std::vector<std::pair<std::string, std::string>> translations; // language, file
    bool folders = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--categories" && hasValue)
            categories = std::atoi(argv[++i]);
        else if (arg == "--items" && hasValue)
            items = std::atoi(argv[++i]);
        else if (arg == "--bytes" && hasValue)
            bytes = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--version" && hasValue)
            version = argv[++i];
        else if (arg == "--default-source" && hasValue)
            defaultSource = argv[++i];
        else if (arg == "--id" && hasValue)
            galleryId = argv[++i];
        else if (arg == "--name" && hasValue)
            name = argv[++i];
        else if (arg == "--license" && hasValue)
            license = argv[++i];
        else if (arg == "--about" && hasValue)
            about = argv[++i];
        else if (arg == "--splash" && hasValue)
            splash = argv[++i];
        else if (arg == "--translation" && hasValue && std::strchr(argv[i + 1], ':'))
        {
            const std::string value = argv[++i];
            translations.emplace_back(value.substr(0, value.find(':')), value.substr(value.find(':') + 1));
        }
        else if (arg == "--folders")
            folders = true;
        else if (out.empty() && arg.rfind("--", 0) != 0)
            out = arg;
        else
        {
            fprintf(stderr, "QuorvaneSample: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    const int maxCategories = static_cast<int>(sizeof kAliases / sizeof *kAliases);
    if (out.empty() || categories < 1 || categories > maxCategories || items < 0)
    {
        fprintf(stderr,
                "usage: QuorvaneSample <out folder> [--categories 1-%d] [--items N] [--bytes N] "
                "[--version V] [--folders] [--default-source URL] [--id ID] [--name NAME] "
                "[--license FILE] [--about FILE] [--splash FILE] [--translation LANGUAGE:FILE]...\n",
                maxCategories);
        return 2;
    }
    const std::string data = out + "/Gallery Data Files";
    if (!QDir().mkpath(QString::fromStdString(data + "/packages")))
    {
        fprintf(stderr, "QuorvaneSample: cannot create %s\n", data.c_str());
        return 1;
    }

    std::string description = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gallery><categories>";
    std::map<CAtlString, CAtlString> table;
    for (int c = 0; c < categories; ++c)
    {
        const std::string alias = kAliases[c];
        const std::string id = "http://" + galleryId + "/" + alias;
        std::string package = "packages/" + alias + (folders ? "" : ".zip");
        const std::string staging = folders ? data + "/" + package : out + "/.staging-" + alias;
        QDir(QString::fromStdString(staging)).removeRecursively();
        if (!WritePackage(staging, galleryId, alias, version, items, bytes))
        {
            fprintf(stderr, "QuorvaneSample: cannot write the package %s\n", alias.c_str());
            return 1;
        }
        const long long diskSize = FolderBytes(staging);
        if (!folders)
        {
            const bool zipped =
                ZipFolder(CVeltraDirectoryPath(W(staging)), CVeltraFilePath(W(data + "/" + package)));
            QDir(QString::fromStdString(staging)).removeRecursively();
            if (!zipped)
            {
                fprintf(stderr, "QuorvaneSample: cannot pack %s\n", alias.c_str());
                return 1;
            }
        }
        description += "<category id=\"" + Escape(id) + "\" version=\"" + Escape(version) + "\" disksize=\"" +
                       std::to_string(diskSize) + "\"><title><t language=\"en\">" + Escape(alias) +
                       "</t></title><files><file id=\"" + Escape(id + "/collection") + "\" version=\"" +
                       Escape(version) + "\">" + Escape(package) +
                       "</file></files><strings></strings></category>";
        table[W(alias)] = W(id);
    }
    description += "</categories><mandatory><removals></removals></mandatory></gallery>\n";
    if (!WriteFile(data + "/gallery_categories.xml", description))
    {
        fprintf(stderr, "QuorvaneSample: cannot write the collection description\n");
        return 1;
    }

    quorvane::CConfiguration configuration;
    configuration.SetTitle(W(name + " Gallery"));
    configuration.SetOrganizationName(L"Veltra Demo");
    configuration.SetGalleryName(W(name));
    configuration.SetIdentifier(W("http://" + galleryId));
    configuration.SetDefaultSource(W(defaultSource));
    configuration.SetCategories(table);
    if (!license.empty())
        configuration.SetLicense(CVeltraFilePath(W(license)));
    if (!about.empty())
        configuration.Application->SetAbout(CVeltraFilePath(W(about)));
    if (!splash.empty())
        configuration.Application->SetSplashScreen(CVeltraFilePath(W(splash)));
    configuration.Application->ShowText =
        configuration.Application->ShowText || !about.empty() || !splash.empty();
    if (!configuration.SaveAsCollection(CVeltraDirectoryPath(W(out))))
    {
        fprintf(stderr, "QuorvaneSample: cannot write the configuration collection\n");
        return 1;
    }
    const std::string collection = out + "/" + name + ".gallerycollection";
    for (const auto& [language, file] : translations)
    {
        if (!AddFileToZip(CVeltraFilePath(W(collection)), W("Languages/" + language + "/Quorvane.qm"),
                          CVeltraFilePath(W(file))))
        {
            fprintf(stderr, "QuorvaneSample: cannot add the translation %s\n", file.c_str());
            return 1;
        }
    }
    printf("%s\n", collection.c_str());
    return 0;
}
