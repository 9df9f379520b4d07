// The check-box tree rules with boxes that draw nothing: click cycles,
// parents from their enabled children, forcing and unforcing, and what the
// observer hears.
#include "installer/core/CheckBoxTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quorvane;

namespace
{

// A box with no widget behind it: enabled and tristate are plain fields, text and visibility are
// dropped, and every SetState call passes through CHeckBox::SetState before it appends "set
// <id>=<state>" to the log. Tests read that log to see the order in which the tree wrote states.
class FakeBox : public CHeckBox
{
public:
    FakeBox(int32_t id, IBoxObserver* observer, bool tristate = false)
        : CHeckBox(id, observer), tristate(tristate)
    {
    }
    // Whether a click may reach state 2 depends on this flag: ClickCycles expects a tristate box
    // to go 1, 2, 0 and a plain one to go 1, 0.
    bool IsTristate() const override { return tristate; }
    void SetText(const CAtlString&) override {}
    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    bool IsVisible() const override { return true; }
    void SetVisible(bool) override {}
    void SetState(int32_t state) override
    {
        CHeckBox::SetState(state);
        log->push_back("set " + std::to_string(GetId()) + "=" + std::to_string(state));
    }

    bool tristate;
    bool enabled = true;
    // Points at the box's own vector until Tree::Add redirects it to the tree's log, so box writes
    // and tree notifications fall into one ordered list.
    std::vector<std::string>* log = &ownLog;
    std::vector<std::string> ownLog;
};

// A controller that records each notification and owns its boxes.
class Tree : public CHeckBoxController
{
public:
    // Creates the box with this tree as its observer and keeps it in m_boxes under its id. The
    // tree owns the box, so the returned raw pointer lives as long as the map entry; adding the
    // same id twice replaces the entry. With a parent, AddChild links both ways (see
    // StateFromBoolAndLinks).
    FakeBox* Add(int32_t id, FakeBox* parent = nullptr, bool tristate = false)
    {
        auto box = std::make_shared<FakeBox>(id, this, tristate);
        box->log = &log;
        m_boxes[id] = box;
        if (parent)
            parent->AddChild(box.get());
        return box.get();
    }
    // Records the id before it calls the base. In the shared log, "notify n" therefore comes ahead
    // of every state the base then writes to other boxes, which is the order
    // OneNotificationPerClickUpwardPassFirst checks.
    void OnStateChanged(CHeckBox* box) override
    {
        notified.push_back(box->GetId());
        log.push_back("notify " + std::to_string(box->GetId()));
        CHeckBoxController::OnStateChanged(box);
    }
    // Empties the map and with it every box the tree owns; pointers handed out by Add are not
    // usable afterwards.
    void Clear() override { m_boxes.clear(); }

    std::vector<int32_t> notified;
    std::vector<std::string> log;
};

// Current states of the given boxes, in the order given, for comparison with a whole expected row.
std::vector<int32_t> States(const std::vector<FakeBox*>& boxes)
{
    std::vector<int32_t> states;
    for (FakeBox* box : boxes)
        states.push_back(box->GetState());
    return states;
}

} // namespace

// From state 0, four clicks give 1, 2, 0, 1 on a tristate box and 1, 0, 1, 0 on a two-state one.
// Each click also makes the chosen state equal to the shown state, and each click gives exactly
// one notification.
TEST(CheckBoxTree, ClickCycles)
{
    struct Case
    {
        bool tristate;
        std::vector<int32_t> afterEachClick;
    };
    for (const Case& c : {Case{true, {1, 2, 0, 1}}, Case{false, {1, 0, 1, 0}}})
    {
        Tree tree;
        FakeBox* box = tree.Add(7, nullptr, c.tristate);
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.afterEachClick.size(); ++i)
        {
            tree.Toggle(7);
            seen.push_back(box->GetState());
            EXPECT_EQ(box->GetChosenState(), box->GetState());
        }
        EXPECT_EQ(seen, c.afterEachClick) << "tristate " << c.tristate;
        EXPECT_EQ(tree.notified.size(), c.afterEachClick.size());
    }
}

// Id 99 has no box, so that toggle does nothing. State 5 lies outside 0 to 2, so a click on box 1
// leaves it at 5, and neither call notifies.
TEST(CheckBoxTree, UnknownIdAndOutOfRangeStateAreIgnored)
{
    Tree tree;
    FakeBox* box = tree.Add(1);
    tree.Toggle(99);
    box->ShowChosenState(5);
    tree.Toggle(1);
    EXPECT_EQ(box->GetState(), 5);
    EXPECT_TRUE(tree.notified.empty());
}

// The parent takes its state from its enabled children only: {1,0} with the 1 disabled gives 0,
// {0,1,1} with the 0 disabled gives 1. When every child is disabled, the parent becomes 0 and
// disabled itself.
TEST(CheckBoxTree, ParentFromEnabledChildren)
{
    struct Case
    {
        std::vector<int32_t> states;
        std::vector<bool> enabled;
        int32_t parentState;
        bool parentEnabled;
    };
    const Case cases[] = {
        {{1, 1}, {true, true}, 1, true},    {{0, 0}, {true, true}, 0, true},
        {{1, 0}, {true, true}, 2, true},    {{0, 1}, {true, true}, 2, true},
        {{2, 0}, {true, true}, 2, true},    {{1, 2}, {true, true}, 2, true},
        {{0, 2}, {true, true}, 0, true},    {{1, 0}, {false, true}, 0, true},
        {{1, 1}, {false, false}, 0, false}, {{0, 1, 1}, {false, true, true}, 1, true},
    };
    for (const Case& c : cases)
    {
        Tree tree;
        FakeBox* parent = tree.Add(1, nullptr, true);
        // The parent starts with the opposite enabled flag and with a state other than the
        // expected one, so each assertion shows that UpdateParent wrote the value rather than kept
        // it.
        parent->SetEnabled(!c.parentEnabled);
        parent->ShowChosenState(c.parentState == 1 ? 0 : 1);
        std::vector<FakeBox*> children;
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            FakeBox* child = tree.Add(int32_t(10 + i), parent);
            child->ShowChosenState(c.states[i]);
            child->enabled = c.enabled[i];
            children.push_back(child);
        }
        CHeckBoxController::UpdateParent(parent);
        EXPECT_EQ(parent->GetState(), c.parentState) << ::testing::PrintToString(c.states);
        EXPECT_EQ(parent->GetChosenState(), c.parentState);
        EXPECT_EQ(parent->IsEnabled(), c.parentEnabled) << ::testing::PrintToString(c.enabled);
    }
}

