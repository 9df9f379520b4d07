/*
 * Describes each board-service message as an id, a direction, a payload kind, a count of integer
 * values and, for requests, the id of their reply, and builds empty message objects from those
 * descriptions. BuildTable assembles the list from hand-written one-way entries and from
 * request/response pairs, each expanded into two entries, then sorts it by id and direction.
 * DidirMessageTable builds the list on first use and keeps it for the program's lifetime.
 * FindDidirMessage and DidirIncomingMessage return pointers into it, which DidirPayloadName and
 * CreateEmptyDidirMessage turn into a class name or a zero-filled message object.
 */
#include "didir/protocol/DidirMessageTable.h"

#include "didir/protocol/DidirMessageIds.h"

#include "didir/protocol/DidirRecordMessages.h"
#include "ipc/IPCTypedMessages.h"
#include "ipc/IPCVariableData.h"

#include <algorithm>

using namespace ipc;

namespace
{
using D = DidirDirection;
using P = DidirPayload;

// Asynchronous message from the service.
DidirMessageInfo In(int32_t id, P payload, int count = 0)
{
    // The trailing 0 is the reply id, since a one-way message expects no reply. count matters only
    // for VariableInt payloads, where it sets how many zero values CreateEmptyDidirMessage puts
    // in.
    return {id, D::FromService, payload, count, 0};
}
// Asynchronous message to the service.
DidirMessageInfo Out(int32_t id, P payload, int count = 0)
{
    // Same layout as In, differing only in direction, so an id used both ways (11, 15, 25, 131 and
    // others) gets one In and one Out entry.
    return {id, D::ToService, payload, count, 0};
}

std::vector<DidirMessageInfo> BuildTable()
{
    // Entries are grouped by area for reading; the stable sort at the end decides the final order.
    std::vector<DidirMessageInfo> t = {
        // Registration (the IPC library's own first frame).
        Out(DidirMsgRegistration, P::Registration),
        // Messages from the service: general and advanced events.
        In(DidirMsgContactProjected, P::VariableInt, 5),
        In(DidirMsgTool, P::Tool),
        In(DidirMsgDidirEvent, P::TwoInt),
        In(DidirMsgContactNonProjected, P::VariableInt, 5),
        In(DidirMsgDidirList, P::DidirSettings),
        In(DidirMsgServiceString, P::String),
        In(DidirMsgToolXml, P::IntString),
        In(DidirMsgAdvanced57, P::VariableInt, 4),
        In(DidirMsgAdvanced58, P::ThreeInt),
        In(DidirMsgAdvanced59, P::FiveDouble),
        In(DidirMsgContactAdvanced, P::VariableInt, 5),
        In(DidirMsgContactWindow, P::VariableInt, 6),
        In(DidirMsgAdvanced129, P::TwoInt),
        In(DidirMsgAdvanced160, P::Int),
        In(DidirMsgRawData, P::TwoIntBuf),
        // Diagnostics, board-settings and test events.
        In(DidirMsgDiag61, P::Int),
        In(DidirMsgDiag62, P::Int),
        In(DidirMsgDiag63, P::Boolean),
        In(DidirMsgDiag66, P::ThreeInt),
        In(DidirMsgDiag67, P::Int),
        In(DidirMsgDiagData69, P::Buf2UC),
        In(DidirMsgRowDelay, P::ThreeInt),
        In(DidirMsgFrameDelay, P::ThreeInt),
        In(DidirMsgStartCol, P::ThreeInt),
        In(DidirMsgStartRow, P::ThreeInt),
        In(DidirMsgAtodGain, P::VariableInt, 4),
        In(DidirMsgRowIntegration, P::ThreeInt),
        In(DidirMsgSettings79, P::Empty),
        In(DidirMsgCamSerialNumbers, P::TwoIntBoolString),
        In(DidirMsgVistrelFwVersions, P::VariableInt, 5),
        In(DidirMsgVistrelFwChecksums, P::VariableInt, 4),
        In(DidirMsgDiag87, P::VariableInt, 4),
        In(DidirMsgGBarFwVersions, P::VariableInt, 4),
        In(DidirMsgGBarFwChecksums, P::ThreeInt),
        In(DidirMsgSettings104, P::Int),
        In(DidirMsgSettings107, P::Int),
        In(DidirMsg3CameraSupportMode, P::TwoInt),
        In(DidirMsgDiagString, P::String),
        In(DidirMsgSettings117, P::IntBool),
        In(DidirMsgDiag123, P::Boolean),
        In(DidirMsgDiagData126, P::Buf2UC),
        In(DidirMsgDiag131, P::Int),
        In(DidirMsgDiag132, P::Int),
        In(DidirMsgDiag135, P::Int),
        In(DidirMsgDiag136, P::Int),
        In(DidirMsgDiag137, P::Int),
        In(DidirMsgDiag138, P::TwoInt),
        In(DidirMsgDiag140, P::Int),
        In(DidirMsgDiag141, P::Int),
        In(DidirMsgDiag142, P::Int),
        In(DidirMsgTestMessage, P::TwoInt),
        In(DidirMsgDiagText147, P::TwoIntBoolString),
        In(DidirMsgSettings163, P::TwoInt),
        In(DidirMsgSettings167, P::TwoInt),
        In(DidirMsgSettings183, P::VariableInt, 2),
        In(DidirMsgSettings226, P::TwoInt),
        In(DidirMsgDiag243, P::Int),
        In(DidirMsgSettings256, P::VariableInt, 2),
        In(DidirMsgSettings261, P::VariableInt, 2),
        // The client's own message after a connection.
        {DidirMsgConnected, D::Local, P::Empty, 0, 0},
        // Asynchronous messages to the service.
        Out(DidirMsgTool, P::Tool),
        Out(DidirMsgAnnounceWindow, P::VariableData),
        Out(DidirMsgDidirList, P::DidirSettings),
        Out(DidirMsgWindowCommand21, P::ThreeInt),
        Out(DidirMsgCommand24, P::Empty),
        Out(DidirMsgToolXml, P::IntString),
        Out(DidirMsgDetachWindow, P::Int),
        Out(DidirMsgClientFlag, P::Int),
        Out(DidirMsgAdvanced55, P::Long),
        Out(DidirMsgAdvanced56, P::Long),
        Out(DidirMsgDiag60, P::TwoIntBoolString),
        Out(DidirMsgDiag64, P::Long),
        Out(DidirMsgDiag65, P::Long),
        Out(DidirMsgDiag68, P::TwoInt),
        Out(DidirMsgDiag70, P::Long),
        Out(DidirMsgAskCameraRegisters, P::Int),
        Out(DidirMsgControllerCommand, P::VariableInt, 5),
        Out(DidirMsgAskCameraSerialNumbers, P::TwoInt),
        Out(DidirMsgAskVistrelFwVersions, P::TwoInt),
        Out(DidirMsgAskVistrelFwChecksums, P::TwoInt),
        Out(DidirMsgDiag86, P::Int),
        Out(DidirMsgAskGBarFwVersions, P::TwoInt),
        Out(DidirMsgAskGBarFwChecksums, P::Int),
        Out(DidirMsgAdvanced92, P::Empty),
        Out(DidirMsgAdvanced96, P::Int),
        Out(DidirMsgDiag97, P::TwoInt),
        Out(DidirMsgStartTrace, P::VariableInt, 1),
        Out(DidirMsgStopTrace, P::Empty),
        Out(DidirMsgCommand100, P::Int),
        Out(DidirMsgCommand101, P::Int),
        Out(DidirMsgCommand102, P::Int),
        Out(DidirMsgCommand103, P::VariableInt, 2),
        Out(DidirMsgDiag105, P::Long),
        Out(DidirMsgValues106, P::TwoInt),
        Out(DidirMsgEnumeratePnP, P::Int),
        Out(DidirMsgTestSwitchSetting, P::Int),
        Out(DidirMsgSet3CameraSupportMode, P::TwoInt),
        Out(DidirMsgAsk3CameraSupportMode, P::Int),
        Out(DidirMsgDiag121, P::Int),
        Out(DidirMsgSetCameraSystemType, P::TwoInt),
        Out(DidirMsgDiag124, P::Long),
        Out(DidirMsgDiag125, P::Int),
        Out(DidirMsgDiag127, P::Long),
        Out(DidirMsgDiag128, P::VariableInt, 6),
        Out(DidirMsgAdvanced130, P::Int),
        Out(DidirMsgDiag131, P::Long),
        Out(DidirMsgDiag132, P::Long),
        Out(DidirMsgDiag133, P::Long),
        Out(DidirMsgDiag134, P::Long),
        Out(DidirMsgDiag138, P::TwoInt),
        Out(DidirMsgDiag139, P::TwoInt),
        Out(DidirMsgTestMessage, P::ThreeInt),
        Out(DidirMsgClientFlag144, P::Int),
        Out(DidirMsgIndexedString148, P::TwoIntString),
        Out(DidirMsgIndexedValue151, P::VariableInt, 4),
        Out(DidirMsgServiceFlags158, P::TwoInt),
        Out(DidirMsgServiceString159, P::String),
        Out(DidirMsgAdvanced161, P::TwoInt),
        Out(DidirMsgRawData, P::TwoIntBuf),
        Out(DidirMsgValue164, P::Int),
        Out(DidirMsgValues165, P::TwoInt),
        Out(DidirMsgValue166, P::Int),
        Out(DidirMsgFlag170, P::VariableInt, 2),
        Out(DidirMsgFlag171, P::VariableInt, 2),
        Out(DidirMsgValues174, P::TwoInt),
        Out(DidirMsgValues175, P::TwoInt),
        Out(DidirMsgString178, P::IntString),
        Out(DidirMsgServiceFlag186, P::Int),
        Out(DidirMsgReportFolder, P::String),
        Out(DidirMsgSetNamedValues, P::VariableData),
        Out(DidirMsgSetNamedString, P::VariableData),
        Out(DidirMsgFlag219, P::TwoInt),
        Out(DidirMsgValues220, P::TwoInt),
        Out(DidirMsgOrientData, P::OrientData),
        Out(DidirMsgSetAllow80PointOrient, P::TwoInt),
        Out(DidirMsgValue227, P::Int),
        Out(DidirMsgEdgeOrientPoints, P::EdgeOrientPoints),
        Out(DidirMsgSetDidirSetting, P::ThreeInt),
        Out(DidirMsgSetLoggingMask, P::Int),
        Out(DidirMsgAskGlowbar, P::TwoInt),
        Out(DidirMsgGlowbarCommand, P::ThreeInt),
        Out(DidirMsgClearMessageLog, P::Empty),
        Out(DidirMsgEnableUsageMonitor, P::Int),
        Out(DidirMsgSetUsageLogFile, P::String),
        Out(DidirMsgUsageLogCommand, P::Int),
        Out(DidirMsgSetNamedString2, P::VariableData),
    };

    // Request/response pairs: request class and count, response class and count.
    struct Pair
    {
        // This is the request id. Its response always gets id + 1, so a pair whose response id is
        // not the request id plus one cannot be written here.
        int32_t id;
        P request;
        // How many zero values a VariableIntRequest is created with. It is ignored for the other
        // request kinds, which is why those rows hold 0.
        int requestCount;
        P response;
        // The same for VariableIntResponse: for example, 154 answers with two values and 22 with
        // one.
        int responseCount;
    };
    // Each row becomes two entries. For example, {152, VariableIntRequest, 3, VariableIntResponse,
    // 1} gives request 152 with three values and reply id 153, and response 153 with one value.
    const Pair pairs[] = {
        {DidirMsgValues6Request, P::EmptyRequest, 0, P::VariableIntResponse, 4},
        {DidirMsgCloseRequest, P::EmptyRequest, 0, P::EmptyResponse, 0},
        {DidirMsgListRequest, P::EmptyRequest, 0, P::DidirSettingsResponse, 0},
        {DidirMsgAdvancedFlag18Request, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {DidirMsgValue22Request, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgAdvancedValue94Request, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgCameraSystemTypeRequest, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {DidirMsgPenIndicatorRequest, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgIndexedString149Request, P::VariableIntRequest, 2, P::StringResponse, 0},
        {DidirMsgIndexedValue152Request, P::VariableIntRequest, 3, P::VariableIntResponse, 1},
        {DidirMsgServiceFlags154Request, P::EmptyRequest, 0, P::VariableIntResponse, 2},
        {DidirMsgServiceString156Request, P::EmptyRequest, 0, P::StringResponse, 0},
        {DidirMsgFlag168Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgFlag172Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgValue176Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgString179Request, P::VariableIntRequest, 1, P::StringResponse, 0},
        {DidirMsgValue181Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgServiceFlag184Request, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgValues191Request, P::EmptyRequest, 0, P::VariableIntResponse, 2},
        {DidirMsgConnectionFlag193Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgConnectionWord195Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgUsbConnectionRequest, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgConnectionWord199Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgConnectionWord201Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgPortNameRequest, P::VariableIntRequest, 1, P::StringResponse, 0},
        {DidirMsgAddSerialPortRequest, P::StringRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgAdvancedValue207Request, P::VariableDataRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgServiceWindowListRequest, P::EmptyRequest, 0, P::VariableDataResponse, 0},
        {DidirMsgNamedValuesRequest, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {DidirMsgNamedStringRequest, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {DidirMsgFlag217Request, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgAllow80PointOrientRequest, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {DidirMsgDidirSettingRequest, P::VariableIntRequest, 2, P::VariableIntResponse, 1},
        {DidirMsgServiceLogFileRequest, P::EmptyRequest, 0, P::StringResponse, 0},
        {DidirMsgLoggingMaskRequest, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgGlowbarSettingRequest, P::VariableIntRequest, 2, P::VariableIntResponse, 1},
        {DidirMsgUsageMonitorRequest, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {DidirMsgUsageLogFileRequest, P::EmptyRequest, 0, P::StringResponse, 0},
        {DidirMsgNamedString2Request, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
    };
    for (const Pair& p : pairs)
    {
        // The request records its reply id (6 gets 7), which CreateEmptyDidirMessage passes on to
        // the request message.
        t.push_back({p.id, D::Request, p.request, p.requestCount, p.id + 1});
        // A response has no reply of its own, hence 0; CreateEmptyDidirMessage gives it the
        // caller's request number instead.
        t.push_back({p.id + 1, D::Response, p.response, p.responseCount, 0});
    }
    // Orders by id and, for equal ids, by the direction's underlying value, so both directions of
    // an id sit side by side. stable_sort keeps any repeated (id, direction) in listing order, so
    // FindDidirMessage would return the earliest.
    std::stable_sort(t.begin(), t.end(),
                     [](const DidirMessageInfo& a, const DidirMessageInfo& b)
                     { return a.id != b.id ? a.id < b.id : int(a.direction) < int(b.direction); });
    return t;
}

// Converts the concrete message pointer to the interface pointer that out holds, so each case
// below needs only one line.
template <class T> void Store(CObjectPtr<MessageIntf>& out, T* message)
{
    out = message;
}

} // namespace

// The function-local static is built on the first call, thread-safely under C++11 rules, and never
// changes afterwards. The pointers the lookups return therefore stay valid for the rest of the
// program.
const std::vector<DidirMessageInfo>& DidirMessageTable()
{
    static const std::vector<DidirMessageInfo> table = BuildTable();
    return table;
}

// Scans the whole table linearly for an exact id and direction match. It returns nullptr when
// nothing fits; for example, 121 with FromService, since 121 is listed only as sent and as a
// response.
const DidirMessageInfo* FindDidirMessage(int32_t id, DidirDirection direction)
{
    for (const DidirMessageInfo& info : DidirMessageTable())
        if (info.id == id && info.direction == direction)
            return &info;
    return nullptr;
}

// Answers in constant time from an index built once. Only entries that come from the service or
// are made locally go into it, so requests, responses and outgoing messages are never found here.
const DidirMessageInfo* DidirIncomingMessage(int32_t id)
{
    static const std::vector<const DidirMessageInfo*> index = []
    {
        // One slot for each dispatchable id from 0 to 261. Slots for ids with no incoming entry
        // stay nullptr.
        std::vector<const DidirMessageInfo*> byId(size_t(DidirHandlerTableSize), nullptr);
        for (const DidirMessageInfo& info : DidirMessageTable())
            if ((info.direction == D::FromService || info.direction == D::Local) && info.id >= 0 &&
                info.id < DidirHandlerTableSize)
                byId[size_t(info.id)] = &info;
        return byId;
    }();
    // Ids below 0 or at 262 and above return nullptr without touching the index. 7 (a response)
    // also returns nullptr, from an empty slot inside the range.
    return id >= 0 && id < DidirHandlerTableSize ? index[size_t(id)] : nullptr;
}

// Returns the name of the class that CreateEmptyDidirMessage constructs for each payload kind, so
// a new kind needs a case in both switches.
const char* DidirPayloadName(DidirPayload payload)
{
    switch (payload)
    {
    case P::Registration:
        return "CRegistrationMessage";
    case P::Empty:
        return "CEmptyMessage";
    case P::Int:
        return "CIntMessage";
    case P::Long:
        return "CLongMessage";
    case P::Boolean:
        return "CBooleanMessage";
    case P::TwoInt:
        return "C2IntMessage";
    case P::ThreeInt:
        return "C3IntMessage";
    case P::FiveDouble:
        return "C5DMessage";
    case P::IntBool:
        return "C1i1bMessage";
    case P::Tool:
        return "CToolMessage";
    case P::String:
        return "CStringMessage";
    case P::IntString:
        return "C1i1StringMessage";
    case P::TwoIntString:
        return "C2i1StringMessage";
    case P::TwoIntBoolString:
        return "C2i1bStringMessage";
    case P::Buf2UC:
        return "CBuf2UCMessage";
    case P::TwoIntBuf:
        return "C2IBufMessage";
    case P::VariableInt:
        return "CVariableIntMessage";
    case P::VariableData:
        return "CVariableDataAsyncMessage";
    case P::DidirSettings:
        return "CDidirSettingsMessage";
    case P::OrientData:
        return "COrientDataMessage";
    case P::EdgeOrientPoints:
        return "CEdgeOrientPtsMessage";
    case P::EmptyRequest:
        return "CEmptyRequestMessage";
    case P::VariableIntRequest:
        return "CVariableIntRequestMessage";
    case P::StringRequest:
        return "CStringRequestMessage";
    case P::VariableDataRequest:
        return "CVariableDataRequestMessage";
    case P::EmptyResponse:
        return "CEmptyResponseMessage";
    case P::VariableIntResponse:
        return "CVariableIntResponseMessage";
    case P::StringResponse:
        return "CStringResponseMessage";
    case P::VariableDataResponse:
        return "CVariableDataResponseMessage";
    case P::DidirSettingsResponse:
        return "CDidirSettingsResponseMessage";
    }
    // Reached only for a value that no case names, such as an integer cast to DidirPayload that
    // lies outside its enumerators.
    return "?";
}

// Only the response kinds use requestNumber; the request kinds take their reply id from the table
// entry instead.
void CreateEmptyDidirMessage(const DidirMessageInfo& info, CObjectPtr<MessageIntf>& out,
                             uint32_t requestNumber)
{
    // Clearing first means that if the payload matches no case, out is left empty rather than
    // still holding the previous message.
    out.Reset();
    const int32_t id = info.id;
    // Clamped at zero so that a negative count gives an empty vector rather than a huge size_t.
    // For example, id 118 yields six zeros and id 10 yields five.
    const std::vector<int32_t> zeros(size_t(std::max(info.valueCount, 0)), 0);
    switch (info.payload)
    {
    case P::Registration:
        // The registration frame ignores the entry's id and is built with 0.
        Store(out, new CRegistrationMessage(0));
        break;
    case P::Empty:
        Store(out, new CEmptyMessage(id));
        break;
    case P::Int:
        Store(out, new CIntMessage(id, 0));
        break;
    case P::Long:
        Store(out, new CLongMessage(id, 0));
        break;
    case P::Boolean:
        Store(out, new CBooleanMessage(id, false));
        break;
    case P::TwoInt:
        Store(out, new C2IntMessage(id, 0, 0));
        break;
    case P::ThreeInt:
        Store(out, new C3IntMessage(id, 0, 0, 0));
        break;
    case P::FiveDouble:
        Store(out, new C5DMessage(id, 0, 0, 0, 0, 0));
        break;
    case P::IntBool:
        Store(out, new C1i1bMessage(id, 0, false));
        break;
    case P::Tool:
        Store(out, new CToolMessage(id, 0, 0, 0, 0.0f, 0, 0.0f, 0));
        break;
    case P::String:
        // The cast selects the constructor that takes a wide-string pointer.
        Store(out, new CStringMessage(id, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::IntString:
        Store(out, new C1i1StringMessage(id, 0, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::TwoIntString:
        Store(out, new C2i1StringMessage(id, 0, 0, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::TwoIntBoolString:
        Store(out, new C2i1bStringMessage(id, 0, 0, 0, false, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::Buf2UC:
        Store(out, new CBuf2UCMessage(id, nullptr, 0, 0, 0));
        break;
    case P::TwoIntBuf:
        Store(out, new C2IBufMessage(id, 0, 0, nullptr, 0));
        break;
    case P::VariableInt:
        Store(out, new CVariableIntMessage(id, zeros));
        break;
    case P::VariableData:
        Store(out, new CVariableDataAsyncMessage(id, nullptr));
        break;
    case P::DidirSettings:
        Store(out, new CDidirSettingsMessage(id, nullptr));
        break;
    case P::OrientData:
        Store(out, new COrientDataMessage(id, CVXOrientData(0, 0)));
        break;
    case P::EdgeOrientPoints:
        Store(out, new CEdgeOrientPtsMessage(id, 0, nullptr));
        break;
    case P::EmptyRequest:
        // A request carries the id its answer will come back with, taken from the entry's replyId
        // (the request id plus one).
        Store(out, new CEmptyRequestMessage(id, info.replyId));
        break;
    case P::VariableIntRequest:
        Store(out, new CVariableIntRequestMessage(id, info.replyId, zeros));
        break;
    case P::StringRequest:
        Store(out, new CStringRequestMessage(id, info.replyId, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::VariableDataRequest:
        Store(out, new CVariableDataRequestMessage(id, info.replyId, nullptr));
        break;
    case P::EmptyResponse:
        // A response is tied to its request by the number the caller passes, not by anything in
        // the table.
        Store(out, new CEmptyResponseMessage(id, requestNumber));
        break;
    case P::VariableIntResponse:
        Store(out, new CVariableIntResponseMessage(id, requestNumber, zeros));
        break;
    case P::StringResponse:
        Store(out, new CStringResponseMessage(id, requestNumber, static_cast<const wchar_t*>(nullptr)));
        break;
    case P::VariableDataResponse:
        Store(out, new CVariableDataResponseMessage(id, requestNumber, nullptr));
        break;
    case P::DidirSettingsResponse:
        Store(out, new CDidirSettingsResponseMessage(id, requestNumber, nullptr));
        break;
    }
}
