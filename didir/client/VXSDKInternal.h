// The board-service client: finds the service by discovery on the loopback
// interface, connects through the IPC library, searches again when the
// connection is lost, sends the facades' requests, queues what the service
// sends and hands each message to the handler its id selects. It keeps the
// state the facades read without asking the service: the board list, the
// tool states and descriptions, the windows that asked for contact data.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXToolState.h"
#include "didir/client/VXTraceRequest.h"
#include "didir/protocol/DidirMessageIds.h"
#include "didir/records/VXDidirRecord.h"

#include "ipc/IPCConnection.h"
#include "ipc/IPCDiscovery.h"
#include "ipc/IPCTypedMessages.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CVXSDKInternal;
class IVXWindowGeometry;

// The waits of the client. Tests shorten them; the defaults are the
// product's.
struct VXSDKWaits
{
    int32_t RequestTimeoutMs = 10000;  // every blocking request
    int32_t DiscoveryTimeoutMs = 2000; // the search at construction
    int32_t SearchFirstMs = 2000;      // first interval between discovery queries
    int32_t SearchMaxMs = 30000;       // the interval doubles up to this
    int32_t RefreshBackoffMs = 5000;   // no new list refresh after a failed one
    int32_t HandshakeTimeoutMs = 10000;
    // False: the client makes no connection attempt and starts no search
    // (message dispatch only: fuzzing, offline checks).
    bool Connect = true;
};

// The client's connected object: sends the registration when the connection
// is made and forwards incoming data and the loss of the connection to its
// owner until detached.
class CVXSDKClientObject : public ipc::CConnectedObjectBase
{
public:
    CVXSDKClientObject(CVXSDKInternal* owner, int32_t clientId);

    // From now on incoming data and connection events are ignored; waits
    // for a callback that is running.
    void Detach();

    void OnConnected() override;
    void OnIncomingData(ipc::MessageBufferIntf* body) override;
    void OnDisconnected() override;

private:
    ipc::CSCriticalSection m_ownerLock;
    CVXSDKInternal* m_owner;
    int32_t m_clientId;
};

class CVXSDKInternal
{
public:
    using Handler = void (CVXSDKInternal::*)(int, ipc::MessageBufferIntf*);

    explicit CVXSDKInternal(int clientId);
    virtual ~CVXSDKInternal();
    CVXSDKInternal(const CVXSDKInternal&) = delete;
    CVXSDKInternal& operator=(const CVXSDKInternal&) = delete;

    // The process-wide instance, counted per user.
    static CVXSDKInternal* GetSharedInstance(int clientId);
    static void ReleaseSharedInstance();

    // Waits of clients created afterwards (tests).
    static void SetWaits(const VXSDKWaits& waits);
    static VXSDKWaits GetWaits();
    // Window geometry source (null: the X implementation).
    static void SetWindowGeometry(IVXWindowGeometry* geometry);

    void SetEventHandler(CVXSDK2EventHandler* handler) { m_general.store(handler); }
    void SetAdvancedEventHandler(CVXSDK2AdvancedEventHandler* handler) { m_advanced.store(handler); }
    void SetDidirSettingsEventHandler(CVXSDK2DidirSettingsEventHandler* handler)
    {
        m_settings.store(handler);
    }
    void SetDiagEventHandler(CVXSDK2DiagEventHandler* handler) { m_diag.store(handler); }
    void SetTestEventHandler(CVXSDK2TestEventHandler* handler) { m_test.store(handler); }

    bool IsConnected();
    // Connects to the service at the default host and the port; on success
    // queues the local message 222.
    bool ConnectToPort(uint16_t port);
    // Finder callbacks; both end in ConnectToPort.
    void OnServerFound(uint16_t port) { ConnectToPort(port); }
    bool OnServerPortFound(uint16_t port) { return ConnectToPort(port); }
    void OnDisconnected();

    // Dispatch.
    int OnIncomingMessage(ipc::MessageBufferIntf* message);
    void QueueMessage(ipc::MessageBufferIntf* message);
    int ProcessMessages(int count);
    size_t GetQueuedCount();

    // Sending. Asynchronous sends are dropped while not connected; a
    // blocking request leaves `reply` empty without a response in time.
    void SendMessage(ipc::MessageIntf* message);
    void SendAndWait(ipc::CBlockingRequestMessageBase* request,
                     ipc::CObjectPtr<ipc::MessageBufferIntf>& reply);
    void SendClose();

    // Board list.
    void RefreshDidirList();
    void EnsureDidirList();
    CVXDidirRecord GetDidirRecord(int didirId);
    int GetStateZeroDidirCount();
    int GetDidirCount();
    CVXDidirRecordList GetDidirList(); // a copy, without refreshing
    bool IsDidirListValid();

    // Tool states and descriptions.
    CVXToolState GetToolState(unsigned char didir);
    void SetToolState(const CVXToolState* state);
    void SetToolDescription(int key, const wchar_t* text);
    void SetToolDescriptionA(int key, const char* text);
    const wchar_t* GetToolDescription(unsigned char key);
    const char* GetToolDescriptionA(unsigned char key);
    void ClearToolDescriptions();

