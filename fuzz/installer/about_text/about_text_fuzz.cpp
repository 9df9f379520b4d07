// An about text from a CD or a download: any text translates without
// crashing, and the result never holds a marker tag.
#include "installer/wizard/TranslateHtml.h"
#include "testing/FuzzMaxLen.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 400000);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString output = quorvane::TranslateHtml(input);
    for (const char* tag : {"<translate>", "</translate>", "<translated>", "</translated>"})
        if (output.contains(QLatin1String(tag)) && !input.contains(QLatin1String(tag)))
            std::abort();
    return 0;
}
