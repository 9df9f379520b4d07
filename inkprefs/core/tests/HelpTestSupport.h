// Test support of the ink preferences: the board software's settings the
// help launcher reads (in the suite-wide files, where the board software's
// installer puts them), a documentation folder, and a stand-in browser on
// PATH that records its arguments.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace inkprefs_test
{

inline CAtlString Wide(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

// "Documentation" in the machine organisation file.
inline void SetDocumentationFolder(const std::string& folder)
{
    ASSERT_EQ(RegistryWriteString(RegistryStore{CAtlString(kVeltraSettingsOrganization), CAtlString()},
                                  RegistryRootMachine, CAtlString(kInstallInformationKey),
                                  CAtlString(kInstallInfoDocumentation), Wide(folder),
                                  CAtlString(kVeltraRegistryRootIdentifier)),
              0);
}

// "LanguageID" in the user's organisation file.
inline void SetLanguage(const std::string& language)
{
    ASSERT_EQ(RegistryWriteString(RegistryStore{CAtlString(kVeltraSettingsOrganization), CAtlString()},
                                  RegistryRootUser, CAtlString(kLanguageKey), CAtlString(kLanguageIdValue),
                                  Wide(language), CAtlString(kVeltraRegistryRootIdentifier)),
              0);
}

// The help centre of a language below the documentation folder.
inline std::string HelpCenter(const std::string& documentation, const std::string& language)
{
    return documentation + "/" + language + "/Help/VeltraDidirSoftwareHelpCenter.htm";
}

inline void MakeHelpCenter(const std::string& documentation, const std::string& language)
{
    const std::string path = HelpCenter(documentation, language);
    ASSERT_TRUE(vxtest::makeDirs(path.substr(0, path.rfind('/'))));
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("<html></html>\n", file);
    fclose(file);
}

// A folder holding only a stand-in "firefox" that records its arguments in
// `record` (written whole, then renamed into place). PATH points at it alone;
// no desktop session is set, so only the browsers on PATH are tried.
class BrowserStub
{
public:
    explicit BrowserStub(vxtest::Sandbox& sandbox)
        : m_folder(sandbox.root() + "/browser-bin"), m_record(sandbox.root() + "/browser-args")
    {
        vxtest::makeDirs(m_folder);
        const std::string script = m_folder + "/firefox";
        FILE* file = fopen(script.c_str(), "w");
        if (file)
        {
            fputs(("#!/bin/sh\n" + vxtest::RecordArgsLine(m_record + ".part") + "/bin/mv '" + m_record +
                   ".part' '" + m_record + "'\n")
                      .c_str(),
                  file);
            fclose(file);
        }
        chmod(script.c_str(), 0755);
        sandbox.setEnv("PATH", m_folder);
        sandbox.unsetEnv("DESKTOP_SESSION");
    }

    // The arguments the browser was started with; waits for the detached
    // browser to write them (empty when it never does).
    std::vector<std::string> Arguments() const
    {
        for (int i = 0; i < 600; ++i)
        {
            struct stat info;
            if (stat(m_record.c_str(), &info) == 0)
                return vxtest::ReadArgsRecord(m_record);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // Waits for the browser of the last start and forgets its record.
    void Wait() const
    {
        Arguments();
        unlink(m_record.c_str());
    }

private:
    std::string m_folder;
    std::string m_record;
};

// PATH with a folder that holds no browser.
inline void NoBrowser(vxtest::Sandbox& sandbox)
{
    const std::string folder = sandbox.root() + "/empty-bin";
    vxtest::makeDirs(folder);
    sandbox.setEnv("PATH", folder);
    sandbox.unsetEnv("DESKTOP_SESSION");
}

} // namespace inkprefs_test
