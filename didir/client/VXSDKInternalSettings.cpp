// The board-settings requests: edits of the cached board records (sent back
// as the whole list, message 15), service commands, named settings carried
// as typed-value lists, numeric settings, serial ports, the camera system
// and the further flag, value and text requests.
#include "didir/client/VXSDKInternal.h"

#include "didir/client/VXSDK2.h"
#include "didir/protocol/DidirRecordMessages.h"

#include "ipc/IPCVariableData.h"

#include <cstring>

using namespace ipc;

namespace
{
// Frees whatever *out held and sets it to null, then stores a fresh new[] copy of text when text
// is non-null. The caller owns that copy and releases it with delete[]. A null text leaves *out
// null. The out pointer itself is dereferenced, so every caller checks it first.
void StoreWide(wchar_t** out, const wchar_t* text)
{
    delete[] * out;
    *out = nullptr;
    if (text)
    {
        wchar_t* copy = new wchar_t[size_t(VXSDKStrLen(text)) + 1];
        VXSDKStrCopy(copy, text);
        *out = copy;
    }
}

// Rule N through the wide form; takes `wide`.
void StoreNarrowFromWide(char** out, wchar_t* wide)
{
    char* narrow = nullptr;
    // The conversion allocates narrow. If it stays null, the branch below is skipped and *out
    // keeps its earlier value rather than being cleared.
    WideToMultiByteAlloc(wide, narrow);
    if (narrow)
    {
        // The old buffer is released only once a replacement exists, so a failed conversion never
        // leaves the caller with a dangling or lost string.
        delete[] * out;
        char* copy = new char[strlen(narrow) + 1];
        strcpy(copy, narrow);
        *out = copy;
    }
    // Both buffers are freed here, so every caller hands over ownership of wide and must not touch
    // it afterwards. A null wide is a harmless delete[].
    delete[] narrow;
    delete[] wide;
}

// The buffer allocated by MultiByteToWideAlloc is handed to a unique_ptr, which frees it with
// delete[]. When the conversion leaves it null, the pointer is empty and the narrow overloads
// return without sending anything.
std::unique_ptr<wchar_t[]> Widen(const char* text)
{
    wchar_t* wide = nullptr;
    MultiByteToWideAlloc(text, wide);
    return std::unique_ptr<wchar_t[]>(wide);
}

// Maps a bool to the 0 or 1 that the integer messages carry.
int32_t Bit(bool value)
{
    return value ? 1 : 0;
}
} // namespace

// ---------------------------------------------------------------- cached records

void CVXSDKInternal::EditDidirRecord(int board, int32_t mask,
                                     const std::function<void(CVXDidirRecord&)>& edit)
{
    // The body is written from the list under the lock (the only copy the
    // send needs); the send runs without it.
    CObjectPtr<MessageBufferIntf> body;
    {
        // The mutex is recursive, so edit callbacks or nested calls on this thread can take it
        // again. The list must not be read or changed by other threads between the edit and the
        // serialisation.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        bool found = false;
        // Every record with this board id gets the mask and the edit. Every other record gets
        // ChangeMask 0, so the sent list flags only the board being changed. Example: records for
        // boards 1 and 2, then SetProjectedMode(2, true): board 1 goes out with mask 0, board 2
        // with mask 0x2 and ProjectedMode true.
        for (CVXDidirRecord& record : m_didirs)
        {
            if (record.DidirId == board)
            {
                record.ChangeMask = mask;
                edit(record);
                found = true;
            }
            else
                record.ChangeMask = 0;
        }
        // A board with no record yet gets a default-constructed one appended, carrying only this
        // edit's field and mask. The first setter call for a new board therefore creates its
        // cached entry.
        if (!found)
        {
            CVXDidirRecord record;
            record.ChangeMask = mask;
            record.DidirId = board;
            edit(record);
            m_didirs.push_back(record);
        }
        // The whole cached list is serialised, not just the edited record. The masks stay on the
        // records until the next edit resets them.
        CDidirSettingsMessage::SerializeRecords(DidirMsgDidirList, m_didirs, body);
    }
    // The message wraps the body built under the lock. Sending after the lock is released keeps a
    // slow send from blocking readers of m_didirs.
    CObjectPtr<MessageIntf> message(new CSerialisedMessage(body));
    SendMessage(message);
}

void CVXSDKInternal::SetDidirState(int board, int state)
{
    // Each setter owns one mask bit: 0x1 state, 0x2 projected mode, 0x4 orient points, 0x8 extent,
    // 0x10 name, 0x20 to 0x80 the value groups, 0x100 the non-projected extent, and 0x200 to
    // 0x40000 the single values and flags.
    EditDidirRecord(board, 0x1, [&](CVXDidirRecord& r) { r.StateCode = state; });
}
void CVXSDKInternal::SetProjectedMode(int board, bool projected)
{
    EditDidirRecord(board, 0x2, [&](CVXDidirRecord& r) { r.ProjectedMode = projected; });
}

