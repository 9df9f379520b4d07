/*
 * Turns elements, attributes, text and CDATA into escaped UTF-8 bytes written straight to a COM
 * IStream behind IVeltraXMLWriter. CMyWriter holds the stream, a flag that a start tag is still
 * open and the first error, which sticks: every write goes through Bytes, which writes nothing
 * once a failure is recorded. StartElement leaves the tag open so attributes can follow, since
 * WriteAttribute does not close it; the next text or child closes it with ">", and an element
 * ended with nothing inside becomes "<name/>". File writers commit and release their stream in
 * Close, while the string writer keeps its buffer so GetXml returns what was written; the free
 * functions format values and pass them to any writer.
 */
#include "platform/xml/XmlWriter.h"

#include "platform/core/UniChar.h"
#include "platform/xml/MarkupEscape.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/RefCounted.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Written as it stands by WriteXmlDeclaration; sizeof minus one leaves out the terminating zero.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The length of the character at p when XML allows it, or 0 for a byte to
// drop: C0 controls other than tab, line feed and carriage return, bytes that
// do not form well-formed UTF-8 (each dropped alone), UTF-8 forms of
// surrogates, U+FFFE and U+FFFF.
size_t AllowedCharLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    // ASCII: every C0 control other than tab, line feed and carriage return gives 0, all else one
    // byte.
    if (c < 0x80)
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? 0 : 1;
    // A lead byte whose sequence is not legal is dropped alone, so the bytes after it are examined
    // again as possible starts of characters.
    if (!IsLegalUtf8Sequence(p, end))
        return 0;
    // ED followed by A0..BF is the three-byte form of U+D800..U+DFFF, the surrogates.
    if (c == 0xED && p[1] >= 0xA0)
        return 0;
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
    if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
        return 0;
    // The length follows from the lead byte, which the legality check has already accepted: F0 and
    // up four, E0 and up three, otherwise two.
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
}

// Printable ASCII other than the five specials.
struct PlainBytes
{
    bool plain[256] = {};
    // Filled once during static initialisation; Escaped uses it to pass over runs without looking
    // at each byte again, so "a<b" stops only at "<".
    PlainBytes()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    }
};

const PlainBytes kPlainBytes;

bool PlainByte(unsigned char c)
{
    return kPlainBytes.plain[c];
}

class CMyWriter : public CRefCounted<IVeltraXMLWriter>
{
public:
    explicit CMyWriter(const CComPtr<IStream>& stream) : m_stream(stream) {}

    HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }

    HRESULT WriteXmlDeclaration() override { return Bytes(kDeclaration, sizeof kDeclaration - 1); }

    HRESULT WriteRaw(const char* text) override { return Bytes(text); }
    HRESULT WriteRaw(const char* text, size_t length) override { return Bytes(text, length); }

    // A parent's pending start tag is closed first, so nesting "a" then "b" gives "<a><b".
    HRESULT StartElement(const char* name) override
    {
        CloseStartTag();
        Bytes("<", 1);
        Bytes(name);
        m_startTagOpen = true;
        return m_error;
    }

    // When nothing followed StartElement the element closes itself and the name is not used;
    // otherwise the name passed here is written as it is.
    HRESULT EndElement(const char* name) override
    {
        if (m_startTagOpen)
            Bytes("/>", 2);
        else
        {
            Bytes("</", 2);
            Bytes(name);
            Bytes(">", 1);
        }
        m_startTagOpen = false;
        return m_error;
    }

    HRESULT WriteAttribute(const char* name, const char* value) override
    {
        return WriteAttribute(name, value, nullptr, nullptr);
    }

    // Up to three pieces are escaped one after another into one value, the third used only with a
    // second, so ("d", "a", "b", "c") writes ` d="abc"`.
    HRESULT WriteAttribute(const char* name, const char* value, const char* second,
                           const char* third) override
    {
        Bytes(" ", 1);
        Bytes(name);
        Bytes("=\"", 2);
        Escaped(value, true);
        if (second)
        {
            Escaped(second, true);
            if (third)
                Escaped(third, true);
        }
        Bytes("\"", 1);
        return m_error;
    }

    HRESULT WriteAttribute(const char* name, const wchar_t* value) override
    {
        // A surrogate unit cannot be encoded and XML forbids it: it is
        // dropped like the other forbidden characters, the rest of the value
        // kept (the conversion alone would give nothing for the whole value).
        std::wstring clean;
        // A null value is written as an empty one; L"a\xD800b" becomes "ab" before conversion.
        for (const wchar_t* p = value ? value : L""; *p; ++p)
            if (!(*p >= 0xD800 && *p <= 0xDFFF))
                clean += *p;
        char* utf8 = WideToUtf8Alloc(clean.c_str());
        // A null result from the conversion is reported as E_OUTOFMEMORY and nothing is written.
        HRESULT hr = utf8 ? WriteAttribute(name, utf8) : E_OUTOFMEMORY;
        free(utf8);
        return hr;
    }

    HRESULT WriteText(const char* text) override
    {
        CloseStartTag();
        Escaped(text);
        return m_error;
    }

    // Unlike WriteText, nothing is escaped and no forbidden character is dropped.
    HRESULT WriteRawText(const char* text) override
    {
        CloseStartTag();
        return Bytes(text);
    }

