/*
 * Tests AsyncStream, a single-consumer stream fed through copyable continuations. makeStream
 * returns the stream and a continuation; producers may yield from any thread. finish, cancel,
 * dropping the consumer, a stop request, or dropping every continuation ends the stream. The
 * handler given to setOnTermination runs once, with finished or cancelled. Values buffered before
 * a finish are still delivered, after which next keeps returning an empty optional. The drain and
 * nextOf helpers run the consumer side through wxtest::run.
 */
#include "wexfield/core/asyncstream.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using wx::AsyncStream;
using wx::StreamTermination;

namespace {

// Completes only once next gives an empty optional, so a stream that never ends leaves this task
// waiting.
QCoro::Task<std::vector<int>> drain(AsyncStream<int>& stream) {
    std::vector<int> seen;
    while (auto value = co_await stream.next())
        seen.push_back(*value);
    co_return seen;
}

QCoro::Task<std::optional<int>> nextOf(AsyncStream<int>& stream) {
    co_return co_await stream.next();
}

// Both counters are atomic because the handler can run on a producer thread while the test thread
// reads them.
struct TerminationLog {
    std::atomic_int calls = 0;
    std::atomic<StreamTermination> last = StreamTermination::finished;
    std::function<void(StreamTermination)> handler() {
        return [this](StreamTermination reason) {
            last = reason;
            ++calls;
        };
    }
};

} // namespace

TEST(AsyncStream, DeliversValuesYieldedFromOtherThreadsInOrder) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    constexpr int perThread = 2000;
    // The producer owns its own copy of the continuation and finishes explicitly, which lets the
    // concurrent drain below end.
    std::thread producer([c = continuation] {
        for (int i = 0; i < perThread; ++i)
            c.yield(i);
        c.finish();
    });
    const auto seen = wxtest::run(drain(stream));
    producer.join();
    ASSERT_EQ(seen.size(), std::size_t(perThread));
    for (int i = 0; i < perThread; ++i)
        ASSERT_EQ(seen[i], i);
}

// Each value encodes its producer: v / 1000 is the producer index, so 2345 came from producer 2.
// Values from different producers may interleave in any order, but each producer's values must
// strictly rise. lastOf starts at -1, so a first value of 0 passes.
TEST(AsyncStream, KeepsEachProducersOrderWhenSeveralYieldAtOnce) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    constexpr int producers = 4, perProducer = 1000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([c = continuation, p] {
            for (int i = 0; i < perProducer; ++i)
                c.yield(p * perProducer + i);
        });
    for (auto& t : threads)
        t.join();
    // The threads' copies are gone after join, but the binding still holds a continuation, so the
    // stream needs this finish before drain can see its end.
    continuation.finish();
    const auto seen = wxtest::run(drain(stream));
    ASSERT_EQ(seen.size(), std::size_t(producers * perProducer));
    std::vector<int> lastOf(producers, -1);
    for (int v : seen) {
        EXPECT_GT(v, lastOf[v / perProducer]);
        lastOf[v / perProducer] = v;
    }
}

// After finish, yield returns false and a second finish leaves the handler count at 1. The two
// values buffered earlier still drain, and a later next again gives an empty optional.
TEST(AsyncStream, BufferedValuesSurviveFinishAndTheEndIsRepeated) {
    TerminationLog log;
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.setOnTermination(log.handler());
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, StreamTermination::finished);
    EXPECT_FALSE(continuation.yield(3));
    EXPECT_EQ(wxtest::run(drain(stream)), (std::vector<int>{1, 2}));
    EXPECT_EQ(wxtest::run(nextOf(stream)), std::nullopt);
    continuation.finish();
    EXPECT_EQ(log.calls, 1);
}

// Only the stream moved into consumer is destroyed in the inner scope, and that alone cancels the
// stream. Afterwards yield refuses values and isTerminated reports true.
TEST(AsyncStream, DroppingTheStreamCancelsItOnce) {
    TerminationLog log;
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.setOnTermination(log.handler());
    continuation.yield(1);
    { AsyncStream<int> consumer = std::move(stream); }
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, StreamTermination::cancelled);
    EXPECT_FALSE(continuation.yield(2));
    EXPECT_TRUE(continuation.isTerminated());
    continuation.finish();
    EXPECT_EQ(log.calls, 1);
}

// result is a nested optional: the outer level shows the coroutine resumed, and the inner empty
// value shows that next ended the stream. The stop is requested from another thread, so the wake
// has to cross threads.
TEST(AsyncStream, AStopRequestWakesAWaitingConsumerAndCancelsTheStream) {
    TerminationLog log;
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.setOnTermination(log.handler());
    std::stop_source stop;
    std::optional<std::optional<int>> result;
    auto consumer = [&]() -> QCoro::Task<void> { result = co_await stream.next(stop.get_token()); };
    auto task = consumer();
    std::thread([&] { stop.request_stop(); }).join();
    ASSERT_TRUE(wxtest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, StreamTermination::cancelled);
}

// gone becomes the only continuation, and destroying it counts as finished rather than cancelled.
// The 7 buffered before that is still delivered.
TEST(AsyncStream, DroppingEveryContinuationFinishesTheStream) {
    TerminationLog log;
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.setOnTermination(log.handler());
    continuation.yield(7);
    { auto gone = std::move(continuation); }
    EXPECT_EQ(wxtest::run(drain(stream)), std::vector<int>{7});
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, StreamTermination::finished);
}

// The stream is already cancelled when the handler is set, so the handler is called at once with
// the recorded reason.
TEST(AsyncStream, AHandlerSetAfterTheEndRunsAtOnce) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    stream.cancel();
    TerminationLog log;
    continuation.setOnTermination(log.handler());
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, StreamTermination::cancelled);
}

// Repeated 200 times so the producer's finish and the main thread's cancel collide in different
// orders. In each round exactly one of them may run the handler.
TEST(AsyncStream, TerminationRacingFromBothSidesRunsTheHandlerExactlyOnce) {
    for (int round = 0; round < 200; ++round) {
        TerminationLog log;
        auto [stream, continuation] = AsyncStream<int>::makeStream();
        continuation.setOnTermination(log.handler());
        std::thread producer([c = continuation] {
            c.yield(1);
            c.finish();
        });
        stream.cancel();
        producer.join();
        ASSERT_EQ(log.calls, 1);
    }
}

// The constructor passes a continuation to the closure. Once the closure's parameter and holder
// are both gone, no continuation remains, so the stream finishes with 5 still buffered.
TEST(AsyncStream, TheBuildingConstructorHandsOverTheContinuation) {
    AsyncStream<int>::Continuation* kept = nullptr;
    std::optional<AsyncStream<int>::Continuation> holder;
    AsyncStream<int> stream([&](AsyncStream<int>::Continuation c) {
        holder = c;
        kept = &*holder;
    });
    kept->yield(5);
    holder.reset();
    EXPECT_EQ(wxtest::run(drain(stream)), std::vector<int>{5});
}
