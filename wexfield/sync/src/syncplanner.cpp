#include "wexfield/sync/syncplanner.h"

#include <QHashFunctions>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace wx::SyncPlanner {

namespace {

using State = PendingMutation::State;

bool isDue(const PendingMutation& entry, std::int64_t maxAttempts) {
    return entry.state == State::pending || (entry.state == State::failed && entry.attempts < maxAttempts);
}

bool isOlder(const PendingMutation* a, const PendingMutation* b) {
    if (a->createdAt != b->createdAt)
        return a->createdAt < b->createdAt;
    return a->id < b->id;
}

// The record an entry is about; plain concatenation, so "a#b"+"c" and "a"+"b#c" are one.
QString groupKey(const PendingMutation& entry) {
    return entry.entity + u'#' + entry.entityID;
}

} // namespace

qsizetype Plan::totalCount() const {
    return std::accumulate(batches.begin(), batches.end(), qsizetype(0),
                           [](qsizetype sum, const auto& batch) { return sum + batch.size(); });
}

Plan plan(const QList<PendingMutation>& pending, std::int64_t maxAttempts) {
    // Sorting pointers keeps the entries where they are until they are copied out.
    std::vector<const PendingMutation*> due;
    due.reserve(std::size_t(pending.size()));
    for (const auto& entry : pending)
        if (isDue(entry, maxAttempts))
            due.push_back(&entry);
    std::stable_sort(due.begin(), due.end(), isOlder);

    // Groups in first-seen order; each entry's group and its place within it.
    std::unordered_map<QString, std::size_t> groupOfKey;
    groupOfKey.reserve(due.size());
    std::vector<std::size_t> groupOfEntry(due.size());
    std::vector<std::size_t> groupSizes;
    for (std::size_t i = 0; i < due.size(); ++i) {
        const auto [slot, isNew] = groupOfKey.try_emplace(groupKey(*due[i]), groupSizes.size());
        if (isNew)
            groupSizes.push_back(0);
        groupOfEntry[i] = slot->second;
        ++groupSizes[slot->second];
    }

    // The entries laid out group after group (a stable counting sort by group).
    std::vector<std::size_t> groupStart(groupSizes.size() + 1, 0);
    std::partial_sum(groupSizes.begin(), groupSizes.end(), groupStart.begin() + 1);
    std::vector<const PendingMutation*> byGroup(due.size());
    std::vector<std::size_t> filled(groupStart.begin(), groupStart.end() - 1);
    for (std::size_t i = 0; i < due.size(); ++i)
        byGroup[filled[groupOfEntry[i]]++] = due[i];

    // Batch k holds the k-th entry of every group long enough, in group order.
    const std::size_t longest = groupSizes.empty() ? 0 : *std::max_element(groupSizes.begin(), groupSizes.end());
    std::vector<qsizetype> batchSizes(longest, 0);
    for (std::size_t size : groupSizes)
        for (std::size_t k = 0; k < size; ++k)
            ++batchSizes[k];
    Plan result;
    result.batches.resize(qsizetype(longest));
    for (std::size_t k = 0; k < longest; ++k)
        result.batches[qsizetype(k)].reserve(batchSizes[k]);
    for (std::size_t group = 0; group < groupSizes.size(); ++group)
        for (std::size_t k = 0; k < groupSizes[group]; ++k)
            result.batches[qsizetype(k)].append(*byGroup[groupStart[group] + k]);
    return result;
}

} // namespace wx::SyncPlanner