void CVXSDKInternal::SetOrientPoints(int board, int rows, int columns, const int* points)
{
    // Negative sizes and grids beyond the record's 80 points change nothing.
    const int64_t count = int64_t(rows) * int64_t(columns);
    // The product is formed in 64 bits, so huge rows and columns cannot wrap past the limit check.
    // A zero count with null points is accepted and only resets the grid size. Example: 8 rows by
    // 10 columns gives 80 points, reading 320 ints.
    if (rows < 0 || columns < 0 || count > VXMaxOrientPoints || (count > 0 && !points))
        return;
    EditDidirRecord(board, 0x4,
                    [&](CVXDidirRecord& r)
                    {
                        r.GridRows = rows;
                        r.GridColumns = columns;
                        // Point i takes points[4i] to points[4i+3] in order. Points beyond count
                        // keep whatever the record held before.
                        for (int64_t i = 0; i < count; ++i)
                            for (int k = 0; k < 4; ++k)
                                r.Points[i].Values[k] = points[4 * i + k];
                    });
}

void CVXSDKInternal::SetDidirExtent(int board, int a, int b, int c, int d)
{
    EditDidirRecord(board, 0x8,
                    [&](CVXDidirRecord& r)
                    {
                        // The four values are stored in argument order; the getter returns them in
                        // the same order.
                        r.BoardExtent[0] = a;
                        r.BoardExtent[1] = b;
                        r.BoardExtent[2] = c;
                        r.BoardExtent[3] = d;
                    });
}

void CVXSDKInternal::SetDidirName(int board, const wchar_t* name)
{
    EditDidirRecord(board, 0x10,
                    [&](CVXDidirRecord& r)
                    {
                        // A bounded copy of 32 characters, zero-filled behind a shorter name.
                        std::fill(std::begin(r.Name), std::end(r.Name), L'\0');
                        // The loop also stops at the first zero. A null name leaves an all-zero
                        // field, so the board's name is sent as empty.
                        for (int i = 0; name && i < VXNameLength && name[i]; ++i)
                            r.Name[i] = name[i];
                    });
}

void CVXSDKInternal::SetDidirName(int board, const char* name)
{
    // Only a successful conversion reaches the wide overload; otherwise the record is not touched
    // and nothing is sent.
    std::unique_ptr<wchar_t[]> wide = Widen(name);
    if (wide)
        SetDidirName(board, wide.get());
}

void CVXSDKInternal::SetDidirValues5(int board, int a, int b, int c, int d, int e)
{
    EditDidirRecord(board, 0x20,
                    [&](CVXDidirRecord& r)
                    {
                        const int32_t v[5] = {a, b, c, d, e};
                        std::copy(v, v + 5, r.ValueGroup5);
                    });
}
void CVXSDKInternal::SetDidirValues6(int board, int a, int b, int c, int d, int e)
{
    EditDidirRecord(board, 0x40,
                    [&](CVXDidirRecord& r)
                    {
                        // Takes five values like SetDidirValues5 but stores them in ValueGroup6
                        // under mask 0x40.
                        const int32_t v[5] = {a, b, c, d, e};
                        std::copy(v, v + 5, r.ValueGroup6);
                    });
}
void CVXSDKInternal::SetDidirValues7(int board, int a, int b, int c, int d)
{
    EditDidirRecord(board, 0x80,
                    [&](CVXDidirRecord& r)
                    {
                        // This group holds four values, so only four are copied.
                        const int32_t v[4] = {a, b, c, d};
                        std::copy(v, v + 4, r.ValueGroup7);
                    });
}
void CVXSDKInternal::SetDidirValue9(int board, int value)
{
    EditDidirRecord(board, 0x200, [&](CVXDidirRecord& r) { r.Value9 = value; });
}
void CVXSDKInternal::SetDidirFlag10(int board, bool value)
{
    EditDidirRecord(board, 0x400, [&](CVXDidirRecord& r) { r.Flag10 = value; });
}
void CVXSDKInternal::SetDidirValue11(int board, int value)
{
    EditDidirRecord(board, 0x800, [&](CVXDidirRecord& r) { r.Value11 = value; });
}
void CVXSDKInternal::SetDidirValue12(int board, int value)
{
    EditDidirRecord(board, 0x1000, [&](CVXDidirRecord& r) { r.Value12 = value; });
}
void CVXSDKInternal::SetDidirValue13(int board, int value)
{
    EditDidirRecord(board, 0x2000, [&](CVXDidirRecord& r) { r.Value13 = value; });
}
void CVXSDKInternal::SetDidirFlag14(int board, bool value)
{
    // Flags 14 to 17 share one array: flag 14 is index 0 and flag 17 is index 3, under masks
    // 0x4000 to 0x20000.
    EditDidirRecord(board, 0x4000, [&](CVXDidirRecord& r) { r.Flags14To17[0] = value; });
}
void CVXSDKInternal::SetDidirFlag15(int board, bool value)
{
    EditDidirRecord(board, 0x8000, [&](CVXDidirRecord& r) { r.Flags14To17[1] = value; });
}
void CVXSDKInternal::SetDidirFlag16(int board, bool value)
{
    EditDidirRecord(board, 0x10000, [&](CVXDidirRecord& r) { r.Flags14To17[2] = value; });
}
void CVXSDKInternal::SetDidirFlag17(int board, bool value)
{
    EditDidirRecord(board, 0x20000, [&](CVXDidirRecord& r) { r.Flags14To17[3] = value; });
}
void CVXSDKInternal::SetDidirFlag18(int board, bool value)
{
    EditDidirRecord(board, 0x40000, [&](CVXDidirRecord& r) { r.Flag18 = value; });
}
void CVXSDKInternal::SetNonProjectedExtent(int board, int yOrigin, int xOrigin, int yRange, int xRange)
{
    // Uses mask 0x100, the bit between the value groups and Value9. The order is y origin, x
    // origin, y range, x range, matching GetNonProjectedExtent.
    EditDidirRecord(board, 0x100,
                    [&](CVXDidirRecord& r)
                    {
                        r.NonProjectedExtent[0] = yOrigin;
                        r.NonProjectedExtent[1] = xOrigin;
                        r.NonProjectedExtent[2] = yRange;
                        r.NonProjectedExtent[3] = xRange;
                    });
}

