// An automatic check killed at random points while it stores a newer
// catalogue and saves the record: the catalogue and the settings file still
// parse, each old or new, never half written.
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"

#include "testing/Sandbox.h"
#include "update/core/tests/TableDownloader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace update;

namespace
{

const char* const kPublished = "https://updates.example/products.xml";

std::string Catalogue(int version)
{
    std::string products;
    for (int i = 0; i < 200; ++i)
        products +=
            "<Product Name=\"Product " + std::to_string(i) + "\" BaseXml=\"P" + std::to_string(i) + "\"/>";
    return "<Catalogue Version=\"1.0.0." + std::to_string(version) + "\" Url=\"" + kPublished + "\">" +
           products + "</Catalogue>";
}

class CheckInterruptedTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        FILE* f = fopen((share + "/products.xml").c_str(), "wb");
        const std::string first = Catalogue(1);
        fwrite(first.data(), 1, first.size(), f);
        fclose(f);
    }
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    std::string share;
};

} // namespace

TEST_F(CheckInterruptedTest, CatalogueAndRecordSurviveAKill)
{
    std::mt19937 random{20261215};
    int lastVersion = 1;
    for (int round = 0; round < 30; ++round)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(ready[0]);
            auto downloader = std::make_shared<updatetest::TableDownloader>();
            CProductListController controller(CAtlString(share.c_str()));
            controller.SetDownloader(downloader);
            CRecordKeeper record;
            (void)!write(ready[1], "r", 1);
            for (int version = lastVersion + 1;; ++version)
            {
                downloader->files[kPublished] = Catalogue(version);
                controller.LoadProducts();
                controller.UpdateCatalogue();
                if (version == lastVersion + 1)
                    (void)!write(ready[1], "s", 1); // the first catalogue is stored
                record.m_interval = version;
                record.m_newLastChecked = version;
                record.Save();
            }
        }
        close(ready[1]);
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        // The last round waits for one stored catalogue, so that a loaded
        // machine cannot make every kill come before the first one.
        if (round == 29)
            (void)!read(ready[0], &byte, 1);
        usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(ready[0]);

        Products stored;
        ASSERT_TRUE(stored.Load(CAtlString((share + "/products.xml").c_str()), CAtlString(share.c_str())))
            << "round " << round;
        EXPECT_EQ(stored.m_products.size(), 200u);
        ASSERT_TRUE(stored.m_version.IsValid());
        EXPECT_GE(stored.m_version.m_nPart4, lastVersion);
        lastVersion = stored.m_version.m_nPart4;

        int status1 = -1, status2 = -1;
        const CAtlString key = CRecordKeeper::KeyPath;
        const int interval = RegistryReadInteger(CRecordKeeper::Store(), RegistryRootUser, key, L"Interval",
                                                 -1, status1, L"com.veltrasoft.Registry");
        const int day = RegistryReadInteger(CRecordKeeper::Store(), RegistryRootUser, key, L"LastChecked", -1,
                                            status2, L"com.veltrasoft.Registry");
        // One save for the three values: they always belong together.
        EXPECT_EQ(interval, day) << "round " << round;
    }
    EXPECT_GT(lastVersion, 1); // the kills did not all come before the first store
}
