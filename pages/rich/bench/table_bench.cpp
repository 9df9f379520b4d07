// Table edits against the work they cannot avoid.
// - MoveSeperator of an inner vertical line of a 10 x 10 table with text in
//   every cell, beside WrapParagraphs of the texts of the cells on both
//   sides of that line at their new widths (the floor). Target: within
//   1.5 times the floor.
// - JoinSeperators of a 30 x 30 grid, whole and with every horizontal line
//   read as 30 touching pieces; CopySelection of all and of half the cells.
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/CoAnnotationTable.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TextLayout.h"
#include "pages/rich/TextObjectBuilders.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

const CTextCharFormat kFormat(L"Arial", 0, 10, false, false, false, 0);

// Builds the 10 x 10 table that both the move and its floor use. The factory's grid is swapped for
// a fresh 1000 x 600 grid, so each cell is 1000 / 10 = 100 wide and 600 / 10 = 60 high. Each cell
// then gets a text 94 wide, the cell width less margins.
CComPtr<IAnnotation4Base> TextTable()
{
    // 10 x 10 cells of 100 x 60 units.
    CComPtr<IAnnotation4Base> object = CreateTableAnnotation(nullptr, 10, 10);
    auto* table = dynamic_cast<CoAnnotationTable*>(object.p);
    // The factory's grid is cleared before the fresh grid's cells and lines are copied in, so none
    // of its own remain.
    table->GetGrid().Clear();
    CTableGrid fresh(1000, 600, 10, 10);
    table->GetGrid().m_cells = fresh.m_cells;
    table->GetGrid().m_verticals = fresh.m_verticals;
    table->GetGrid().m_horizontals = fresh.m_horizontals;
    // Cells are addressed by index 0 to 99 in SetCellText.
    for (int32_t i = 0; i < 100; ++i)
    {
        CComPtr<IAnnotation4Base> text =
            CreateTextObject(L"Cell text in a row", kFormat, nullptr, 94, 60, true);
        table->SetCellText(i, text);
    }
    return object;
}

void BM_MoveSeperator(benchmark::State& state)
{
    CComPtr<IAnnotation4Base> object = TextTable();
    auto* table = dynamic_cast<CoAnnotationTable*>(object.p);
    // Vertical lines sit at 0, 100, ..., 1000, so x = 500 is the inner line the floor measures.
    // Each iteration drags it 20 units right or back, making the cells beside it 120 and 80 wide,
    // then 100 and 100 again. The point's y of 30 lies in the first row.
    float x = 500;
    for (auto _ : state)
    {
        const float to = x == 500 ? 520.0f : 500.0f;
        table->MoveSeperator(VDPointF(x, 30), VDPointF(to, 30));
        x = to;
    }
}
BENCHMARK(BM_MoveSeperator)->Unit(benchmark::kMicrosecond);

void BM_WrapTextsBesideTheLine(benchmark::State& state)
{
    CComPtr<IAnnotation4Base> object = TextTable();
    auto* table = dynamic_cast<CoAnnotationTable*>(object.p);
    std::vector<std::unique_ptr<CTextProperties>> texts;
    const CTableGrid& grid = table->GetGrid();
    // Picks the texts of the cells touching verticals[5], the line at 500 that BM_MoveSeperator
    // drags, two per row.
    for (const CTableCellPtr& cell : grid.m_cells)
        if (cell->m_left == grid.m_verticals[5] || cell->m_right == grid.m_verticals[5])
        {
            CTextPropertiesPtr read(PropTextProperties, nullptr);
            cell->m_text->GetProperty(&read);
            // Each CTextProperties read out is taken into a unique_ptr, so texts owns it.
            texts.emplace_back(read.value);
        }
    bool wide = true;
    for (auto _ : state)
    {
        // Left cells 120 or 100 wide, right cells 80 or 100, less margins.
        for (size_t i = 0; i < texts.size(); ++i)
        {
            // Even positions are taken as the left cells, which holds when each row's cells are
            // listed left to right. With wide set, even positions get 114 and odd ones 74;
            // otherwise all get 94, the widths the move alternates between.
            const float width = (i % 2 == 0) == wide ? 114.0f : 74.0f;
            std::unique_ptr<CTextProperties> wrapped(WrapParagraphs(*texts[i], wide ? width : 94.0f));
            benchmark::DoNotOptimize(wrapped.get());
        }
        wide = !wide;
    }
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_WrapTextsBesideTheLine)->Unit(benchmark::kMicrosecond);