namespace
{
// The listed record of a board, or null (under the caller's lock).
const CVXDidirRecord* Find(const CVXDidirRecordList& list, int board)
{
    // The first record with the id wins. The returned pointer is only valid while the lock is held
    // and the list is not changed.
    for (const CVXDidirRecord& record : list)
        if (record.DidirId == board)
            return &record;
    return nullptr;
}

// Writes values[i] to the i-th target in order. values must hold at least as many entries as there
// are targets, and no target may be null; the getters check this before calling.
void Out(const int32_t* values, std::initializer_list<int*> targets)
{
    size_t i = 0;
    for (int* target : targets)
        *target = values[i++];
}
} // namespace

void CVXSDKInternal::GetDidirValues5(int board, int* a, int* b, int* c, int* d, int* e)
{
    // Any null output turns the whole call into a no-op, so no output is written partially.
    if (!a || !b || !c || !d || !e)
        return;
    // Called before the lock is taken, so this getter does not hold m_stateLock around it.
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // An unknown board leaves all five outputs untouched.
    if (const CVXDidirRecord* r = Find(m_didirs, board))
        Out(r->ValueGroup5, {a, b, c, d, e});
}
void CVXSDKInternal::GetDidirValues6(int board, int* a, int* b, int* c, int* d, int* e)
{
    if (!a || !b || !c || !d || !e)
        return;
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (const CVXDidirRecord* r = Find(m_didirs, board))
        Out(r->ValueGroup6, {a, b, c, d, e});
}
void CVXSDKInternal::GetDidirValues7(int board, int* a, int* b, int* c, int* d)
{
    if (!a || !b || !c || !d)
        return;
    EnsureDidirList();
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (const CVXDidirRecord* r = Find(m_didirs, board))
        Out(r->ValueGroup7, {a, b, c, d});
}

void CVXSDKInternal::GetDidirName(int board, wchar_t** name)
{
    if (!name)
        return;
    EnsureDidirList();
    // The buffer has room for the name plus a terminator and starts zero-filled, so a name that
    // fills the field still ends in zero.
    wchar_t text[VXNameLength + 1] = {};
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        const CVXDidirRecord* r = Find(m_didirs, board);
        // With no record for the board, the function returns and *name keeps its previous value.
        if (!r)
            return;
        r->GetName(text, VXNameLength + 1);
    }
    // The copy is made outside the lock. StoreWide frees the old *name, and the caller frees the
    // new one with delete[].
    StoreWide(name, text);
}

void CVXSDKInternal::GetDidirName(int board, char** name)
{
    if (!name)
        return;
    // wide stays null for an unknown board. StoreNarrowFromWide then has nothing to store, so
    // *name is left as it was.
    wchar_t* wide = nullptr;
    GetDidirName(board, &wide);
    StoreNarrowFromWide(name, wide);
}

void CVXSDKInternal::GetDidirExtent(int board, int* a, int* b, int* c, int* d)
{
    if (!a || !b || !c || !d)
        return;
    // The outputs are filled from a local copy of the record, so no lock is held while they are
    // written.
    const CVXDidirRecord r = GetDidirRecord(board);
    Out(r.BoardExtent, {a, b, c, d});
}

