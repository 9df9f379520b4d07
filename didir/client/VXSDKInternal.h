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
#include "didir/protocol/DidirReplies.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"
#include "didir/records/VXDidirRecord.h"

#include "ipc/IPCConnection.h"
#include "ipc/IPCDiscovery.h"
#include "ipc/IPCTypedMessages.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CVXSDKInternal;
class IVXWindowGeometry;
struct DidirMessageInfo;
namespace ipc
{
class CDidirSettingsMessage;
}

// The waits of the client. Tests shorten them; the defaults are the
// product's.
struct VXSDKWaits
{
    int32_t RequestTimeoutMs = 10000;  // every blocking request
    int32_t DiscoveryTimeoutMs = 2000; // the search at construction (0: none, the background search only)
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

    // ------------------------------------------------ advanced requests
    int GetPenIndicator(unsigned char board);
    void SetToolXml(const wchar_t* xml);
    void SetToolXml(const char* xml);
    // The array stays the client's until the next list with at least one
    // window, or the client's end.
    int GetServiceWindowList(CVXTraceRequest** windows);
    void SendAdvancedMessage130(int value);
    void SendAdvancedMessage161(int value, bool flag);
    void SendAdvancedMessage92();
    void SendAdvancedMessage96(int value);
    void SendAdvancedMessage55(long value);
    void SendAdvancedMessage56(long value);
    int RequestAdvancedValue94();
    bool RequestAdvancedFlag18(const wchar_t* text, bool flag);
    bool RequestAdvancedFlag18(const char* text, bool flag);
    int RequestAdvancedValue207(int value, const wchar_t* text);
    int RequestAdvancedValue207(int value, const char* text);

    // ------------------------------------------------ diagnostics requests
    void RequestCameraRegisters(int board);
    void RequestCameraSerialNumbers(int board, int part);
    void RequestVistrelFwVersions(int board, int part);
    void RequestVistrelFwChecksums(int board, int part);
    void RequestGBarFwVersions(int board, int component);
    void RequestGBarFwChecksums(int board);
    void SendControllerCommand(int board, unsigned char b1, unsigned char b2, unsigned char b3,
                               unsigned char b4);
    void GetServiceLogFile(wchar_t** path);
    void GetServiceLogFile(char** path);
    void ClearMessageLog();
    int GetLoggingMask();
    void SetLoggingMask(int mask);
    void SendReportFolder(const wchar_t* folder);
    void SendReportFolder(const char* folder);
    void QueryGlowbar(int item, int board);
    void SendGlowbarCommand(int command, int board, int value);
    int GetGlowbarSetting(int setting, int board);
    void EnableUsageMonitor(int enable);
    int IsUsageMonitorEnabled();
    void SetUsageLogFile(const wchar_t* path);
    void SetUsageLogFile(const char* path);
    void GetUsageLogFile(wchar_t** path);
    void GetUsageLogFile(char** path);
    void SendUsageLogCommand(int command);
    void SendDiagMessage60(int a, int b, int c, bool flag, const wchar_t* text);
    void SendDiagMessage60(int a, int b, int c, bool flag, const char* text);
    void SendDiagLong(int id, long value);   // 64, 65, 70, 105, 124, 127, 131 to 134
    void SendDiagInt(int id, int value);     // 86, 121, 125
    void SendDiag2Int(int id, int a, int b); // 68, 97, 138, 139
    void SendDiagMessage128(int value, unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4,
                            unsigned char b5);

    // ------------------------------------------------ test requests
    void SendTestMessage(int board, int code, int value);
    void SendRawDataToController(int board, int kind, const unsigned char* data, int length);

