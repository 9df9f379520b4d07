// Any raw controller answer: the first byte picks the answer code (even:
// sensor register, odd: camera parameters), the rest is the block, copied
// to a buffer of exactly its length so a read past it is caught. The
// decoders never accept a block shorter than their layout, and the serial
// text never reaches past the given length.
#include "diagnostics/core/ControllerAnswers.h"
#include "diagnostics/core/ControllerTexts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vxdiag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const int length = int(size - 1);
    std::unique_ptr<unsigned char[]> block(new unsigned char[size_t(length)]);
    if (length)
        std::memcpy(block.get(), data + 1, size_t(length));
    if (data[0] % 2 == 0)
    {
        const auto answer = DecodeSensorRegister(block.get(), length);
        if (answer && (length < 6 || answer->value > 0xFFFF || answer->item > 0xFFFF))
            std::abort();
        if (answer)
            (void)SensorRegisterField(answer->item);
    }
    else
    {
        const auto answer = DecodeCameraParameters(block.get(), length);
        if (answer && (length < 38 || answer->hasChecksum != (length >= 42)))
            std::abort();
        if (answer && answer->hasChecksum && ChecksumText(answer->checksum).size() < 6)
            std::abort();
    }
    const QString serial = SerialText(reinterpret_cast<const char*>(block.get()), length);
    if (serial.size() > length)
        std::abort();
    return 0;
}