void CVXSDKInternal::GetNonProjectedExtent(int board, int* yOrigin, int* xOrigin, int* yRange, int* xRange)
{
    if (!yOrigin || !xOrigin || !yRange || !xRange)
        return;
    // Returns the four values in the order SetNonProjectedExtent stored them.
    const CVXDidirRecord r = GetDidirRecord(board);
    Out(r.NonProjectedExtent, {yOrigin, xOrigin, yRange, xRange});
}

// ---------------------------------------------------------------- service commands

void CVXSDKInternal::SendCommand100(int value)
{
    // The command goes out as a single int under its own message id; nothing is read back.
    PostInts(DidirMsgCommand100, {value});
}
void CVXSDKInternal::SendCommand101(int value)
{
    PostInts(DidirMsgCommand101, {value});
}
void CVXSDKInternal::SendCommand102(int value)
{
    PostInts(DidirMsgCommand102, {value});
}
void CVXSDKInternal::SendCommand103(int first, int second)
{
    PostInts(DidirMsgCommand103, {first, second});
}

void CVXSDKInternal::RequestValues191(int* first, int* second)
{
    int32_t v[2] = {0, 0};
    // The outputs are written only on an Exact reply; any other reply leaves both unchanged. A
    // null output is skipped on its own, so the other can still be filled.
    if (RequestInts(DidirMsgValues191Request, nullptr, 2, v) != DidirReply::Exact)
        return;
    if (first)
        *first = v[0];
    if (second)
        *second = v[1];
}

void CVXSDKInternal::SetEdgeOrientPoints(int board, const CVXEdgeOrientPoints* points)
{
    CObjectPtr<CEdgeOrientPtsMessage> message;
    // The board and the caller's points are handed to the message as given; this method does not
    // check points.
    CEdgeOrientPtsMessage::Create(message, DidirMsgEdgeOrientPoints, board, points);
    SendMessage(message);
}

bool CVXSDKInternal::GetAllow80PointOrient(int board)
{
    int32_t value = 0;
    const std::vector<int32_t> args{board};
    // True only when the reply is Exact and the value is nonzero. A missing or differently sized
    // reply reads as false.
    return RequestInts(DidirMsgAllow80PointOrientRequest, &args, 1, &value) == DidirReply::Exact &&
           value != 0;
}

void CVXSDKInternal::SetAllow80PointOrient(int board, bool allow)
{
    PostInts(DidirMsgSetAllow80PointOrient, {board, Bit(allow)});
}

// ---------------------------------------------------------------- named settings

void CVXSDKInternal::SetNamedValues(int board, const wchar_t* name, int v1, int v2, int v3, int v4, int v5)
{
    // The typed list's first argument is the entry count, followed by (tag, value) pairs. Here
    // seven entries: board, wide name, then five unsigned values in order. The count must match
    // the pairs that follow.
    const int U = int(VariableDataUnsignedLong);
    const CVariableData values(7, U, board, int(VariableDataWideString), name, U, v1, U, v2, U, v3, U, v4, U,
                               v5);
    CObjectPtr<CVariableDataAsyncMessage> message;
    CVariableDataAsyncMessage::Create(message, DidirMsgSetNamedValues, &values);
    SendMessage(message);
}

void CVXSDKInternal::SetNamedValues(int board, const char* name, int v1, int v2, int v3, int v4, int v5)
{
    std::unique_ptr<wchar_t[]> wide = Widen(name);
    if (wide)
        SetNamedValues(board, wide.get(), v1, v2, v3, v4, v5);
}

// Shared by SetNamedString and SetNamedString2, which differ only in the message id. The four
// entries are board, name, number and text.
void CVXSDKInternal::SendNamedString(int32_t id, int board, const wchar_t* name, int number,
                                     const wchar_t* text)
{
    const int U = int(VariableDataUnsignedLong);
    const int W = int(VariableDataWideString);
    const CVariableData values(4, U, board, W, name, U, number, W, text);
    CObjectPtr<CVariableDataAsyncMessage> message;
    CVariableDataAsyncMessage::Create(message, id, &values);
    SendMessage(message);
}

