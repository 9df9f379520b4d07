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
    return {id, D::FromService, payload, count, 0};
}
// Asynchronous message to the service.
DidirMessageInfo Out(int32_t id, P payload, int count = 0)
{
    return {id, D::ToService, payload, count, 0};
}

std::vector<DidirMessageInfo> BuildTable()
{
    std::vector<DidirMessageInfo> t = {
        // Registration (the IPC library's own first frame).
        Out(1, P::Registration),
        // Messages from the service: general and advanced events.
        In(10, P::VariableInt, 5),
        In(11, P::Tool),
        In(12, P::TwoInt),
        In(13, P::VariableInt, 5),
        In(15, P::DidirSettings),
        In(20, P::String),
        In(25, P::IntString),
        In(57, P::VariableInt, 4),
        In(58, P::ThreeInt),
        In(59, P::FiveDouble),
        In(93, P::VariableInt, 5),
        In(118, P::VariableInt, 6),
        In(129, P::TwoInt),
        In(160, P::Int),
        In(162, P::TwoIntBuf),
        // Diagnostics, board-settings and test events.
        In(61, P::Int),
        In(62, P::Int),
        In(63, P::Boolean),
        In(66, P::ThreeInt),
        In(67, P::Int),
        In(69, P::Buf2UC),
        In(72, P::ThreeInt),
        In(73, P::ThreeInt),
        In(74, P::ThreeInt),
        In(75, P::ThreeInt),
        In(76, P::VariableInt, 4),
        In(77, P::ThreeInt),
        In(79, P::Empty),
        In(81, P::TwoIntBoolString),
        In(83, P::VariableInt, 5),
        In(85, P::VariableInt, 4),
        In(87, P::VariableInt, 4),
        In(89, P::VariableInt, 4),
        In(91, P::ThreeInt),
        In(104, P::Int),
        In(107, P::Int),
        In(112, P::TwoInt),
        In(113, P::String),
        In(117, P::IntBool),
        In(123, P::Boolean),
        In(126, P::Buf2UC),
        In(131, P::Int),
        In(132, P::Int),
        In(135, P::Int),
        In(136, P::Int),
        In(137, P::Int),
        In(138, P::TwoInt),
        In(140, P::Int),
        In(141, P::Int),
        In(142, P::Int),
        In(143, P::TwoInt),
        In(147, P::TwoIntBoolString),
        In(163, P::TwoInt),
        In(167, P::TwoInt),
        In(183, P::VariableInt, 2),
        In(226, P::TwoInt),
        In(243, P::Int),
        In(256, P::VariableInt, 2),
        In(261, P::VariableInt, 2),
        // The client's own message after a connection.
        {222, D::Local, P::Empty, 0, 0},
        // Asynchronous messages to the service.
        Out(11, P::Tool),
        Out(14, P::VariableData),
        Out(15, P::DidirSettings),
        Out(21, P::ThreeInt),
        Out(24, P::Empty),
        Out(25, P::IntString),
        Out(26, P::Int),
        Out(27, P::Int),
        Out(55, P::Long),
        Out(56, P::Long),
        Out(60, P::TwoIntBoolString),
        Out(64, P::Long),
        Out(65, P::Long),
        Out(68, P::TwoInt),
        Out(70, P::Long),
        Out(71, P::Int),
        Out(78, P::VariableInt, 5),
        Out(80, P::TwoInt),
        Out(82, P::TwoInt),
        Out(84, P::TwoInt),
        Out(86, P::Int),
        Out(88, P::TwoInt),
        Out(90, P::Int),
        Out(92, P::Empty),
        Out(96, P::Int),
        Out(97, P::TwoInt),
        Out(98, P::VariableInt, 1),
        Out(99, P::Empty),
        Out(100, P::Int),
        Out(101, P::Int),
        Out(102, P::Int),
        Out(103, P::VariableInt, 2),
        Out(105, P::Long),
        Out(106, P::TwoInt),
        Out(108, P::Int),
        Out(109, P::Int),
        Out(110, P::TwoInt),
        Out(111, P::Int),
        Out(121, P::Int),
        Out(122, P::TwoInt),
        Out(124, P::Long),
        Out(125, P::Int),
        Out(127, P::Long),
        Out(128, P::VariableInt, 6),
        Out(130, P::Int),
        Out(131, P::Long),
        Out(132, P::Long),
        Out(133, P::Long),
        Out(134, P::Long),
        Out(138, P::TwoInt),
        Out(139, P::TwoInt),
        Out(143, P::ThreeInt),
        Out(144, P::Int),
        Out(148, P::TwoIntString),
        Out(151, P::VariableInt, 4),
        Out(158, P::TwoInt),
        Out(159, P::String),
        Out(161, P::TwoInt),
        Out(162, P::TwoIntBuf),
        Out(164, P::Int),
        Out(165, P::TwoInt),
        Out(166, P::Int),
        Out(170, P::VariableInt, 2),
        Out(171, P::VariableInt, 2),
        Out(174, P::TwoInt),
        Out(175, P::TwoInt),
        Out(178, P::IntString),
        Out(186, P::Int),
        Out(187, P::String),
        Out(211, P::VariableData),
        Out(212, P::VariableData),
        Out(219, P::TwoInt),
        Out(220, P::TwoInt),
        Out(221, P::OrientData),
        Out(223, P::TwoInt),
        Out(227, P::Int),
        Out(228, P::EdgeOrientPoints),
        Out(229, P::ThreeInt),
        Out(234, P::Int),
        Out(237, P::TwoInt),
        Out(238, P::ThreeInt),
        Out(241, P::Empty),
        Out(246, P::Int),
        Out(249, P::String),
        Out(252, P::Int),
        Out(253, P::VariableData),
    };

    // Request/response pairs: request class and count, response class and count.
    struct Pair
    {
        int32_t id;
        P request;
        int requestCount;
        P response;
        int responseCount;
    };
    const Pair pairs[] = {
        {6, P::EmptyRequest, 0, P::VariableIntResponse, 4},
        {8, P::EmptyRequest, 0, P::EmptyResponse, 0},
        {16, P::EmptyRequest, 0, P::DidirSettingsResponse, 0},
        {18, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {22, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {94, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {120, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {145, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {149, P::VariableIntRequest, 2, P::StringResponse, 0},
        {152, P::VariableIntRequest, 3, P::VariableIntResponse, 1},
        {154, P::EmptyRequest, 0, P::VariableIntResponse, 2},
        {156, P::EmptyRequest, 0, P::StringResponse, 0},
        {168, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {172, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {176, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {179, P::VariableIntRequest, 1, P::StringResponse, 0},
        {181, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {184, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {191, P::EmptyRequest, 0, P::VariableIntResponse, 2},
        {193, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {195, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {197, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {199, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {201, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {203, P::VariableIntRequest, 1, P::StringResponse, 0},
        {205, P::StringRequest, 0, P::VariableIntResponse, 1},
        {207, P::VariableDataRequest, 0, P::VariableIntResponse, 1},
        {209, P::EmptyRequest, 0, P::VariableDataResponse, 0},
        {213, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {215, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
        {217, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {224, P::VariableIntRequest, 1, P::VariableIntResponse, 1},
        {230, P::VariableIntRequest, 2, P::VariableIntResponse, 1},
        {232, P::EmptyRequest, 0, P::StringResponse, 0},
        {235, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {239, P::VariableIntRequest, 2, P::VariableIntResponse, 1},
        {247, P::EmptyRequest, 0, P::VariableIntResponse, 1},
        {250, P::EmptyRequest, 0, P::StringResponse, 0},
        {254, P::VariableDataRequest, 0, P::VariableDataResponse, 0},
    };
    for (const Pair& p : pairs)
    {
        t.push_back({p.id, D::Request, p.request, p.requestCount, p.id + 1});
        t.push_back({p.id + 1, D::Response, p.response, p.responseCount, 0});
    }
    std::stable_sort(t.begin(), t.end(),
                     [](const DidirMessageInfo& a, const DidirMessageInfo& b)
                     { return a.id != b.id ? a.id < b.id : int(a.direction) < int(b.direction); });
    return t;
}

template <class T> void Store(CObjectPtr<MessageIntf>& out, T* message)
{
    out = message;
}

} // namespace

const std::vector<DidirMessageInfo>& DidirMessageTable()
{
    static const std::vector<DidirMessageInfo> table = BuildTable();
    return table;
}

const DidirMessageInfo* FindDidirMessage(int32_t id, DidirDirection direction)
{
    for (const DidirMessageInfo& info : DidirMessageTable())
        if (info.id == id && info.direction == direction)
            return &info;
    return nullptr;
}

const DidirMessageInfo* DidirIncomingMessage(int32_t id)
{
    static const std::vector<const DidirMessageInfo*> index = []
    {
        std::vector<const DidirMessageInfo*> byId(size_t(DidirHandlerTableSize), nullptr);
        for (const DidirMessageInfo& info : DidirMessageTable())
            if ((info.direction == D::FromService || info.direction == D::Local) && info.id >= 0 &&
                info.id < DidirHandlerTableSize)
                byId[size_t(info.id)] = &info;
        return byId;
    }();
    return id >= 0 && id < DidirHandlerTableSize ? index[size_t(id)] : nullptr;
}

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
    return "?";
}

void CreateEmptyDidirMessage(const DidirMessageInfo& info, CObjectPtr<MessageIntf>& out,
                             uint32_t requestNumber)
{
    out.Reset();
    const int32_t id = info.id;
    const std::vector<int32_t> zeros(size_t(std::max(info.valueCount, 0)), 0);
    switch (info.payload)
    {
    case P::Registration:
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
