// didir-standin: plays the board service for tests and manual probing.
//
// Hosts the service id over the IPC library's server side (announced, and
// answering discovery unless started with --silent-discovery), records the
// client id of every registration, answers every request of the board
// protocol with the reply class the message table names, from a small board
// model (board list, change-masked updates by message 15, per-board settings,
// a log file) or from a scripted reply, and pushes any message on command.
//
// Output (stdout): one JSON object per line. Every received body becomes
//   {"event": "message", "time": ms, "id": n, "kind": k, "request": n, "payload": "hex"}
// and every reply sent {"event": "reply", ...}, unless started with --quiet
// (for timing runs: the per-message lines cost more than the service's work).
// Control (stdin): one JSON object per line, each answered by
//   {"event": "ack", "cmd": "<cmd>"}:
//   {"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139, "projected": 1, "name": "A"}]}
//      optional per board: "extent": [4 ints] (screen extent), "range": [top, left, height, width]
//      (the non-projected coordinate range)
//   {"cmd": "send", "id": 10, "payload": "hex"}          asynchronous message, payload bytes as given
//   {"cmd": "send", "id": 10, "ints": [1, 2, 3, 4, 5]}   asynchronous message of 32-bit integers
//   {"cmd": "send", "id": 15}                            the model's board list
//   {"cmd": "flood", "id": 13, "count": 100000, "ints": [...]}
//   {"cmd": "reply", "id": 22, "ints": [7]} / {"cmd": "reply", "id": 232, "text": "..."}
//   {"cmd": "reply", "id": 120, "payload": "hex"}       the reply's payload bytes as given
//   {"cmd": "reply", "id": 239, "when": 3, "ints": [70]} only for requests of integers whose first is 3
//                                                        (before any reply scripted without "when")
//   {"cmd": "fault", "mode": "none|no-reply|late-reply|wrong-count|wrong-tag|short-payload|refuse",
//    "delay_ms": 500}
//   {"cmd": "log", "bytes": 102400}                       appends that many bytes of lines to its log
//   {"cmd": "drop"}      closes every client connection; the service stays up
//   {"cmd": "stop"}, {"cmd": "start"}, {"cmd": "restart"}
//   {"cmd": "quit"}
// Writes nothing outside its own private temp folder, whatever it is sent.
#include "didir/protocol/DidirRecordMessages.h"
#include "didir/protocol/DidirMessageIds.h"
#include "didir/protocol/DidirMessageTable.h"

#include "ipc/IPC.h"
#include "ipc/IPCDiscovery.h"
#include "ipc/IPCVariableData.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ipc;

namespace
{
std::mutex g_outLock;
bool g_quiet = false; // no per-message lines

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One line, keys in the order given, separated the way the protocol peer
// (tools/ipc-peer.py) writes them: {"event": "ack", "cmd": "boards"}.
void Emit(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QByteArray line = "{";
    for (const auto& field : fields)
    {
        if (line.size() > 1)
            line += ", ";
        QByteArray value = QJsonDocument(QJsonArray{field.second}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(field.first) + "\": " + value.mid(1, value.size() - 2);
    }
    line += "}\n";
    std::lock_guard<std::mutex> lock(g_outLock);
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}

QString Hex(const unsigned char* data, size_t size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), int(size)).toHex());
}

// A body sent exactly as given (header included).
class CRawBody : public MessageIntf
{
public:
    explicit CRawBody(QByteArray body) : m_body(std::move(body)) {}
    int32_t GetMessageId() override { return 0; }
    uint8_t GetMessageKind() override { return MessageKindAsync; }
    uint32_t GetSize() override { return uint32_t(m_body.size()); }
    void Serialize(CObjectPtr<MessageBufferIntf>& out) override
    {
        CMessageBuffer::Create(out, GetSize(), nullptr);
        unsigned char* data = nullptr;
        out->GetData(&data, nullptr);
        if (data && !m_body.isEmpty())
            memcpy(data, m_body.constData(), size_t(m_body.size()));
    }
    bool Deserialize(MessageBufferIntf*) override { return false; }

private:
    QByteArray m_body;
};

