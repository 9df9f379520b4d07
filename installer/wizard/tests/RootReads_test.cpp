// A collection's texts and style sheet read as root from a folder of the
// second user's: a second name of a root-only file is not read and standard
// error says why; the user's own files are read however many names they
// have. The hard links to root-only files are made by root, as the user
// could where the kernel lets them. Runs as root; skipped otherwise.
#include "installer/core/ApplicationFactory.h"
#include "installer/core/Configuration.h"
#include "installer/wizard/About.h"
#include "testing/Sandbox.h"
#include "testing/SecondUser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace
{

// Adds nothing to the sandbox fixture; every path below is built under its sandbox.root() folder.
class WizardRootReadsTest : public vxtest::SandboxTest
{
};

TEST_F(WizardRootReadsTest, TextsAndStyleSheetOnlyWhenTheFoldersUserCouldReadThem)
{
    // The test changes modes, makes hard links and hands files to the second user, and the checks
    // depend on the reads being done as root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string r = sandbox.root();
    // 0755 lets the second user pass through the sandbox root into roots and own.
    ASSERT_EQ(chmod(r.c_str(), 0755), 0);
    const std::string secret = r + "/secret";
    ASSERT_TRUE(vxtest::makeDirs(secret));
    // At 0700, only root can reach secret's files by their own names, so the links in roots are a
    // second name for files their folder's user could not read.
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    const char* const names[] = {"license.html", "about.html", "style.qss"};
    const auto fill = [&](const std::string& folder, const char* text)
    {
        for (const char* name : names)
        {
            const std::string path = folder + "/" + name;
            // style.qss gets a real style sheet so that a loaded sheet differs from
            // DEFAULT_STYLE_SHEET; the two texts carry markers that are searched for later.
            std::ofstream(path) << (std::string(name) == "style.qss" ? "QWidget { color: red; }" : text);
            // Owner-only: files still owned by root stay unreadable to the second user through any
            // name.
            ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        }
    };
    fill(secret, "root only");
    const std::string roots = r + "/roots", own = r + "/own", ownFiles = r + "/own/files";
    for (const std::string& folder : {roots, ownFiles})
        ASSERT_TRUE(vxtest::makeDirs(folder));
    fill(ownFiles, "the user's text");
    for (const char* name : names)
    {
        // roots/<name> shares secret's root-owned 0600 file. own/<name> is a second link to the
        // user's own file, so that file has two names.
        ASSERT_EQ(link((secret + "/" + name).c_str(), (roots + "/" + name).c_str()), 0);
        ASSERT_EQ(link((ownFiles + "/" + name).c_str(), (own + "/" + name).c_str()), 0);
        ASSERT_TRUE(vxtest::GiveToSecondUser(ownFiles + "/" + name));
    }
    // Every folder the reads go through is the second user's, which is the case the refusal is
    // about.
    for (const std::string& folder : {roots, own, ownFiles})
        ASSERT_TRUE(vxtest::GiveToSecondUser(folder));

    // First roots, where all three reads must be refused; then own, where all three must succeed.
    for (const bool users : {false, true})
    {
        const std::string folder = users ? own : roots;
        SCOPED_TRACE(folder);
        auto configuration = std::make_shared<CConfiguration>();
        configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.c_str()));
        configuration->Organization->License = L"license.html";
        configuration->Application->About = L"about.html";
        configuration->Application->StyleSheet = L"style.qss";
        // Captures across the factory load, About's construction and both reads, so every refusal
        // message lands in said.
        testing::internal::CaptureStderr();
        CApplicationFactory factory;
        factory.OnConfigurationLoaded(configuration.get());
        About about(configuration, nullptr);
        QString texts[2];
        bool read[2] = {};
        for (int i = 0; i < 2; ++i)
            read[i] =
                ReadCollectionText(CVeltraFilePath(CAtlString((folder + "/" + names[i]).c_str())), texts[i]);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(about.HasLicense(), users);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(read[i], users) << names[i];
            EXPECT_EQ(texts[i].contains(QStringLiteral("the user's text")), users) << names[i];
        }
        // The style sheet stays the default exactly when the linked files are refused.
        EXPECT_EQ(factory.GetStyleSheet() == CApplicationFactory::DEFAULT_STYLE_SHEET, !users);
        for (const char* name : names)
        {
            // One message per file name is expected when refused, and none when the user's own
            // files are read.
            const std::string why = folder + "/" + name +
                                    ": it lies where another user can change it, and that user could not "
                                    "read it";
            EXPECT_EQ(said.find(why) != std::string::npos, !users) << name << " in: " << said;
        }
        // The root-only content must not leak into standard error either.
        EXPECT_EQ(said.find("root only"), std::string::npos);
    }
}

} // namespace