    // Windows.
    void AttachWindow(const CVXTraceRequest& window, bool flag);
    void AddAttachedWindow(const CVXTraceRequest& window, bool flag);
    void AnnounceWindow(const CVXTraceRequest& window, bool flag);
    void DetachWindow(const CVXTraceRequest& window);
    void StartTrace(const CVXTraceRequest& window);
    void StopTrace(const CVXTraceRequest& window);
    void SendWindowCommand21(const CVXTraceRequest& window, int first, int second);
    bool DecodeWindowMessage(ipc::MessageBufferIntf* message, int* x, int* y, int* value3, int* value4,
                             int* kind, CVXTraceRequest& window);
    CVXTraceRequest GetSecondaryWindow();
    CVXTraceRequest GetPrimaryWindow();
    std::vector<std::pair<CVXTraceRequest, bool>> GetAttachedWindows();
    bool GetWindowScreenRect(const CVXTraceRequest& window, int rect[4]);
    bool ClientToScreen(const CVXTraceRequest& window, int& x, int& y);
    bool ScreenToClient(const CVXTraceRequest& window, int& x, int& y);

    // Client flags, re-sent after a reconnection.
    void SetClientFlag(bool flag);
    void SetClientFlag144(bool flag);

    // General facade requests.
    bool RequestValues6(int* v1, int* v2, int* v3, int* v4);
    int RequestValue22();
    void SendCommand24();

    // Introspection for tests.
    bool IsSearching();
    static int GetManagerUseCount();

private:
    class CSearch;
    friend class CVXSDKClientObject;

    void InitHandlerTable();
    void StartSearch(); // under m_finderLock
    void StopSearches(bool join);
    void ResetState();
    CVXSDK2EventHandler* General() { return m_general.load(); }
    CVXSDK2AdvancedEventHandler* Advanced() { return m_advanced.load(); }

    // Handlers of incoming messages.
    void OnContactProjected(int id, ipc::MessageBufferIntf* message);
    void OnContactWindow(int id, ipc::MessageBufferIntf* message);
    void OnContactNonProjected(int id, ipc::MessageBufferIntf* message);
    void OnContactAdvanced(int id, ipc::MessageBufferIntf* message);
    void OnDidirEventMessage(int id, ipc::MessageBufferIntf* message);
    void OnToolMessage(int id, ipc::MessageBufferIntf* message);
    void OnToolXmlMessage(int id, ipc::MessageBufferIntf* message);
    void OnDidirListMessage(int id, ipc::MessageBufferIntf* message);
    void OnServiceStringMessage(int id, ipc::MessageBufferIntf* message);
    void OnConnectedMessage(int id, ipc::MessageBufferIntf* message);
    void OnAdvanced57(int id, ipc::MessageBufferIntf* message);
    void OnAdvanced58(int id, ipc::MessageBufferIntf* message);
    void OnAdvanced59(int id, ipc::MessageBufferIntf* message);
    void OnAdvanced129(int id, ipc::MessageBufferIntf* message);
    void OnAdvanced160(int id, ipc::MessageBufferIntf* message);
    void OnRawData(int id, ipc::MessageBufferIntf* message);

    const VXSDKWaits m_waits;
    const int32_t m_clientId;

    std::atomic<CVXSDK2EventHandler*> m_general{nullptr};
    std::atomic<CVXSDK2AdvancedEventHandler*> m_advanced{nullptr};
    std::atomic<CVXSDK2DidirSettingsEventHandler*> m_settings{nullptr};
    std::atomic<CVXSDK2DiagEventHandler*> m_diag{nullptr};
    std::atomic<CVXSDK2TestEventHandler*> m_test{nullptr};

    std::array<Handler, size_t(DidirHandlerTableSize)> m_handlers{};

    ipc::CObjectPtr<CVXSDKClientObject> m_client;
    std::atomic<bool> m_closing{false};

    // Searches for the service: at most one runs; stopped ones wait here
    // until they can be joined away from the dispatch thread.
    std::mutex m_finderLock;
    std::unique_ptr<CSearch> m_search;
    std::vector<std::unique_ptr<CSearch>> m_retired;

    // Message queue.
    std::mutex m_queueLock;
    std::deque<ipc::CObjectPtr<ipc::MessageBufferIntf>> m_queue;

    // The one client mutex: board list, tool states, tool descriptions,
    // windows and flags. Readers copy; it is never held while a blocking
    // request waits.
    std::recursive_mutex m_stateLock;
    CVXDidirRecordList m_didirs;
    bool m_didirsValid = false;
    int64_t m_nextRefreshNs = 0;
    std::vector<CVXToolState> m_toolStates;
    std::vector<std::pair<int, std::unique_ptr<std::wstring>>> m_toolDescriptions;
    std::unique_ptr<char[]> m_narrowToolText;
    CVXTraceRequest m_primaryWindow;
    CVXTraceRequest m_secondaryWindow;
    bool m_traceWindow = false;
    unsigned char m_clientFlag = 0;
    unsigned char m_clientFlag144 = 0;

    // Attached windows, under their own lock.
    std::mutex m_windowLock;
    std::vector<std::pair<CVXTraceRequest, bool>> m_attached;
};