QByteArray BodyOf(MessageIntf* message)
{
    CObjectPtr<MessageBufferIntf> body;
    message->Serialize(body);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

QByteArray Header(int32_t id, uint8_t kind, uint32_t number)
{
    QByteArray header;
    auto put32 = [&](uint32_t v)
    { header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
    put32(uint32_t(id));
    header.append(char(kind));
    if (kind != MessageKindAsync)
        put32(number);
    return header;
}

QByteArray IntPayload(const std::vector<int32_t>& values)
{
    QByteArray payload;
    for (int32_t v : values)
    {
        const uint32_t u = uint32_t(v);
        payload.append(char(u >> 24)).append(char(u >> 16)).append(char(u >> 8)).append(char(u));
    }
    return payload;
}

std::vector<int32_t> IntsOf(const QJsonValue& value)
{
    std::vector<int32_t> ints;
    for (const QJsonValue& v : value.toArray())
        ints.push_back(int32_t(int64_t(v.toDouble())));
    return ints;
}

class CStandIn;

class CPeer : public CConnectedObjectBase
{
public:
    CPeer(CStandIn* owner, int32_t clientId) : m_owner(owner), m_clientId(clientId) {}
    void OnIncomingData(MessageBufferIntf* body) override;
    void OnDisconnected() override
    {
        m_closed.store(true);
        Emit({{"event", "closed"}, {"client_id", m_clientId}});
    }
    bool IsClosed() const { return m_closed.load(); }

private:
    CStandIn* m_owner;
    int32_t m_clientId;
    std::atomic<bool> m_closed{false};
};

class CStandIn : public CServerBase
{
public:
    CStandIn(bool announce, const std::string& folder)
        : CServerBase(DidirServiceId), m_announce(announce), m_folder(folder)
    {
        m_logPath = m_folder + "/service.log";
        AppendLog("service started");
    }

    void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) override
    {
        out.Reset();
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fault == "refuse")
        {
            Emit({{"event", "refused"}, {"client_id", clientId}});
            return;
        }
        CObjectPtr<CPeer> peer(new CPeer(this, clientId));
        m_peers.push_back(peer);
        out = peer.get();
        Emit({{"event", "registered"}, {"client_id", clientId}});
    }

    void Start()
    {
        m_manager.AddServer(this, m_announce, 0, "127.0.0.1", false, true);
        Emit({{"event", "listening"}, {"port", int(m_manager.GetServerPort(DidirServiceId))}});
    }
    void Stop()
    {
        m_manager.RemoveServer(this);
        Drop();
    }
    void Drop()
    {
        std::vector<CObjectPtr<CPeer>> peers;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            peers.swap(m_peers);
        }
        for (auto& peer : peers)
        {
            // A client that has just registered may not be bound yet; one
            // that has gone is not waited for.
            for (int i = 0; i < 500 && !peer->IsConnected() && !peer->IsClosed(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_manager.DisconnectClientObject(peer);
        }
    }

    // Sends a body to every client.
    void Broadcast(MessageIntf* message)
    {
        std::vector<CObjectPtr<CPeer>> peers;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            peers = m_peers;
        }
        for (auto& peer : peers)
            peer->SendMessage(message);
    }

    CObjectPtr<MessageIntf> BoardListMessage()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CObjectPtr<CDidirSettingsMessage> message;
        CDidirSettingsMessage::Create(message, DidirMsgDidirList, &m_boards);
        return CObjectPtr<MessageIntf>(message.get());
    }

    void Command(const QJsonObject& command);
    void OnMessage(CPeer* peer, MessageBufferIntf* body);

