// The requests of the advanced, diagnostics and test facades, and the
// sending helpers that every request family shares.
#include "didir/client/VXSDKInternal.h"

#include "didir/client/VXSDK2.h"
#include "didir/protocol/DidirMessageTable.h"

#include "ipc/IPCVariableData.h"

#include <cstring>

using namespace ipc;

// ---------------------------------------------------------------- helpers

void CVXSDKInternal::PostInts(int32_t id, std::initializer_list<int32_t> values)
{
    // Only ids the table lists in the to-service direction are sent; for an unknown id nothing
    // goes out.
    const DidirMessageInfo* info = FindDidirMessage(id, DidirDirection::ToService);
    if (!info)
        return;
    // Copied into a vector so that the variable-length case can take the whole list.
    const std::vector<int32_t> v(values);
    // A value that is missing reads as 0 and extra ones are ignored, so PostInts(id, {5}) for a
    // two-int row sends (5, 0).
    auto at = [&](size_t i) { return i < v.size() ? v[i] : 0; };
    // The message class is chosen by the table's payload kind, not by how many values the caller
    // gives.
    CObjectPtr<MessageIntf> message;
    switch (info->payload)
    {
    case DidirPayload::Empty:
        message = new CEmptyMessage(id);
        break;
    case DidirPayload::Int:
        message = new CIntMessage(id, at(0));
        break;
    case DidirPayload::Long:
        // Only the first value is sent, widened to long.
        message = new CLongMessage(id, long(at(0)));
        break;
    case DidirPayload::TwoInt:
        message = new C2IntMessage(id, at(0), at(1));
        break;
    case DidirPayload::ThreeInt:
        message = new C3IntMessage(id, at(0), at(1), at(2));
        break;
    case DidirPayload::VariableInt:
        // Only this case sends every value given, in order.
        message = new CVariableIntMessage(id, v);
        break;
    default:
        // Any other payload kind sends nothing.
        return;
    }
    SendMessage(message);
}

void CVXSDKInternal::PostText(int32_t id, const wchar_t* text)
{
    // The wide and narrow variants differ only in which Create overload builds the string message.
    CObjectPtr<CStringMessage> message;
    CStringMessage::Create(message, id, text);
    SendMessage(message);
}

void CVXSDKInternal::PostTextA(int32_t id, const char* text)
{
    CObjectPtr<CStringMessage> message;
    CStringMessage::Create(message, id, text);
    SendMessage(message);
}

// The reply is matched by the id one above the request's id; that convention holds for every
// request sent through here.
DidirReply CVXSDKInternal::RequestInts(int32_t id, const std::vector<int32_t>* args, int count, int32_t* out)
{
    CObjectPtr<CBlockingRequestMessageBase> request;
    // With no arguments an empty request goes out; otherwise the argument ints travel in the
    // request body.
    if (args)
        request = new CVariableIntRequestMessage(id, id + 1, *args);
    else
        request = new CEmptyRequestMessage(id, id + 1);
    CObjectPtr<MessageBufferIntf> reply;
    // Blocks until the reply arrives or the wait ends without one.
    SendAndWait(request, reply);
    // Up to `count` ints are read into `out`, and the reply kind is returned.
    return DidirReadIntReply(reply, id + 1, count, out);
}

