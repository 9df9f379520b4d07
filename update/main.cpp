// VeltraProductUpdate, the product update tool: the start sequence
// (RunUpdateTool, update/core/Startup.h) with the windowed front-end. A
// parameter error runs in a core application and needs no display.
#include "update/core/Startup.h"
#include "update/ui/MainWindow.h"

int main(int argc, char** argv)
{
    return update::RunUpdateTool(argc, argv, update::WindowFrontEnd());
}
