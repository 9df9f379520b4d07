// The state of the gallery view's commands for a selection of nodes: a value
// record computed from the selection, a context code (0 none, 1 to 3 the
// views' contexts) and an optional target node. It changes nothing.
#pragma once

#include "gallery/model/GalleryObserver.h"
#include "platform/core/AtlArray.h"

struct CGalleryActivity;
struct CGalleryNode;

class CGalleryCommandStates
{
public:
    static constexpr int kStateCount = 18;

    // The selection is copied (the nodes are not owned). Every state starts
    // at 4; context 0 leaves them so.
    CGalleryCommandStates(int context, CGalleryNode* target, const CGalleryNodeArray& selection,
                          bool allowFlag);
    CGalleryCommandStates(const CGalleryCommandStates& other);
    CGalleryCommandStates& operator=(const CGalleryCommandStates& other);

    // State 1 to 18; 4 for any other number.
    int GetState(int number) const;
    CGalleryActivity* GetCommonParent() const { return m_commonParent; }
    CGalleryNode* GetTarget() const { return m_target; }
    const CGalleryNodeArray& GetSelection() const { return m_selection; }
    int GetContext() const { return m_context; }

private:
    int m_states[kStateCount];
    CGalleryActivity* m_commonParent = nullptr;
    CGalleryNode* m_target = nullptr;
    CGalleryNodeArray m_selection;
    int m_context = 0;
};
