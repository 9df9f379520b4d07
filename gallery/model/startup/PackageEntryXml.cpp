#include "gallery/model/startup/PackageEntryXml.h"

#include "platform/archive/ZipArchive.h"
#include "platform/xml/XmlHelpers.h"

#include <cstring>
#include <exception>
#include <string>

#include <tinyxml.h>

namespace
{

// The entry's bytes, or false when the archive or the entry cannot be read
// whole within the limit.
bool ReadEntry(const CVeltraFilePath& archive, const CAtlString& entryName, std::string& bytes)
{
    try
    {
        CZipArchive zip;
        zip.EnableOemConversion(false);
        const CAtlStringA path = archive.GetStringA();
        zip.Open(std::string(static_cast<const char*>(path), static_cast<size_t>(path.GetLength())),
                 CZipArchive::zipOpenReadOnly);
        for (unsigned index = 0; index < zip.GetCount(); ++index)
        {
            if (CAtlString(zip.GetEntryName(index).c_str()).CompareNoCase(entryName) != 0)
                continue;
            CZipMemFile memory;
            if (!zip.ExtractFile(index, memory, true, kPackageEntryXmlLimit))
                return false; // the data ended early
            const unsigned char* data = memory.GetData();
            bytes.assign(data ? reinterpret_cast<const char*>(data) : "", memory.GetLength());
            zip.Close();
            return true;
        }
    }
    catch (const std::exception&)
    {
    }
    return false;
}

} // namespace

HRESULT ReadZipEntryXml(const CVeltraFilePath& archive, const CAtlString& entryName, TiXmlDocument& document)
{
    std::string bytes;
    if (!ReadEntry(archive, entryName, bytes))
        return E_FAIL;
    // The parser reads up to a terminating zero: a zero byte inside the entry
    // would silently cut the document short. XML allows none.
    if (bytes.find('\0') != std::string::npos)
    {
        document.Clear();
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UTF8);
        return E_INVALIDARG;
    }
    return ParseXmlText(document, bytes.c_str());
}
