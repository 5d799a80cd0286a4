// Feeds arbitrary bytes to the HTTP answer reader, whole and cut into pieces where the
// input says: no input may crash it or hang it, and both readings must keep its promises
// (a body within the cap, an answer consistent with its head) and agree.
#include "answerreaderinvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = answerreadertest::FuzzInput::from(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (const auto violation = answerreadertest::violationFor(input)) {
        std::fprintf(stderr, "%s\n", qPrintable(*violation));
        std::abort();
    }
    return 0;
}
