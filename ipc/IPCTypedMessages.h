// Typed message classes: one class per payload shape of the board-service
// protocol. A payload is a fixed sequence of fields in the codec's encodings;
// no tag or name travels, so a receiver creates the class that the message id
// calls for and lets Deserialize fill it.
//
// Every class owns what it carries. Strings are held as wide strings; text
// travels as a 16-bit byte count and UTF-8, and a count of 0 reads back as no
// string. Readers check every count against the bytes left before they
// allocate; a payload that runs past the body fails Deserialize.
#pragma once

#include "ipc/IPCMessage.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ipc
{

// Empties `out` and fills it with a new message built from the arguments.
template <class T, class... A> void CreateMessage(CObjectPtr<T>& out, A&&... args)
{
    out.Reset();
    out = new T(std::forward<A>(args)...);
}

// The text member of the string messages: a wide copy and, made on demand,
// a multibyte copy.
class CMessageText
{
public:
    CMessageText() = default;
    explicit CMessageText(const wchar_t* text) { Set(text); }
    CMessageText(const CMessageText&) = delete;
    CMessageText& operator=(const CMessageText&) = delete;

    // Copies the text; null gives no string.
    void Set(const wchar_t* text);
    void Clear();
    const wchar_t* GetWide() const { return m_wide.get(); }
    // Multibyte copy under the process locale, kept until the text changes;
    // null for no string or a refused conversion (tried again next call).
    const char* GetMultiByte();

    uint32_t GetSize() const { return uint32_t(SizeOfWideString(m_wide.get())); }
    void Write(CWriteCursor& cursor) const { WriteWideString(cursor, m_wide.get()); }
    void Read(CReadCursor& cursor);

private:
    std::unique_ptr<wchar_t[]> m_wide;
    std::unique_ptr<char[]> m_multiByte;
};

// A wide copy of a multibyte text under the process locale (null when the
// text is null or refused).
class CWideFromMultiByte
{
public:
    explicit CWideFromMultiByte(const char* text);
    const wchar_t* get() const { return m_wide.get(); }

private:
    std::unique_ptr<wchar_t[]> m_wide;
};

// ---------------------------------------------------------------- strings

// A text as the whole payload of a message of the given base.
template <class Base> class CTextMessage : public Base
{
public:
    template <class... A> CTextMessage(const wchar_t* text, A... header) : Base(header...), m_text(text) {}
    const wchar_t* GetWideString() { return m_text.GetWide(); }
    const char* GetString() { return m_text.GetMultiByte(); }
    uint32_t GetPayloadSize() override { return m_text.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_text.Write(c); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_text.Read(c);
        return true;
    }

private:
    CMessageText m_text;
};

class CStringMessage : public CTextMessage<CAsyncMessageBase>
{
public:
    CStringMessage(int32_t id, const wchar_t* text) : CTextMessage(text, id) {}
    static void Create(CObjectPtr<CStringMessage>& out, int32_t id, const wchar_t* text)
    {
        CreateMessage(out, id, text);
    }
    static void Create(CObjectPtr<CStringMessage>& out, int32_t id, const char* text)
    {
        CreateMessage(out, id, CWideFromMultiByte(text).get());
    }
};

class CStringRequestMessage : public CTextMessage<CBlockingRequestMessageBase>
{
public:
    CStringRequestMessage(int32_t id, int32_t expectedResponseId, const wchar_t* text)
        : CTextMessage(text, id, expectedResponseId)
    {
    }
    static void Create(CObjectPtr<CStringRequestMessage>& out, int32_t id, int32_t expectedResponseId,
                       const wchar_t* text)
    {
        CreateMessage(out, id, expectedResponseId, text);
    }
    static void Create(CObjectPtr<CStringRequestMessage>& out, int32_t id, int32_t expectedResponseId,
                       const char* text)
    {
        CreateMessage(out, id, expectedResponseId, CWideFromMultiByte(text).get());
    }
};

class CStringResponseMessage : public CTextMessage<CBlockingResponseMessageBase>
{
public:
    CStringResponseMessage(int32_t id, uint32_t requestNumber, const wchar_t* text)
        : CTextMessage(text, id, requestNumber)
    {
    }
    static void Create(CObjectPtr<CStringResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       const wchar_t* text)
    {
        CreateMessage(out, id, requestNumber, text);
    }
    static void Create(CObjectPtr<CStringResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       const char* text)
    {
        CreateMessage(out, id, requestNumber, CWideFromMultiByte(text).get());
    }
};

class C1i1StringMessage : public CAsyncMessageBase
{
public:
    C1i1StringMessage(int32_t id, int32_t value, const wchar_t* text)
        : CAsyncMessageBase(id), m_text(text), m_value(value)
    {
    }
    static void Create(CObjectPtr<C1i1StringMessage>& out, int32_t id, int32_t value, const wchar_t* text);
    static void Create(CObjectPtr<C1i1StringMessage>& out, int32_t id, int32_t value, const char* text);
    int32_t GetValue() const { return m_value; }
    const wchar_t* GetWideString() { return m_text.GetWide(); }
    const char* GetString() { return m_text.GetMultiByte(); }
    uint32_t GetPayloadSize() override { return 4 + m_text.GetSize(); }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    CMessageText m_text;
    int32_t m_value;
};

class C2i1StringMessage : public CAsyncMessageBase
{
public:
    C2i1StringMessage(int32_t id, int32_t value1, int32_t value2, const wchar_t* text)
        : CAsyncMessageBase(id), m_text(text), m_value1(value1), m_value2(value2)
    {
    }
    static void Create(CObjectPtr<C2i1StringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                       const wchar_t* text);
    static void Create(CObjectPtr<C2i1StringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                       const char* text);
    int32_t GetValue1() const { return m_value1; }
    int32_t GetValue2() const { return m_value2; }
    const wchar_t* GetWideString() { return m_text.GetWide(); }
    const char* GetString() { return m_text.GetMultiByte(); }
    uint32_t GetPayloadSize() override { return 8 + m_text.GetSize(); }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    CMessageText m_text;
    int32_t m_value1, m_value2;
};

// Three ints, a flag and a text (no multibyte copy is kept).
class C2i1bStringMessage : public CAsyncMessageBase
{
public:
    C2i1bStringMessage(int32_t id, int32_t value1, int32_t value2, int32_t value3, bool flag,
                       const wchar_t* text)
        : CAsyncMessageBase(id), m_values{value1, value2, value3}, m_flag(flag), m_text(text)
    {
    }
    static void Create(CObjectPtr<C2i1bStringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                       int32_t value3, bool flag, const wchar_t* text);
    static void Create(CObjectPtr<C2i1bStringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                       int32_t value3, bool flag, const char* text);
    // With all five pointers non-null: stores the ints and the flag, then
    // copies the text into the buffer of `capacity` characters (bytes for
    // the char form): at most capacity - 1 of them, always terminated; no
    // string gives an empty text. Otherwise stores nothing.
    void GetValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag, wchar_t* buffer,
                   uint32_t capacity);
    void GetValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag, char* buffer,
                   uint32_t capacity);
    uint32_t GetPayloadSize() override { return 13 + m_text.GetSize(); }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    bool StoreValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag, const void* buffer);

    int32_t m_values[3];
    bool m_flag;
    CMessageText m_text;
};

