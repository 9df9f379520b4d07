// Update descriptions come from the network: both parsers and the version
// reader must take any bytes.
#include "platform/services/Version.h"
#include "testing/FuzzMaxLen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class FuzzReader : public CUpdateXmlReader
{
public:
    CAtlString GetLocalPath() const override { return CAtlString(); }
    CAtlString DownloadRemote() override { return CAtlString(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 256 * 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Readers look for the test marker in the temp folder: keep them away
    // from the real one.
    static const bool sandboxed = setenv("TMPDIR", "no-such-folder", 1) == 0;
    (void)sandboxed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CAtlStringA narrow(text.c_str());

    FuzzReader reader;
    reader.ParseLocal(narrow);
    reader.ParseRemote(narrow);
    reader.IsNewerVersionAvailable();

    CVersionString version;
    version = narrow;
    CVersionString other(reader.m_offeredVersion);
    (void)(version < other);
    (void)(version == other);
    (void)(version > other);
    version.GetString();
    return 0;
}
