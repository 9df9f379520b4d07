// The update tool's downloads beside curl, from the same lighttpd in a
// private network, same files:
//   - one large file (a pattern, or holes with "sparse") over http and over
//     https through the tool's downloader (into its private temp folder),
//     against curl writing the same file;
//   - the peak memory of the large download against one a tenth of its
//     size (a body held in memory would grow with the file);
//   - a check of 20 products (catalogue, installed versions, the 20 latest
//     descriptions fetched one after another), against one curl fetching
//     the same 20 files.
// Every measurement runs in a fresh child process. The large files are made
// in a private temp folder and deleted at the end. Needs root
// (private network namespace).
//
//   update_download_bench [large MB = 1024] [repetitions = 3] [sparse]
#include "platform/services/HttpTransfer.h"
#include "testing/ChildMeasure.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"
#include "update/core/Downloader.h"
#include "update/core/ProductListController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using vxtest::CTestWebServers;
using vxtest::InChild;
using vxtest::Measure;

namespace
{

constexpr int kProducts = 20;

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

// The large files: a repeating pattern, or (sparse) holes that lighttpd
// sends as zeros, read from no disk.
bool LargeFile(const std::string& path, long long bytes, bool sparse)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool written = true;
    if (sparse)
        written = ftruncate(fileno(f), bytes) == 0;
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + i / 4096);
    for (long long left = sparse ? 0 : bytes; left > 0 && written; left -= (long long)block.size())
        written = fwrite(block.data(), 1, size_t(std::min<long long>(left, (long long)block.size())), f) > 0;
    return fclose(f) == 0 && written;
}

// In the child: a core application (the downloads need its event
// processing), the test CA trusted, the temp folder set.
template <typename Work> int Tool(const std::string& ca, const std::string& temp, Work work)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(ca));
    CVeltraDirectoryPath::SetTempDirectory(CAtlString(temp.c_str()));
    return work() ? 0 : 1;
}

