/*
 * Hands each input from libFuzzer to readKdbxXml as a byte array.
 */
#include "tests/fuzz/KdbxFuzzEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tamrel::fuzz::readKdbxXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