// ---------------------------------------------------------------- plain values

class CEmptyMessage : public CAsyncMessageBase
{
public:
    explicit CEmptyMessage(int32_t id) : CAsyncMessageBase(id) {}
    static void Create(CObjectPtr<CEmptyMessage>& out, int32_t id) { CreateMessage(out, id); }
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor&) override { return true; }
};

class CEmptyRequestMessage : public CBlockingRequestMessageBase
{
public:
    CEmptyRequestMessage(int32_t id, int32_t expectedResponseId)
        : CBlockingRequestMessageBase(id, expectedResponseId)
    {
    }
    static void Create(CObjectPtr<CEmptyRequestMessage>& out, int32_t id, int32_t expectedResponseId)
    {
        CreateMessage(out, id, expectedResponseId);
    }
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor&) override { return true; }
};

class CEmptyResponseMessage : public CBlockingResponseMessageBase
{
public:
    CEmptyResponseMessage(int32_t id, uint32_t requestNumber)
        : CBlockingResponseMessageBase(id, requestNumber)
    {
    }
    static void Create(CObjectPtr<CEmptyResponseMessage>& out, int32_t id, uint32_t requestNumber)
    {
        CreateMessage(out, id, requestNumber);
    }
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor&) override { return true; }
};

// One value of a fixed encoding.
template <class T, void (*Write)(CWriteCursor&, T), T (*Read)(CReadCursor&), uint32_t Size>
class CSingleValueMessage : public CAsyncMessageBase
{
public:
    CSingleValueMessage(int32_t id, T value) : CAsyncMessageBase(id), m_value(value) {}
    T GetValue() const { return m_value; }
    uint32_t GetPayloadSize() override { return Size; }
    void WritePayload(CWriteCursor& c) override { Write(c, m_value); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_value = Read(c);
        return true;
    }

private:
    T m_value;
};