void BM_JoinSeperators30(benchmark::State& state)
{
    // The grid's lines are whole from the start, so this measures JoinSeperators over lines with
    // nothing to join, repeated on the same grid.
    CTableGrid grid(900, 900, 30, 30);
    for (auto _ : state)
        grid.JoinSeperators();
}
BENCHMARK(BM_JoinSeperators30)->Unit(benchmark::kMicrosecond);

// Builds 31 vertical lines each 900 long, and 31 horizontal lines each split into 30 pieces of 30
// units that touch end to end. For example, row 1, piece 2 runs from x 60 to 90 at y 30. That
// makes 961 line elements in all.
std::string PiecedTable()
{
    std::string xml = "<g class=\"table\"><g class=\"vertlines\">";
    for (int c = 0; c <= 30; ++c)
        xml += "<line x1=\"" + std::to_string(c * 30) + "\" y1=\"0\" y2=\"900\"/>";
    xml += "</g><g class=\"horzlines\">";
    for (int r = 0; r <= 30; ++r)
        for (int c = 0; c < 30; ++c)
            xml += "<line x1=\"" + std::to_string(c * 30) + "\" x2=\"" + std::to_string(c * 30 + 30) +
                   "\" y1=\"" + std::to_string(r * 30) + "\"/>";
    return xml + "</g></g>";
}

void BM_JoinSeperators30Pieces(benchmark::State& state)
{
    const std::string xml = PiecedTable();
    for (auto _ : state)
    {
        // Loading the XML and later releasing the object run with timing paused, so only
        // JoinSeperators is measured, each time on freshly loaded pieces.
        state.PauseTiming();
        CComPtr<IAnnotation4Base> object;
        LoadAnnotationFromXmlText(xml.c_str(), nullptr, &object);
        auto* table = dynamic_cast<CoAnnotationTable*>(object.p);
        state.ResumeTiming();
        table->GetGrid().JoinSeperators();
        benchmark::DoNotOptimize(table->GetGrid().m_horizontals.GetCount());
        state.PauseTiming();
        object.Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JoinSeperators30Pieces)->Unit(benchmark::kMicrosecond);

void BM_CopySelection30(benchmark::State& state)
{
    CComPtr<IAnnotation4Base> object = CreateTableAnnotation(nullptr, 30, 30);
    auto* table = dynamic_cast<CoAnnotationTable*>(object.p);
    CCellList cells;
    // range(0) is 1 or 2, selecting 900 / 1 = 900 cells or 900 / 2 = 450, the cells with the
    // lowest indexes.
    for (int32_t i = 0; i < 900 / int32_t(state.range(0)); ++i)
        cells.Add(i);
    // The selection is set once; each iteration makes a new copy of it.
    table->SetSelectedCells(cells);
    for (auto _ : state)
    {
        CComPtr<IAnnotation4Base> copy;
        table->CopySelection(&copy);
        benchmark::DoNotOptimize(copy.p);
    }
    state.counters["cells"] = double(cells.GetCount());
}
BENCHMARK(BM_CopySelection30)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Overwrite flag 0 keeps a platform already set in the environment; offscreen lets
    // QApplication start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The application and the rich page objects are set up before benchmark::Initialize and before
    // any benchmark creates a table or text.
    RegisterRichPageObjects();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