private:
    void AppendLog(const std::string& text)
    {
        if (FILE* f = fopen(m_logPath.c_str(), "a"))
        {
            fprintf(f, "%s\n", text.c_str());
            fclose(f);
        }
    }
    // Numbered lines of 64 bytes (the last one cut to fit), as a busy
    // service writes them.
    void AppendLogBytes(int bytes)
    {
        if (bytes <= 0 || bytes > (64 << 20))
            return;
        std::string text;
        text.reserve(size_t(bytes));
        while (int(text.size()) < bytes)
        {
            char line[65];
            snprintf(line, sizeof line, "%010lld XY data: board 1 contact 1 x 1234 y 05678 pressure 9\n",
                     static_cast<long long>(m_logLines++));
            text.append(line, std::min<size_t>(64, size_t(bytes) - text.size()));
        }
        if (FILE* f = fopen(m_logPath.c_str(), "a"))
        {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
    void ApplyChanges(const CVXDidirRecordList& received); // under m_lock
    QByteArray Reply(const DidirMessageInfo& request, MessageBufferIntf* body, uint32_t number);

    const bool m_announce;
    const std::string m_folder;
    std::string m_logPath;
    long long m_logLines = 0;
    std::mutex m_lock;
    std::vector<CObjectPtr<CPeer>> m_peers;
    CVXDidirRecordList m_boards;
    std::map<std::pair<int32_t, int32_t>, int32_t> m_settings;         // (setting, board) -> value
    std::map<int32_t, QJsonObject> m_scripted;                         // request id -> reply
    std::map<std::pair<int32_t, int32_t>, QJsonObject> m_scriptedWhen; // (request id, first int) -> reply
    std::string m_fault = "none";
    int m_delayMs = 0;
    // Last, so it goes first: its threads, which deliver the clients'
    // messages into the state above, end before that state does.
    CConnectionManager m_manager;
};

void CPeer::OnIncomingData(MessageBufferIntf* body)
{
    m_owner->OnMessage(this, body);
}

void CStandIn::ApplyChanges(const CVXDidirRecordList& received)
{
    for (const CVXDidirRecord& in : received)
    {
        CVXDidirRecord* target = nullptr;
        for (CVXDidirRecord& record : m_boards)
            if (record.DidirId == in.DidirId)
                target = &record;
        if (!target)
        {
            if (in.ChangeMask == 0)
                continue;
            m_boards.push_back(CVXDidirRecord::MakeDefault(in.DidirId));
            target = &m_boards.back();
        }
        const int32_t m = in.ChangeMask;
        if (m & 0x1)
            target->StateCode = in.StateCode;
        if (m & 0x2)
            target->ProjectedMode = in.ProjectedMode;
        if (m & 0x4)
        {
            target->GridColumns = in.GridColumns;
            target->GridRows = in.GridRows;
            memcpy(target->Points, in.Points, sizeof in.Points);
        }
        if (m & 0x8)
            memcpy(target->BoardExtent, in.BoardExtent, sizeof in.BoardExtent);
        if (m & 0x10)
            memcpy(target->Name, in.Name, sizeof in.Name);
        if (m & 0x20)
            memcpy(target->ValueGroup5, in.ValueGroup5, sizeof in.ValueGroup5);
        if (m & 0x40)
            memcpy(target->ValueGroup6, in.ValueGroup6, sizeof in.ValueGroup6);
        if (m & 0x80)
            memcpy(target->ValueGroup7, in.ValueGroup7, sizeof in.ValueGroup7);
        if (m & 0x100)
            memcpy(target->NonProjectedExtent, in.NonProjectedExtent, sizeof in.NonProjectedExtent);
        if (m & 0x200)
            target->Value9 = in.Value9;
        if (m & 0x400)
            target->Flag10 = in.Flag10;
        if (m & 0x800)
            target->Value11 = in.Value11;
        if (m & 0x1000)
            target->Value12 = in.Value12;
        if (m & 0x2000)
            target->Value13 = in.Value13;
        for (int i = 0; i < 4; ++i)
            if (m & (0x4000 << i))
                target->Flags14To17[i] = in.Flags14To17[i];
        if (m & 0x40000)
            target->Flag18 = in.Flag18;
        target->ChangeMask = 0;
    }
}

// The reply body for a request (without fault), in the class the table
// names for its response.
QByteArray CStandIn::Reply(const DidirMessageInfo& request, MessageBufferIntf* body, uint32_t number)
{
    const DidirMessageInfo* response = FindDidirMessage(request.replyId, DidirDirection::Response);
    if (!response)
        return QByteArray();
    QJsonObject scripted;
    std::vector<int32_t> ints(size_t(response->valueCount), 0);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_scripted.find(request.id);
        if (!m_scriptedWhen.empty())
        {
            CObjectPtr<MessageIntf> typed;
            CreateEmptyDidirMessage(request, typed);
            auto* list = dynamic_cast<CVariableIntRequestMessage*>(typed.get());
            if (list && list->Deserialize(body) && !list->Values().empty())
            {
                auto when = m_scriptedWhen.find({request.id, list->Values()[0]});
                if (when != m_scriptedWhen.end())
                    it = m_scripted.insert_or_assign(-1, when->second).first;
            }
        }
        if (it != m_scripted.end())
        {
            scripted = it->second;
            if (scripted.contains("ints"))
                ints = IntsOf(scripted.value("ints"));
        }
        if (request.id == DidirMsgDidirSettingRequest) // a board setting: (setting, board) from the request
        {
            CObjectPtr<MessageIntf> typed;
            CreateEmptyDidirMessage(request, typed);
            auto* list = dynamic_cast<CVariableIntRequestMessage*>(typed.get());
            if (list && list->Deserialize(body) && list->Values().size() == 2 && !scripted.contains("ints"))
            {
                auto found = m_settings.find({list->Values()[0], list->Values()[1]});
                ints = {found == m_settings.end() ? 0 : found->second};
            }
        }
    }
    if (scripted.contains("payload")) // the reply's payload bytes exactly as given
        return Header(response->id, MessageKindBlockingResponse, number) +
               QByteArray::fromHex(scripted.value("payload").toString().toLatin1());
    switch (response->payload)
    {
    case DidirPayload::EmptyResponse:
    {
        CObjectPtr<CEmptyResponseMessage> m;
        CEmptyResponseMessage::Create(m, response->id, number);
        return BodyOf(m);
    }
    case DidirPayload::VariableIntResponse:
        return Header(response->id, MessageKindBlockingResponse, number) + IntPayload(ints);
    case DidirPayload::StringResponse:
    {
        std::wstring text;
        if (scripted.contains("text"))
            text = scripted.value("text").toString().toStdWString();
        else if (request.id == DidirMsgServiceLogFileRequest || request.id == DidirMsgUsageLogFileRequest)
            text = QString::fromStdString(m_logPath).toStdWString();
        CObjectPtr<CStringResponseMessage> m;
        CStringResponseMessage::Create(m, response->id, number, text.c_str());
        return BodyOf(m);
    }
    case DidirPayload::VariableDataResponse:
    {
        CVariableData values;
        if (scripted.contains("ints"))
        {
            if (ints.size() == 1)
                values = CVariableData(1, int(VariableDataUnsignedLong), int(ints[0]));
            else if (ints.size() >= 2)
                values = CVariableData(2, int(VariableDataUnsignedLong), int(ints[0]),
                                       int(VariableDataUnsignedLong), int(ints[1]));
        }
        CObjectPtr<CVariableDataResponseMessage> m;
        CVariableDataResponseMessage::Create(m, response->id, number, &values);
        return BodyOf(m);
    }
    case DidirPayload::DidirSettingsResponse:
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CObjectPtr<CDidirSettingsResponseMessage> m;
        CDidirSettingsResponseMessage::Create(m, response->id, number, &m_boards);
        return BodyOf(m);
    }
    default:
        return QByteArray();
    }
}