protected:
    // Protected, so instances are not deleted directly but only through the reference counting
    // they inherit.
    ~CMyWriter() override = default;

    // Writes n bytes; the first failure sticks and is reported from then on.
    HRESULT Bytes(const char* data, size_t n)
    {
        // After the first failure every later write returns it without touching the stream.
        if (FAILED(m_error))
            return m_error;
        if (!m_stream)
            return m_error = E_FAIL;
        while (n > 0)
        {
            // Chunks of at most 2^30 bytes keep each count within ULONG; three gibibytes go out in
            // three writes.
            ULONG chunk = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
            HRESULT hr = m_stream->Write(data, chunk, nullptr);
            if (FAILED(hr))
                return m_error = hr;
            data += chunk;
            n -= chunk;
        }
        return S_OK;
    }
    // A null text writes nothing but still reports the stored error.
    HRESULT Bytes(const char* text) { return text ? Bytes(text, strlen(text)) : Bytes("", 0); }

    void CloseStartTag()
    {
        if (m_startTagOpen)
        {
            Bytes(">", 1);
            m_startTagOpen = false;
        }
    }

    // The text with & < > " ' replaced by their entities, carriage return
    // (and, in attribute values, tab and line feed) by character references
    // so that other readers do not normalise them, and the characters XML
    // forbids dropped; runs of ordinary bytes are written at once.
    void Escaped(const char* text, bool attribute = false)
    {
        // A null text writes nothing.
        if (text == nullptr)
            return;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        const unsigned char* end = p + strlen(text);
        const unsigned char* run = p;
        while (p < end)
        {
            // Printable ASCII other than the five specials goes out as it
            // stands; numbers and names are made of nothing else.
            while (p < end && PlainByte(*p))
                ++p;
            if (p == end)
                break;
            // A byte that is not plain: its character length, or 0 when it is to be dropped.
            const size_t length = AllowedCharLength(p, end);
            const char* replacement = nullptr;
            // Only one-byte characters can have a replacement; in text a tab stays as it is, in an
            // attribute it becomes a character reference.
            if (length == 1)
                replacement = MarkupReplacement(*p, attribute ? kEscapeXmlAttribute : kEscapeXmlText);
            // An allowed character without a replacement joins the pending run and nothing is
            // written yet.
            if (length > 0 && replacement == nullptr)
            {
                p += length;
                continue;
            }
            // The run before a replacement or a dropped byte goes out first; for "a&b", "a" is
            // written, then the entity for "&", and "b" at the end.
            if (p > run)
                Bytes(reinterpret_cast<const char*>(run), size_t(p - run));
            if (replacement)
                Bytes(replacement);
            // A dropped byte is skipped alone.
            p += length > 0 ? length : 1;
            run = p;
        }
        if (p > run)
            Bytes(reinterpret_cast<const char*>(run), size_t(p - run));
    }

    CComPtr<IStream> m_stream;
    // True from StartElement until its tag is closed by content or EndElement.
    bool m_startTagOpen = false;
    HRESULT m_error = S_OK;
};