// Starting from a partial parent, three clicks on it force the leaves to 0 and then to 1. The
// third click returns them to what each leaf had chosen, {1,0,1}, and unforces them. Forcing
// notifies no leaf, so all three notifications are for id 1.
TEST(CheckBoxTree, PartialParentForcesAndReturnsChosenStates)
{
    Tree tree;
    FakeBox* parent = tree.Add(1, nullptr, true);
    std::vector<FakeBox*> leaves{tree.Add(2, parent), tree.Add(3, parent), tree.Add(4, parent)};
    leaves[0]->ShowChosenState(1);
    leaves[2]->ShowChosenState(1);
    leaves[1]->enabled = false; // disabled children are forced and unforced too
    parent->ShowChosenState(2);

    // Leaf states after clicks 1, 2 and 3, matched by index with parentStates.
    const std::vector<std::vector<int32_t>> expected{{0, 0, 0}, {1, 1, 1}, {1, 0, 1}};
    const int32_t parentStates[] = {0, 1, 2};
    for (size_t click = 0; click < expected.size(); ++click)
    {
        tree.Toggle(1);
        EXPECT_EQ(parent->GetState(), parentStates[click]);
        EXPECT_EQ(States(leaves), expected[click]) << "click " << click + 1;
    }
    for (FakeBox* leaf : leaves)
        EXPECT_FALSE(leaf->IsForced());
    EXPECT_EQ(tree.notified, (std::vector<int32_t>{1, 1, 1}));
}

// Clicking root 1 forces both leaves to 1. A click on a forced leaf changes its chosen and shown
// state to 0, but the leaf stays forced, and the root goes to 2 because its children differ.
// Calling ChangeState(2) directly then unforces the leaf and shows its chosen 0.
TEST(CheckBoxTree, ClickedForcedBoxReturnsToItsClickAfterPartialParent)
{
    Tree tree;
    FakeBox* root = tree.Add(1, nullptr, true);
    FakeBox* leaf = tree.Add(2, root);
    tree.Add(3, root);
    tree.Toggle(1); // root 1, both leaves forced to 1
    ASSERT_TRUE(leaf->IsForced());
    tree.Toggle(2); // leaf clicked to 0: chosen 0, still forced
    EXPECT_EQ(root->GetState(), 2);
    EXPECT_TRUE(leaf->IsForced());
    root->ChangeState(2); // partial root: the leaf returns to its click
    EXPECT_EQ(leaf->GetState(), 0);
    EXPECT_FALSE(leaf->IsForced());
}

// Tree 1 → {2 → 3 → 4, 5}. A click on 3 sets 3 to 1, then goes upward: 2 gets 1 from its only
// child, and 1 gets 2 from {1, 0}. After that it goes downward and forces 4 to 1. Box 5 is never
// written, and only the clicked box notifies.
TEST(CheckBoxTree, OneNotificationPerClickUpwardPassFirst)
{
    Tree tree;
    FakeBox* root = tree.Add(1, nullptr, true);
    FakeBox* middle = tree.Add(2, root, true);
    FakeBox* leaf = tree.Add(3, middle, true);
    tree.Add(4, leaf);
    tree.Add(5, root);
    // Drops whatever was logged while the tree was built, so the expected list begins with the
    // click.
    tree.log.clear();

    tree.Toggle(3);
    EXPECT_EQ(tree.notified, std::vector<int32_t>{3});
    // The clicked box, its parent, the root, then the leaf's child.
    EXPECT_EQ(tree.log, (std::vector<std::string>{"set 3=1", "notify 3", "set 2=1", "set 1=2", "set 4=1"}));
    EXPECT_EQ(root->GetState(), 2);
    EXPECT_EQ(middle->GetState(), 1);
}

// StateFromBool maps false to 0 and true to 1. Children stay in the order they were added, and a
// box added without a parent reports nullptr.
TEST(CheckBoxTree, StateFromBoolAndLinks)
{
    EXPECT_EQ(StateFromBool(false), 0);
    EXPECT_EQ(StateFromBool(true), 1);
    Tree tree;
    FakeBox* root = tree.Add(1);
    FakeBox* a = tree.Add(2, root);
    FakeBox* b = tree.Add(3, root);
    EXPECT_EQ(root->GetChildren(), (std::vector<CHeckBox*>{a, b}));
    EXPECT_EQ(b->GetParent(), root);
    EXPECT_EQ(root->GetParent(), nullptr);
}

// AddChild with a null child ends the process; the expected text is matched against what the
// process prints as it stops.
TEST(CheckBoxTreeDeathTest, NullChildStopsTheProgram)
{
    Tree tree;
    FakeBox* root = tree.Add(1);
    EXPECT_DEATH(root->AddChild(nullptr), "child != __null");
}
