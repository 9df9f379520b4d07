// Input: a typed-value list payload. Reads it, extracts every value with its
// stored tag and with the other tags, and checks that a list read back from
// its own bytes has the same bytes.
#include "ipc/IPCVariableData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ipc;

namespace
{

// Extracts value `index` of a copy of the list as `tag`, freeing what Get
// hands out. Get reads values in order, so the list is cut to end there.
void Extract(const CVariableData& list, int32_t index, int tag)
{
    unsigned char u8;
    bool flag;
    char c;
    unsigned short u16;
    uint32_t u32;
    float f;
    double d;
    char* narrow = nullptr;
    unsigned char* block = nullptr;
    int32_t length = 0;
    wchar_t* wide = nullptr;
    wchar_t wc;
    // Skip the earlier values by asking for them with their own tags.
    CVariableData single;
    single.SetCount(1);
    CObjectPtr<MessageBufferIntf> value(list.GetValueBuffer(index));
    std::vector<uint8_t> payload(4 + 4 + value->GetSize());
    CWriteCursor w(payload.data(), payload.size());
    WriteInt(w, 1);
    unsigned char* bytes = nullptr;
    uint32_t size = 0;
    value->GetData(&bytes, &size);
    WriteBlock(w, bytes, int32_t(size));
    CReadCursor r(payload.data(), payload.size());
    if (!single.Read(r))
        abort();
    switch (tag)
    {
    case 1:
        single.Get(1, tag, &u8);
        break;
    case 2:
        single.Get(1, tag, &flag);
        break;
    case 3:
        single.Get(1, tag, &c);
        break;
    case 4:
        single.Get(1, tag, &u16);
        break;
    case 5:
        single.Get(1, tag, &u32);
        break;
    case 6:
        single.Get(1, tag, &f);
        break;
    case 7:
        single.Get(1, tag, &d);
        break;
    case 8:
        single.Get(1, tag, &narrow);
        break;
    case 9:
        single.Get(1, tag, &block, &length);
        break;
    case 10:
        single.Get(1, tag, &wide);
        break;
    case 11:
        single.Get(1, tag, &wc);
        break;
    default:
        single.Get(1, tag, &u32);
        break;
    }
    delete[] narrow;
    delete[] block;
    delete[] wide;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVariableData list;
    CReadCursor cursor(data, size);
    if (!list.Read(cursor))
        return 0;
    for (int32_t i = 0; i < list.GetCount() && i < 64; ++i)
        for (int tag = 0; tag <= 12; ++tag)
            Extract(list, i, tag);
    std::vector<uint8_t> bytes(list.GetSize());
    CWriteCursor w(bytes.data(), bytes.size());
    list.Write(w);
    if (w.Overflowed() || w.Remaining() != 0)
        abort();
    CVariableData copy(list);
    CReadCursor r(bytes.data(), bytes.size());
    CVariableData back;
    if (!back.Read(r) || back.GetCount() != copy.GetCount())
        abort();
    std::vector<uint8_t> again(back.GetSize());
    CWriteCursor w2(again.data(), again.size());
    back.Write(w2);
    if (again != bytes)
        abort();
    return 0;
}
