/*
 * Tests a single-producer single-consumer ring: all-or-nothing and partial pushes and pops,
 * discards, interleaved stereo frames, and two threads streaming through it. Each case checks the
 * count moved, what `readable()` reports afterwards, and that whatever stays in the ring comes out
 * in order.
 */
#include "platform/dsp/spsc_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

using platform::dsp::SpscRing;

namespace {

// Fills n consecutive ints starting at `from`, e.g. counting(100, 3) gives {100, 101, 102}; the
// bases 100 and 200 keep values already held apart from values pushed later.
std::vector<int> counting(int from, std::size_t n)
{
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

} // namespace

// What each call does when the ring is short, from a ring of 8 holding `queued` values (written after
// `offset` values went through, so the indices wrap).
TEST(SpscRing, EachCallDoesWhatItsNameSaysWhenTheRingIsShort)
{
    struct Case
    {
        const char* call;
        std::size_t queued;
        std::size_t asked;
        std::size_t moved; // values moved (for the All calls: all or none)
    };
    // Worked cases on 8 slots: pushAll with 5 queued and 3 asked fits (5 + 3 = 8), but 4 asked
    // would need 9, so it moves none. pushSome with 4 asked takes the 3 free slots. popSome asking
    // 6 of 5 gets 5, and discardSome asking 9 drops all 5.
    const Case cases[] = {
        {"pushAll", 5, 3, 3},  {"pushAll", 5, 4, 0}, {"pushSome", 5, 4, 3},
        {"pushSome", 8, 1, 0}, {"popAll", 5, 5, 5},  {"popAll", 5, 6, 0},
        {"popSome", 5, 6, 5},  {"popSome", 0, 2, 0}, {"discardSome", 5, 9, 5},
    };
    // Offset 6 pushes and pops six values first, so the indices start at 6 and later data wraps
    // past the end of the storage; offset 0 exercises the case without wrapping.
    for (const std::size_t offset : {0u, 6u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.call) + " offset " + std::to_string(offset));
            SpscRing<int> ring(8);
            ASSERT_EQ(ring.capacity(), 8u);
            std::vector<int> scratch(16);
            ASSERT_EQ(ring.pushSome(scratch.data(), offset), offset);
            ASSERT_EQ(ring.popSome(scratch.data(), offset), offset);
            const std::vector<int> held = counting(100, c.queued);
            ASSERT_TRUE(ring.pushAll(held.data(), held.size()));
            const std::vector<int> more = counting(200, c.asked);
            // Prefilled with -1, so any slot a pop did not write is detectable below.
            std::vector<int> out(c.asked, -1);
            const std::string call = c.call;
            std::size_t moved = 0;
            if (call == "pushAll")
                moved = ring.pushAll(more.data(), c.asked) ? c.asked : 0;
            else if (call == "pushSome")
                moved = ring.pushSome(more.data(), c.asked);
            else if (call == "popAll")
                moved = ring.popAll(out.data(), c.asked) ? c.asked : 0;
            else if (call == "popSome")
                moved = ring.popSome(out.data(), c.asked);
            else
                moved = ring.discardSome(c.asked);
            EXPECT_EQ(moved, c.moved);
            // `rfind(x, 0) == 0` is a prefix test: pushes grow `readable()` by `moved`, while pops
            // and discards shrink it.
            const bool pushed = call.rfind("push", 0) == 0;
            EXPECT_EQ(ring.readable(), pushed ? c.queued + moved : c.queued - moved);
            if (call.rfind("pop", 0) == 0) {
                for (std::size_t i = 0; i < c.asked; ++i)
                    EXPECT_EQ(out[i], i < moved ? held[i] : -1) << i;
            }
            // What stays comes out in order.
            std::vector<int> rest(ring.readable());
            ASSERT_TRUE(ring.popAll(rest.data(), rest.size()));
            // The remainder expected: for pops and discards, `held` without its first `moved`
            // values; for pushes, all of `held` followed by the first `moved` values of `more`.
            std::vector<int> expected(held.begin() + static_cast<std::ptrdiff_t>(pushed ? 0 : moved),
                                      held.end());
            if (pushed)
                expected.insert(expected.end(), more.begin(),
                                more.begin() + static_cast<std::ptrdiff_t>(moved));
            EXPECT_EQ(rest, expected);
        }
    }
}

TEST(SpscRing, InterleavedPairsComeBackPlanar)
{
    // Eight floats hold four stereo frames, so five frames are refused whole and nothing is left
    // behind, while three frames fit.
    SpscRing<float> ring(6); // rounded up to 8: four frames
    const float left[] = {1, 2, 3, 4, 5};
    const float right[] = {-1, -2, -3, -4, -5};
    EXPECT_FALSE(ring.pushAllInterleaved(left, right, 5));
    EXPECT_EQ(ring.readable(), 0u);
    ASSERT_TRUE(ring.pushAllInterleaved(left, right, 3));
    float l[4] = {};
    float r[4] = {};
    // Asking for 4 frames returns the 3 that are there; left and right come back in separate
    // arrays.
    EXPECT_EQ(ring.popSomeInterleaved(l, r, 4), 3u);
    EXPECT_EQ(std::vector<float>(l, l + 3), std::vector<float>(left, left + 3));
    EXPECT_EQ(std::vector<float>(r, r + 3), std::vector<float>(right, right + 3));
}

// A producer and a consumer on their own threads, with odd block sizes on both sides: every value arrives
// once and in order.
TEST(SpscRing, TwoThreadsMoveEveryValueOnceInOrder)
{
    constexpr int kValues = 200000;
    // 200000 values through 64 slots force many wraps and many full and empty moments on both
    // sides.
    SpscRing<int> ring(64);
    std::thread producer([&] {
        int next = 0;
        while (next < kValues) {
            // Block sizes of 7 and 13 divide neither each other nor 64, so block boundaries keep
            // shifting against the wrap point.
            const std::vector<int> block =
                counting(next, static_cast<std::size_t>(std::min(7, kValues - next)));
            // pushSome may accept fewer values than offered; `next` advances only by what was
            // accepted, so the rest is rebuilt on the next pass, which spins while the ring is
            // full.
            next += static_cast<int>(ring.pushSome(block.data(), block.size()));
        }
    });
    std::vector<int> received;
    received.reserve(kValues);
    int block[13];
    while (received.size() < static_cast<std::size_t>(kValues)) {
        // popSome returns 0 when the ring is empty, so the loop spins until the producer catches
        // up.
        const std::size_t got = ring.popSome(block, 13);
        received.insert(received.end(), block, block + got);
    }
    producer.join();
    EXPECT_EQ(received, counting(0, kValues));
}