void CStandIn::OnMessage(CPeer* peer, MessageBufferIntf* body)
{
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    const int32_t id = CMessageCommonBase::PeekMessageId(body);
    const uint8_t kind = CMessageCommonBase::PeekMessageKind(body);
    const bool blocking = kind == MessageKindBlockingRequest || kind == MessageKindBlockingResponse;
    uint32_t number = 0;
    if (blocking && size >= 9)
        number = uint32_t(data[5]) << 24 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 8 | data[8];
    const size_t headerSize = blocking ? 9 : 5;
    if (!g_quiet)
        Emit({{"event", "message"},
              {"time", double(NowMs())},
              {"id", int(id)},
              {"kind", int(kind)},
              {"request", double(number)},
              {"payload", size >= headerSize ? Hex(data + headerSize, size - headerSize) : QString()}});

    if (kind == MessageKindAsync)
    {
        const DidirMessageInfo* info = FindDidirMessage(id, DidirDirection::ToService);
        if (!info)
            return;
        CObjectPtr<MessageIntf> typed;
        CreateEmptyDidirMessage(*info, typed);
        if (!typed->Deserialize(body))
        {
            Emit({{"event", "undecodable"}, {"id", int(id)}});
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (id == DidirMsgDidirList)
            ApplyChanges(static_cast<CDidirSettingsMessage*>(typed.get())->GetRecords());
        else if (id == DidirMsgSetDidirSetting)
        {
            int32_t setting = 0, board = 0, value = 0;
            static_cast<C3IntMessage*>(typed.get())->GetValues(&setting, &board, &value);
            m_settings[{setting, board}] = value;
        }
        else if (id == DidirMsgClearMessageLog)
        {
            if (FILE* f = fopen(m_logPath.c_str(), "w"))
                fclose(f);
        }
        else
            AppendLog("message " + std::to_string(id));
        return;
    }
    if (kind != MessageKindBlockingRequest)
        return;
    const DidirMessageInfo* request = FindDidirMessage(id, DidirDirection::Request);
    if (!request)
        return;
    QByteArray reply = Reply(*request, body, number);
    std::string fault;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        fault = m_fault;
        delayMs = m_delayMs;
    }
    if (fault == "no-reply" || reply.isEmpty())
        return;
    const bool list = FindDidirMessage(request->replyId, DidirDirection::Response)->payload ==
                      DidirPayload::DidirSettingsResponse;
    if (fault == "wrong-count")
    {
        // A record count far beyond the records sent; an integer list one
        // value short (integer lists carry no count of their own).
        if (list)
            reply[11] = char(reply[11] + 1);
        else if (reply.size() >= 13)
            reply.chop(4);
    }
    else if (fault == "wrong-tag")
        reply = Header(request->replyId + 1, MessageKindBlockingResponse, number) + reply.mid(9);
    else if (fault == "short-payload")
    {
        if (list)
            reply.truncate(9 + 4 + 10); // inside the first record
        else
            reply.chop(std::min(2, int(reply.size()) - 9));
    }
    CObjectPtr<CPeer> hold(peer);
    CObjectPtr<MessageIntf> message(new CRawBody(reply));
    if (fault == "late-reply")
    {
        std::thread(
            [hold, message, delayMs]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                hold->SendMessage(message);
            })
            .detach();
        return;
    }
    peer->SendMessage(message);
    if (!g_quiet)
        Emit({{"event", "reply"},
              {"id", int(request->replyId)},
              {"request", double(number)},
              {"connected", peer->IsConnected()}});
}

