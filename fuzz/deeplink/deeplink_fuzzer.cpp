// Feeds arbitrary text to the deep-link parser: no input may crash it, and no web
// route may come from a host that lies outside the web domain.
#include "deeplinkinvariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto violation =
            deeplinktest::violationFor(link, QStringLiteral("wexfield.example"))) {
        std::fprintf(stderr, "%s\n", qPrintable(*violation));
        std::abort();
    }
    return 0;
}
