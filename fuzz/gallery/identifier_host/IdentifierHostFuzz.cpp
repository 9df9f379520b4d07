// Fuzz target for reading the collection name out of a gallery item
// identifier: a host found is never empty, holds no "/", and stands right
// after "http://" in the identifier.
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CAtlString identifier(bytes.c_str());
    CAtlString host(L"unchanged");
    const HRESULT hr = GetIdentifierHost(identifier, host);
    if (hr == S_OK)
    {
        if (host.IsEmpty() || host.Find(L'/') >= 0 ||
            identifier.Mid(7, host.GetLength() + 1) != host + L"/" || identifier.Left(7) != L"http://")
            abort();
    }
    else if (hr != E_FAIL || host != L"unchanged")
        abort();
    return 0;
}