namespace
{
// Frees *out and stores a copy of text (none for null).
void StoreWide(wchar_t** out, const wchar_t* text)
{
    // *out must be null or an array made with new[], because it is freed here before being
    // replaced.
    delete[] * out;
    *out = nullptr;
    if (text)
    {
        // One more element than the length holds the terminator.
        wchar_t* copy = new wchar_t[size_t(VXSDKStrLen(text)) + 1];
        VXSDKStrCopy(copy, text);
        *out = copy;
    }
}

void StoreNarrow(char** out, const char* text)
{
    // *out must be null or come from new[], since it is freed first.
    delete[] * out;
    *out = nullptr;
    if (text)
    {
        // Room for the text plus its terminator.
        char* copy = new char[strlen(text) + 1];
        strcpy(copy, text);
        *out = copy;
    }
}

// Rule N through the wide form: `wide` is the wide form's result (owned);
// *out changes only when it converts to a text.
void StoreNarrowFromWide(char** out, wchar_t* wide)
{
    // Null until the conversion allocates a text.
    char* narrow = nullptr;
    // The conversion allocates `narrow` itself; it is copied below and then freed.
    WideToMultiByteAlloc(wide, narrow);
    // Left null by the conversion, *out keeps its old value.
    if (narrow)
        StoreNarrow(out, narrow);
    delete[] narrow;
    // The wide text is freed on every path, so a caller hands over ownership.
    delete[] wide;
}

// A wide copy of a narrow argument (rule A); null for null or refused text.
std::unique_ptr<wchar_t[]> Widen(const char* text)
{
    wchar_t* wide = nullptr;
    // The conversion allocates the wide copy, which the unique_ptr then owns.
    MultiByteToWideAlloc(text, wide);
    return std::unique_ptr<wchar_t[]>(wide);
}
} // namespace

bool CVXSDKInternal::RequestTextReply(int32_t id, const std::vector<int32_t>* args, bool strict,
                                      CObjectPtr<CStringResponseMessage>& response)
{
    // Built the same way as in RequestInts: the reply id is the request's id plus one.
    CObjectPtr<CBlockingRequestMessageBase> request;
    if (args)
        request = new CVariableIntRequestMessage(id, id + 1, *args);
    else
        request = new CEmptyRequestMessage(id, id + 1);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    // The string reply is read into `response` whatever its kind.
    const DidirReply got = DidirReadStringReply(reply, id + 1, response);
    // No reply fails; a reply of another kind fails only when `strict` is set, so (Other,
    // non-strict) still succeeds.
    return got != DidirReply::None && !(got == DidirReply::Other && strict);
}

void CVXSDKInternal::RequestWideText(int32_t id, const std::vector<int32_t>* args, bool strict,
                                     wchar_t** text)
{
    CObjectPtr<CStringResponseMessage> response;
    // With a null `text` nothing is sent at all; a success with no response object clears *text to
    // null.
    if (text && RequestTextReply(id, args, strict, response))
        StoreWide(text, response ? response->GetWideString() : nullptr);
}

void CVXSDKInternal::RequestNarrowText(int32_t id, const std::vector<int32_t>* args, bool strict, char** text)
{
    CObjectPtr<CStringResponseMessage> response;
    // Same as the wide form, storing the narrow string.
    if (text && RequestTextReply(id, args, strict, response))
        StoreNarrow(text, response ? response->GetString() : nullptr);
}

// ---------------------------------------------------------------- advanced

int CVXSDKInternal::GetPenIndicator(unsigned char board)
{
    // Starts at zero before the reply is read.
    int32_t result = 0;
    // The board byte is widened to a single int argument.
    const std::vector<int32_t> args{board};
    // The reply kind is not checked, so any reply outcome still returns `result`.
    RequestInts(DidirMsgPenIndicatorRequest, &args, 1, &result);
    return result;
}

void CVXSDKInternal::SetToolXml(const wchar_t* xml)
{
    CObjectPtr<C1i1StringMessage> message;
    // The leading int of the message is always 0 here.
    C1i1StringMessage::Create(message, DidirMsgToolXml, 0, xml);
    SendMessage(message);
}

void CVXSDKInternal::SetToolXml(const char* xml)
{
    CObjectPtr<C1i1StringMessage> message;
    // Same layout as the wide overload: the leading int is 0, then the narrow text.
    C1i1StringMessage::Create(message, DidirMsgToolXml, 0, xml);
    SendMessage(message);
}