void CVXSDKInternal::SetNamedString(int board, const wchar_t* name, int number, const wchar_t* text)
{
    SendNamedString(DidirMsgSetNamedString, board, name, number, text);
}
void CVXSDKInternal::SetNamedString(int board, const char* name, int number, const char* text)
{
    std::unique_ptr<wchar_t[]> wideName = Widen(name);
    // Both strings must convert. If either fails, nothing is sent.
    if (!wideName)
        return;
    std::unique_ptr<wchar_t[]> wideText = Widen(text);
    if (wideText)
        SetNamedString(board, wideName.get(), number, wideText.get());
}
void CVXSDKInternal::SetNamedString2(int board, const wchar_t* name, int number, const wchar_t* text)
{
    SendNamedString(DidirMsgSetNamedString2, board, name, number, text);
}
void CVXSDKInternal::SetNamedString2(int board, const char* name, int number, const char* text)
{
    std::unique_ptr<wchar_t[]> wideName = Widen(name);
    if (!wideName)
        return;
    std::unique_ptr<wchar_t[]> wideText = Widen(text);
    if (wideText)
        SetNamedString2(board, wideName.get(), number, wideText.get());
}

void CVXSDKInternal::GetNamedValues(int board, const wchar_t* name, int* v1, int* v2, int* v3, int* v4,
                                    int* v5)
{
    // The request carries only board and name. The five values come back in the response.
    const CVariableData values(2, int(VariableDataUnsignedLong), board, int(VariableDataWideString), name);
    CObjectPtr<CVariableDataRequestMessage> request;
    CVariableDataRequestMessage::Create(request, DidirMsgNamedValuesRequest, DidirMsgNamedValuesResponse,
                                        &values);
    CObjectPtr<MessageBufferIntf> reply;
    // SendAndWait blocks for the reply. An empty reply leaves every output untouched.
    SendAndWait(request, reply);
    if (!reply)
        return;
    CObjectPtr<CVariableDataResponseMessage> response;
    // The response object is built with the request's number and no data, then filled by
    // Deserialize from the reply.
    CVariableDataResponseMessage::Create(response, DidirMsgNamedValuesResponse, request->GetRequestNumber(),
                                         nullptr);
    // A failed parse or a reply with fewer than five entries writes nothing at all.
    if (!response->Deserialize(reply) || response->GetData()->GetCount() < 5)
        return;
    // The typed read stops at the first value of another tag; the earlier
    // outputs keep what it stored.
    uint32_t u[5] = {};
    int* targets[5] = {v1, v2, v3, v4, v5};
    const int U = int(VariableDataUnsignedLong);
    CVariableData* data = response->GetData();
    // Read through a growing request, so that a value of another tag ends
    // the writing at that value.
    for (int n = 1; n <= 5; ++n)
    {
        bool ok = false;
        switch (n)
        {
        case 1:
            ok = data->Get(1, U, &u[0]);
            break;
        case 2:
            ok = data->Get(2, U, &u[0], U, &u[1]);
            break;
        case 3:
            ok = data->Get(3, U, &u[0], U, &u[1], U, &u[2]);
            break;
        case 4:
            ok = data->Get(4, U, &u[0], U, &u[1], U, &u[2], U, &u[3]);
            break;
        case 5:
            ok = data->Get(5, U, &u[0], U, &u[1], U, &u[2], U, &u[3], U, &u[4]);
            break;
        }
        if (!ok)
            break;
        if (targets[n - 1])
            *targets[n - 1] = int(u[n - 1]);
    }
}

void CVXSDKInternal::GetNamedValues(int board, const char* name, int* v1, int* v2, int* v3, int* v4, int* v5)
{
    std::unique_ptr<wchar_t[]> wide = Widen(name);
    // A failed conversion sends no request and leaves all outputs as they were.
    if (wide)
        GetNamedValues(board, wide.get(), v1, v2, v3, v4, v5);
}

void CVXSDKInternal::RequestNamedString(int32_t id, int board, const wchar_t* name, int number,
                                        wchar_t** text)
{
    if (!text)
        return;
    const int U = int(VariableDataUnsignedLong);
    const CVariableData values(3, U, board, int(VariableDataWideString), name, U, number);
    CObjectPtr<CVariableDataRequestMessage> request;
    // The response id is taken as id + 1, so every caller must pass a request id whose reply uses
    // the next id.
    CVariableDataRequestMessage::Create(request, id, id + 1, &values);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    if (!reply)
        return;
    CObjectPtr<CVariableDataResponseMessage> response;
    CVariableDataResponseMessage::Create(response, id + 1, request->GetRequestNumber(), nullptr);
    // A failed parse returns with *text unchanged.
    if (!response->Deserialize(reply))
        return;
    wchar_t* got = nullptr;
    // Only a non-null wide string replaces *text. Otherwise the caller's pointer keeps its old
    // value.
    if (response->GetData()->Get(1, int(VariableDataWideString), &got) && got)
        StoreWide(text, got);
    // StoreWide made its own copy, so the buffer returned by Get is freed here in every case.
    delete[] got;
}

