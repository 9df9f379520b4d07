// The system's own small event parser for XML held whole in memory. It walks
// the buffer once and hands every element to a content handler as slices of
// the buffer, copying nothing; text is decoded only when a handler asks.
//
// It is lenient: it checks nesting depth and a few delimiters, not
// well-formedness (end-tag names are not matched, attribute values may go
// unquoted up to white space). Attribute values are quoted with either '"'
// or "'". It knows no namespaces (prefixed names arrive whole), no
// DTD, and no entities beyond the five predefined ones and numeric character
// references. Only the text between a start tag and the next tag reaches a
// handler. Every scan stops at the end of the buffer.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <memory>

// A slice of the parse buffer: not terminated, never owning.
class VeltraSaxString
{
public:
    VeltraSaxString() = default;
    VeltraSaxString(const char* data, unsigned int length) : m_data(data), m_length(length) {}
    // A zero-terminated text (null gives the empty slice).
    explicit VeltraSaxString(const char* text);

    const char* GetData() const { return m_data; }
    unsigned int GetLength() const { return m_length; }

    // Null pointer or length 0.
    bool IsEmpty() const { return m_data == nullptr || m_length == 0; }
    // Non-null pointer and length above 0.
    bool IsSet() const { return m_data != nullptr && m_length > 0; }

    // Same length and bytes (two empty slices are equal).
    bool operator==(const VeltraSaxString& other) const;
    bool operator!=(const VeltraSaxString& other) const { return !(*this == other); }
    // The text has exactly GetLength() bytes and they match (case-sensitive).
    // Read byte by byte up to the first difference, never beyond the text's
    // terminator: most names a reader tries differ in their first byte.
    bool operator==(const char* text) const
    {
        if (text == nullptr)
            return m_length == 0;
        for (unsigned int i = 0;; ++i)
        {
            const char c = text[i];
            if (i == m_length)
                return c == '\0';
            if (c == '\0' || c != m_data[i])
                return false;
        }
    }
    bool operator!=(const char* text) const { return !(*this == text); }

    // The bytes as they are.
    CAtlStringA ToStringA() const;
    // The text with comments left out, CDATA sections unwrapped, the five
    // predefined entities and numeric character references (&#xHH; and
    // &#DD;) replaced, then decoded from UTF-8 (malformed bytes dropped).
    // Anything else after "&" stays as it is.
    CAtlString Decode() const;
    // The same, as UTF-8 bytes.
    CAtlStringA DecodeA() const;

    // The slice (null, 0) that stands for "nothing" for the whole program.
    static const VeltraSaxString& Empty();

private:
    const char* m_data = nullptr;
    unsigned int m_length = 0;
};

// The attribute list of one start tag, reused for every tag of a parse. A
// tag holds at most 19 attributes.
class VeltraSaxAttributes
{
public:
    static constexpr unsigned int kCapacity = 20;

    VeltraSaxAttributes();

    unsigned int GetCount() const { return m_count; }
    const VeltraSaxString& GetName(unsigned int i) const { return m_names[i]; }
    const VeltraSaxString& GetValueAt(unsigned int i) const { return m_values[i]; }

    // Index of the first attribute with exactly that name, or the count.
    unsigned int IndexOf(const char* name) const;
    // That attribute's value, or the empty slice.
    const VeltraSaxString& GetValue(const char* name) const;

    // Used by the parser.
    void Clear() { m_count = 0; }
    // False when the list is full.
    bool Add(const VeltraSaxString& name, const VeltraSaxString& value);

private:
    unsigned int m_count = 0;
    unsigned int m_capacity = kCapacity;
    std::unique_ptr<VeltraSaxString[]> m_names;
    std::unique_ptr<VeltraSaxString[]> m_values;
};

// Receives the parse events. Every operation returns 0 to let the parse go
// on; any other value stops it and is what the parse returns.
class VeltraSaxContentHandler
{
public:
    VeltraSaxContentHandler() = default;
    virtual ~VeltraSaxContentHandler() = default;

    virtual HRESULT StartDocument() { return S_OK; }
    virtual HRESULT EndDocument() { return S_OK; }
    // `ns` is always the empty slice; `localName` and `qualifiedName` are the
    // tag name as written. `text` is the element's leading text (raw) or the
    // empty slice. `position` is the parser's offset in the buffer, `length`
    // the buffer's length.
    virtual HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                                 const VeltraSaxString* qualifiedName, const VeltraSaxAttributes* attributes,
                                 const VeltraSaxString* text, unsigned int position, unsigned int length)
    {
        (void)ns, (void)localName, (void)qualifiedName, (void)attributes, (void)text, (void)position,
            (void)length;
        return S_OK;
    }
    virtual HRESULT EndElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                               const VeltraSaxString* qualifiedName, unsigned int position,
                               unsigned int length)
    {
        (void)ns, (void)localName, (void)qualifiedName, (void)position, (void)length;
        return S_OK;
    }
    // Never called by the parser.
    virtual HRESULT Characters(const VeltraSaxString* text, unsigned int position, unsigned int length)
    {
        (void)text, (void)position, (void)length;
        return S_OK;
    }
};

// Parses the buffer. The handler's stopping value, EndDocument's result, or
// E_FAIL for a structural error (no element at all, a broken doctype, the
// buffer ending inside a tag, 20 or more attributes, unbalanced start and
// end tags at the end).
HRESULT ParseSax(const char* bytes, unsigned int length, VeltraSaxContentHandler* handler);

// A file mapped read-only and whole, for the duration of a parse.
class CReadOnlyFileMapping
{
public:
    CReadOnlyFileMapping() = default;
    ~CReadOnlyFileMapping() { Close(); }
    CReadOnlyFileMapping(const CReadOnlyFileMapping&) = delete;
    CReadOnlyFileMapping& operator=(const CReadOnlyFileMapping&) = delete;

    // Maps the regular file at the path. E_FAIL when it cannot be opened,
    // sized or mapped, or is not a regular file; E_OUTOFMEMORY when it is
    // 4 GiB or larger. An empty file maps to no bytes (S_OK).
    HRESULT Open(const CVeltraFilePath& path);
    void Close();

    const char* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

// Maps the whole file, parses it and unmaps it; the mapping's failure is
// returned when the file cannot be loaded.
HRESULT ParseSaxFile(const CVeltraFilePath& path, VeltraSaxContentHandler* handler);