int CVXSDKInternal::GetServiceWindowList(CVXTraceRequest** windows)
{
    CObjectPtr<CEmptyRequestMessage> request;
    // The list request and its reply use their own pair of ids, not the plus-one convention.
    CEmptyRequestMessage::Create(request, DidirMsgServiceWindowListRequest,
                                 DidirMsgServiceWindowListResponse);
    CObjectPtr<MessageBufferIntf> reply;
    // Blocks until the reply arrives or the wait gives up.
    SendAndWait(request, reply);
    // Filled with one id per window by the reply reader.
    std::vector<uint32_t> ids;
    // Only an exact reply counts; otherwise 0 is returned and both *windows and the stored list
    // stay as they were.
    if (DidirReadWindowListReply(reply, DidirMsgServiceWindowListResponse, ids) != DidirReply::Exact)
        return 0;
    // One entry is built for each id, in the order the reply gives them.
    std::unique_ptr<CVXTraceRequest[]> list(new CVXTraceRequest[ids.size()]);
    for (size_t i = 0; i < ids.size(); ++i)
        list[i] = CVXTraceRequest(ids[i]);
    // The client owns the array; the pointer handed out is replaced by the next successful call of
    // this method.
    m_serviceWindows = std::move(list);
    if (windows)
        *windows = m_serviceWindows.get();
    return int(ids.size());
}

void CVXSDKInternal::SendAdvancedMessage130(int value)
{
    // Sent only if the table lists this id; the payload kind decides the message class.
    PostInts(DidirMsgAdvanced130, {value});
}
void CVXSDKInternal::SendAdvancedMessage161(int value, bool flag)
{
    // The bool goes on the wire as 1 or 0.
    PostInts(DidirMsgAdvanced161, {value, flag ? 1 : 0});
}
void CVXSDKInternal::SendAdvancedMessage92()
{
    // An empty list; the row's payload kind decides the message.
    PostInts(DidirMsgAdvanced92, {});
}
void CVXSDKInternal::SendAdvancedMessage96(int value)
{
    PostInts(DidirMsgAdvanced96, {value});
}
void CVXSDKInternal::SendAdvancedMessage55(long value)
{
    // The long is narrowed to 32 bits before sending.
    PostInts(DidirMsgAdvanced55, {int32_t(value)});
}
void CVXSDKInternal::SendAdvancedMessage56(long value)
{
    // Narrowed to 32 bits like message 55.
    PostInts(DidirMsgAdvanced56, {int32_t(value)});
}

int CVXSDKInternal::RequestAdvancedValue94()
{
    int32_t result = 0;
    // No argument ints, so an empty request is sent.
    RequestInts(DidirMsgAdvancedValue94Request, nullptr, 1, &result);
    return result;
}

namespace
{
bool ReadFlag18(CVXSDKInternal* client, const CVariableData& values)
{
    // The variable-data request carries `values` and is answered by its own response id.
    CObjectPtr<CVariableDataRequestMessage> request;
    CVariableDataRequestMessage::Create(request, DidirMsgAdvancedFlag18Request,
                                        DidirMsgAdvancedFlag18Response, &values);
    CObjectPtr<MessageBufferIntf> reply;
    client->SendAndWait(request, reply);
    // Returned as false whenever any later step fails.
    bool flag = false;
    // No reply counts as false.
    if (!reply)
        return false;
    // Describes a single bool item, so that the reply body is read as exactly that.
    const CVariableData model(1, int(VariableDataBool), 0);
    CObjectPtr<CVariableDataResponseMessage> response;
    // Built with the request's number, so the reply is read against this request.
    CVariableDataResponseMessage::Create(response, DidirMsgAdvancedFlag18Response,
                                         request->GetRequestNumber(), &model);
    // A reply that does not fit the model yields false.
    if (!response->Deserialize(reply))
        return false;
    // Fails when the reply's data yields no bool item.
    if (!response->GetData()->Get(1, int(VariableDataBool), &flag))
        return false;
    return flag;
}
} // namespace

bool CVXSDKInternal::RequestAdvancedFlag18(const wchar_t* text, bool flag)
{
    // Two items: the wide text, then the flag as 1 or 0.
    const CVariableData values(2, int(VariableDataWideString), text, int(VariableDataBool), flag ? 1 : 0);
    return ReadFlag18(this, values);
}

bool CVXSDKInternal::RequestAdvancedFlag18(const char* text, bool flag)
{
    // Same layout as the wide overload, with the text typed as a narrow string.
    const CVariableData values(2, int(VariableDataString), text, int(VariableDataBool), flag ? 1 : 0);
    return ReadFlag18(this, values);
}

