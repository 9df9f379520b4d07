// The platform UI tests run as a program with widgets does: InstallPlatformUi
// once the QApplication exists, before the first test.
#include "platform/ui/PlatformUi.h"

#include <gtest/gtest.h>

namespace
{
class InstallPlatformUiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InstallPlatformUi(); }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new InstallPlatformUiEnvironment);
} // namespace
