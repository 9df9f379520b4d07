/*
 * Keeps a heap record for each board in a listed state and the last state of every board. Each
 * refresh brings both in line with the source. UpdateConnection and CheckConnectionLost set the
 * connection flag, emit connectionChanged, then refresh; a refresh while disconnected empties both
 * lists. The tracker owns the records: each removal deletes one, and the destructor frees the
 * rest.
 */
#include "diagnostics/core/DidirTracker.h"

namespace vxdiag
{

CDidirTracker::CDidirTracker(DidirSource* source, QObject* parent) : QObject(parent), m_source(source) {}

CDidirTracker::~CDidirTracker()
{
    // The list holds raw pointers, so the records must be deleted here.
    clearRecords();
}

bool CDidirTracker::IsListedDidirState(int state)
{
    switch (state)
    {
    case 0:
    case 2:
    case 5:
    case 6:
    case 7:
    case 9:
        return true;
    default:
        return false;
    }
}

void CDidirTracker::clearRecords()
{
    // Records are deleted before the list is cleared. Pointers taken from GetDidirPropertyList are
    // left dangling after this.
    qDeleteAll(m_listDidirProperty);
    m_listDidirProperty.clear();
}

void CDidirTracker::RetrieveAllBoardsProperty()
{
    if (!m_bConnected)
    {
        // m_nDidirCount keeps its last value while disconnected.
        m_nListedBoards = 0;
        m_listDidirState.clear();
        clearRecords();
        emit didirListChanged();
        return;
    }
    const int count = m_source->GetDidirCount();
    // An empty state list forces a rebuild even when the count is unchanged. So a count of 0
    // rebuilds and emits didirListChanged on every refresh. Board numbers start at 1, so board b's
    // state sits at index b-1.
    if (count != m_nDidirCount || m_listDidirState.isEmpty())
    {
        m_nDidirCount = count;
        m_listDidirState.clear();
        clearRecords();
        for (int board = 1; board <= count; ++board)
        {
            const int state = m_source->GetDidirState(board);
            m_listDidirState.append(state);
            if (IsListedDidirState(state))
                m_listDidirProperty.append(new CVXDiagDidirProperty(board, m_source));
        }
        m_nListedBoards = m_listDidirProperty.size();
        emit didirListChanged();
        return;
    }
    bool listChanged = false, statusChanged = false;
    for (int board = 1; board <= m_nDidirCount; ++board)
    {
        const int state = m_source->GetDidirState(board);
        m_listDidirState[board - 1] = state;
        const bool listed = IsListedDidirState(state);
        // With no records held, a listed board is appended without a search, and continue skips
        // the matching below.
        if (m_listDidirProperty.isEmpty() && listed)
        {
            m_listDidirProperty.append(new CVXDiagDidirProperty(board, m_source));
            listChanged = true;
            continue;
        }
        int found = -1;
        for (int i = 0; i < m_listDidirProperty.size() && found < 0; ++i)
            if (m_listDidirProperty[i]->GetDidirId() == board)
                found = i;
        // A board that stays listed keeps its record, for example on a state change from 2 to 5.
        // That counts only as a status change.
        if (found >= 0 && listed)
        {
            m_listDidirProperty[found]->Update();
            statusChanged = true;
        }
        else if (found >= 0)
        {
            // takeAt hands back the pointer so it can be deleted. The outer loop counts boards,
            // not records, so a removal does not shift it.
            delete m_listDidirProperty.takeAt(found);
            listChanged = true;
        }
        else if (listed)
        {
            m_listDidirProperty.append(new CVXDiagDidirProperty(board, m_source));
            listChanged = true;
        }
    }
    m_nListedBoards = m_listDidirProperty.size();
    // A list change outranks a status change, so at most one signal goes out per refresh.
    if (listChanged)
        emit didirListChanged();
    else if (statusChanged)
        emit didirStatusChanged();
}

bool CDidirTracker::UpdateConnection()
{
    const bool connected = m_source->IsConnected();
    const bool changed = connected != m_bConnected;
    if (changed)
    {
        m_bConnected = connected;
        if (connected)
            m_nDidirCount = m_source->GetDidirCount();
        emit connectionChanged(connected);
    }
    RetrieveAllBoardsProperty();
    return changed;
}

bool CDidirTracker::CheckConnectionLost()
{
    // Only a change from connected to disconnected is handled here; a connection coming up is left
    // to UpdateConnection.
    if (!m_bConnected || m_source->IsConnected())
        return false;
    m_bConnected = false;
    emit connectionChanged(false);
    RetrieveAllBoardsProperty();
    return true;
}

} // namespace vxdiag