int CVXSDKInternal::RequestAdvancedValue207(int value, const wchar_t* text)
{
    // The value is typed as unsigned long, followed by the text.
    const CVariableData values(2, int(VariableDataUnsignedLong), value, int(VariableDataWideString), text);
    CObjectPtr<CVariableDataRequestMessage> request;
    CVariableDataRequestMessage::Create(request, DidirMsgAdvancedValue207Request,
                                        DidirMsgAdvancedValue207Response, &values);
    CObjectPtr<MessageBufferIntf> reply;
    // Blocks until the reply arrives or the wait gives up.
    SendAndWait(request, reply);
    // Returned as 0 unless the reply supplies a value.
    int32_t result = 0;
    // The reply kind is ignored; only `result` is returned.
    DidirReadIntReply(reply, DidirMsgAdvancedValue207Response, 1, &result);
    return result;
}

int CVXSDKInternal::RequestAdvancedValue207(int value, const char* text)
{
    // The narrow text is widened first, and a failed conversion returns 0 without sending.
    std::unique_ptr<wchar_t[]> wide = Widen(text);
    return wide ? RequestAdvancedValue207(value, wide.get()) : 0;
}

// ---------------------------------------------------------------- diagnostics

void CVXSDKInternal::RequestCameraRegisters(int board)
{
    PostInts(DidirMsgAskCameraRegisters, {board});
}
void CVXSDKInternal::RequestCameraSerialNumbers(int board, int part)
{
    PostInts(DidirMsgAskCameraSerialNumbers, {board, part});
}
void CVXSDKInternal::RequestVistrelFwVersions(int board, int part)
{
    PostInts(DidirMsgAskVistrelFwVersions, {board, part});
}
void CVXSDKInternal::RequestVistrelFwChecksums(int board, int part)
{
    PostInts(DidirMsgAskVistrelFwChecksums, {board, part});
}
void CVXSDKInternal::RequestGBarFwVersions(int board, int component)
{
    PostInts(DidirMsgAskGBarFwVersions, {board, component});
}
void CVXSDKInternal::RequestGBarFwChecksums(int board)
{
    PostInts(DidirMsgAskGBarFwChecksums, {board});
}
void CVXSDKInternal::SendControllerCommand(int board, unsigned char b1, unsigned char b2, unsigned char b3,
                                           unsigned char b4)
{
    // Each byte goes on the wire as its own int, after the board.
    PostInts(DidirMsgControllerCommand, {board, b1, b2, b3, b4});
}

void CVXSDKInternal::GetServiceLogFile(wchar_t** path)
{
    // Non-strict: a reply of another kind is still accepted.
    RequestWideText(DidirMsgServiceLogFileRequest, nullptr, false, path);
}

void CVXSDKInternal::GetServiceLogFile(char** path)
{
    // A null `path` sends no request.
    if (!path)
        return;
    // Starts null so the wide request has nothing to free first.
    wchar_t* wide = nullptr;
    GetServiceLogFile(&wide);
    // Takes ownership of `wide`; *path changes only when the conversion yields a text.
    StoreNarrowFromWide(path, wide);
}

void CVXSDKInternal::ClearMessageLog()
{
    // An empty list; the table row decides the message.
    PostInts(DidirMsgClearMessageLog, {});
}

int CVXSDKInternal::GetLoggingMask()
{
    // Starts at 1 rather than 0, unlike the other integer queries here.
    int32_t result = 1;
    // No argument ints, so an empty request is sent.
    RequestInts(DidirMsgLoggingMaskRequest, nullptr, 1, &result);
    return result;
}

void CVXSDKInternal::SetLoggingMask(int mask)
{
    PostInts(DidirMsgSetLoggingMask, {mask});
}
void CVXSDKInternal::SendReportFolder(const wchar_t* folder)
{
    PostText(DidirMsgReportFolder, folder);
}
void CVXSDKInternal::SendReportFolder(const char* folder)
{
    PostTextA(DidirMsgReportFolder, folder);
}
void CVXSDKInternal::QueryGlowbar(int item, int board)
{
    PostInts(DidirMsgAskGlowbar, {item, board});
}
void CVXSDKInternal::SendGlowbarCommand(int command, int board, int value)
{
    // Three values in the order command, board, value.
    PostInts(DidirMsgGlowbarCommand, {command, board, value});
}

