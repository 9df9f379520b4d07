// The about dialog as the main window's "About" button opens it: from the
// click (About::ShowModal) until the dialog is on screen and painted, with
// the built-in side picture, a plain licence and the gallery's name, on the
// offscreen platform's screen. Not run by CI.
#include "installer/core/Configuration.h"
#include "installer/wizard/About.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{

std::shared_ptr<quorvane::CConfiguration> Collection(const QString& folder)
{
    std::ofstream(QString(folder + QStringLiteral("/licence.txt")).toStdString())
        << std::string(200, 'x') << "\nThe licensee may use the pages of this collection in lessons.\n";
    auto configuration = std::make_shared<quorvane::CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.toUtf8().constData()));
    configuration->Application->Title = CAtlString("Gallery");
    configuration->Application->ShowText = true;
    configuration->Gallery->Name = CAtlString("Sea Shells");
    configuration->Organization->License = CAtlString("licence.txt");
    return configuration;
}

void BM_AboutShown(benchmark::State& state)
{
    QTemporaryDir folder;
    QWidget window;
    window.resize(600, 400);
    window.show();
    quorvane::About about(Collection(folder.path()), &window);
    for (auto _ : state)
    {
        QTimer::singleShot(0, &about,
                           [&about]
                           {
                               about.repaint();
                               about.reject();
                           });
        about.ShowModal();
    }
}
BENCHMARK(BM_AboutShown)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
