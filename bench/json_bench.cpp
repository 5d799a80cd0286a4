/*
 * Builds one JSON array of records and decodes it two ways on each pass. The first way goes
 * through the decoder into QList<Project>, guided by the Project::fields() table. The second
 * parses with nlohmann::ordered_json and fills each Project by hand. Both benchmarks read the same
 * document size and report items per second, so their rates compare directly.
 */
#include "wexfield/core/jsoncoding.h"

#include <benchmark/benchmark.h>

// Decoding through the record layer against reading the same document with plain
// nlohmann::json calls: the cost of key conversion and checks.
namespace {

struct Project {
    std::int64_t id = 0;
    std::optional<QString> projectCode;
    QString name;
    std::optional<QString> status;
    static constexpr auto fields() {
        return std::tuple{wx::field("id", &Project::id), wx::field("projectCode", &Project::projectCode),
                          wx::field("name", &Project::name), wx::field("status", &Project::status)};
    }
};

// Writes the array by hand, e.g. count 2 gives [{"id":0,"project_code":"P-0","name":"Project
// number 0","status":"active"},{"id":1,...}], and count 0 gives "[]".
QByteArray document(int count) {
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        // A comma goes before every element but the first, so the array has no trailing comma.
        if (i)
            text += ',';
        text += R"({"id":)" + QByteArray::number(i) + R"(,"project_code":"P-)" + QByteArray::number(i)
            + R"(","name":"Project number )" + QByteArray::number(i) + R"(","status":"active"})";
    }
    return text + "]";
}

void BM_DecodeRecords(benchmark::State& state) {
    // The text and decoder are built before the loop, so only decoding is timed.
    const QByteArray text = document(int(state.range(0)));
    const auto decoder = wx::JSONCoding::decoder();
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode<QList<Project>>(text));
    // Items are iterations times records, e.g. 50 iterations at Arg 1000 count 50,000 records.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeRecords)->Arg(1000);

void BM_DecodeByHand(benchmark::State& state) {
    const QByteArray text = document(int(state.range(0)));
    for (auto _ : state) {
        // at() throws on a missing key; every record here carries all four keys, so each optional
        // is always filled.
        const auto value = nlohmann::ordered_json::parse(text.cbegin(), text.cend());
        QList<Project> list;
        for (const auto& item : value) {
            Project p;
            p.id = item.at("id").get<std::int64_t>();
            p.projectCode = QString::fromStdString(item.at("project_code").get<std::string>());
            p.name = QString::fromStdString(item.at("name").get<std::string>());
            p.status = QString::fromStdString(item.at("status").get<std::string>());
            list.push_back(std::move(p));
        }
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeByHand)->Arg(1000);

} // namespace
