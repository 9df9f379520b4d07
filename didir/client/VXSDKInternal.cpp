/*
 * Implements the client side of the board-service link. It finds the service's port, either by a
 * blocking discovery call or by a background `CSearch` thread, and connects through a process-wide
 * `CConnectionManager` that is counted by its users. Incoming buffers are queued, then drained by
 * `ProcessMessages`, which decodes each by its id through a handler table and raises the
 * registered callback interfaces. The object caches the board list, tool states, tool descriptions
 * and the attached and trace windows under `m_stateLock` and `m_windowLock`. On every
 * (re)connection `OnConnectedMessage` replays the remembered flags and windows. Blocking requests
 * go through `SendAndWait` with the request timeout fixed at construction.
 */
#include "didir/client/VXSDKInternal.h"

#include "didir/client/VXWindowGeometry.h"
#include "didir/protocol/DidirRecordMessages.h"
#include "didir/protocol/DidirMessageTable.h"

#include "ipc/IPCVariableData.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace ipc;

namespace
{
// Process-wide: the connection manager and its users, the shared instance.
std::mutex g_connectionLock;
// Shared by every instance built with `Connect` set; `g_managerUses` counts them, and the last
// destructor deletes the manager.
CConnectionManager* g_manager = nullptr;
int g_managerUses = 0;

std::mutex g_sharedLock;
// Created by the first `GetSharedInstance`, deleted when `g_sharedUses` falls to zero in
// `ReleaseSharedInstance`.
CVXSDKInternal* g_shared = nullptr;
int g_sharedUses = 0;

std::mutex g_waitsLock;
// Each instance copies these settings once in its constructor, so `SetWaits` affects only
// instances created afterwards.
VXSDKWaits g_waits;
// Null falls back to `VXGetXWindowGeometry`, so a set geometry overrides it process-wide until it
// is reset to null.
std::atomic<IVXWindowGeometry*> g_geometry{nullptr};

const char* DefaultHost()
{
    return DiscoveryInterface;
}

int64_t NowNs()
{
    // Uses the steady clock, so the refresh backoff deadline is not moved by wall-clock changes.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

IVXWindowGeometry* Geometry()
{
    IVXWindowGeometry* geometry = g_geometry.load();
    return geometry ? geometry : VXGetXWindowGeometry();
}

// An empty message of the class of the table's row, filled from the body;
// false when the body does not read as that class.
bool DecodeIncoming(const DidirMessageInfo& row, MessageBufferIntf* body, CObjectPtr<MessageIntf>& typed)
{
    CreateEmptyDidirMessage(row, typed);
    // A row whose class cannot be created leaves `typed` null, which yields false without reading
    // the body.
    return typed && typed->Deserialize(body);
}

// The five values and the window of a message 118.
void ReadWindowMessage(CVariableIntMessage& message, int* x, int* y, int* value3, int* value4, int* kind,
                       CVXTraceRequest& window)
{
    int windowId = 0;
    // The sixth value is the window id, stored into `window` as an unsigned 32-bit value.
    message.GetValues(6, x, y, value3, value4, kind, &windowId);
    window.Set(uint32_t(windowId));
}

unsigned char LowByte(int value)
{
    // For example, 300 (0x12C) becomes 44 (0x2C), and -1 becomes 255.
    return static_cast<unsigned char>(value & 0xFF);
}
} // namespace

// ---------------------------------------------------------------- client object

CVXSDKClientObject::CVXSDKClientObject(CVXSDKInternal* owner, int32_t clientId)
    : m_owner(owner), m_clientId(clientId)
{
}

void CVXSDKClientObject::Detach()
{
    // Taking `m_ownerLock` makes Detach wait for a callback already inside `OnIncomingData` or
    // `OnDisconnected`. After it returns, none of them reaches the owner.
    CCriticalSectionProtectScope scope(&m_ownerLock);
    m_owner = nullptr;
}

void CVXSDKClientObject::OnConnected()
{
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, m_clientId);
    // Sent on every connection, so the service learns the client id again after a reconnect.
    SendMessage(registration);
}

void CVXSDKClientObject::OnIncomingData(MessageBufferIntf* body)
{
    CCriticalSectionProtectScope scope(&m_ownerLock);
    if (m_owner)
        m_owner->OnIncomingMessage(body);
}

void CVXSDKClientObject::OnDisconnected()
{
    CCriticalSectionProtectScope scope(&m_ownerLock);
    if (m_owner)
        m_owner->OnDisconnected();
}

// ---------------------------------------------------------------- search

// Waits for the service's discovery reply or announcement and connects. It
// also sends discovery queries, the first at once, then at growing
// intervals, so a service that is already up is found without waiting for
// an announcement. Runs until it connects or is told to stop.
class CVXSDKInternal::CSearch : public CServerFinderCallbackIntf
{
public:
    // `m_firstMs` is at least 1 so the first query wait is never zero. `m_maxMs` is raised to the
    // given `firstMs` when it is smaller.
    CSearch(CVXSDKInternal* owner, int32_t firstMs, int32_t maxMs)
        : m_owner(owner), m_firstMs(std::max(firstMs, 1)), m_maxMs(std::max(maxMs, firstMs))
    {
    }
    ~CSearch() override
    {
        // Destroying a CSearch blocks until its thread has left `Run`, unless the destructor runs
        // on that same thread.
        RequestStop();
        Join();
    }