    // ------------------------------------------------ board settings: cached records
    // Edits the cached record of `board` (appended when unlisted) under the
    // client mutex, with `mask` as its change mask and 0 in every other
    // record, then sends a copy of the list as message 15.
    void EditDidirRecord(int board, int32_t mask, const std::function<void(CVXDidirRecord&)>& edit);
    void SetDidirState(int board, int state);
    void SetProjectedMode(int board, bool projected);
    void SetOrientPoints(int board, int rows, int columns, const int* points);
    void SetDidirExtent(int board, int a, int b, int c, int d);
    void SetDidirName(int board, const wchar_t* name);
    void SetDidirName(int board, const char* name);
    void SetDidirValues5(int board, int a, int b, int c, int d, int e);
    void SetDidirValues6(int board, int a, int b, int c, int d, int e);
    void SetDidirValues7(int board, int a, int b, int c, int d);
    void SetDidirValue9(int board, int value);
    void SetDidirFlag10(int board, bool value);
    void SetDidirValue11(int board, int value);
    void SetDidirValue12(int board, int value);
    void SetDidirValue13(int board, int value);
    void SetDidirFlag14(int board, bool value);
    void SetDidirFlag15(int board, bool value);
    void SetDidirFlag16(int board, bool value);
    void SetDidirFlag17(int board, bool value);
    void SetDidirFlag18(int board, bool value);
    void SetNonProjectedExtent(int board, int yOrigin, int xOrigin, int yRange, int xRange);
    // Group and name getters write nothing for an unlisted board.
    void GetDidirValues5(int board, int* a, int* b, int* c, int* d, int* e);
    void GetDidirValues6(int board, int* a, int* b, int* c, int* d, int* e);
    void GetDidirValues7(int board, int* a, int* b, int* c, int* d);
    void GetDidirName(int board, wchar_t** name);
    void GetDidirName(int board, char** name);
    void GetDidirExtent(int board, int* a, int* b, int* c, int* d);
    void GetNonProjectedExtent(int board, int* yOrigin, int* xOrigin, int* yRange, int* xRange);

    // ------------------------------------------------ board settings: service commands
    void SendCommand100(int value);
    void SendCommand101(int value);
    void SendCommand102(int value);
    void SendCommand103(int first, int second);
    void RequestValues191(int* first, int* second);
    void SetEdgeOrientPoints(int board, const CVXEdgeOrientPoints* points);
    bool GetAllow80PointOrient(int board);
    void SetAllow80PointOrient(int board, bool allow);
    void SetNamedValues(int board, const wchar_t* name, int v1, int v2, int v3, int v4, int v5);
    void SetNamedValues(int board, const char* name, int v1, int v2, int v3, int v4, int v5);
    void SetNamedString(int board, const wchar_t* name, int number, const wchar_t* text);
    void SetNamedString(int board, const char* name, int number, const char* text);
    void GetNamedValues(int board, const wchar_t* name, int* v1, int* v2, int* v3, int* v4, int* v5);
    void GetNamedValues(int board, const char* name, int* v1, int* v2, int* v3, int* v4, int* v5);
    void GetNamedString(int board, const wchar_t* name, int number, wchar_t** text);
    void GetNamedString(int board, const char* name, int number, char** text);
    void SetNamedString2(int board, const wchar_t* name, int number, const wchar_t* text);
    void SetNamedString2(int board, const char* name, int number, const char* text);
    void GetNamedString2(int board, const wchar_t* name, int number, wchar_t** text);
    void GetNamedString2(int board, const char* name, int number, char** text);
    int GetDidirSetting(int setting, int board);
    void SetDidirSetting(int setting, int board, int value);
    int AddSerialPort(const wchar_t* port);
    int AddSerialPort(const char* port);
    void EnumeratePnP(int board);
    void TestSwitchSetting(int board);
    bool QueryConnectionFlag193(int board);
    unsigned short QueryConnectionWord195(int board);
    bool IsUSBConnection(int board);
    unsigned short QueryConnectionWord199(int board);
    unsigned short QueryConnectionWord201(int board);
    void GetPortName(int board, wchar_t** name);
    void GetPortName(int board, char** name);
    int GetCameraSystemType(int board);
    void SetCameraSystemType(int board, int type);
    void Set3CameraSupportMode(int board, bool enabled);
    void Request3CameraSupportMode(int board);
    bool GetFlag172(int value);
    void SetFlag171(int value, bool flag);
    bool GetFlag168(int value);
    void SetFlag170(int value, bool flag);
    bool GetFlag217(int value);
    void SetFlag219(int value, bool flag);
    void GetServiceFlags154(bool* first, bool* second);
    void SetServiceFlags158(bool first, bool second);
    bool GetServiceFlag184();
    void SetServiceFlag186(bool flag);
    void GetServiceString156(wchar_t** text);
    void GetServiceString156(char** text);
    void SetServiceString159(const wchar_t* text);
    void SetServiceString159(const char* text);
    void SendValue164(int value);
    void SendValue166(int value);
    void SendValue227(int value);
    void SendValues106(int first, int second);
    void SendValues165(int first, int second);
    void SendValues174(int first, int second);
    void SendValues175(int first, int second);
    void SendValues220(int first, int second);
    int GetValue176(int value);
    int GetValue181(int value);
    void SetString178(int value, const wchar_t* text);
    void SetString178(int value, const char* text);
    void GetString179(int value, wchar_t** text);
    void GetString179(int value, char** text);
    int GetIndexedValue152(int first, int second, bool flag);
    void SetIndexedValue151(int first, int second, bool flag, int value);
    void GetIndexedString149(int first, int second, wchar_t** text);
    void GetIndexedString149(int first, int second, char** text);
    void SetIndexedString148(int first, int second, const wchar_t* text);
    void SetIndexedString148(int first, int second, const char* text);
    void SetOrientData(const CVXOrientData& data);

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

