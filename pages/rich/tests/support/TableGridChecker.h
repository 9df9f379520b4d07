// Rules every table grid keeps, checked by the table tests after every step
// and by the fuzz targets after every load. Each check gives an empty text
// when the rules hold, otherwise a description of the first broken one.
#pragma once

#include "pages/rich/TableGrid.h"

#include <string>

namespace tabletest
{

// Every separator has both ends, of the other kind, present in the grid,
// its start before its end.
std::string CheckTableLinks(const CTableGrid& grid);
// The links, and: every cell's borders belong to the grid and its size is
// not negative; the cells tile the bounds; the arrays are in reading and
// position order; the hover cell is -1 or a cell.
std::string CheckTableGrid(const CTableGrid& grid);

} // namespace tabletest