    void Start()
    {
        // The thread uses `this`, which the destructor's join keeps alive until `Run` returns.
        m_thread = std::thread([this] { Run(); });
    }
    void RequestStop()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under `m_lock` and broadcast, so both the query wait in `Run` and `Pause` wake at
        // once.
        m_stop = true;
        m_changed.notify_all();
    }
    void Join()
    {
        // Joining the current thread would throw `std::system_error`, so a search ended from its
        // own thread is left unjoined here.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }
    bool IsDone() const { return m_done.load(); }

    void OnServerFound(uint16_t port) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Called from the finder; the port is only recorded here, and `Run` does the connecting on
        // the search thread.
        m_port = port;
        m_reported = true;
        m_changed.notify_all();
    }

private:
    // Waits up to `ms`; false when told to stop.
    bool Pause(int32_t ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Only a stop request ends the pause early. A port reported meanwhile stays in
        // `m_reported` and is picked up by the next finder round.
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
        return !m_stop;
    }
    void Grow(int32_t& interval)
    {
        // Doubles the interval until it reaches `m_maxMs`. The `> m_maxMs / 2` test avoids
        // overflow from doubling. For example, with a maximum of 8000: 1000→2000→4000→8000→8000,
        // and 5000 jumps straight to 8000.
        interval = std::min(m_maxMs, interval > m_maxMs / 2 ? m_maxMs : interval * 2);
    }

    void Run()
    {
        int32_t interval = m_firstMs;
        for (;;)
        {
            uint16_t port = 0;
            try
            {
                // A new finder is built for each outer round. If building or starting it throws,
                // the catch below lets the loop pause and try again.
                CServerFinder finder(DefaultHost(), DidirServiceId, this);
                finder.Start();
                for (;;)
                {
                    // A query is sent on every inner round, so queries go out at once, then after
                    // interval, 2×interval and so on, up to the maximum.
                    finder.SendQuery();
                    std::unique_lock<std::mutex> lock(m_lock);
                    m_changed.wait_for(lock, std::chrono::milliseconds(interval),
                                       [this] { return m_stop || m_reported; });
                    if (m_stop)
                        break;
                    if (m_reported)
                    {
                        port = m_port;
                        break;
                    }
                    lock.unlock();
                    Grow(interval);
                }
            }
            catch (CExceptionBase& e)
            {
                e.Trace();
            }
            catch (std::exception&)
            {
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_reported = false; // the stopped finder reports 0 as it ends
                if (m_stop)
                    break;
            }
            // A port of 0 means no report arrived this round. A failed connect, including one
            // refused because the client is closing, falls through to a longer pause and a new
            // finder.
            if (port != 0 && m_owner->ConnectToPort(port))
                break;
            if (!Pause(interval))
                break;
            Grow(interval);
        }
        // Lets `StartSearch` and `IsSearching` see that the thread has ended and can be joined
        // without blocking.
        m_done.store(true);
    }

    CVXSDKInternal* m_owner;
    const int32_t m_firstMs;
    const int32_t m_maxMs;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_reported = false;
    uint16_t m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// ---------------------------------------------------------------- life cycle

CVXSDKInternal::CVXSDKInternal(int clientId) : m_waits(GetWaits()), m_clientId(clientId)
{
    // The handler table is ready before the client object exists, so the first incoming message
    // already finds its handler.
    InitHandlerTable();
    m_client = new CVXSDKClientObject(this, clientId);
    // With `Connect` off, the instance has a client object but no manager use and no search, so it
    // never connects.
    if (!m_waits.Connect)
        return;

    std::lock_guard<std::mutex> lock(g_connectionLock);
    if (!g_manager)
    {
        try
        {
            // A failed manager creation is only traced; the instance then stays unconnected and
            // starts no search.
            g_manager = new CConnectionManager();
        }
        catch (CExceptionBase& e)
        {
            e.Trace();
        }
    }
    if (!g_manager)
        return;
    ++g_managerUses;
    g_manager->SetHandshakeTimeout(m_waits.HandshakeTimeoutMs);
    // No wait at all: the search below connects in the background.
    const uint16_t port =
        m_waits.DiscoveryTimeoutMs > 0
            ? FindServerPort(DefaultHost(), DidirServiceId, uint32_t(m_waits.DiscoveryTimeoutMs))
            : 0;
    // This path connects directly, not through `ConnectToPort`, so no `DidirMsgConnected` is
    // queued for this first connection.
    if (port != 0 && g_manager->ConnectClientObject(m_client, DefaultHost(), port, DidirServiceId, true))
        return;
    std::lock_guard<std::mutex> finderLock(m_finderLock);
    // `StartSearch` expects `m_finderLock` to be held by the caller, as it is here and in
    // `OnDisconnected`.
    StartSearch();
}

CVXSDKInternal::~CVXSDKInternal()
{
    // Set first: from now on, `ConnectToPort` refuses, `OnDisconnected` starts no new search and
    // `OnConnectedMessage` does nothing.
    m_closing.store(true);
    // Handlers are dropped before the teardown, so no callback runs into an object the caller may
    // already be destroying.
    m_general.store(nullptr);
    m_advanced.store(nullptr);
    m_settings.store(nullptr);
    m_diag.store(nullptr);
    m_test.store(nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_primaryWindow.Clear();
    }
    // No search may connect again while the connection is closed below.
    StopSearches(true);
    // Blocks for at most the request timeout when the service does not answer.
    SendClose();
    {
        std::lock_guard<std::mutex> lock(m_windowLock);
        m_attached.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_connectionLock);
        if (g_manager)
            g_manager->DisconnectClientObject(m_client);
        // Detached under `g_connectionLock` after the disconnect, so a late callback from the
        // manager no longer reaches this half-destroyed object.
        m_client->Detach();
    }
    // A second pass joins any search that was retired while the connection was being closed.
    StopSearches(true);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
    }
    if (m_waits.Connect)
    {
        std::lock_guard<std::mutex> lock(g_connectionLock);
        // The last connecting instance deletes the manager; the others only drop their use.
        if (g_manager && --g_managerUses < 1)
        {
            delete g_manager;
            g_manager = nullptr;
            g_managerUses = 0;
        }
    }
    ClearToolDescriptions();
}