void CVXSDKInternal::GetNamedString(int board, const wchar_t* name, int number, wchar_t** text)
{
    RequestNamedString(DidirMsgNamedStringRequest, board, name, number, text);
}
void CVXSDKInternal::GetNamedString(int board, const char* name, int number, char** text)
{
    std::unique_ptr<wchar_t[]> wide = Widen(name);
    // A null output returns before any request is sent.
    if (!wide || !text)
        return;
    wchar_t* result = nullptr;
    GetNamedString(board, wide.get(), number, &result);
    // Ownership of result passes to StoreNarrowFromWide, which frees it whether or not a narrow
    // string results.
    StoreNarrowFromWide(text, result);
}
void CVXSDKInternal::GetNamedString2(int board, const wchar_t* name, int number, wchar_t** text)
{
    RequestNamedString(DidirMsgNamedString2Request, board, name, number, text);
}
void CVXSDKInternal::GetNamedString2(int board, const char* name, int number, char** text)
{
    // Same flow as GetNamedString, only through message DidirMsgNamedString2Request.
    std::unique_ptr<wchar_t[]> wide = Widen(name);
    if (!wide || !text)
        return;
    wchar_t* result = nullptr;
    GetNamedString2(board, wide.get(), number, &result);
    StoreNarrowFromWide(text, result);
}

// ---------------------------------------------------------------- numeric settings

int CVXSDKInternal::GetDidirSetting(int setting, int board)
{
    int32_t result = 0;
    const std::vector<int32_t> args{setting, board};
    // The reply kind is not checked. The result stays 0 unless RequestInts stores a value, so 0
    // also stands for a failed request.
    RequestInts(DidirMsgDidirSettingRequest, &args, 1, &result);
    return result;
}

void CVXSDKInternal::SetDidirSetting(int setting, int board, int value)
{
    // The setting id, board and value go out as three ints in that order.
    PostInts(DidirMsgSetDidirSetting, {setting, board, value});
}

// ---------------------------------------------------------------- serial ports and connection

int CVXSDKInternal::AddSerialPort(const wchar_t* port)
{
    CObjectPtr<CStringRequestMessage> request;
    // The port name travels as a string request paired with its response id.
    CStringRequestMessage::Create(request, DidirMsgAddSerialPortRequest, DidirMsgAddSerialPortResponse, port);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    int32_t result = 0;
    // result starts at 0 and is returned unchanged unless DidirReadIntReply stores a value from
    // the reply.
    DidirReadIntReply(reply, DidirMsgAddSerialPortResponse, 1, &result);
    return result;
}

int CVXSDKInternal::AddSerialPort(const char* port)
{
    std::unique_ptr<wchar_t[]> wide = Widen(port);
    // A failed conversion returns 0 without sending a request.
    return wide ? AddSerialPort(wide.get()) : 0;
}

void CVXSDKInternal::EnumeratePnP(int board)
{
    PostInts(DidirMsgEnumeratePnP, {board});
}
void CVXSDKInternal::TestSwitchSetting(int board)
{
    PostInts(DidirMsgTestSwitchSetting, {board});
}

bool CVXSDKInternal::QueryConnectionFlag193(int board)
{
    int32_t v = 0;
    const std::vector<int32_t> args{board};
    // v starts at 0, so a request that stores nothing reads as false.
    RequestInts(DidirMsgConnectionFlag193Request, &args, 1, &v);
    return v != 0;
}
unsigned short CVXSDKInternal::QueryConnectionWord195(int board)
{
    int32_t v = 0;
    const std::vector<int32_t> args{board};
    RequestInts(DidirMsgConnectionWord195Request, &args, 1, &v);
    // Only the low 16 bits are kept. Example: a reply of 0x12345 returns 0x2345.
    return static_cast<unsigned short>(v & 0xFFFF);
}
bool CVXSDKInternal::IsUSBConnection(int board)
{
    int32_t v = 0;
    const std::vector<int32_t> args{board};
    // Same pattern as QueryConnectionFlag193: any nonzero stored value is true, and no stored
    // value reads as false.
    RequestInts(DidirMsgUsbConnectionRequest, &args, 1, &v);
    return v != 0;
}
unsigned short CVXSDKInternal::QueryConnectionWord199(int board)
{
    int32_t v = 0;
    const std::vector<int32_t> args{board};
    RequestInts(DidirMsgConnectionWord199Request, &args, 1, &v);
    return static_cast<unsigned short>(v & 0xFFFF);
}
unsigned short CVXSDKInternal::QueryConnectionWord201(int board)
{
    int32_t v = 0;
    const std::vector<int32_t> args{board};
    RequestInts(DidirMsgConnectionWord201Request, &args, 1, &v);
    return static_cast<unsigned short>(v & 0xFFFF);
}

void CVXSDKInternal::GetPortName(int board, wchar_t** name)
{
    const std::vector<int32_t> args{board};
    // The board goes out as the only argument. The text request writes into *name.
    RequestWideText(DidirMsgPortNameRequest, &args, true, name);
}
void CVXSDKInternal::GetPortName(int board, char** name)
{
    // A null output returns before any request. The wide result's ownership passes to
    // StoreNarrowFromWide.
    if (!name)
        return;
    wchar_t* wide = nullptr;
    GetPortName(board, &wide);
    StoreNarrowFromWide(name, wide);
}