struct Side
{
    std::vector<Measure> runs;
    double Median(double Measure::*field) const
    {
        std::vector<double> v;
        for (const Measure& m : runs)
            v.push_back(m.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    long Peak() const
    {
        long peak = 0;
        for (const Measure& m : runs)
            peak = std::max(peak, m.peakKb);
        return peak;
    }
    bool Ok() const
    {
        return std::all_of(runs.begin(), runs.end(), [](const Measure& m) { return m.ok; });
    }
};

void Row(const char* label, const Side& ours, const Side& peer)
{
    const double o = ours.Median(&Measure::seconds), p = peer.Median(&Measure::seconds);
    printf("%-22s %9.3f %9.3f %7.2f %10.3f %10.3f %10ld %10ld%s\n", label, o, p, o / p,
           ours.Median(&Measure::cpuSeconds), peer.Median(&Measure::cpuSeconds), ours.Peak(), peer.Peak(),
           ours.Ok() && peer.Ok() ? "" : "  (a run FAILED)");
}

void Clear(const std::string& folder)
{
    vxtest::removeTree(folder);
    vxtest::makeDirs(folder);
}

} // namespace

int main(int argc, char** argv)
{
    const long long largeMb = argc > 1 ? std::max(1LL, atoll(argv[1])) : 1024;
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bool sparse = argc > 3 && std::string(argv[3]) == "sparse";
    const long long tenthMb = std::max(1LL, largeMb / 10);

    std::string why;
    if (!vxtest::EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
    {
        fprintf(stderr, "cannot run: %s\n", why.c_str());
        return 2;
    }
    vxtest::TempDir folder("updatebench");
    CTestWebServers servers;
    if (!servers.Start(folder.path(), &why, false, false))
    {
        fprintf(stderr, "servers did not start: %s\n", why.c_str());
        return 2;
    }
    const std::string www = servers.DocumentRoot();
    const std::string temp = folder.path() + "/temp";
    const std::string share = folder.path() + "/share";
    const std::string home = folder.path() + "/home";
    for (const std::string& f : {temp, share, home})
        vxtest::makeDirs(f);
    chmod(temp.c_str(), 0700);
    setenv("HOME", home.c_str(), 1); // the user's catalogue folder
    const std::string ca = servers.CaFile();
    if (!LargeFile(www + "/large.bin", largeMb << 20, sparse) ||
        !LargeFile(www + "/tenth.bin", tenthMb << 20, sparse))
    {
        fprintf(stderr, "cannot write the files\n");
        return 2;
    }

    // The 20 products: installed descriptions in the share folder, the
    // latest ones on the server.
    const std::string base = std::string("http://") + CTestWebServers::Host + "/";
    std::string catalogue = "<Catalogue Version=\"1.0.0.0\">";
    std::vector<std::string> curlCheck{"curl", "-sS", "-f"};
    for (int i = 0; i < kProducts; ++i)
    {
        // Letters, so that no name is the start of another.
        const std::string n(1, char('A' + i));
        catalogue += "<Product Name=\"Product " + n + "\" BaseXml=\"P" + n + "\"/>";
        WriteText(share + "/P" + n + ".xml", "<U><Product CurrentVersion=\"1.0.0." + std::to_string(i) +
                                                 "\" RemoteVersionFileURL=\"" + base +
                                                 "\" RemoteVersionFile=\"p" + n + ".xml\"/></U>");
        WriteText(www + "/p" + n + ".xml", "<U><Product UpdateVersion=\"2.0.0." + std::to_string(i) +
                                               "\" UpdateWebPage=\"https://www.example/p" + n + "\"/></U>");
        curlCheck.insert(curlCheck.end(), {"-o", temp + "/p" + n + ".xml", base + "p" + n + ".xml"});
    }
    WriteText(share + "/products.xml", catalogue + "</Catalogue>");

    printf("input: %lld MB and %lld MB %s files, %d product descriptions; lighttpd on loopback; "
           "%d repetitions, ours and curl in turn; median wall and cpu (user + system) seconds, largest "
           "peak RSS\n",
           largeMb, tenthMb, sparse ? "sparse" : "patterned", kProducts, repetitions);
    printf("%-22s %9s %9s %7s %10s %10s %10s %10s\n", "case", "ours s", "curl s", "ratio", "ours cpu",
           "curl cpu", "ours KB", "curl KB");

    bool ok = true;
    for (const char* scheme : {"http", "https"})
    {
        const std::string host = std::string(scheme) + "://" + CTestWebServers::Host + "/";
        Side ours, peer, oursTenth;
        for (int r = 0; r < repetitions; ++r)
        {
            ours.runs.push_back(InChild(
                [&]()
                {
                    return Tool(ca, temp,
                                [&]() {
                                    return !update::Downloader()
                                                .Download(CAtlString((host + "large.bin").c_str()))
                                                .IsEmpty();
                                });
                }));
            Clear(temp);
            peer.runs.push_back(InChild(
                [&]()
                {
                    return vxtest::ExecQuiet(
                        {"curl", "-sS", "-f", "--cacert", ca, "-o", temp + "/large.bin", host + "large.bin"});
                }));
            Clear(temp);
            oursTenth.runs.push_back(InChild(
                [&]()
                {
                    return Tool(ca, temp,
                                [&]() {
                                    return !update::Downloader()
                                                .Download(CAtlString((host + "tenth.bin").c_str()))
                                                .IsEmpty();
                                });
                }));
            Clear(temp);
        }
        Row((std::string(scheme) + " " + std::to_string(largeMb) + " MB").c_str(), ours, peer);
        printf("%-22s ours %ld KB for %lld MB, %ld KB for %lld MB: %.2f x\n",
               (std::string(scheme) + " peak RSS").c_str(), ours.Peak(), largeMb, oursTenth.Peak(), tenthMb,
               double(ours.Peak()) / double(std::max(1L, oursTenth.Peak())));
        ok = ok && ours.Ok() && peer.Ok() && oursTenth.Ok();
    }

    Side ours, peer;
    for (int r = 0; r < repetitions; ++r)
    {
        ours.runs.push_back(InChild(
            [&]()
            {
                return Tool(ca, temp,
                            [&]()
                            {
                                update::CProductListController controller(CAtlString(share.c_str()));
                                controller.SetDownloader(std::make_shared<update::Downloader>());
                                return controller.LoadProducts() && controller.ReadInstalledVersions() &&
                                       controller.FetchLatestVersions() && controller.IsUpdateAvailable();
                            });
            }));
        Clear(temp);
        peer.runs.push_back(InChild([&]() { return vxtest::ExecQuiet(curlCheck); }));
        Clear(temp);
    }
    Row("check of 20 products", ours, peer);
    printf("ratio = ours / curl (wall); the bounds asked: at most 2 for each row, and at most 2 for the "
           "peak RSS of the large file against the tenth\n");
    return ok && ours.Ok() && peer.Ok() ? 0 : 1;
}