class CLongMessage : public CSingleValueMessage<long, WriteLong, ReadLong, 4>
{
public:
    using CSingleValueMessage::CSingleValueMessage;
    static void Create(CObjectPtr<CLongMessage>& out, int32_t id, long value)
    {
        CreateMessage(out, id, value);
    }
};

class CIntMessage : public CSingleValueMessage<int32_t, WriteInt, ReadInt, 4>
{
public:
    using CSingleValueMessage::CSingleValueMessage;
    static void Create(CObjectPtr<CIntMessage>& out, int32_t id, int32_t value)
    {
        CreateMessage(out, id, value);
    }
};

class CBooleanMessage : public CSingleValueMessage<bool, WriteBool, ReadBool, 1>
{
public:
    using CSingleValueMessage::CSingleValueMessage;
    static void Create(CObjectPtr<CBooleanMessage>& out, int32_t id, bool value)
    {
        CreateMessage(out, id, value);
    }
};

class C3UCMessage : public CAsyncMessageBase
{
public:
    C3UCMessage(int32_t id, unsigned char a, unsigned char b, unsigned char c)
        : CAsyncMessageBase(id), m_values{a, b, c}
    {
    }
    static void Create(CObjectPtr<C3UCMessage>& out, int32_t id, unsigned char a, unsigned char b,
                       unsigned char c)
    {
        CreateMessage(out, id, a, b, c);
    }
    void GetValues(unsigned char* a, unsigned char* b, unsigned char* c) const;
    uint32_t GetPayloadSize() override { return 3; }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    unsigned char m_values[3];
};

// N ints. Getters write nothing unless every output pointer is set.
template <size_t N> class CIntsMessage : public CAsyncMessageBase
{
public:
    template <class... V, class = std::enable_if_t<sizeof...(V) == N>>
    CIntsMessage(int32_t id, V... values) : CAsyncMessageBase(id), m_values{int32_t(values)...}
    {
    }
    template <class... V, class = std::enable_if_t<sizeof...(V) == N>>
    static void Create(CObjectPtr<CIntsMessage>& out, int32_t id, V... values)
    {
        CreateMessage(out, id, values...);
    }
    // One int32_t* per value (null allowed: then nothing is written).
    template <class... P, class = std::enable_if_t<sizeof...(P) == N>> void GetValues(P... out) const
    {
        int32_t* const targets[N] = {static_cast<int32_t*>(out)...};
        for (int32_t* target : targets)
            if (!target)
                return;
        for (size_t i = 0; i < N; ++i)
            *targets[i] = m_values[i];
    }
    uint32_t GetPayloadSize() override { return uint32_t(4 * N); }
    void WritePayload(CWriteCursor& c) override
    {
        for (int32_t v : m_values)
            WriteInt(c, v);
    }
    bool ReadPayload(CReadCursor& c) override
    {
        for (int32_t& v : m_values)
            v = ReadInt(c);
        return true;
    }

private:
    int32_t m_values[N];
};