CVXSDKInternal* CVXSDKInternal::GetSharedInstance(int clientId)
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    // Only the first caller's `clientId` is used; later callers get the existing instance whatever
    // id they pass.
    if (!g_shared)
        g_shared = new CVXSDKInternal(clientId);
    ++g_sharedUses;
    return g_shared;
}

void CVXSDKInternal::ReleaseSharedInstance()
{
    CVXSDKInternal* last = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        // A release with no shared instance is ignored, so an extra release does not delete
        // anything.
        if (!g_shared)
            return;
        if (--g_sharedUses <= 0)
        {
            last = g_shared;
            g_shared = nullptr;
            g_sharedUses = 0;
        }
    }
    // Deleted outside `g_sharedLock` because the destructor blocks on the close request and on
    // joining searches.
    delete last;
}

void CVXSDKInternal::SetWaits(const VXSDKWaits& waits)
{
    std::lock_guard<std::mutex> lock(g_waitsLock);
    g_waits = waits;
}

VXSDKWaits CVXSDKInternal::GetWaits()
{
    std::lock_guard<std::mutex> lock(g_waitsLock);
    return g_waits;
}

void CVXSDKInternal::SetWindowGeometry(IVXWindowGeometry* geometry)
{
    g_geometry.store(geometry);
}

int CVXSDKInternal::GetManagerUseCount()
{
    std::lock_guard<std::mutex> lock(g_connectionLock);
    // Reports 0 whenever no manager exists, even if uses were counted.
    return g_manager ? g_managerUses : 0;
}

// ---------------------------------------------------------------- connection

bool CVXSDKInternal::IsConnected()
{
    return m_client && m_client->IsConnected();
}

bool CVXSDKInternal::IsSearching()
{
    std::lock_guard<std::mutex> lock(m_finderLock);
    return m_search && !m_search->IsDone();
}

bool CVXSDKInternal::ConnectToPort(uint16_t port)
{
    // Port 0 is never valid, and a closing client must not reconnect.
    if (port == 0 || m_closing.load())
        return false;
    CConnectionManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_connectionLock);
        // Only the pointer is copied under the lock, so the connect itself does not hold
        // `g_connectionLock`.
        manager = g_manager;
    }
    if (!manager)
        return false;
    // An existing connection counts as success, so a second search that finds the port does not
    // connect twice.
    if (IsConnected())
        return true;
    if (!manager->ConnectClientObject(m_client, DefaultHost(), port, DidirServiceId, true))
        return false;
    // Returns true so the search ends, but skips the connected notice for a client that is going
    // away.
    if (m_closing.load())
        return true;
    CObjectPtr<CEmptyMessage> connected;
    CEmptyMessage::Create(connected, DidirMsgConnected);
    CObjectPtr<MessageBufferIntf> body;
    connected->Serialize(body);
    // A synthetic `DidirMsgConnected` goes through the normal queue, so `OnConnectedMessage`
    // replays flags and windows exactly as for a message from the service.
    OnIncomingMessage(body);
    return true;
}

void CVXSDKInternal::StartSearch()
{
    // Searches that have ended are joined here; one still running (it may
    // wait in a blocking request that only the dispatch thread, which may be
    // the caller, can answer) stays until it ends or the client goes.
    for (auto it = m_retired.begin(); it != m_retired.end();)
    {
        if ((*it)->IsDone())
            it = m_retired.erase(it);
        else
            ++it;
    }
    if (m_search)
    {
        // The old search is only asked to stop and kept in `m_retired`. Joining it here could
        // block the dispatch thread that `OnDisconnected` runs on.
        m_search->RequestStop();
        m_retired.push_back(std::move(m_search));
    }
    try
    {
        // `m_search` is set only after `Start` succeeds. If the thread cannot be created,
        // `std::system_error` is caught below and no search runs.
        std::unique_ptr<CSearch> search(new CSearch(this, m_waits.SearchFirstMs, m_waits.SearchMaxMs));
        search->Start();
        m_search = std::move(search);
    }
    catch (std::exception&)
    {
        IPCTrace("CVXSDKInternal: cannot start the search for the board service.\n");
    }
}

void CVXSDKInternal::StopSearches(bool join)
{
    std::vector<std::unique_ptr<CSearch>> stopped;
    {
        std::lock_guard<std::mutex> lock(m_finderLock);
        if (m_search)
            m_retired.push_back(std::move(m_search));
        // Every retired search is told to stop, including those not yet ended.
        for (auto& search : m_retired)
            search->RequestStop();
        if (join)
            stopped.swap(m_retired);
    }
    // Destroying the `unique_ptr`s runs each `CSearch` destructor, which joins its thread. Doing
    // that outside `m_finderLock` lets a search still in `ConnectToPort` finish.
    stopped.clear(); // joins, outside the finder lock
}

// Runs on the IPC library's dispatch thread: it never joins a thread.
void CVXSDKInternal::OnDisconnected()
{
    {
        std::lock_guard<std::mutex> lock(m_finderLock);
        if (m_closing.load())
        {
            if (m_search)
            {
                m_search->RequestStop();
                m_retired.push_back(std::move(m_search));
            }
        }
        else
            StartSearch();
    }
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // An invalid list makes the next reader that calls `EnsureDidirList` ask the service again
    // after reconnecting.
    m_didirsValid = false;
    m_didirs.clear();
}

