// The record saved by a child process that is killed at random points: the
// settings file always parses and holds one whole record, the old one or one
// of the new ones, never a mix.
#include "inkprefs/core/InkPreferences.h"
#include "platform/files/InstallInformation.h"
#include "testing/RepeatingChild.h"
#include "testing/Sandbox.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace inkprefs;

namespace
{

const InkPreferences kOld{true, true, true, true};
const InkPreferences kFirst{true, false, true, false};
const InkPreferences kSecond{false, true, false, true};

// Other values of the same file, so that a save takes long enough for a kill
// to land inside it.
void Pad()
{
    std::vector<RegistryValue> values(300);
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i].name = CAtlString(std::to_wstring(i).c_str());
        values[i].text = L"some text of some length";
    }
    ASSERT_EQ(RegistryWriteValues(PreferencesStore(), RegistryRootUser, L"Padding", values,
                                  CAtlString(kVeltraRegistryRootIdentifier)),
              0);
}

TEST(SaveInterruptedTest, KilledSaveLeavesOneWholeRecord)
{
    vxtest::Sandbox sandbox;
    Pad();
    std::mt19937 random(20261215);
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_EQ(SaveInkPreferences(kOld), 0);
        const pid_t pid =
            vxtest::StartRepeatingChild([](unsigned n) { SaveInkPreferences(n % 2 ? kSecond : kFirst); });
        ASSERT_GT(pid, 0);
        usleep(std::uniform_int_distribution<int>(0, 100000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        SCOPED_TRACE("round " + std::to_string(round));
        QSettings file(QString(PreferencesFile()), QSettings::IniFormat);
        ASSERT_EQ(file.status(), QSettings::NoError);
        for (const InkPreferenceValue& value : kInkPreferenceValues)
        {
            const QString stored =
                file.value(QStringLiteral("TactivaPreferences/") + QString::fromWCharArray(value.name))
                    .toString();
            EXPECT_TRUE(stored == QLatin1String("0") || stored == QLatin1String("1")) << stored.toStdString();
        }
        EXPECT_EQ(file.value(QStringLiteral("Padding/299")).toString(),
                  QStringLiteral("some text of some length"));
        const InkPreferences read = LoadInkPreferences();
        EXPECT_TRUE(read == kOld || read == kFirst || read == kSecond)
            << read.impress << read.draw << read.calc << read.writer;
    }
}

} // namespace
