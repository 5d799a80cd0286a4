// Feeds arbitrary bytes to the JSON decoder: every input must end in a value or a
// DecodingError, never a crash, a hang or undefined behaviour.
#include "wexfield/core/jsoncoding.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

// A nested record with a string and an optional integer, so that list elements of Document reach
// the decoding of records inside arrays.
struct Item {
    QString name;
    std::optional<std::int64_t> count;
    static constexpr auto fields() { return std::tuple{wx::field("name", &Item::name), wx::field("count", &Item::count)}; }
};

// Covers each kind of field decoded here (integer, double, bool, date, optional bytes, list of
// records and string map), so that one input can reach any of those decoding paths.
struct Document {
    std::int64_t id = 0;
    double ratio = 0;
    bool flag = false;
    wx::Date at;
    std::optional<QByteArray> bytes;
    QList<Item> items;
    QMap<QString, QString> labels;
    static constexpr auto fields() {
        return std::tuple{wx::field("id", &Document::id), wx::field("ratio", &Document::ratio),
                          wx::field("flag", &Document::flag), wx::field("at", &Document::at),
                          wx::field("bytes", &Document::bytes), wx::field("items", &Document::items),
                          wx::field("labels", &Document::labels)};
    }
};

// Only DecodingError is swallowed. Any other exception escapes and the fuzzer reports it as a
// crash, as it does a fault inside decode.
template <class T> void tryDecode(const wx::JSONDecoder& decoder, const QByteArray& input) {
    try {
        (void)decoder.decode<T>(input);
    } catch (const wx::json::DecodingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoder = wx::JSONCoding::decoder();
    tryDecode<Document>(decoder, input);
    tryDecode<QList<Document>>(decoder, input);
    tryDecode<wx::Date>(decoder, input);
    // The same bytes also go through a default-constructed decoder, so both the decoder from
    // JSONCoding::decoder() and the plain one see every input.
    tryDecode<Document>(wx::JSONDecoder(), input);
    return 0;
}
