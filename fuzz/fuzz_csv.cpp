// Arbitrary bytes as a CSV object (fuzz_object.h says what must hold).
#include "fuzz_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkObject(data, size, morvel::ObjectSyntax::Csv);
    return 0;
}
