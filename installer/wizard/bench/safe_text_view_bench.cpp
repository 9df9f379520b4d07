// A collection's licence of 1 MiB of plain text shown in the licence view:
// through SetOutsideText (the safe document, words made breakable, the view
// at the start) against QTextEdit::setPlainText, each until the view is
// painted once.
#include "installer/wizard/SafeTextView.h"
#include "testing/BenchmarkPairs.h"

#include <QApplication>
#include <QTextEdit>

#include <cstdlib>

namespace
{

QString PlainLicence()
{
    const QString line = QStringLiteral(
        "The licensee may use the pages of this collection in lessons and share them with the class.\n");
    return line.repeated(int((1 << 20) / line.size()));
}

void BM_SetOutsideText(benchmark::State& state)
{
    const QString licence = PlainLicence();
    for (auto _ : state)
    {
        QTextEdit view;
        view.resize(400, 400);
        quorvane::SetOutsideText(&view, licence);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_SetOutsideText)->Unit(benchmark::kMillisecond);

void BM_SetPlainText(benchmark::State& state)
{
    const QString licence = PlainLicence();
    for (auto _ : state)
    {
        QTextEdit view;
        view.resize(400, 400);
        view.setPlainText(licence);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_SetPlainText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    VxBenchmarkPairs::Run(&argc, argv, 5, "input: a plain licence of 1 MiB in a 400 x 400 view",
                          {{"show the licence", "BM_SetOutsideText", "BM_SetPlainText"}});
    return 0;
}