// ---------------------------------------------------------------- camera system

int CVXSDKInternal::GetCameraSystemType(int board)
{
    const CVariableData values(1, int(VariableDataUnsignedLong), board);
    CObjectPtr<CVariableDataRequestMessage> request;
    CVariableDataRequestMessage::Create(request, DidirMsgCameraSystemTypeRequest,
                                        DidirMsgCameraSystemTypeResponse, &values);
    CObjectPtr<MessageBufferIntf> reply;
    SendAndWait(request, reply);
    // Preset to 4, which is what the caller gets when the reply read stores nothing.
    uint32_t type = 4;
    DidirReadTypedIntReply(reply, DidirMsgCameraSystemTypeResponse, int(VariableDataUnsignedLong), &type);
    return int(type);
}

void CVXSDKInternal::SetCameraSystemType(int board, int type)
{
    // Board and type go out as two ints in that order.
    PostInts(DidirMsgSetCameraSystemType, {board, type});
}
void CVXSDKInternal::Set3CameraSupportMode(int board, bool enabled)
{
    // The flag is sent as 0 or 1 after the board.
    PostInts(DidirMsgSet3CameraSupportMode, {board, Bit(enabled)});
}
void CVXSDKInternal::Request3CameraSupportMode(int board)
{
    PostInts(DidirMsgAsk3CameraSupportMode, {board});
}

// ---------------------------------------------------------------- further requests

bool CVXSDKInternal::GetFlag172(int value)
{
    int32_t v = 1;
    const std::vector<int32_t> args{value};
    RequestInts(DidirMsgFlag172Request, &args, 1, &v);
    return v != 0; // true without a reply and for another count
}
void CVXSDKInternal::SetFlag171(int value, bool flag)
{
    PostInts(DidirMsgFlag171, {value, Bit(flag)});
}
bool CVXSDKInternal::GetFlag168(int value)
{
    // Preset to 1 like GetFlag172, so a request that stores nothing reads as true.
    int32_t v = 1;
    const std::vector<int32_t> args{value};
    RequestInts(DidirMsgFlag168Request, &args, 1, &v);
    return v != 0;
}
void CVXSDKInternal::SetFlag170(int value, bool flag)
{
    PostInts(DidirMsgFlag170, {value, Bit(flag)});
}
bool CVXSDKInternal::GetFlag217(int value)
{
    // Unlike GetFlag172 and GetFlag168, the reply kind is checked here.
    int32_t v = 1;
    const std::vector<int32_t> args{value};
    // Preset true (kept for another count); false without a reply.
    return RequestInts(DidirMsgFlag217Request, &args, 1, &v) == DidirReply::None ? false : v != 0;
}
void CVXSDKInternal::SetFlag219(int value, bool flag)
{
    PostInts(DidirMsgFlag219, {value, Bit(flag)});
}

