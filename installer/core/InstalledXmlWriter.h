// The installed-categories record "<gallery folder>/Uninstall/updateinfo.xml":
// for every category of the gallery that is installed, its id and version.
// The product update tool reads it, so its layout is fixed:
//
//   <categories>
//       <category id="http://sci-0001/bio" version="1.0" />
//   </categories>
//
// (no declaration, four blanks of indent, every line ended by "\n", ids and
// versions in UTF-8). The writer rewrites it after every read of the
// collection and after every run; a record that lists nothing is deleted.
// The file is replaced atomically.
#pragma once

#include "installer/core/InstallationController.h"

#include <memory>
#include <string>

namespace quorvane
{

class InstalledXmlWriter : public IInstallationObserver
{
public:
    InstalledXmlWriter() = default;
    ~InstalledXmlWriter() override = default;

    void SetConfiguration(std::shared_ptr<CConfiguration> configuration) { m_configuration = configuration; }
    void WriteRecord(CGalleryInstallation* installation);

    // The record's text for the installation's categories; empty when no
    // category qualifies.
    static std::string RecordText(CGalleryInstallation* installation);
    static CVeltraFilePath RecordPath(const CVeltraDirectoryPath& galleryFolder);

    void OnOpening(CGalleryInstallation*) override {}
    void OnOpened(CGalleryInstallation* installation) override { WriteRecord(installation); }
    void OnOpenFailed(CGalleryInstallation*) override {}
    void OnRunStarting(CGalleryInstallation*) override {}
    void OnRunCompleted(CGalleryInstallation* installation) override { WriteRecord(installation); }
    void OnRunCanceled(CGalleryInstallation* installation) override { WriteRecord(installation); }
    void OnRunFailed(CGalleryInstallation* installation) override { WriteRecord(installation); }

private:
    std::shared_ptr<CConfiguration> m_configuration;
};

} // namespace quorvane
