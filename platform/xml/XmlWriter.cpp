#include "platform/xml/XmlWriter.h"

#include "platform/core/UniChar.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/RefCounted.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Bytes XML 1.0 does not allow anywhere in a document: the C0 controls other
// than tab, line feed and carriage return.
inline bool IsForbiddenByte(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

class CMyWriter : public CRefCounted<IVeltraXMLWriter>
{
public:
    explicit CMyWriter(const CComPtr<IStream>& stream) : m_stream(stream) {}

    HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }

    HRESULT WriteXmlDeclaration() override { return Bytes(kDeclaration, sizeof kDeclaration - 1); }

    HRESULT WriteRaw(const char* text) override { return Bytes(text); }

    HRESULT StartElement(const char* name) override
    {
        CloseStartTag();
        Bytes("<", 1);
        Bytes(name);
        m_startTagOpen = true;
        return m_error;
    }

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

    HRESULT WriteAttribute(const char* name, const char* value, const char* second,
                           const char* third) override
    {
        Bytes(" ", 1);
        Bytes(name);
        Bytes("=\"", 2);
        Escaped(value);
        if (second)
        {
            Escaped(second);
            if (third)
                Escaped(third);
        }
        Bytes("\"", 1);
        return m_error;
    }

    HRESULT WriteAttribute(const char* name, const wchar_t* value) override
    {
        char* utf8 = WideToUtf8Alloc(value ? value : L"");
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

    HRESULT WriteRawText(const char* text) override
    {
        CloseStartTag();
        return Bytes(text);
    }

protected:
    ~CMyWriter() override = default;

    // Writes n bytes; the first failure sticks and is reported from then on.
    HRESULT Bytes(const char* data, size_t n)
    {
        if (FAILED(m_error))
            return m_error;
        if (!m_stream)
            return m_error = E_FAIL;
        while (n > 0)
        {
            ULONG chunk = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
            HRESULT hr = m_stream->Write(data, chunk, nullptr);
            if (FAILED(hr))
                return m_error = hr;
            data += chunk;
            n -= chunk;
        }
        return S_OK;
    }
    HRESULT Bytes(const char* text) { return text ? Bytes(text, strlen(text)) : Bytes("", 0); }

    void CloseStartTag()
    {
        if (m_startTagOpen)
        {
            Bytes(">", 1);
            m_startTagOpen = false;
        }
    }

    // The text with & < > " ' replaced by their entities and the bytes XML
    // forbids dropped; runs of ordinary bytes are written at once.
    void Escaped(const char* text)
    {
        if (text == nullptr)
            return;
        const char* run = text;
        const char* p = text;
        for (;; ++p)
        {
            unsigned char c = static_cast<unsigned char>(*p);
            const char* entity;
            size_t entityLength;
            switch (c)
            {
            case '&':
                entity = "&amp;";
                entityLength = 5;
                break;
            case '<':
                entity = "&lt;";
                entityLength = 4;
                break;
            case '>':
                entity = "&gt;";
                entityLength = 4;
                break;
            case '"':
                entity = "&quot;";
                entityLength = 6;
                break;
            case '\'':
                entity = "&apos;";
                entityLength = 6;
                break;
            default:
                if (c == 0 || IsForbiddenByte(c))
                {
                    entity = "";
                    entityLength = 0;
                    break;
                }
                continue;
            }
            if (p > run)
                Bytes(run, size_t(p - run));
            if (c == 0)
                return;
            if (entityLength)
                Bytes(entity, entityLength);
            run = p + 1;
        }
    }

    CComPtr<IStream> m_stream;
    bool m_startTagOpen = false;
    HRESULT m_error = S_OK;
};

class CMyFileWriter final : public CMyWriter
{
public:
    using CMyWriter::CMyWriter;

    CAtlStringA GetXml() override { return CAtlStringA(); }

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
    explicit CMyStringWriter(const CComPtr<IStreamOnBuffer>& buffer)
        : CMyWriter(CComPtr<IStream>(static_cast<IStream*>(buffer))), m_buffer(buffer)
    {
    }

    CAtlStringA GetXml() override
    {
        if (!m_buffer)
            return CAtlStringA();
        return m_buffer->GetStringA();
    }

    HRESULT Close() override { return m_error; }

private:
    CComPtr<IStreamOnBuffer> m_buffer;
};

HRESULT HandOutFileWriter(IVeltraXMLWriter** writer, const CComPtr<IStream>& stream)
{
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
    HRESULT hr = writer->WriteRawText("<![CDATA[");
    // Copy the text without forbidden bytes, ending the section between the
    // "]]" and ">" of any "]]>" it holds.
    CAtlStringA clean;
    if (text)
    {
        const size_t n = strlen(text);
        const char* run = text;
        for (size_t i = 0; i < n; ++i)
        {
            unsigned char c = static_cast<unsigned char>(text[i]);
            bool forbidden = IsForbiddenByte(c);
            bool terminator = c == '>' && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']';
            if (!forbidden && !terminator)
                continue;
            clean.Append(run, int(text + i - run));
            if (terminator)
                clean += "]]><![CDATA[>";
            run = text + i + 1;
        }
        clean.Append(run, int(text + n - run));
    }
    if (SUCCEEDED(hr))
        hr = writer->WriteRawText(clean);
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
    char text[16];
    snprintf(text, sizeof text, "%i", value);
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
    if (color == 0xFFFFFFFEu || color == 0xFFFFFFFFu)
        return writer->WriteAttribute(name, "none");
    char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
             unsigned((color >> 16) & 0xFF));
    return writer->WriteAttribute(name, text);
}

HRESULT WriteXmlListAttribute(IVeltraXMLWriter* writer, const char* name, const CAtlArray<CAtlStringA>& items)
{
    if (writer == nullptr)
        return E_INVALIDARG;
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
    char buffer[4097];
    HRESULT hr;
    for (;;)
    {
        ULONG got = 0;
        hr = stream->Read(buffer, 4096, &got);
        buffer[got <= 4096 ? got : 0] = 0;
        HRESULT hrWrite = writer->WriteRawText(buffer);
        if (FAILED(hrWrite))
            return hrWrite;
        if (FAILED(hr) || got == 0)
            break;
    }
    return hr;
}