void CVXSDKInternal::GetServiceFlags154(bool* first, bool* second)
{
    // Presets: first false, second true. Each is kept when RequestInts stores nothing. Only values
    // above zero count as true, so a negative value reads as false.
    int32_t v[2] = {0, 1};
    RequestInts(DidirMsgServiceFlags154Request, nullptr, 2, v);
    if (first)
        *first = v[0] > 0;
    if (second)
        *second = v[1] > 0;
}
void CVXSDKInternal::SetServiceFlags158(bool first, bool second)
{
    // Both flags are sent as 0 or 1, first then second.
    PostInts(DidirMsgServiceFlags158, {Bit(first), Bit(second)});
}
bool CVXSDKInternal::GetServiceFlag184()
{
    int32_t v = 0;
    RequestInts(DidirMsgServiceFlag184Request, nullptr, 1, &v);
    // Only a positive value is true. A request that stores nothing leaves 0 and gives false.
    return v > 0;
}
void CVXSDKInternal::SetServiceFlag186(bool flag)
{
    PostInts(DidirMsgServiceFlag186, {Bit(flag)});
}
void CVXSDKInternal::GetServiceString156(wchar_t** text)
{
    // The wide and narrow forms use the same request id and differ only in the text width they
    // store.
    RequestWideText(DidirMsgServiceString156Request, nullptr, false, text);
}
void CVXSDKInternal::GetServiceString156(char** text)
{
    RequestNarrowText(DidirMsgServiceString156Request, nullptr, false, text);
}
void CVXSDKInternal::SetServiceString159(const wchar_t* text)
{
    // The wide and narrow forms send the same message id with text of matching width.
    PostText(DidirMsgServiceString159, text);
}
void CVXSDKInternal::SetServiceString159(const char* text)
{
    PostTextA(DidirMsgServiceString159, text);
}
void CVXSDKInternal::SendValue164(int value)
{
    PostInts(DidirMsgValue164, {value});
}
void CVXSDKInternal::SendValue166(int value)
{
    PostInts(DidirMsgValue166, {value});
}
void CVXSDKInternal::SendValue227(int value)
{
    // Sends one int, like SendValue164 and SendValue166.
    PostInts(DidirMsgValue227, {value});
}
void CVXSDKInternal::SendValues106(int first, int second)
{
    // Two ints go out in argument order.
    PostInts(DidirMsgValues106, {first, second});
}
void CVXSDKInternal::SendValues165(int first, int second)
{
    PostInts(DidirMsgValues165, {first, second});
}
void CVXSDKInternal::SendValues174(int first, int second)
{
    PostInts(DidirMsgValues174, {first, second});
}
void CVXSDKInternal::SendValues175(int first, int second)
{
    PostInts(DidirMsgValues175, {first, second});
}
void CVXSDKInternal::SendValues220(int first, int second)
{
    PostInts(DidirMsgValues220, {first, second});
}
int CVXSDKInternal::GetValue176(int value)
{
    int32_t v = 0;
    const std::vector<int32_t> args{value};
    // Returns 0 when RequestInts stores nothing, the same as a reply of 0.
    RequestInts(DidirMsgValue176Request, &args, 1, &v);
    return v;
}
int CVXSDKInternal::GetValue181(int value)
{
    int32_t v = 0;
    const std::vector<int32_t> args{value};
    RequestInts(DidirMsgValue181Request, &args, 1, &v);
    return v;
}
void CVXSDKInternal::SetString178(int value, const wchar_t* text)
{
    CObjectPtr<C1i1StringMessage> message;
    // The wide and narrow overloads build the same message type; only the text width differs.
    C1i1StringMessage::Create(message, DidirMsgString178, value, text);
    SendMessage(message);
}
void CVXSDKInternal::SetString178(int value, const char* text)
{
    CObjectPtr<C1i1StringMessage> message;
    C1i1StringMessage::Create(message, DidirMsgString178, value, text);
    SendMessage(message);
}
void CVXSDKInternal::GetString179(int value, wchar_t** text)
{
    const std::vector<int32_t> args{value};
    // The wide and narrow forms share this request id and argument layout.
    RequestWideText(DidirMsgString179Request, &args, true, text);
}
void CVXSDKInternal::GetString179(int value, char** text)
{
    const std::vector<int32_t> args{value};
    RequestNarrowText(DidirMsgString179Request, &args, true, text);
}
int CVXSDKInternal::GetIndexedValue152(int first, int second, bool flag)
{
    int32_t v = 0;
    // The flag travels as 0 or 1 after the two indices.
    const std::vector<int32_t> args{first, second, Bit(flag)};
    RequestInts(DidirMsgIndexedValue152Request, &args, 1, &v);
    return v;
}
void CVXSDKInternal::SetIndexedValue151(int first, int second, bool flag, int value)
{
    // The four ints go out in the order first, second, flag, value.
    PostInts(DidirMsgIndexedValue151, {first, second, Bit(flag), value});
}
void CVXSDKInternal::GetIndexedString149(int first, int second, wchar_t** text)
{
    const std::vector<int32_t> args{first, second};
    // Unlike GetString179, this passes false to RequestWideText.
    RequestWideText(DidirMsgIndexedString149Request, &args, false, text);
}
void CVXSDKInternal::GetIndexedString149(int first, int second, char** text)
{
    // A null output returns at once. The wide result is handed to StoreNarrowFromWide, which frees
    // it.
    if (!text)
        return;
    wchar_t* wide = nullptr;
    GetIndexedString149(first, second, &wide);
    StoreNarrowFromWide(text, wide);
}
void CVXSDKInternal::SetIndexedString148(int first, int second, const wchar_t* text)
{
    // A null text sends nothing. The narrow form reaches this only with converted text.
    if (!text)
        return;
    CObjectPtr<C2i1StringMessage> message;
    C2i1StringMessage::Create(message, DidirMsgIndexedString148, first, second, text);
    SendMessage(message);
}
void CVXSDKInternal::SetIndexedString148(int first, int second, const char* text)
{
    std::unique_ptr<wchar_t[]> wide = Widen(text);
    if (wide)
        SetIndexedString148(first, second, wide.get());
}
void CVXSDKInternal::SetOrientData(const CVXOrientData& data)
{
    CObjectPtr<COrientDataMessage> message;
    // The orient data is passed to the message builder as given; this method does not check it.
    COrientDataMessage::Create(message, DidirMsgOrientData, data);
    SendMessage(message);
}