// ---------------------------------------------------------------- sending

void CVXSDKInternal::SendMessage(MessageIntf* message)
{
    if (m_client && message)
        m_client->SendMessage(message);
}

void CVXSDKInternal::SendAndWait(CBlockingRequestMessageBase* request, CObjectPtr<MessageBufferIntf>& reply)
{
    // Cleared first, so a missing client or a timed-out request leaves the caller a null reply.
    reply.Reset();
    if (m_client && request)
        m_client->SendAndWait(request, reply, m_waits.RequestTimeoutMs);
}

void CVXSDKInternal::SendClose()
{
    CObjectPtr<CEmptyRequestMessage> request;
    CEmptyRequestMessage::Create(request, DidirMsgCloseRequest, DidirMsgCloseResponse);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
}

// ---------------------------------------------------------------- dispatch

void CVXSDKInternal::InitHandlerTable()
{
    // Rows without a message class or with an id outside the table are skipped. A later row with
    // the same id replaces an earlier one.
    m_handlers.fill(nullptr);
    for (const IncomingHandler& handler : IncomingHandlers())
        if (handler.message && handler.id >= 0 && size_t(handler.id) < m_handlers.size())
            m_handlers[size_t(handler.id)] = &handler;
}

void CVXSDKInternal::QueueMessage(MessageBufferIntf* message)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Messages are handled in arrival order: appended here, taken from the front in
    // `ProcessMessages`.
    m_queue.emplace_back(message);
}

int CVXSDKInternal::OnIncomingMessage(MessageBufferIntf* message)
{
    QueueMessage(message);
    CVXSDK2EventHandler* general = General();
    // When the general handler returns true, the message stays queued for a later
    // `ProcessMessages` call, and 1 is returned.
    if (general && general->OnMessageReceived())
        return 1;
    // -1 drains the whole queue on the receiving thread, including messages queued earlier and
    // deferred.
    return ProcessMessages(-1);
}

// `count` 0 does nothing. A negative count drains until the queue is empty, because it is only
// decremented when positive. A positive count handles at most that many. For example, `count` 2
// with 5 queued handles two and returns 3. An empty queue returns 0.
int CVXSDKInternal::ProcessMessages(int count)
{
    if (count == 0)
        return 0;
    for (;;)
    {
        CObjectPtr<MessageBufferIntf> message;
        size_t remaining = 0;
        {
            // The queue lock is released before the handler runs, so a handler or callback may
            // queue more messages without deadlock.
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty())
                return 0;
            message = std::move(m_queue.front());
            m_queue.pop_front();
            remaining = m_queue.size();
            if (count > 0)
                --count;
        }
        const int32_t id = CMessageCommonBase::PeekMessageId(message);
        const IncomingHandler* handler =
            id >= 0 && size_t(id) < m_handlers.size() ? m_handlers[size_t(id)] : nullptr;
        if (handler)
        {
            // A handler (or a callback it raises) that throws loses its own
            // message only.
            try
            {
                CObjectPtr<MessageIntf> typed;
                // A body that does not decode as its class is dropped silently.
                if (DecodeIncoming(*handler->message, message, typed))
                    handler->handle(*this, *typed);
            }
            catch (...)
            {
                IPCTrace("CVXSDKInternal: the handler of message %d failed.\n", int(id));
            }
        }
        if (count == 0)
            return int(remaining);
    }
}

size_t CVXSDKInternal::GetQueuedCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.size();
}

// ---------------------------------------------------------------- handlers

void CVXSDKInternal::OnContactProjected(CVariableIntMessage& message)
{
    int x = 0, y = 0, value3 = 0, value4 = 0, kind = 0;
    message.GetValues(5, &x, &y, &value3, &value4, &kind);
    CVXSDK2EventHandler* general = General();
    // Projected contacts only know kinds 1 to 3; any other kind raises nothing.
    if (!general || kind < 1 || kind > 3)
        return;
    // Coordinates become relative to the primary window. They stay in screen space when the
    // window's rectangle cannot be obtained.
    ScreenToClient(GetPrimaryWindow(), x, y);
    if (kind == 1)
        general->OnXYDown(x, y, value3, value4);
    else if (kind == 2)
        general->OnXYMove(x, y, value3, value4);
    else
        general->OnXYUp(x, y, value3, value4);
}

void CVXSDKInternal::OnContactWindow(CVariableIntMessage& message)
{
    int x = 0, y = 0, value3 = 0, value4 = 0, kind = 0;
    CVXTraceRequest window;
    ReadWindowMessage(message, &x, &y, &value3, &value4, &kind, window);
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // The contact's window is exposed through `GetSecondaryWindow` only while the callbacks
        // below run.
        m_secondaryWindow = window;
    }
    struct ClearSecondary
    {
        CVXSDKInternal* self;
        ~ClearSecondary()
        {
            std::lock_guard<std::recursive_mutex> lock(self->m_stateLock);
            self->m_secondaryWindow.Clear();
        }
    } clear{this};
    ScreenToClient(window, x, y);
    CVXSDK2EventHandler* general = General();
    if (!general)
        return;
    switch (kind)
    {
    case 1:
        general->OnXYDown(x, y, value3, value4);
        break;
    case 2:
        general->OnXYMove(x, y, value3, value4);
        break;
    case 3:
        general->OnXYUp(x, y, value3, value4);
        break;
    case 4:
        general->OnXYKind4(x, y, value3, value4);
        break;
    default:
        break;
    }
}

