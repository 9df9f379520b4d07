/*
 * Manages edge-orientation point sets whose four grids are heap arrays of row arrays. OwnsData
 * decides whether Free and AllocateGrid delete rows. Copy construction and assignment both go
 * through Assign, which frees the set, rebuilds each grid with AllocateGrid and copies its rows,
 * so every copy owns its grids. SetView only copies the grid pointers and the values and leaves
 * OwnsData false, so the source set must outlive the view.
 */
#include "didir/records/VXEdgeOrientPoints.h"

#include <algorithm>

CVXEdgeOrientPoints::CVXEdgeOrientPoints() : Grids{}, Values{}, OwnsData(false) {}

CVXEdgeOrientPoints::CVXEdgeOrientPoints(const CVXEdgeOrientPoints& other) : CVXEdgeOrientPoints()
{
    Assign(&other);
}

CVXEdgeOrientPoints& CVXEdgeOrientPoints::operator=(const CVXEdgeOrientPoints& other)
{
    Assign(&other);
    return *this;
}

CVXEdgeOrientPoints::~CVXEdgeOrientPoints()
{
    Free();
}

void CVXEdgeOrientPoints::Free()
{
    // Only an owning set deletes rows; a view just drops its pointers below.
    if (OwnsData)
    {
        for (VXFloatGrid& grid : Grids)
        {
            // Rows is null for a grid whose row count was 0, because AllocateGrid returns before
            // allocating.
            if (grid.Rows)
                for (int32_t r = 0; r < grid.RowCount; ++r)
                    delete[] grid.Rows[r];
            delete[] grid.Rows;
        }
    }
    for (VXFloatGrid& grid : Grids)
        grid = VXFloatGrid{nullptr, 0, 0};
    OwnsData = false;
}

void CVXEdgeOrientPoints::AllocateGrid(int index, int32_t rows, int32_t columns)
{
    // An index outside 0..3 does nothing.
    if (index < 0 || index >= GridCount)
        return;
    VXFloatGrid& grid = Grids[index];
    if (OwnsData && grid.Rows)
    {
        for (int32_t r = 0; r < grid.RowCount; ++r)
            delete[] grid.Rows[r];
        delete[] grid.Rows;
    }
    // Negative counts are clamped, so rows -4 gives an empty grid with null Rows.
    grid = VXFloatGrid{nullptr, std::max<int32_t>(rows, 0), std::max<int32_t>(columns, 0)};
    OwnsData = true;
    if (grid.RowCount == 0)
        return;
    // The () value-initialises the arrays, so new rows and floats start at zero.
    grid.Rows = new float*[size_t(grid.RowCount)]();
    for (int32_t r = 0; r < grid.RowCount; ++r)
        grid.Rows[r] = new float[size_t(grid.ColumnCount)]();
}

void CVXEdgeOrientPoints::Assign(const CVXEdgeOrientPoints* other)
{
    // The self check matters: without it Free would delete the source before it is copied.
    if (!other || other == this)
        return;
    Free();
    std::copy(other->Values, other->Values + 4, Values);
    OwnsData = true;
    for (int g = 0; g < GridCount; ++g)
    {
        const VXFloatGrid& source = other->Grids[g];
        AllocateGrid(g, source.RowCount, source.ColumnCount);
        VXFloatGrid& target = Grids[g];
        if (!source.Rows)
            continue;
        // Copies target.ColumnCount floats, the clamped count; a null source row leaves that row
        // at zero.
        for (int32_t r = 0; r < target.RowCount; ++r)
            if (source.Rows[r])
                std::copy(source.Rows[r], source.Rows[r] + target.ColumnCount, target.Rows[r]);
    }
}

void CVXEdgeOrientPoints::SetView(const CVXEdgeOrientPoints& other)
{
    if (&other == this)
        return;
    Free();
    for (int g = 0; g < GridCount; ++g)
        Grids[g] = other.Grids[g];
    std::copy(other.Values, other.Values + 4, Values);
    OwnsData = false;
}