class CMyFileWriter final : public CMyWriter
{
public:
    using CMyWriter::CMyWriter;

    CAtlStringA GetXml() override { return CAtlStringA(); }

    // The first call commits and releases the stream and returns the commit's result; with no
    // error stored, E_UNEXPECTED is stored so writes after Close fail, and a second Close returns
    // that stored error.
    HRESULT Close() override
    {
        if (!m_stream)
            return FAILED(m_error) ? m_error : E_UNEXPECTED;
        HRESULT hr = m_stream->Commit(0);
        m_stream.Release();
        if (SUCCEEDED(m_error))
            m_error = FAILED(hr) ? hr : E_UNEXPECTED;
        return FAILED(hr) ? hr : S_OK;
    }
};

class CMyStringWriter final : public CMyWriter
{
public:
    // One buffer object is held both as the IStream the base class writes to and as the buffer
    // GetXml reads.
    explicit CMyStringWriter(const CComPtr<IStreamOnBuffer>& buffer)
        : CMyWriter(CComPtr<IStream>(static_cast<IStream*>(buffer))), m_buffer(buffer)
    {
    }

    CAtlStringA GetXml() override
    {
        // Reached when CreateBufferStream gave null; every write on such a writer has failed with
        // E_FAIL.
        if (!m_buffer)
            return CAtlStringA();
        return m_buffer->GetStringA();
    }

    // Nothing is released, so GetXml still returns the text after Close.
    HRESULT Close() override { return m_error; }

private:
    CComPtr<IStreamOnBuffer> m_buffer;
};

HRESULT HandOutFileWriter(IVeltraXMLWriter** writer, const CComPtr<IStream>& stream)
{
    // The out pointer is set to null before any other check, so a failure with a valid out pointer
    // leaves it null; a stream that could not be opened gives E_FAIL.
    if (writer == nullptr)
        return E_POINTER;
    *writer = nullptr;
    if (!stream)
        return E_FAIL;
    *writer = new CMyFileWriter(stream);
    return S_OK;
}

} // namespace

HRESULT CreateXmlFileWriter(IVeltraXMLWriter** writer, const CVeltraFilePath& path)
{
    return HandOutFileWriter(writer, OpenWritableFileStream(path));
}

HRESULT CreateXmlDescriptorWriter(IVeltraXMLWriter** writer, int fd)
{
    return HandOutFileWriter(writer, OpenDescriptorStream(fd));
}

HRESULT CreateXmlCompressedFileWriter(IVeltraXMLWriter** writer, const CVeltraFilePath& path)
{
    return HandOutFileWriter(writer, OpenCompressedFileStream(path));
}

HRESULT CreateXmlStringWriter(IVeltraXMLWriter** writer)
{
    if (writer == nullptr)
        return E_POINTER;
    *writer = new CMyStringWriter(CreateBufferStream());
    return S_OK;
}

namespace
{

// StartElement, the text (escaped or raw), EndElement; the first failure.
HRESULT WriteWrappedText(IVeltraXMLWriter* writer, const char* name, const char* text, bool raw)
{
    // All three calls are made even after a failure, but the writer's stored error makes the later
    // ones write nothing; the first failure is returned.
    if (writer == nullptr)
        return E_INVALIDARG;
    HRESULT hr = writer->StartElement(name);
    HRESULT hrText = raw ? writer->WriteRawText(text) : writer->WriteText(text);
    HRESULT hrEnd = writer->EndElement(name);
    return FAILED(hr) ? hr : FAILED(hrText) ? hrText : hrEnd;
}

} // namespace

HRESULT WriteXmlTextElement(IVeltraXMLWriter* writer, const char* name, const char* text)
{
    return WriteWrappedText(writer, name, text, false);
}

HRESULT WriteXmlRawTextElement(IVeltraXMLWriter* writer, const char* name, const char* text)
{
    return WriteWrappedText(writer, name, text, true);
}