void CVXSDKInternal::OnContactNonProjected(CVariableIntMessage& message)
{
    int x = 0, y = 0, value3 = 0, value4 = 0, kind = 0;
    // Non-projected contacts get no window conversion; the coordinates go out as received.
    message.GetValues(5, &x, &y, &value3, &value4, &kind);
    CVXSDK2EventHandler* general = General();
    if (!general)
        return;
    switch (kind)
    {
    case 1:
        general->OnXYNonProjectedDown(x, y, value3, value4);
        break;
    case 2:
        general->OnXYNonProjectedMove(x, y, value3, value4);
        break;
    case 3:
        general->OnXYNonProjectedUp(x, y, value3, value4);
        break;
    case 4:
        general->OnXYNonProjectedKind4(x, y, value3, value4);
        break;
    default:
        break;
    }
}

void CVXSDKInternal::OnContactAdvanced(CVariableIntMessage& message)
{
    int x = 0, y = 0, value3 = 0, value4 = 0, kind = 0;
    // Advanced contacts are also passed on untranslated.
    message.GetValues(5, &x, &y, &value3, &value4, &kind);
    CVXSDK2AdvancedEventHandler* advanced = Advanced();
    if (!advanced)
        return;
    switch (kind)
    {
    case 1:
        advanced->OnAdvXYDown(x, y, value3, value4);
        break;
    case 2:
        advanced->OnAdvXYMove(x, y, value3, value4);
        break;
    case 3:
        advanced->OnAdvXYUp(x, y, value3, value4);
        break;
    case 4:
        advanced->OnAdvXYKind4(x, y, value3, value4);
        break;
    default:
        break;
    }
}

void CVXSDKInternal::OnDidirEventMessage(C2IntMessage& message)
{
    int32_t board = 0, code = 0;
    message.GetValues(&board, &code);
    if (CVXSDK2EventHandler* general = General())
    {
        // Codes 1 to 4 raise the general numbered callbacks. Codes 5 to 8 raise the advanced
        // numbered callbacks. Every code also goes to `OnDidirEvent` on the advanced handler. For
        // example, code 2 raises `OnDidirEvent2(board)` and `OnDidirEvent(2, board)`.
        switch (code)
        {
        case 1:
            general->OnDidirEvent1(board);
            break;
        case 2:
            general->OnDidirEvent2(board);
            break;
        case 3:
            general->OnDidirEvent3(board);
            break;
        case 4:
            general->OnDidirEvent4(board);
            break;
        default:
            break;
        }
    }
    if (CVXSDK2AdvancedEventHandler* advanced = Advanced())
    {
        switch (code)
        {
        case 5:
            advanced->OnDidirEvent5(board);
            break;
        case 6:
            advanced->OnDidirEvent6(board);
            break;
        case 7:
            advanced->OnDidirEvent7(board);
            break;
        case 8:
            advanced->OnDidirEvent8(board);
            break;
        default:
            break;
        }
        advanced->OnDidirEvent(code, board);
    }
}

void CVXSDKInternal::OnToolMessage(CToolMessage& message)
{
    CVXToolState state;
    uint32_t colour = 0, value4 = 0;
    // Colour and `value4` travel as unsigned values and are stored as `int32_t`, matching the
    // casts in `SetToolState`.
    message.GetValues(&state.DidirId, &state.ToolType, &colour, &state.Value5, &value4, &state.Value6,
                      &state.Width);
    state.Color = int32_t(colour);
    state.Value4 = int32_t(value4);
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        bool matched = false;
        // Every cached record with the same `DidirId` is replaced. An unseen id is appended, which
        // `GetToolState` then finds.
        for (CVXToolState& record : m_toolStates)
            if (record.DidirId == state.DidirId)
            {
                record = state;
                matched = true;
            }
        if (!matched)
            m_toolStates.push_back(state);
    }
    CVXSDK2EventHandler* general = General();
    if (!general)
        return;
    // Tool types outside 0 to 5 are still cached but raise no callback.
    switch (state.ToolType)
    {
    case 0:
        general->OnToolKind0(state.DidirId);
        break;
    case 1:
        general->OnToolKind1(state.DidirId);
        break;
    case 2:
        general->OnToolKind2(state.DidirId);
        break;
    case 3:
        general->OnToolKind3(state.DidirId);
        break;
    case 4:
        general->OnToolKind4(state.DidirId);
        break;
    case 5:
        general->OnToolKind5(state.DidirId);
        break;
    default:
        break;
    }
}

void CVXSDKInternal::OnToolXmlMessage(C1i1StringMessage& message)
{
    // The description is stored before the callbacks, so a callback that calls
    // `GetToolDescription` already sees the new text.
    SetToolDescription(message.GetValue(), message.GetWideString());
    if (CVXSDK2EventHandler* general = General())
        general->OnToolXml(message.GetValue(), message.GetWideString());
    // `General()` is read again for each callback, so a handler removed by the first callback does
    // not get the second.
    if (CVXSDK2EventHandler* general = General())
        general->OnToolXmlA(message.GetValue(), message.GetString());
}

// The list counts as valid only once a message 15 has been read: a
// malformed one leaves an invalid list invalid, so the next reader asks.
void CVXSDKInternal::OnDidirListMessage(CDidirSettingsMessage& message)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_didirsValid = true;
        m_didirs = message.GetRecords();
    }
    if (CVXSDK2EventHandler* general = General())
        general->OnDidirStatusChanged();
}

