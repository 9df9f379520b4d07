// The program's picture of the boards the board service knows and of its own
// connection to the service: the listed board records (boards in states 0,
// 2, 5, 6, 7 and 9), the last state of every board, and the refresh that
// compares the service's answers with the picture and says what changed.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/DidirProperty.h"

#include <QList>
#include <QObject>

namespace vxdiag
{

class CDidirTracker : public QObject
{
    Q_OBJECT

public:
    explicit CDidirTracker(DidirSource* source, QObject* parent = nullptr);
    ~CDidirTracker() override;

    static bool IsListedDidirState(int state);

    // The refresh: a full rebuild when the count changed or no state is
    // known, else record by record.
    void RetrieveAllBoardsProperty();
    // A board-status report of the service: follows the connection, then
    // refreshes. True when the connection state changed (connectionChanged
    // was emitted before the refresh).
    bool UpdateConnection();
    // The main window's tick: notices a lost connection only. True when it
    // was lost now.
    bool CheckConnectionLost();
    // The state taken while the window is built.
    void SetConnected(bool connected) { m_bConnected = connected; }

    bool IsConnected() const { return m_bConnected; }
    QList<CVXDiagDidirProperty*> GetDidirPropertyList() const { return m_listDidirProperty; }
    const QList<int>& GetDidirStates() const { return m_listDidirState; }
    int GetDidirCount() const { return m_nDidirCount; }
    int GetListedBoards() const { return m_nListedBoards; }

signals:
    void didirListChanged();
    void didirStatusChanged();
    // Emitted when the connection comes up or goes away, before the refresh.
    void connectionChanged(bool connected);

private:
    void clearRecords();

    DidirSource* m_source;
    QList<CVXDiagDidirProperty*> m_listDidirProperty;
    QList<int> m_listDidirState;
    int m_nDidirCount = 0;
    int m_nListedBoards = 0;
    bool m_bConnected = false;
};

} // namespace vxdiag
