// Edge-orientation point set: four grids of floats (each row its own array),
// four values and an owns-data flag. An owning set allocated its grids and
// frees them; a view only points at grids that belong to somebody else.
#pragma once

#include <cstdint>

struct VXFloatGrid
{
    float** Rows; // RowCount row arrays of ColumnCount floats
    int32_t RowCount;
    int32_t ColumnCount;
};

class CVXEdgeOrientPoints
{
public:
    static constexpr int GridCount = 4;

    // Empty: no grids, counts and values zero, not owning.
    CVXEdgeOrientPoints();
    // Copies are deep (the copy owns its grids).
    CVXEdgeOrientPoints(const CVXEdgeOrientPoints& other);
    CVXEdgeOrientPoints& operator=(const CVXEdgeOrientPoints& other);
    ~CVXEdgeOrientPoints();

    // Deep copy of another set (nothing for null or for itself): own data is
    // freed first, then the counts and values are taken over and every grid
    // copied; the set then owns its grids. A negative count copies as 0.
    void Assign(const CVXEdgeOrientPoints* other);
    // Becomes a view of another set's grids (own data freed first).
    void SetView(const CVXEdgeOrientPoints& other);
    // Frees every row and row array when owning; the set is then empty.
    void Free();

    // Allocates grid `index` as rows x columns zero floats (owning set).
    void AllocateGrid(int index, int32_t rows, int32_t columns);

    VXFloatGrid Grids[GridCount];
    float Values[4];
    bool OwnsData;
};