void CVXSDKInternal::OnServiceStringMessage(CStringMessage& message)
{
    if (CVXSDK2EventHandler* general = General())
        general->OnServiceString(message.GetWideString());
    if (CVXSDK2EventHandler* general = General())
        general->OnServiceStringA(message.GetString());
}

void CVXSDKInternal::OnConnectedMessage(CEmptyMessage&)
{
    // A closing client ignores the connect notice, so it sends nothing during teardown.
    if (m_closing.load())
        return;
    unsigned char clientFlag = 0, clientFlag144 = 0;
    bool traceWindow = false;
    CVXTraceRequest primary;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // Clearing validity and the backoff forces `EnsureDidirList` to ask the service for the
        // board list now.
        m_didirsValid = false;
        m_nextRefreshNs = 0;
    }
    EnsureDidirList();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        clientFlag = m_clientFlag;
        clientFlag144 = m_clientFlag144;
        traceWindow = m_traceWindow;
        primary = m_primaryWindow;
    }
    // The flag is sent only when set, restoring the remembered state on the new connection.
    if (clientFlag != 0)
    {
        CObjectPtr<CIntMessage> flag;
        CIntMessage::Create(flag, DidirMsgClientFlag, int32_t(clientFlag));
        SendMessage(flag);
    }
    // In trace mode only the trace restart is sent; the flag-144 state and the attached windows
    // are not replayed.
    if (traceWindow)
    {
        if (!primary.IsEmpty())
        {
            CObjectPtr<CVariableIntMessage> trace;
            CVariableIntMessage::Create(trace, DidirMsgStartTrace, 1, int(primary.GetWindow()));
            SendMessage(trace);
        }
        return;
    }
    // `m_windowLock` is held while announcing, so attaching or detaching cannot change the list
    // during the loop.
    std::lock_guard<std::mutex> lock(m_windowLock);
    if (clientFlag144 != 0)
    {
        CObjectPtr<CIntMessage> flag;
        CIntMessage::Create(flag, DidirMsgClientFlag144, 1);
        SendMessage(flag);
    }
    for (const auto& entry : m_attached)
        AnnounceWindow(entry.first, entry.second);
}

void CVXSDKInternal::OnRawData(C2IBufMessage& message)
{
    int32_t board = 0, kind = 0, length = 0;
    // The first call passes a null buffer to learn the length. The second fills a buffer of that
    // size. A length of zero or less gives the callback a null pointer and length 0.
    message.GetValues(&board, &kind, nullptr, &length);
    std::unique_ptr<unsigned char[]> data;
    if (length > 0)
    {
        data.reset(new unsigned char[size_t(length)]);
        message.GetValues(&board, &kind, data.get(), &length);
    }
    else
        length = 0;
    if (CVXSDK2AdvancedEventHandler* advanced = Advanced())
        advanced->OnRawDataFromController(board, kind, data.get(), length);
}

// ---------------------------------------------------------------- board list

void CVXSDKInternal::RefreshDidirList()
{
    // Read before the request: a failure only starts the backoff if the client was connected, so a
    // disconnected client asks again at the next read.
    const bool connected = IsConnected();
    CObjectPtr<CEmptyRequestMessage> request;
    CEmptyRequestMessage::Create(request, DidirMsgListRequest, DidirMsgListResponse);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    CObjectPtr<CDidirSettingsResponseMessage> response;
    // Built with the request's number, so the reply is read as the answer to this request.
    CDidirSettingsResponseMessage::Create(response, DidirMsgListResponse, request->GetRequestNumber(),
                                          nullptr);
    if (!reply || !response->Deserialize(reply))
    {
        // A service that did not answer is not asked again for a while:
        // readers keep the previous list meanwhile.
        if (connected)
        {
            std::lock_guard<std::recursive_mutex> lock(m_stateLock);
            // For example, a `RefreshBackoffMs` of 2000 sets the next refresh 2,000,000,000 ns
            // ahead. The list keeps its previous contents and validity meanwhile.
            m_nextRefreshNs = NowNs() + int64_t(m_waits.RefreshBackoffMs) * 1000000;
        }
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_didirsValid = true;
        m_nextRefreshNs = 0;
        m_didirs = response->GetRecords();
    }
    if (CVXSDK2EventHandler* general = General())
        general->OnDidirStatusChanged();
}

void CVXSDKInternal::EnsureDidirList()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // No request is sent while the list is valid or the backoff has not expired.
        if (m_didirsValid || NowNs() < m_nextRefreshNs)
            return;
    }
    RefreshDidirList();
}

CVXDidirRecord CVXSDKInternal::GetDidirRecord(int didirId)
{
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    for (const CVXDidirRecord& record : m_didirs)
        if (record.DidirId == didirId)
            return record;
    // An unknown id gets a default record instead of a failure.
    return CVXDidirRecord::MakeDefault(didirId);
}

int CVXSDKInternal::GetStateZeroDidirCount()
{
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return int(std::count_if(m_didirs.begin(), m_didirs.end(),
                             [](const CVXDidirRecord& record) { return record.StateCode == 0; }));
}

int CVXSDKInternal::GetDidirCount()
{
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return int(m_didirs.size());
}

CVXDidirRecordList CVXSDKInternal::GetDidirList()
{
    // Unlike the counting readers, this returns the cached list without refreshing it.
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_didirs;
}

bool CVXSDKInternal::IsDidirListValid()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_didirsValid;
}

// ---------------------------------------------------------------- tools

