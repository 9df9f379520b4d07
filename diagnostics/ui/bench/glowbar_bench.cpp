// "Get All Current Settings" of the projector control panel beside five
// direct GetGlowbarSetting calls of the diagnostics facade, both against
// the stand-in board service on loopback (started with --quiet) in a
// private network namespace of its own. The page adds only the work of
// showing the five values; it sends nothing else.
// Run as root:
//   build/bench/diagnostics_glowbar_bench [--benchmark_repetitions=N]
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/settings/GlowbarWidget.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/tests/ClientTestSupport.h"
#include "testing/BenchmarkPairs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdlib>
#include <memory>
#include <string>

using namespace vxdiag;

namespace
{

// Set in main before the benchmarks run and pointing at objects main owns; the benchmark functions
// only read them.
CVXDiagWorkbench* g_workbench = nullptr;
CVXGlowbarWidget* g_page = nullptr;

void BM_GetAllCurrentSettings(benchmark::State& state)
{
    // The button is found by its object name; each iteration is one programmatic click of it, so
    // the page's whole handling of that click is timed.
    QAbstractButton* getAll = g_page->findChild<QAbstractButton*>(QStringLiteral("getAllButton"));
    for (auto _ : state)
        getAll->click();
}

void BM_FiveGetGlowbarSetting(benchmark::State& state)
{
    CVXSDK2Diag* diag = g_workbench->GetDiagSDK();
    for (auto _ : state)
        for (int setting : {3, 1, 2, 0, 7})
            benchmark::DoNotOptimize(diag->GetGlowbarSetting(setting, 1));
}

BENCHMARK(BM_GetAllCurrentSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveGetGlowbarSetting)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
    {
        fprintf(stderr, "needs a private network namespace: %s\n", why.c_str());
        return 1;
    }
    std::string self = argv[0];
    const size_t slash = self.rfind('/');
    // VX_BINARY_DIR becomes the parent of the executable's directory. For example, build/bench/x
    // gives build/bench/.., and a bare name with no slash gives ./..
    setenv("VX_BINARY_DIR",
           ((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/..").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    auto service = std::make_unique<didirtest::StandIn>(std::vector<std::string>{"--quiet"});
    // One board with id 1 is announced, matching SetCurrentDidir(1) below.
    service->Command(R"({"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139}]})");
    // Each pair queues one canned reply with id 239, whose when field is the setting number and
    // whose single int is the value; for example, setting 3 answers 70.
    for (const auto& [setting, value] :
         std::vector<std::pair<int, int>>{{3, 70}, {1, 40}, {2, 60}, {0, 2}, {7, 3}})
        service->Command(
            didirtest::Format(R"({"cmd": "reply", "id": 239, "when": %d, "ints": [%d]})", setting, value));
    {
        QMainWindow window;
        CVXDiagWorkbench* workbench = new CVXDiagWorkbench(&window);
        QElapsedTimer waited;
        waited.start();
        // Events are processed in slices of up to 20 ms for at most 10 seconds, until the
        // workbench reports the service connected.
        while (!workbench->IsSDKConnected() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!workbench->IsSDKConnected())
        {
            fprintf(stderr, "the stand-in service was not found\n");
            return 1;
        }
        workbench->SetCurrentDidir(1);
        // The page lives on the stack inside this block, so the globals point at live objects only
        // while Run executes.
        CVXGlowbarWidget page(workbench, &window);
        g_workbench = workbench;
        g_page = &page;
        VxBenchmarkPairs::Run(
            &argc, argv, 5, "five settings of board 1, answered by the stand-in on loopback",
            {{"get all current settings", "BM_GetAllCurrentSettings", "BM_FiveGetGlowbarSetting"}});
    }
    service.reset();
    return 0;
}