void CStandIn::Command(const QJsonObject& command)
{
    const QString cmd = command.value("cmd").toString();
    if (cmd == "boards")
    {
        CVXDidirRecordList boards;
        for (const QJsonValue& v : command.value("boards").toArray())
        {
            const QJsonObject b = v.toObject();
            CVXDidirRecord record = CVXDidirRecord::MakeDefault(b.value("id").toInt());
            record.StateCode = b.value("state").toInt(record.StateCode);
            record.ControllerModel = uint8_t(b.value("model").toInt(record.ControllerModel));
            record.ProjectedMode = b.value("projected").toInt(1) != 0;
            record.SetName(b.value("name").toString().toStdWString().c_str());
            const QJsonArray extent = b.value("extent").toArray();
            for (int i = 0; i < 4 && i < extent.size(); ++i)
                record.BoardExtent[i] = extent[i].toInt();
            const QJsonArray range = b.value("range").toArray();
            for (int i = 0; i < 4 && i < range.size(); ++i)
                record.NonProjectedExtent[i] = range[i].toInt();
            boards.push_back(record);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_boards = boards;
    }
    else if (cmd == "send" || cmd == "flood")
    {
        const int32_t id = command.value("id").toInt();
        CObjectPtr<MessageIntf> message;
        if (command.contains("payload"))
            message = new CRawBody(Header(id, MessageKindAsync, 0) +
                                   QByteArray::fromHex(command.value("payload").toString().toLatin1()));
        else if (command.contains("ints"))
            message =
                new CRawBody(Header(id, MessageKindAsync, 0) + IntPayload(IntsOf(command.value("ints"))));
        else if (id == DidirMsgDidirList)
            message = BoardListMessage();
        if (message)
        {
            const int count = cmd == "flood" ? command.value("count").toInt(1) : 1;
            for (int i = 0; i < count; ++i)
                Broadcast(message);
        }
    }
    else if (cmd == "reply")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (command.contains("when"))
            m_scriptedWhen[{command.value("id").toInt(), command.value("when").toInt()}] = command;
        else
            m_scripted[command.value("id").toInt()] = command;
    }
    else if (cmd == "fault")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fault = command.value("mode").toString("none").toStdString();
        m_delayMs = command.value("delay_ms").toInt(0);
    }
    else if (cmd == "log")
        AppendLogBytes(command.value("bytes").toInt(0));
    else if (cmd == "drop")
        Drop();
    else if (cmd == "stop")
        Stop();
    else if (cmd == "start")
        Start();
    else if (cmd == "restart")
    {
        Stop();
        Start();
    }
    Emit({{"event", "ack"}, {"cmd", cmd}});
}

std::string MakePrivateFolder()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/didir-standin-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) // created 0700
        return std::string();
    return std::string(buffer.data());
}
} // namespace

int main(int argc, char** argv)
{
    bool announce = true;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--silent-discovery") == 0)
            announce = false;
        else if (strcmp(argv[i], "--quiet") == 0)
            g_quiet = true;
        else
        {
            fprintf(stderr, "usage: didir-standin [--silent-discovery] [--quiet]\n");
            return 2;
        }
    }
    const std::string folder = MakePrivateFolder();
    if (folder.empty())
    {
        fprintf(stderr, "didir-standin: cannot create a private temp folder\n");
        return 1;
    }
    int status = 0;
    EnableServerDiscovery();
    {
        CStandIn service(announce, folder);
        service.Start();
        std::string line;
        while (std::getline(std::cin, line))
        {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            if (!document.isObject())
            {
                Emit({{"event", "bad-command"}, {"error", error.errorString()}});
                continue;
            }
            if (document.object().value("cmd").toString() == "quit")
                break;
            service.Command(document.object());
        }
        service.Stop();
    }
    // The folder holds only the log file.
    unlink((folder + "/service.log").c_str());
    rmdir(folder.c_str());
    return status;
}