CVXToolState CVXSDKInternal::GetToolState(unsigned char didir)
{
    CVXToolState state = CVXToolState::MakeDefault(didir);
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // The last matching record wins, and an unknown id keeps the default.
    for (const CVXToolState& record : m_toolStates)
        if (record.DidirId == int32_t(didir))
            state = record;
    return state;
}

void CVXSDKInternal::SetToolState(const CVXToolState* state)
{
    if (!state)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // Only cached records are updated; an unknown id is not added, although the message is
        // still sent to the service.
        for (CVXToolState& record : m_toolStates)
            if (record.DidirId == state->DidirId)
                record = *state;
    }
    CObjectPtr<CToolMessage> message;
    CToolMessage::Create(message, DidirMsgTool, state->DidirId, state->ToolType, uint32_t(state->Color),
                         state->Value5, uint32_t(state->Value4), state->Value6, state->Width);
    SendMessage(message);
}

void CVXSDKInternal::SetToolDescription(int key, const wchar_t* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    bool found = false;
    for (auto& entry : m_toolDescriptions)
        if (entry.first == key)
        {
            // A null text stores an entry with no string, which `GetToolDescription` replaces with
            // the placeholder.
            entry.second.reset(text ? new std::wstring(text) : nullptr);
            found = true;
        }
    if (!found)
        m_toolDescriptions.emplace_back(key, text ? new std::wstring(text) : nullptr);
}

void CVXSDKInternal::SetToolDescriptionA(int key, const char* text)
{
    wchar_t* wide = nullptr;
    MultiByteToWideAlloc(text, wide);
    // The converted buffer is freed on return, after `SetToolDescription` has copied it into a
    // `std::wstring`.
    std::unique_ptr<wchar_t[]> hold(wide);
    SetToolDescription(key, wide);
}

const wchar_t* CVXSDKInternal::GetToolDescription(unsigned char key)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    const std::wstring* text = nullptr;
    // Entries are matched on the low byte of their key, so a key of 300 is found by a query for
    // 44. The last match wins.
    for (const auto& entry : m_toolDescriptions)
        if (LowByte(entry.first) == key)
            text = entry.second.get();
    // The pointer stays valid until the entry is replaced or the descriptions are cleared.
    if (text)
        return text->c_str();
    // The recursive `m_stateLock` lets this nested call lock again. The entry found is then the
    // matching one nearest the end of the list.
    SetToolDescription(key, L"<no_tool />");
    for (auto it = m_toolDescriptions.rbegin(); it != m_toolDescriptions.rend(); ++it)
        if (LowByte(it->first) == key && it->second)
            return it->second->c_str();
    return L"<no_tool />";
}

const char* CVXSDKInternal::GetToolDescriptionA(unsigned char key)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    char* narrow = nullptr;
    WideToMultiByteAlloc(GetToolDescription(key), narrow);
    // Each call replaces the held narrow copy, so a pointer from an earlier call becomes invalid.
    m_narrowToolText.reset(narrow);
    return m_narrowToolText.get();
}

void CVXSDKInternal::ClearToolDescriptions()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    m_toolDescriptions.clear();
    m_narrowToolText.reset();
}

// ---------------------------------------------------------------- windows

void CVXSDKInternal::AttachWindow(const CVXTraceRequest& window, bool flag)
{
    EnsureDidirList();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // The first window attached while none is primary becomes the primary, which is the one
        // projected contacts are converted against.
        if (m_primaryWindow.IsEmpty())
            m_primaryWindow = window;
    }
    if (window.IsEmpty())
        return;
    // Windows are not checked for duplicates; `DetachWindow` removes one matching entry per call.
    AddAttachedWindow(window, flag);
    AnnounceWindow(window, flag);
}

void CVXSDKInternal::AddAttachedWindow(const CVXTraceRequest& window, bool flag)
{
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_attached.emplace_back(window, flag);
}

void CVXSDKInternal::AnnounceWindow(const CVXTraceRequest& window, bool flag)
{
    // Two typed values: the window id as an unsigned long and the flag as a bool.
    CVariableData values(2, int(VariableDataUnsignedLong), int(window.GetWindow()), int(VariableDataBool),
                         int(flag ? 1 : 0));
    CObjectPtr<CVariableDataAsyncMessage> message;
    CVariableDataAsyncMessage::Create(message, DidirMsgAnnounceWindow, &values);
    SendMessage(message);
}

void CVXSDKInternal::DetachWindow(const CVXTraceRequest& window)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // The primary is cleared even when the window is not in the attached list.
        if (window == m_primaryWindow)
            m_primaryWindow.Clear();
    }
    if (window.IsEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_windowLock);
        auto it = std::find_if(m_attached.begin(), m_attached.end(),
                               [&](const std::pair<CVXTraceRequest, bool>& entry)
                               { return entry.first == window; });
        // Only the first matching entry is removed.
        if (it != m_attached.end())
            m_attached.erase(it);
    }
    CObjectPtr<CIntMessage> message;
    CIntMessage::Create(message, DidirMsgDetachWindow, int32_t(window.GetWindow()));
    SendMessage(message);
}

void CVXSDKInternal::StartTrace(const CVXTraceRequest& window)
{
    EnsureDidirList();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_traceWindow = true;
        if (m_primaryWindow.IsEmpty())
            m_primaryWindow = window;
    }
    CObjectPtr<CVariableIntMessage> message;
    CVariableIntMessage::Create(message, DidirMsgStartTrace, 1, int(window.GetWindow()));
    SendMessage(message);
}

