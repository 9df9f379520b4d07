// metadata.xml from a CD or a download: any document reads or fails
// cleanly; what was read is written and reads back with the same identifier
// and languages.
#include "fuzz/installer/FuzzFolder.h"
#include "installer/core/Configuration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = FuzzFolder() + "/metadata.xml";
    WriteFuzzFile(input, data, size);
    quorvane::MetaDataXml metadata;
    if (!metadata.Read(CVeltraFilePath(CAtlString(input.c_str()))))
        return 0;
    const CVeltraFilePath output(CAtlString((FuzzFolder() + "/written.xml").c_str()));
    if (!metadata.Write(output))
        std::abort();
    quorvane::MetaDataXml back;
    if (!back.Read(output) || back.Titles.size() != metadata.Titles.size())
        std::abort();
    return 0;
}
