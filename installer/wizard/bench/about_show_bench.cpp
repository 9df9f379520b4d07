// The about dialog as the main window's "About" button opens it: from the
// click (About::ShowModal) until the dialog is on screen and painted, with
// a plain licence and the gallery's name, on the offscreen platform's
// screen: with the built-in side picture, and with a collection's picture of
// 1200 x 900, which gives way to the screen. Not run by CI.
#include "installer/core/Configuration.h"
#include "installer/wizard/About.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{

std::shared_ptr<quorvane::CConfiguration> Collection(const QString& folder, bool largePicture)
{
    std::ofstream(QString(folder + QStringLiteral("/licence.txt")).toStdString())
        << std::string(200, 'x') << "\nThe licensee may use the pages of this collection in lessons.\n";
    auto configuration = std::make_shared<quorvane::CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.toUtf8().constData()));
    configuration->Application->Title = CAtlString("Gallery");
    configuration->Application->ShowText = true;
    configuration->Gallery->Name = CAtlString("Sea Shells");
    configuration->Organization->License = CAtlString("licence.txt");
    if (largePicture)
    {
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        picture.save(folder + QStringLiteral("/logo.png"), "PNG");
        configuration->Organization->Logo = CAtlString("logo.png");
    }
    return configuration;
}

void BM_AboutShown(benchmark::State& state)
{
    QTemporaryDir folder;
    QWidget window;
    window.resize(600, 400);
    window.show();
    quorvane::About about(Collection(folder.path(), state.range(0) != 0), &window);
    for (auto _ : state)
    {
        QTimer::singleShot(0, &about,
                           [&about]
                           {
                               // Painted whole, whether or not the
                               // platform has exposed the window yet.
                               benchmark::DoNotOptimize(about.grab());
                               about.reject();
                           });
        about.ShowModal();
    }
}
BENCHMARK(BM_AboutShown)->ArgName("large_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
