// The rules of a tree of check boxes, independent of how the boxes are drawn.
//
// A CHeckBox is one node: an identifier, a state (0 unchecked, 1 checked,
// 2 partial), the state it last chose for itself, a mark saying its parent
// forced it, a parent and ordered children (not owned), and an observer that
// hears of its changes. CHeckBoxController keeps a tree consistent: after a
// box changes, its ancestors are recomputed from their enabled children and
// its descendants follow it (or go back to their own choice when it becomes
// partial). The drawing operations are left to adapters (installer/wizard/).
//
// Everything here runs on the GUI thread; no Qt is used.
#pragma once

#include "platform/core/AtlString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quorvane
{

enum CheckBoxState : int32_t
{
    BoxUnchecked = 0,
    BoxChecked = 1,
    BoxPartial = 2,
};

// false gives 0, true gives 1.
inline int32_t StateFromBool(bool checked)
{
    return checked ? BoxChecked : BoxUnchecked;
}

class CHeckBox;

class IBoxObserver
{
public:
    virtual ~IBoxObserver() = default;
    virtual void OnStateChanged(CHeckBox* box) = 0;
};

class CHeckBox
{
public:
    // The observer is not owned and must not be null.
    CHeckBox(int32_t id, IBoxObserver* observer);
    virtual ~CHeckBox() = default;
    CHeckBox(const CHeckBox&) = delete;
    CHeckBox& operator=(const CHeckBox&) = delete;

    // Appends the child and makes this box its parent; a null child stops
    // the program (a programming error).
    virtual void AddChild(CHeckBox* child);
    virtual bool IsTristate() const = 0;
    virtual void SetText(const CAtlString& text) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // A change with consequences (derived boxes act on it) ...
    virtual void SetState(int32_t state);
    // ... and one that is only shown. Both store the state.
    virtual void ShowState(int32_t state);

    int32_t GetId() const { return m_id; }
    int32_t GetState() const { return m_state; }
    int32_t GetChosenState() const { return m_chosenState; }
    bool IsForced() const { return m_forced; }
    CHeckBox* GetParent() const { return m_parent; }
    void SetParent(CHeckBox* parent) { m_parent = parent; }
    const std::vector<CHeckBox*>& GetChildren() const { return m_children; }
    IBoxObserver* GetObserver() const { return m_observer; }

    // SetState, record it as chosen, then tell the observer.
    void ChangeState(int32_t state);
    // The click cycle: 0 -> 1; 1 -> 2 (tri-state) or 0; 2 -> 0.
    void Toggle();
    // Chosen state := state, then SetState / ShowState; nobody is told.
    void SetChosenState(int32_t state);
    void ShowChosenState(int32_t state);
    // Follows a state the parent imposes; the chosen state is kept.
    void Force(int32_t state);
    // A forced box returns to its chosen state.
    void Unforce();

private:
    int32_t m_id;
    int32_t m_chosenState = BoxUnchecked;
    int32_t m_state = BoxUnchecked;
    bool m_forced = false;
    CHeckBox* m_parent = nullptr;
    std::vector<CHeckBox*> m_children;
    IBoxObserver* m_observer;
};

class CHeckBoxController : public IBoxObserver
{
public:
    CHeckBoxController() = default;
    ~CHeckBoxController() override = default;

    // Ancestors first (from the box's parent up to the root), then the
    // box's descendants.
    void OnStateChanged(CHeckBox* box) override;
    // Derived controllers empty the map.
    virtual void Clear() = 0;
    // The box under the identifier takes a click; an unknown one is ignored.
    virtual void Toggle(int32_t id);

    // Recomputes box and each ancestor from their enabled children.
    static void UpdateParent(CHeckBox* box);
    // Every descendant of box follows it (Force), or returns to its chosen
    // state (Unforce) when box is partial.
    static void UpdateChildren(CHeckBox* box);

protected:
    // Owns the boxes.
    std::map<int32_t, std::shared_ptr<CHeckBox>> m_boxes;
};

} // namespace quorvane
