#include "diagnostics/core/DidirTracker.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace vxdiag;

namespace
{

// The board service as a table: connection, states by board number, names.
class TableSource : public DidirSource
{
public:
    bool connected = true;
    std::vector<int> states; // index = board - 1
    int updates = 0;
    bool IsConnected() override { return connected; }
    int GetDidirCount() override { return int(states.size()); }
    int GetDidirState(int board) override
    {
        ++updates;
        return board >= 1 && board <= int(states.size()) ? states[board - 1] : 4;
    }
    int GetControllerModel(int board) override { return 130 + board; }
    bool IsUSB(int board) override { return board % 2 == 0; }
    QString GetDidirName(int board) override { return QStringLiteral("Board %1").arg(board); }
    bool IsProjected(int) override { return true; }
};

struct Signals
{
    int list = 0, status = 0;
    std::vector<bool> connection;
};

class TrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&tracker, &CDidirTracker::didirListChanged, [this] { ++seen.list; });
        QObject::connect(&tracker, &CDidirTracker::didirStatusChanged, [this] { ++seen.status; });
        QObject::connect(&tracker, &CDidirTracker::connectionChanged,
                         [this](bool c) { seen.connection.push_back(c); });
    }
    std::vector<int> ids()
    {
        std::vector<int> out;
        for (CVXDiagDidirProperty* p : tracker.GetDidirPropertyList())
            out.push_back(p->GetDidirId());
        return out;
    }
    void resetSignals() { seen = Signals(); }

    TableSource source;
    CDidirTracker tracker{&source};
    Signals seen;
};

TEST(TrackerStates, ListedStates)
{
    for (int state = -1; state <= 10; ++state)
    {
        const bool listed = state == 0 || state == 2 || state == 5 || state == 6 || state == 7 || state == 9;
        EXPECT_EQ(CDidirTracker::IsListedDidirState(state), listed) << state;
    }
}

// A sequence of service answers and what each refresh makes of it.
TEST_F(TrackerTest, RefreshTransitions)
{
    const struct
    {
        std::vector<int> states;
        std::vector<int> ids;
        int list, status;
    } steps[] = {
        {{0, 4, 6}, {1, 3}, 1, 0},          // connection: full rebuild, board order
        {{0, 4, 6}, {1, 3}, 0, 1},          // nothing changed: records updated
        {{4, 4, 6}, {3}, 1, 0},             // board 1 leaves
        {{4, 6, 6}, {3, 2}, 1, 0},          // board 2 comes: added at the end
        {{8, 6, 6}, {3, 2}, 0, 1},          // disabled board stays unlisted
        {{0, 6, 6, 9}, {1, 2, 3, 4}, 1, 0}, // a fourth board: full rebuild
        {{1, 3, 8, 4}, {}, 1, 0},           // nothing listed any more
        {{0, 3, 8, 4}, {1}, 1, 0},          // empty list, a board comes back
    };
    source.states = steps[0].states;
    EXPECT_TRUE(tracker.UpdateConnection());
    EXPECT_EQ(seen.connection, std::vector<bool>{true});
    int n = 0;
    for (const auto& step : steps)
    {
        if (n > 0)
        {
            source.states = step.states;
            resetSignals();
            EXPECT_FALSE(tracker.UpdateConnection()) << n;
        }
        EXPECT_EQ(ids(), step.ids) << "step " << n;
        EXPECT_EQ(seen.list, step.list) << "step " << n;
        EXPECT_EQ(seen.status, step.status) << "step " << n;
        EXPECT_EQ(tracker.GetListedBoards(), int(step.ids.size())) << "step " << n;
        EXPECT_EQ(tracker.GetDidirStates(), QList<int>(step.states.begin(), step.states.end()))
            << "step " << n;
        ++n;
    }
}

TEST_F(TrackerTest, RecordsReadTheirBoard)
{
    source.states = {6, 0};
    tracker.UpdateConnection();
    const auto list = tracker.GetDidirPropertyList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1]->GetDidirId(), 2);
    EXPECT_EQ(list[1]->GetDidirState(), 0);
    EXPECT_TRUE(list[1]->IsWorking());
    EXPECT_FALSE(list[0]->IsWorking());
    EXPECT_EQ(list[1]->GetControllerModel(), 132);
    EXPECT_TRUE(list[1]->IsUSB());
    EXPECT_TRUE(list[1]->IsProjected());
    EXPECT_EQ(list[1]->GetDidirName(), QStringLiteral("Board 2"));

    // Not connected: Update leaves the record as it was.
    source.connected = false;
    source.states = {4, 4};
    EXPECT_FALSE(list[1]->Update());
    EXPECT_EQ(list[1]->GetDidirState(), 0);
}

// The service goes away: the next tick empties the lists once; further ticks
// do nothing; a connection is noticed only through a status report.
TEST_F(TrackerTest, LostConnection)
{
    source.states = {0, 0};
    tracker.UpdateConnection();
    resetSignals();
    source.connected = false;
    EXPECT_TRUE(tracker.CheckConnectionLost());
    EXPECT_EQ(seen.connection, std::vector<bool>{false});
    EXPECT_EQ(seen.list, 1);
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(tracker.GetListedBoards(), 0);
    EXPECT_TRUE(tracker.GetDidirStates().isEmpty());
    EXPECT_EQ(tracker.GetDidirCount(), 2); // kept

    resetSignals();
    EXPECT_FALSE(tracker.CheckConnectionLost());
    source.connected = true;
    EXPECT_FALSE(tracker.CheckConnectionLost());
    EXPECT_EQ(seen.list, 0);
    EXPECT_TRUE(seen.connection.empty());

    EXPECT_TRUE(tracker.UpdateConnection());
    EXPECT_EQ(seen.connection, std::vector<bool>{true});
    EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(seen.list, 1); // first refresh after a connection rebuilds
}

} // namespace