HRESULT WriteXmlCData(IVeltraXMLWriter* writer, const char* text)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // The text without the characters XML forbids, then split: a section
    // ends between the "]]" and ">" of any "]]>", and around each carriage
    // return, which goes between sections as a character reference (inside
    // a section every reader would turn it into a line feed).
    std::string clean;
    if (text)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        const unsigned char* end = p + strlen(text);
        while (p < end)
        {
            const size_t length = AllowedCharLength(p, end);
            // Forbidden characters are dropped one byte at a time, as in Escaped.
            if (length == 0)
            {
                ++p;
                continue;
            }
            // "a\rb" becomes "<![CDATA[a]]>&#xD;<![CDATA[b]]>".
            if (*p == '\r')
                clean += "]]>&#xD;<![CDATA[";
            else if (*p == '>' && clean.size() >= 2 && clean.compare(clean.size() - 2, 2, "]]") == 0)
                clean += "]]><![CDATA[>";
            else
                clean.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    // Written raw since the text is already cleaned; WriteRawText also closes a pending start tag.
    HRESULT hr = writer->WriteRawText("<![CDATA[");
    if (SUCCEEDED(hr))
        hr = writer->WriteRawText(clean.c_str());
    if (SUCCEEDED(hr))
        hr = writer->WriteRawText("]]>");
    return hr;
}

HRESULT WriteXmlTextA(IVeltraXMLWriter* writer, const char* text)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    return writer->WriteText(text);
}

HRESULT WriteXmlFloatAttribute(IVeltraXMLWriter* writer, const char* name, float value)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    char text[400];
    return writer->WriteAttribute(name, FormatFixed2(double(value), text, sizeof text));
}

HRESULT WriteXmlIntAttribute(IVeltraXMLWriter* writer, const char* name, int value)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Room for the eleven characters of -2147483648 and a terminating zero.
    char text[16];
    FormatIntTo(value, text);
    return writer->WriteAttribute(name, text);
}

HRESULT WriteXmlBoolAttribute(IVeltraXMLWriter* writer, const char* name, bool value)
{
    return WriteXmlIntAttribute(writer, name, value ? 1 : 0);
}

HRESULT WriteXmlColorAttribute(IVeltraXMLWriter* writer, const char* name, uint32_t color)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Both values are written as "none", which GetXmlAttributeColor reads back as 0xFFFFFFFF.
    if (color == 0xFFFFFFFEu || color == 0xFFFFFFFFu)
        return writer->WriteAttribute(name, "none");
    // Seven characters and a terminating zero, the size of the "#rrggbb" form the reader accepts.
    char text[8];
    FormatColourTo(color, text);
    return writer->WriteAttribute(name, text);
}

HRESULT WriteXmlListAttribute(IVeltraXMLWriter* writer, const char* name, const CAtlArray<CAtlStringA>& items)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // An empty list writes no attribute, so reading it back gives a missing attribute rather than
    // an empty list; ["a", "", "b"] gives "a,,b" and reads back as three items.
    if (items.GetCount() == 0)
        return S_OK;
    CAtlStringA joined;
    for (size_t i = 0; i < items.GetCount(); ++i)
    {
        if (i)
            joined += ',';
        joined += items[i];
    }
    return writer->WriteAttribute(name, joined);
}

HRESULT WriteXmlFileContents(IVeltraXMLWriter* writer, const CVeltraFilePath& path)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    CComPtr<IStream> stream = OpenReadableFileStream(path);
    if (!stream)
        return E_FAIL;
    // One byte beyond the 4096 read, for the terminating zero the raw write needs; a zero byte
    // inside the file ends what is written of that chunk.
    char buffer[4097];
    HRESULT hr;
    for (;;)
    {
        ULONG got = 0;
        hr = stream->Read(buffer, 4096, &got);
        buffer[got <= 4096 ? got : 0] = 0;
        // Each chunk is written before the read's result is checked, so the last partial chunk
        // goes out; an empty read writes nothing and ends the loop.
        HRESULT hrWrite = writer->WriteRawText(buffer);
        if (FAILED(hrWrite))
            return hrWrite;
        if (FAILED(hr) || got == 0)
            break;
    }
    // The result of the last Read.
    return hr;
}
