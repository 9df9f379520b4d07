// Runs one installation job to its end, for tests that stop it from outside.
//
//   gallery_install_installation_job_driver add|remove GALLERY SOURCE
//
// add: every category not installed or with an update available is added;
// remove: every installed category is removed. Exit 0 when the run
// succeeded, 1 otherwise, 2 for wrong arguments.
#include "gallery/install/GalleryInstallation.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0))
    {
        std::fprintf(stderr, "usage: %s add|remove GALLERY SOURCE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool add = std::strcmp(argv[1], "add") == 0;
    CGalleryInstallation* job = nullptr;
    if (FAILED(CGalleryInstallation::Create(&job)))
        return 1;
    long hr = job->Open(CVeltraDirectoryPath(CAtlString(argv[2])), CAtlString(argv[3]), true);
    if (SUCCEEDED(hr))
    {
        for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
        {
            CGalleryCategory* category = job->GetCategory(i);
            if (add && (!category->IsInstalled() || category->IsUpdateAvailable()))
                category->SetAction(CGalleryInstallation::ActionAdd);
            else if (!add && category->IsInstalled())
                category->SetAction(CGalleryInstallation::ActionRemove);
        }
        hr = job->Run();
    }
    CGalleryInstallation::Release(&job);
    std::printf("0x%08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}
