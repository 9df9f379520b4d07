// An installation job killed at random points (SIGKILL of a child process that
// runs it): what it leaves must parse and hold whole files only, and running
// the same action again must complete it.
#include "gallery/install/tests/InstallationFixture.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Lets posix_spawn pass this process's environment to the driver.
extern char** environ;

using namespace jobtest;

namespace
{

class GalleryInstallationKillTest : public vxtest::SandboxTest
{
protected:
    std::string Source() const { return sandbox.root() + "/cd/Gallery Data Files"; }
    std::string Gallery() const { return sandbox.root() + "/gallery"; }

    // Starts the driver; its pid.
    pid_t Start(const char* action) const
    {
        // The driver's arguments are the action, the gallery folder and the source folder, in that
        // order.
        const std::string driver = VX_INSTALLATION_JOB_DRIVER;
        const std::string gallery = Gallery();
        const std::string source = Source();
        char* argv[] = {const_cast<char*>(driver.c_str()), const_cast<char*>(action),
                        const_cast<char*>(gallery.c_str()), const_cast<char*>(source.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to /dev/null.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, driver.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // Returns the exit code, or the negated signal number when the child was killed by a
        // signal; SIGKILL gives -9.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    // Runs the action to its end; milliseconds taken.
    long Complete(const char* action) const
    {
        // Expects exit code 0 and returns the elapsed milliseconds, which later bound the random
        // kill delays.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Wait(Start(action)), 0) << action;
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }

    // What a gallery must hold whenever the job stopped: a manifest that
    // opens, records that read, and every item file it names whole.
    void CheckInvariants(const std::string& when) const
    {
        const std::string manifestPath = Gallery() + "/imsmanifest.xml";
        // The manifest is only checked when it exists, since a job killed early may not have
        // written one yet.
        if (vxtest::readFile(manifestPath))
        {
            CGalleryManifest* gallery = nullptr;
            CGalleryManifest::Create(&gallery);
            EXPECT_EQ(gallery->Open(W(manifestPath), nullptr, false), S_OK) << when;
            gallery->Cleanup();
            CGalleryManifest::Destroy(&gallery);
        }
        CAtlArray<CVeltraFilePath> records;
        CGalleryInstalledManifest::ListRecords(CVeltraDirectoryPath(W(Gallery() + "/Uninstall")), records);
        for (const CVeltraFilePath& record : records)
        {
            CGalleryInstalledManifest reader;
            EXPECT_EQ(reader.Load(record), S_OK) << when << " " << record.GetStringA().GetString();
        }
        // Item files hold their own name: a torn copy would not.
        for (const auto& entry : vxtest::listTree(Gallery()))
        {
            const std::string& name = entry.first;
            // A .png file must contain exactly the text after the last '/' in its path.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            {
                EXPECT_EQ(entry.second, name.substr(name.rfind('/') + 1)) << when << " " << name;
            }
        }
        const std::string text = vxtest::readFile(manifestPath).value_or("");
        // Scans the manifest text for href="..." values. at + 6 skips past href=", and every .png
        // reference must exist under the gallery folder.
        for (size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1))
        {
            const std::string href = text.substr(at + 6, text.find('"', at + 6) - at - 6);
            if (href.find(".png") != std::string::npos)
            {
                EXPECT_TRUE(vxtest::readFile(Gallery() + "/" + href).has_value())
                    << when << " names " << href;
            }
        }
    }

    size_t RecordCount() const
    {
        CAtlArray<CVeltraFilePath> records;
        CGalleryInstalledManifest::ListRecords(CVeltraDirectoryPath(W(Gallery() + "/Uninstall")), records);
        return records.GetCount();
    }
};

TEST_F(GalleryInstallationKillTest, KilledJobsLeaveWholeGalleries)
{
    // Four categories of 40 items each: c1 and c3 are written as zip files and referenced with
    // ".zip", while c0 and c2 are folders.
    std::vector<Category> categories;
    for (int c = 0; c < 4; ++c)
    {
        const std::string id = "c" + std::to_string(c);
        if (c % 2)
            WriteCollectionZip(Source() + "/" + id + ".zip", id, "1", 40);
        else
            WriteCollection(Source() + "/" + id, id, "1", 40);
        categories.push_back({id, {{id + (c % 2 ? ".zip" : ""), id, "1"}}, {}});
    }
    const std::string description = Description(categories);
    FILE* f = fopen((Source() + "/gallery_categories.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(description.data(), 1, description.size(), f);
    fclose(f);

    // An uninterrupted add and remove give the time to aim in.
    const long addMs = Complete("add");
    ASSERT_EQ(RecordCount(), 4u);
    const long removeMs = Complete("remove");
    ASSERT_EQ(RecordCount(), 0u);

    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 random(20261214);
    const int rounds = 6;
    for (int round = 0; round < rounds; ++round)
    {
        for (const char* action : {"add", "remove"})
        {
            // A span of at least 2 ms lets the delay vary even when the timed run finished in
            // under 2 ms.
            const long span = std::max(2L, std::strcmp(action, "add") == 0 ? addMs : removeMs);
            const long delay = std::uniform_int_distribution<long>(0, span)(random);
            const pid_t pid = Start(action);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            kill(pid, SIGKILL);
            // Reaps the child, which may already have exited before the kill arrived.
            Wait(pid);
            const std::string when = std::string(action) + " killed after " + std::to_string(delay) + " ms";
            CheckInvariants(when);
            // The same action again completes it.
            Complete(action);
            CheckInvariants(when + ", then completed");
            // After completion, add leaves four records and remove leaves none.
            EXPECT_EQ(RecordCount(), std::strcmp(action, "add") == 0 ? 4u : 0u) << when;
        }
    }
}

} // namespace
