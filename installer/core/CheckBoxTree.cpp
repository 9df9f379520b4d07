/*
 * Applies the check-box tree's state rules. A box's ChangeState records the choice and tells its
 * observer. The controller then recomputes every ancestor from its enabled children and pushes the
 * box's state down through all its descendants. When the box is partial, the descendants return to
 * their own choices instead. The cascade only uses SetChosenState, Force and Unforce, and none of
 * their base versions call the observer, so OnStateChanged is not entered again.
 */
#include "installer/core/CheckBoxTree.h"

#include "platform/core/TerminalText.h"

#include <cstdlib>

namespace quorvane
{

CHeckBox::CHeckBox(int32_t id, IBoxObserver* observer) : m_id(id), m_observer(observer) {}

void CHeckBox::AddChild(CHeckBox* child)
{
    if (child == nullptr)
    {
        // Kept in release builds too: a null child is a caller's fault.
        WriteTerminalLine(TerminalStream::Error, "CheckBoxTree: Assertion `child != __null' failed.");
        std::abort();
    }
    m_children.push_back(child);
    // The parent link is what lets UpdateParent walk up from any box.
    child->SetParent(this);
}

void CHeckBox::SetState(int32_t state)
{
    m_state = state;
}

void CHeckBox::ShowState(int32_t state)
{
    m_state = state;
}

void CHeckBox::ChangeState(int32_t state)
{
    SetState(state);
    // Recording the choice lets Unforce restore it after a parent stops forcing this box.
    m_chosenState = state;
    // The observer is called without a null check, so a box needs a real observer before it takes
    // a click.
    m_observer->OnStateChanged(this);
}

void CHeckBox::Toggle()
{
    switch (m_state)
    {
    case BoxUnchecked:
        ChangeState(BoxChecked);
        break;
    case BoxChecked:
        // For example, a checked tri-state box goes to 2 (partial) and a checked two-state box
        // goes to 0.
        ChangeState(IsTristate() ? BoxPartial : BoxUnchecked);
        break;
    case BoxPartial:
        ChangeState(BoxUnchecked);
        break;
    default:
        break;
    }
}

void CHeckBox::SetChosenState(int32_t state)
{
    m_chosenState = state;
    SetState(state);
}

void CHeckBox::ShowChosenState(int32_t state)
{
    m_chosenState = state;
    ShowState(state);
}

void CHeckBox::Force(int32_t state)
{
    m_forced = true;
    SetState(state);
}

void CHeckBox::Unforce()
{
    // A box that was never forced keeps its current state.
    if (!m_forced)
        return;
    m_forced = false;
    SetState(m_chosenState);
}

void CHeckBoxController::OnStateChanged(CHeckBox* box)
{
    // For a root box the parent is null, so only its descendants are updated.
    UpdateParent(box->GetParent());
    UpdateChildren(box);
}

void CHeckBoxController::Toggle(int32_t id)
{
    auto found = m_boxes.find(id);
    // An identifier mapped to an empty pointer is ignored like an unknown one.
    if (found != m_boxes.end() && found->second)
        found->second->Toggle();
}

void CHeckBoxController::UpdateParent(CHeckBox* box)
{
    for (; box != nullptr; box = box->GetParent())
    {
        // Example: enabled children checked and unchecked (a disabled one between them is skipped)
        // make the parent 2. Enabled children that are all checked make it 1. With no enabled
        // child, first stays null, and the parent is disabled and set to 0.
        const CHeckBox* first = nullptr;
        int32_t state = BoxUnchecked;
        for (const CHeckBox* child : box->GetChildren())
        {
            if (!child->IsEnabled())
                continue;
            if (first == nullptr)
            {
                first = child;
                state = child->GetState() == BoxPartial ? BoxPartial
                                                        : StateFromBool(child->GetState() == BoxChecked);
                if (state == BoxPartial)
                    break;
            }
            else if ((child->GetState() == BoxChecked) != (first->GetState() == BoxChecked))
            {
                state = BoxPartial;
                break;
            }
        }
        // A parent is enabled exactly when it has at least one enabled child.
        box->SetEnabled(first != nullptr);
        // The computed state also becomes the parent's chosen state, so a later Unforce restores
        // it.
        box->SetChosenState(state);
    }
}

void CHeckBoxController::UpdateChildren(CHeckBox* box)
{
    for (CHeckBox* child : box->GetChildren())
    {
        if (box->GetState() == BoxPartial)
            child->Unforce();
        else
            child->Force(box->GetState());
        // The recursion runs after the child is updated, so the grandchildren follow the child's
        // new state.
        UpdateChildren(child);
    }
}

} // namespace quorvane
