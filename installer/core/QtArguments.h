// The options a graphical Qt application takes out of argv before the
// program sees them. The console path runs a QCoreApplication, which takes
// none of them: it strips them itself so that both paths parse the same list.
#pragma once

#include <vector>

namespace quorvane
{

// argv without the Qt GUI options (and their values), followed by a null
// pointer; the pointers are argv's own. Element 0 is kept.
std::vector<char*> StripQtGuiOptions(int argc, char** argv);

} // namespace quorvane