int CVXSDKInternal::GetGlowbarSetting(int setting, int board)
{
    int32_t result = 0;
    // Sent in the order setting, board.
    const std::vector<int32_t> args{setting, board};
    RequestInts(DidirMsgGlowbarSettingRequest, &args, 1, &result);
    return result;
}

void CVXSDKInternal::EnableUsageMonitor(int enable)
{
    PostInts(DidirMsgEnableUsageMonitor, {enable});
}

int CVXSDKInternal::IsUsageMonitorEnabled()
{
    int32_t result = 0;
    // The reply kind is not checked before `result` is returned.
    RequestInts(DidirMsgUsageMonitorRequest, nullptr, 1, &result);
    return result;
}

void CVXSDKInternal::SetUsageLogFile(const wchar_t* path)
{
    PostText(DidirMsgSetUsageLogFile, path);
}
void CVXSDKInternal::SetUsageLogFile(const char* path)
{
    PostTextA(DidirMsgSetUsageLogFile, path);
}
void CVXSDKInternal::GetUsageLogFile(wchar_t** path)
{
    // Non-strict, as with the service log file.
    RequestWideText(DidirMsgUsageLogFileRequest, nullptr, false, path);
}
void CVXSDKInternal::GetUsageLogFile(char** path)
{
    // A null `path` sends no request.
    if (!path)
        return;
    wchar_t* wide = nullptr;
    GetUsageLogFile(&wide);
    // Frees `wide` and leaves *path alone when nothing converts.
    StoreNarrowFromWide(path, wide);
}
void CVXSDKInternal::SendUsageLogCommand(int command)
{
    PostInts(DidirMsgUsageLogCommand, {command});
}

void CVXSDKInternal::SendDiagMessage60(int a, int b, int c, bool flag, const wchar_t* text)
{
    CObjectPtr<C2i1bStringMessage> message;
    // Three ints, the flag and the wide text in one message.
    C2i1bStringMessage::Create(message, DidirMsgDiag60, a, b, c, flag, text);
    SendMessage(message);
}
void CVXSDKInternal::SendDiagMessage60(int a, int b, int c, bool flag, const char* text)
{
    CObjectPtr<C2i1bStringMessage> message;
    // The same message built from the narrow text.
    C2i1bStringMessage::Create(message, DidirMsgDiag60, a, b, c, flag, text);
    SendMessage(message);
}
void CVXSDKInternal::SendDiagLong(int id, long value)
{
    // The caller picks the id; the value is narrowed to 32 bits.
    PostInts(id, {int32_t(value)});
}
void CVXSDKInternal::SendDiagInt(int id, int value)
{
    // Sent only if the table lists this id for the service.
    PostInts(id, {value});
}
void CVXSDKInternal::SendDiag2Int(int id, int a, int b)
{
    PostInts(id, {a, b});
}
void CVXSDKInternal::SendDiagMessage128(int value, unsigned char b1, unsigned char b2, unsigned char b3,
                                        unsigned char b4, unsigned char b5)
{
    // The five bytes follow the value, each as its own int.
    PostInts(DidirMsgDiag128, {value, b1, b2, b3, b4, b5});
}

// ---------------------------------------------------------------- test

void CVXSDKInternal::SendTestMessage(int board, int code, int value)
{
    // Three values in the order board, code, value.
    PostInts(DidirMsgTestMessage, {board, code, value});
}

void CVXSDKInternal::SendRawDataToController(int board, int kind, const unsigned char* data, int length)
{
    // A negative length, or data missing for a positive length, sends nothing.
    if (length < 0 || (length > 0 && !data))
        return;
    CObjectPtr<C2IBufMessage> message;
    // A zero length sends a null data pointer whatever the caller passed.
    C2IBufMessage::Create(message, DidirMsgRawData, board, kind, length > 0 ? data : nullptr,
                          uint32_t(length));
    SendMessage(message);
}
