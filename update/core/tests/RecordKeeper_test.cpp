// The update-check record in the user's organisation-wide settings file.
#include "update/core/RecordKeeper.h"

#include "platform/services/Proxy.h"
#include "testing/Sandbox.h"

#include <QDate>

#include <gtest/gtest.h>

#include <climits>

using namespace update;

namespace
{
// The identifier passed with every read and write in this test.
const wchar_t* const kId = L"com.veltrasoft.Registry";

class RecordKeeperTest : public vxtest::SandboxTest
{
protected:
    // Writes an integer under the same store, root and key that CRecordKeeper uses; the call must
    // return 0.
    void Store(const wchar_t* name, int value)
    {
        ASSERT_EQ(RegistryWriteInteger(CRecordKeeper::Store(), RegistryRootUser, CRecordKeeper::KeyPath, name,
                                       value, kId),
                  0);
    }
    // Reads an integer back, with -999 as the default, and sets status to the read's outcome.
    int Stored(const wchar_t* name, int& status)
    {
        return RegistryReadInteger(CRecordKeeper::Store(), RegistryRootUser, CRecordKeeper::KeyPath, name,
                                   -999, status, kId);
    }
};
} // namespace

TEST_F(RecordKeeperTest, FreshUserDefaultsAndSaveCreatesAllThree)
{
    CRecordKeeper record;
    // A user with nothing stored gets checking on, a 30-day interval and no last check, so a check
    // is due today.
    record.Load();
    EXPECT_TRUE(record.m_checkUpdates);
    EXPECT_EQ(record.m_interval, 30);
    EXPECT_EQ(record.m_lastChecked, 0);
    EXPECT_TRUE(record.IsCheckDue(QDate::currentDate().toJulianDay()));

    // A fixed Julian day, stored through m_newLastChecked.
    const int today = static_cast<int>(QDate(2026, 12, 15).toJulianDay());
    record.m_newLastChecked = today;
    ASSERT_TRUE(record.Save());
    int status = -1;
    // CheckUpdates is stored as 1, and status 0 shows the value was found.
    EXPECT_EQ(Stored(L"CheckUpdates", status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Stored(L"Interval", status), 30);
    EXPECT_EQ(Stored(L"LastChecked", status), today);
    // The shared settings file beside the proxy settings, no file of its own.
    EXPECT_TRUE(CRecordKeeper::Store().application.IsEmpty());
    EXPECT_EQ(QString(CRecordKeeper::Store().organization),
              QString(ProxyHandlerBase::SettingsStore().organization));
}

TEST_F(RecordKeeperTest, DueTable)
{
    struct Case
    {
        int checkUpdates, interval, lastChecked, today;
        bool due;
    };
    // A check is due only when CheckUpdates is exactly 1 and the last check was never made or lies
    // at least interval days back. For example, 2461000 - 2460970 = 30 is due, but 20 days of 30
    // is not. An interval of zero or less is due on every start. A last check in the future is not
    // due. Extreme values must not overflow into the opposite answer.
    const Case cases[] = {
        {1, 30, 0, 2461000, true},        // never checked
        {0, 30, 0, 2461000, false},       // checking off
        {2, 30, 0, 2461000, false},       // anything but 1 is off
        {1, 30, 2460980, 2461000, false}, // 20 days of 30
        {1, 30, 2460970, 2461000, true},  // exactly 30
        {1, 0, 2461000, 2461000, true},   // interval 0: every start
        {1, -5, 2461000, 2461000, true},  // negative interval too
        {1, 30, 2461010, 2461000, false}, // a day in the future
        {1, 30, INT_MIN, INT_MAX, true},  // hostile values do not wrap
        {1, 30, INT_MAX, INT_MIN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.checkUpdates << " " << c.interval << " " << c.lastChecked);
        Store(L"CheckUpdates", c.checkUpdates);
        Store(L"Interval", c.interval);
        Store(L"LastChecked", c.lastChecked);
        CRecordKeeper record;
        record.Load();
        EXPECT_EQ(record.IsCheckDue(c.today), c.due);
        // Load copies the stored day into m_newLastChecked, so saving without a new check keeps
        // the day.
        EXPECT_EQ(record.m_newLastChecked, c.lastChecked);
    }
}

TEST_F(RecordKeeperTest, OffIsWrittenBackAsZeroAndLoadedDayStays)
{
    // Any value other than 1 loads as off.
    Store(L"CheckUpdates", 7);
    Store(L"LastChecked", 2460000);
    CRecordKeeper record;
    record.Load();
    EXPECT_FALSE(record.m_checkUpdates);
    record.m_newLastChecked = 2461000;
    // Setting m_newLastChecked does not change m_lastChecked, which keeps the loaded day.
    EXPECT_EQ(record.m_lastChecked, 2460000);
    ASSERT_TRUE(record.Save());
    int status = -1;
    // Off is written back as 0, not as the stored 7.
    EXPECT_EQ(Stored(L"CheckUpdates", status), 0);
    CRecordKeeper again;
    again.Load();
    // The saved day is the new one, as the next load shows.
    EXPECT_EQ(again.m_lastChecked, 2461000);
}