using C2IntMessage = CIntsMessage<2>;
using C3IntMessage = CIntsMessage<3>;

class C5DMessage : public CAsyncMessageBase
{
public:
    C5DMessage(int32_t id, double a, double b, double c, double d, double e)
        : CAsyncMessageBase(id), m_values{a, b, c, d, e}
    {
    }
    static void Create(CObjectPtr<C5DMessage>& out, int32_t id, double a, double b, double c, double d,
                       double e)
    {
        CreateMessage(out, id, a, b, c, d, e);
    }
    void GetValues(double* a, double* b, double* c, double* d, double* e) const;
    uint32_t GetPayloadSize() override { return 40; }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    double m_values[5];
};

class C1i1bMessage : public CAsyncMessageBase
{
public:
    C1i1bMessage(int32_t id, int32_t value, bool flag) : CAsyncMessageBase(id), m_value(value), m_flag(flag)
    {
    }
    static void Create(CObjectPtr<C1i1bMessage>& out, int32_t id, int32_t value, bool flag)
    {
        CreateMessage(out, id, value, flag);
    }
    void GetValues(int32_t* value, bool* flag) const;
    uint32_t GetPayloadSize() override { return 5; }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    int32_t m_value;
    bool m_flag;
};

class C5i1uiMessage : public CAsyncMessageBase
{
public:
    C5i1uiMessage(int32_t id, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, uint32_t f)
        : CAsyncMessageBase(id), m_values{a, b, c, d, e}, m_unsigned(f)
    {
    }
    static void Create(CObjectPtr<C5i1uiMessage>& out, int32_t id, int32_t a, int32_t b, int32_t c, int32_t d,
                       int32_t e, uint32_t f)
    {
        CreateMessage(out, id, a, b, c, d, e, f);
    }
    void GetValues(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e, uint32_t* f) const;
    uint32_t GetPayloadSize() override { return 24; }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    int32_t m_values[5];
    uint32_t m_unsigned;
};

// Board id, tool type, colour, value 5 (float), value 4, value 6 (float), width.
class CToolMessage : public CAsyncMessageBase
{
public:
    CToolMessage(int32_t id, int32_t a, int32_t b, uint32_t c, float d, uint32_t e, float f, int32_t g)
        : CAsyncMessageBase(id), m_a(a), m_b(b), m_c(c), m_d(d), m_e(e), m_f(f), m_g(g)
    {
    }
    static void Create(CObjectPtr<CToolMessage>& out, int32_t id, int32_t a, int32_t b, uint32_t c, float d,
                       uint32_t e, float f, int32_t g)
    {
        CreateMessage(out, id, a, b, c, d, e, f, g);
    }
    void GetValues(int32_t* a, int32_t* b, uint32_t* c, float* d, uint32_t* e, float* f, int32_t* g) const;
    uint32_t GetPayloadSize() override { return 28; }
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    int32_t m_a, m_b;
    uint32_t m_c;
    float m_d;
    uint32_t m_e;
    float m_f;
    int32_t m_g;
};

// ---------------------------------------------------------------- byte blocks

// Block, its length again as an int, two bytes. Reading fails when the
// repeated length differs from the block's.
class CBuf2UCMessage : public CAsyncMessageBase
{
public:
    CBuf2UCMessage(int32_t id, const void* data, uint32_t length, unsigned char a, unsigned char b);
    static void Create(CObjectPtr<CBuf2UCMessage>& out, int32_t id, const void* data, uint32_t length,
                       unsigned char a, unsigned char b)
    {
        CreateMessage(out, id, data, length, a, b);
    }
    // Null buffer or *size 0: stores the length in *size. *size below the
    // length: nothing. Otherwise copies the block, then stores both bytes when
    // both addresses are non-null.
    void GetValues(void* buffer, int32_t* size, unsigned char* a, unsigned char* b) const;
    uint32_t GetPayloadSize() override;
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    std::unique_ptr<unsigned char[]> m_data;
    uint32_t m_length;
    unsigned char m_bytes[2];
};

