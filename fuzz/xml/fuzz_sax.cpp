// The SAX parser over arbitrary bytes, with a handler that reads every slice
// it is given and decodes the texts and values.
#include "platform/xml/SaxParser.h"
#include "testing/FuzzMaxLen.h"

#include <cstdint>
#include <cstring>

namespace
{

// Volatile, so the sums and lengths stored into it are kept and the reads feeding them are not
// dropped.
volatile unsigned g_sink;

// Adds up every byte from GetData over GetLength, so any slice reaching past its buffer is read in
// full.
void Touch(const VeltraSaxString* s)
{
    unsigned sum = 0;
    for (unsigned int i = 0; i < s->GetLength(); ++i)
        sum += static_cast<unsigned char>(s->GetData()[i]);
    g_sink = g_sink + sum;
}

class Handler : public VeltraSaxContentHandler
{
public:
    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* local,
                         const VeltraSaxString* qname, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override
    {
        // The handler is told position and length; a position beyond the length traps, turning the
        // broken rule into a crash the fuzzer reports.
        if (position > length)
            __builtin_trap();
        Touch(ns);
        Touch(local);
        Touch(qname);
        Touch(text);
        g_sink = g_sink + unsigned(text->Decode().GetLength());
        for (unsigned int i = 0; i < attributes->GetCount(); ++i)
        {
            Touch(&attributes->GetName(i));
            Touch(&attributes->GetValueAt(i));
            g_sink = g_sink + unsigned(attributes->GetValueAt(i).Decode().GetLength());
        }
        // Lookups by name run whether or not the attribute exists; their results only feed the
        // sink.
        g_sink = g_sink + attributes->IndexOf("id") + unsigned(attributes->GetValue("href").GetLength());
        return S_OK;
    }
    HRESULT EndElement(const VeltraSaxString* ns, const VeltraSaxString* local, const VeltraSaxString* qname,
                       unsigned int position, unsigned int length) override
    {
        if (position > length)
            __builtin_trap();
        Touch(ns);
        Touch(local);
        Touch(qname);
        return S_OK;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 256 * 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // ParseSax takes an unsigned int length, so larger inputs are skipped rather than truncated.
    if (size > 0xFFFFFFFFu)
        return 0;
    Handler handler;
    ParseSax(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size), &handler);
    return 0;
}
