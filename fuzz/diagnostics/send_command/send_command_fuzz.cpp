// Any send-command line, first byte the model code: the result is -1, 0 or
// a count within the table of its form, and the parse is the same for every
// model of one form.
#include "diagnostics/core/SendCommandParser.h"

#include <cstdint>
#include <cstdlib>

using namespace vxdiag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const unsigned char model = data[0];
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QString line = typed;
    CControllerCommandTable table;
    const int result = parseCmd(line, model, table);
    const bool raw = model >= kFirstRawBlockModel;
    if (result < -1 || result > (raw ? kRawBlockMaximum : kCommandTableSize))
        std::abort();
    if (result == 0 && !typed.isEmpty())
        std::abort();
    QString again = typed;
    CControllerCommandTable other;
    if (parseCmd(again, raw ? 255 : 0, other) != result)
        std::abort();
    return 0;
}