// Two ints, the block, its length again as an int.
class C2IBufMessage : public CAsyncMessageBase
{
public:
    C2IBufMessage(int32_t id, int32_t a, int32_t b, const void* data, uint32_t length);
    static void Create(CObjectPtr<C2IBufMessage>& out, int32_t id, int32_t a, int32_t b, const void* data,
                       uint32_t length)
    {
        CreateMessage(out, id, a, b, data, length);
    }
    // Each int is stored when its address is non-null; then the block as in
    // CBuf2UCMessage::GetValues.
    void GetValues(int32_t* a, int32_t* b, void* buffer, int32_t* size) const;
    uint32_t GetPayloadSize() override;
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    int32_t m_values[2];
    std::unique_ptr<unsigned char[]> m_data;
    uint32_t m_length;
};

// ---------------------------------------------------------------- integer lists

// The elements travel without their count: a receiver creates the message
// with the number of elements the id implies and reads exactly that many.
class CIntList
{
public:
    CIntList() = default;
    explicit CIntList(std::vector<int32_t> values) : m_values(std::move(values)) {}
    // count, then count int values; none for a count below 1.
    static std::vector<int32_t> FromArguments(int count, va_list args);
    // Stores element i through the i-th int* when count equals the size and is
    // at least 1; otherwise nothing.
    void Get(int count, va_list args) const;
    uint32_t GetSize() const { return uint32_t(4 * m_values.size()); }
    void Write(CWriteCursor& c) const;
    void Read(CReadCursor& c);
    const std::vector<int32_t>& Values() const { return m_values; }

private:
    std::vector<int32_t> m_values;
};

// A list of ints as the payload of a message of the given base.
template <class Base> class CIntListMessage : public Base
{
public:
    template <class... A>
    CIntListMessage(std::vector<int32_t> values, A... header) : Base(header...), m_list(std::move(values))
    {
    }
    // count, then count int* destinations.
    void GetValues(int count, ...) const
    {
        va_list args;
        va_start(args, count);
        m_list.Get(count, args);
        va_end(args);
    }
    const std::vector<int32_t>& Values() const { return m_list.Values(); }
    uint32_t GetPayloadSize() override { return m_list.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_list.Write(c); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_list.Read(c);
        return true;
    }

private:
    CIntList m_list;
};

class CVariableIntMessage : public CIntListMessage<CAsyncMessageBase>
{
public:
    CVariableIntMessage(int32_t id, std::vector<int32_t> values) : CIntListMessage(std::move(values), id) {}
    // count, then count int values.
    static void Create(CObjectPtr<CVariableIntMessage>& out, int32_t id, int count, ...);
};

class CVariableIntRequestMessage : public CIntListMessage<CBlockingRequestMessageBase>
{
public:
    CVariableIntRequestMessage(int32_t id, int32_t expectedResponseId, std::vector<int32_t> values)
        : CIntListMessage(std::move(values), id, expectedResponseId)
    {
    }
    static void Create(CObjectPtr<CVariableIntRequestMessage>& out, int32_t id, int32_t expectedResponseId,
                       int count, ...);
};

class CVariableIntResponseMessage : public CIntListMessage<CBlockingResponseMessageBase>
{
public:
    CVariableIntResponseMessage(int32_t id, uint32_t requestNumber, std::vector<int32_t> values)
        : CIntListMessage(std::move(values), id, requestNumber)
    {
    }
    static void Create(CObjectPtr<CVariableIntResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       int count, ...);
};

} // namespace ipc