void CVXSDKInternal::StopTrace(const CVXTraceRequest& window)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_traceWindow = false;
        if (window == m_primaryWindow)
            m_primaryWindow.Clear();
    }
    CObjectPtr<CEmptyMessage> message;
    CEmptyMessage::Create(message, DidirMsgStopTrace);
    SendMessage(message);
}

void CVXSDKInternal::SendWindowCommand21(const CVXTraceRequest& window, int first, int second)
{
    // -1 passes through unchanged; any other value is cut to its low byte, so 300 is sent as 44.
    const int32_t sent = second == -1 ? -1 : int32_t(LowByte(second));
    CObjectPtr<C3IntMessage> message;
    C3IntMessage::Create(message, DidirMsgWindowCommand21, int32_t(window.GetWindow()), int32_t(first), sent);
    SendMessage(message);
}

bool CVXSDKInternal::DecodeWindowMessage(MessageBufferIntf* message, int* x, int* y, int* value3, int* value4,
                                         int* kind, CVXTraceRequest& window)
{
    // Decodes any buffer as a contact-window message. It returns false when an output pointer is
    // null or the body does not read as that message, and then leaves the outputs untouched.
    const DidirMessageInfo* row = DidirIncomingMessage(DidirMsgContactWindow);
    CObjectPtr<MessageIntf> typed;
    if (!row || !x || !y || !value3 || !value4 || !kind || !DecodeIncoming(*row, message, typed))
        return false;
    CVariableIntMessage* values = dynamic_cast<CVariableIntMessage*>(typed.get());
    if (!values)
        return false;
    ReadWindowMessage(*values, x, y, value3, value4, kind, window);
    return true;
}

CVXTraceRequest CVXSDKInternal::GetSecondaryWindow()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_secondaryWindow;
}

CVXTraceRequest CVXSDKInternal::GetPrimaryWindow()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_primaryWindow;
}

std::vector<std::pair<CVXTraceRequest, bool>> CVXSDKInternal::GetAttachedWindows()
{
    std::lock_guard<std::mutex> lock(m_windowLock);
    return m_attached;
}

bool CVXSDKInternal::GetWindowScreenRect(const CVXTraceRequest& window, int rect[4])
{
    if (window.IsEmpty() || !rect)
        return false;
    // Uses the geometry set by `SetWindowGeometry` when there is one, otherwise the default.
    return Geometry()->GetWindowScreenRect(window.GetWindow(), rect);
}

bool CVXSDKInternal::ClientToScreen(const CVXTraceRequest& window, int& x, int& y)
{
    int rect[4] = {};
    // Adds the first two entries of the rectangle. It returns true even when the rectangle cannot
    // be obtained, in which case the coordinates are left unchanged.
    if (GetWindowScreenRect(window, rect))
    {
        x += rect[0];
        y += rect[1];
    }
    return true;
}

bool CVXSDKInternal::ScreenToClient(const CVXTraceRequest& window, int& x, int& y)
{
    int rect[4] = {};
    if (GetWindowScreenRect(window, rect))
    {
        x -= rect[0];
        y -= rect[1];
    }
    return true;
}

// ---------------------------------------------------------------- flags and requests

void CVXSDKInternal::SetClientFlag(bool flag)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // Remembered so that `OnConnectedMessage` can send it again after a reconnect.
        m_clientFlag = flag ? 1 : 0;
    }
    CObjectPtr<CIntMessage> message;
    CIntMessage::Create(message, DidirMsgClientFlag, flag ? 1 : 0);
    SendMessage(message);
}

void CVXSDKInternal::SetClientFlag144(bool flag)
{
    // Sent first; the remembered value changes only after the send.
    CObjectPtr<CIntMessage> message;
    CIntMessage::Create(message, DidirMsgClientFlag144, flag ? 1 : 0);
    SendMessage(message);
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    m_clientFlag144 = flag ? 1 : 0;
}

bool CVXSDKInternal::RequestValues6(int* v1, int* v2, int* v3, int* v4)
{
    // Null outputs return false without sending. Otherwise every output starts at 0, so a missing
    // reply leaves zeros.
    if (!v1 || !v2 || !v3 || !v4)
        return false;
    *v1 = *v2 = *v3 = *v4 = 0;
    CObjectPtr<CEmptyRequestMessage> request;
    CEmptyRequestMessage::Create(request, DidirMsgValues6Request, DidirMsgValues6Response);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    if (!reply)
        return false;
    CObjectPtr<CVariableIntResponseMessage> response;
    // The template holds four values that default to 0; `GetValues` then copies them out.
    CVariableIntResponseMessage::Create(response, DidirMsgValues6Response, request->GetRequestNumber(), 4, 0,
                                        0, 0, 0);
    response->Deserialize(reply);
    response->GetValues(4, v1, v2, v3, v4);
    return true;
}

int CVXSDKInternal::RequestValue22()
{
    int result = 0;
    CObjectPtr<CEmptyRequestMessage> request;
    CEmptyRequestMessage::Create(request, DidirMsgValue22Request, DidirMsgValue22Response);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    // Returns 0 both on failure and for a reply that really contains 0.
    if (!reply)
        return 0;
    CObjectPtr<CVariableIntResponseMessage> response;
    CVariableIntResponseMessage::Create(response, DidirMsgValue22Response, request->GetRequestNumber(), 1, 0);
    if (response->Deserialize(reply))
        response->GetValues(1, &result);
    return result;
}

void CVXSDKInternal::SendCommand24()
{
    CObjectPtr<CEmptyMessage> message;
    // Fire-and-forget: nothing waits for an answer.
    CEmptyMessage::Create(message, DidirMsgCommand24);
    SendMessage(message);
}