    // Sending helpers of the request families.
    void PostInts(int32_t id, std::initializer_list<int32_t> values); // class as the table names it
    void PostText(int32_t id, const wchar_t* text);
    void PostTextA(int32_t id, const char* text);
    // Blocking integer request: no arguments = empty request, else an integer
    // list; the reply read strictly into out[0..count).
    DidirReply RequestInts(int32_t id, const std::vector<int32_t>* args, int count, int32_t* out);
    // Blocking text request (rule S): true when the reply is to be stored;
    // `strict`: an undecodable reply is not, else it counts as one without text.
    bool RequestTextReply(int32_t id, const std::vector<int32_t>* args, bool strict,
                          ipc::CObjectPtr<ipc::CStringResponseMessage>& response);
    // The wide and the direct narrow form (rule N direct) of the text request.
    void RequestWideText(int32_t id, const std::vector<int32_t>* args, bool strict, wchar_t** text);
    void RequestNarrowText(int32_t id, const std::vector<int32_t>* args, bool strict, char** text);
    void RequestNamedString(int32_t id, int board, const wchar_t* name, int number, wchar_t** text);
    void SendNamedString(int32_t id, int board, const wchar_t* name, int number, const wchar_t* text);
    CVXSDK2DidirSettingsEventHandler* Settings() { return m_settings.load(); }
    CVXSDK2DiagEventHandler* Diag() { return m_diag.load(); }
    CVXSDK2TestEventHandler* Test() { return m_test.load(); }

    // How the client handles one incoming id: `handle` receives the typed
    // message of the class that the message table's row for the id names,
    // already read from the body. Adding an incoming message is one row in
    // the message table and one entry here (VXSDKInternalEvents.cpp).
    struct IncomingHandler
    {
        int32_t id;
        std::function<void(CVXSDKInternal&, ipc::MessageIntf&)> handle;
        const DidirMessageInfo* message = nullptr; // the table's row (filled in from the id)
    };
    static const std::vector<IncomingHandler>& IncomingHandlers();

    // Handlers of the incoming messages that change the client's state or
    // choose among several callbacks.
    void OnContactProjected(ipc::CVariableIntMessage& message);
    void OnContactWindow(ipc::CVariableIntMessage& message);
    void OnContactNonProjected(ipc::CVariableIntMessage& message);
    void OnContactAdvanced(ipc::CVariableIntMessage& message);
    void OnDidirEventMessage(ipc::C2IntMessage& message);
    void OnToolMessage(ipc::CToolMessage& message);
    void OnToolXmlMessage(ipc::C1i1StringMessage& message);
    void OnDidirListMessage(ipc::CDidirSettingsMessage& message);
    void OnServiceStringMessage(ipc::CStringMessage& message);
    void OnConnectedMessage(ipc::CEmptyMessage& message);
    void OnRawData(ipc::C2IBufMessage& message);

    const VXSDKWaits m_waits;
    const int32_t m_clientId;

    std::atomic<CVXSDK2EventHandler*> m_general{nullptr};
    std::atomic<CVXSDK2AdvancedEventHandler*> m_advanced{nullptr};
    std::atomic<CVXSDK2DidirSettingsEventHandler*> m_settings{nullptr};
    std::atomic<CVXSDK2DiagEventHandler*> m_diag{nullptr};
    std::atomic<CVXSDK2TestEventHandler*> m_test{nullptr};

    // The handler of each id that can be dispatched, or null.
    std::array<const IncomingHandler*, size_t(DidirHandlerTableSize)> m_handlers{};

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

    // The last window list of GetServiceWindowList.
    std::unique_ptr<CVXTraceRequest[]> m_serviceWindows;
};
