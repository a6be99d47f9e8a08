// Definition banks and wave sources: creation, destruction and the bank's lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Drives the guest routines that build, search and tear down definition banks and wave sources,
// calling them by address and checking their results, the words they write in guest memory and the
// calls they make. The fixture plants a runtime with empty lists and one bank whose data each test
// fills in. Callees are replaced by fakes that record their arguments, so a test sees both the
// order of calls and what a failing callee leads to. Two derived fixtures add sources, voices,
// streams and names for the destruction and lookup tests. List membership is checked through link
// words embedded in the objects.
const uint32_t kRuntime = 0x00350000, kBanks = kRuntime + 0x4C, kSources = kRuntime + 0x44;
const uint32_t kBufferIdle = kRuntime + 0x1C, kStreamIdle = kRuntime + 0x24;
const uint32_t kBank = 0x00352000, kData = 0x00353000, kMemory = 0x00354000;
const uint32_t kSeed = 0x00139F7C, kInstance = 0x00139F74;

class DefinitionBanks : public RuntimeTest {
protected:
    // The lists must be made empty before a routine walks or appends to them, as an empty list
    // here is a head whose word holds its own address, not zero. The instance word is planted too,
    // for the routines that find the runtime through it.
    void SetUp() override {
        RuntimeTest::SetUp();
        empty_lists({kBanks, kSources, kBufferIdle, kStreamIdle});
        wr32(kInstance, kRuntime);
        wr32(kBank + 4, kData);
        // Offsets in the data are held against this size: the weighted table at 0x40 has to lie
        // within these 0x1000 bytes to be read.
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
    }
    // Writes the text and its terminator, as the loop runs to `i == text.size()`. The terminator
    // matters when rows share one address: the empty name planted after "a" must overwrite the old
    // first byte.
    static void plant_text(uint32_t at, const std::string& text) {
        for (size_t i = 0; i <= text.size(); i++) wr8(at + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
    }
};

TEST_F(DefinitionBanks, NameHashTakesTheBucketOfEveryByteUnsigned) {
    struct Row {
        std::string name;
        uint32_t buckets, bucket;
    };
    // A one-byte name sums to the square of its byte: 97 * 97 = 9409 for "a", and 255 * 255 =
    // 65025 for 0xFF, where a signed byte of -1 would give 1. The sum then goes through an
    // unsigned remainder, so 2409375861 mod 4093 is 2760. With 0xFFFFFFFF buckets the sum comes
    // back unreduced, which shows its full 32 bits.
    const Row rows[] = {
        {"a", 7, 1},                             // 9409 mod 7
        {"a", 9410, 9409},                       // the last bucket below the sum
        {"a", 9409, 0},                          // the first count that wraps it
        {"", 7, 0},                              // nothing hashed
        {"ab", 1000, 767},                       // 41767
        {"\xff", 100000, 65025},                 // bytes taken unsigned
        {std::string(16, 'z'), 4093, 2760},      // 2409375861: top bit set, right shift logical
        {std::string(16, 'z'), 0xFFFFFFFF, 2409375861u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name + " over " + std::to_string(r.buckets));
        wr32(kData + 20, r.buckets);
        plant_text(kMemory, r.name);
        EXPECT_EQ(GuestCall(0x00135F40).ecx(kBank).args({kMemory}).pops(4).result(Result::Eax).run().eax, r.bucket);
    }
    // No buckets: the division answers 0.
    wr32(kData + 20, 0);
    plant_text(kMemory, "a");
    EXPECT_EQ(GuestCall(0x00135F40).ecx(kBank).args({kMemory}).pops(4).result(Result::Eax).run().eax, 0u);
}

// A table at bank data + 0x40: draws 10..99 and 200..32766, a gap between.
TEST_F(DefinitionBanks, WeightedPickFindsTheEntryCoveringTheDraw) {
    // The table is a count word followed by entries of 8 bytes, the first at `table + 4`, the
    // second at `table + 12`. Each entry holds its lowest draw at byte 4 and its highest at byte
    // 6, both inclusive. The routine is given the offset 0x40 from the bank's data, not the
    // address.
    const uint32_t table = kData + 0x40;
    wr32(table, 2);
    wr16(table + 4 + 4, 10);
    wr16(table + 4 + 6, 99);
    wr16(table + 12 + 4, 200);
    wr16(table + 12 + 6, 32766);
    // The word write sets both bounds to 0 and the next line raises the upper one to 0xFFFF. A
    // walk one entry too long would then answer `table + 20` for a draw in the gap, such as 100,
    // instead of 0.
    wr32(table + 20 + 4, 0);  // a third entry past the count covering everything
    wr16(table + 20 + 6, 0xFFFF);
    struct Row {
        uint32_t drawn, entry, index;
    };
    // A miss answers entry 0 and leaves the count, 2, as the index. The reduction keeps draws
    // within 0..32766: 32767 + 50 becomes 50, inside 10..99, and 32767 * 2 + 250 becomes 250,
    // inside 200..32766. 0xFFFFFFFF becomes 3, below the first entry's range.
    const Row rows[] = {
        {10, table + 4, 0},    {99, table + 4, 0},       {9, 0, 2},          {100, 0, 2},
        {199, 0, 2},           {200, table + 12, 1},     {32766, table + 12, 1},
        {32767 + 50, table + 4, 0},                      // reduced modulo 32767
        {0xFFFFFFFF, 0, 2},                              // 3 after the reduction
        {32767 * 2 + 250, table + 12, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drawn);
        FakeFn draw(0x00107816, 4);
        draw.returns_eax(r.drawn);
        const GuestCallResult out = GuestCall(0x00135FD4).ecx(kBank).args({0x40}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(out.eax, r.entry);
        EXPECT_EQ(out.ecx, r.index);
        ASSERT_EQ(draw.calls.size(), 1u);
        EXPECT_EQ(draw.calls[0].arg(0), kSeed);
    }
    // An empty table covers nothing.
    wr32(table, 0);
    FakeFn draw(0x00107816, 4);
    draw.returns_eax(50);
    const GuestCallResult out = GuestCall(0x00135FD4).ecx(kBank).args({0x40}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(out.ecx, 0u);
}

TEST_F(DefinitionBanks, PlayerOfAnEntryIsTheFirstOnTheList) {
    empty_lists({kBank + 28});
    const uint32_t players[] = {0x00356000, 0x00356200, 0x00356400};
    const uint32_t entries[] = {3, 5, 5};
    for (int i = 0; i < 3; i++) {
        wr32(players[i] + 16, entries[i]);
        // The link sits 308 bytes into the player, while the lookup answers the player's start, so
        // the routine has to take 308 off the link it finds. Two players carry entry 5, and the
        // one appended first is expected.
        list_append(kBank + 28, players[i] + 308);
    }
    struct Row {
        uint32_t entry, player;
    };
    for (const Row& r : {Row{3, players[0]}, Row{5, players[1]}, Row{7, 0}, Row{0xFFFFFFFF, 0}}) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(GuestCall(0x00136023).ecx(kBank).args({r.entry}).pops(4).result(Result::Eax).run().eax, r.player);
    }
    empty_lists({kBank + 28});
    EXPECT_EQ(GuestCall(0x00136023).ecx(kBank).args({3}).pops(4).result(Result::Eax).run().eax, 0u);
}

TEST_F(DefinitionBanks, ClearingTheCacheWritesItsCountOfWords) {
    const uint32_t cache = 0x00357000;
    // The 16-bit word at data + 30 counts the cache's words. Four words are filled but the count
    // is 3, so the fourth must keep its 0x11110003.
    wr16(kData + 30, 3);
    for (uint32_t i = 0; i < 4; i++) wr32(cache + 4 * i, 0x11110000 + i);
    wr32(kBank + 48, 0);
    GuestCall(0x001360C1).ecx(kBank).pops(0).result(Result::None).run();  // no cache: nothing read
    wr32(kBank + 48, cache);
    GuestCall(0x001360C1).ecx(kBank).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd32(cache + 4 * i), 0u);
    EXPECT_EQ(rd32(cache + 12), 0x11110003u);
}

// Buckets 0 and 2 hold no chain, bucket 1 two nodes; a fourth bucket past the
// count is not walked.
TEST_F(DefinitionBanks, FreeingTheNameIndexFreesEveryChainThenTheArray) {
    // The index is an array of 8-byte buckets with the chain's first node in each bucket's first
    // word, so `index + 8` is bucket 1 and `index + 24` is bucket 3, outside the count of 3. A
    // node's first word leads to the next node, and 0 ends the chain.
    const uint32_t index = 0x00358000, a = 0x00358100, b = 0x00358200, stray = 0x00358300;
    wr32(kData + 20, 3);
    wr32(index + 8, a);
    wr32(a, b);
    wr32(b, 0);
    wr32(index + 24, stray);
    wr32(kBank + 44, index);
    FakeFn free_block(0x001371E1, 8);
    GuestCall(0x00135F88).ecx(kBank).pops(0).result(Result::None).run();
    std::vector<std::vector<uint32_t>> freed;
    for (const FakeCall& c : free_block.calls) freed.push_back(c.args);
    // Nodes go in chain order and the array last, since the array holds the chains' heads. The
    // stray node of bucket 3 must not appear.
    const std::vector<std::vector<uint32_t>> expected = {{0x40000008, a}, {0x40000008, b}, {0x40000008, index}};
    EXPECT_EQ(freed, expected);
    EXPECT_EQ(rd32(kBank + 44), 0u);
    // The first run cleared the bank's pointer to the index, so a second run finds nothing to free
    // and the number of calls stays at 3.
    GuestCall(0x00135F88).ecx(kBank).pops(0).result(Result::None).run();
    EXPECT_EQ(free_block.calls.size(), 3u);
}

// The bank's creation: no memory, a set-up that succeeds (0 or a positive
// code) and one that fails.
TEST_F(DefinitionBanks, CreatingABank) {
    const uint32_t out = 0x00359000;
    struct Row {
        uint32_t memory, setup, result;
    };
    // Success is judged by the sign of the set-up's result, not by comparing it with 0: the code 1
    // is passed on and the bank is kept, while 0x80004005 is negative as a signed word and the
    // bank is destroyed.
    const Row rows[] = {{0, 0, 0x8007000E}, {kMemory, 0, 0}, {kMemory, 1, 1}, {kMemory, 0x80004005, 0x80004005}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.setup);
        empty_lists({kBanks});
        // Clears all 52 bytes of the object, so that a reference count or link left by the row
        // before cannot pass for one written in this row.
        for (uint32_t i = 0; i < 52; i += 4) wr32(kMemory + i, 0);
        // A marker no row produces: unlike the wave source's creation, a failing bank creation
        // leaves the caller's word as it was, so the marker must still be there afterwards.
        wr32(out, 0xA5A5A5A5);
        FakeFn alloc(0x00137197, 8), reference(0x00134DA9, 4), setup(0x001364EC, 8), destroy(0x00136353, 4);
        alloc.returns_eax(r.memory);
        setup.returns_eax(r.setup);
        const uint32_t result =
            GuestCall(0x00135675).args({kRuntime, kData, 0x77, out}).pops(16).result(Result::Eax).run().eax;
        EXPECT_EQ(result, r.result);
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000003, 52}));
        if (r.memory == 0) {
            EXPECT_EQ(reference.calls.size() + setup.calls.size() + destroy.calls.size(), 0u);
            EXPECT_EQ(rd32(out), 0xA5A5A5A5u);
            continue;
        }
        ASSERT_EQ(reference.calls.size(), 1u);
        EXPECT_EQ(reference.calls[0].arg(0), kRuntime);
        ASSERT_EQ(setup.calls.size(), 1u);
        EXPECT_EQ(setup.calls[0].ecx, kMemory);
        EXPECT_EQ(setup.calls[0].args, (std::vector<uint32_t>{kData, 0x77}));
        // These three list heads hold their own address, meaning empty, whether or not the set-up
        // succeeds. The link at 12 is checked apart, because a kept bank is on the runtime's list
        // through it.
        for (uint32_t head : {20u, 28u, 36u}) EXPECT_EQ(rd32(kMemory + head), kMemory + head);
        const bool ok = static_cast<int32_t>(r.setup) >= 0;
        // On a list of one, the bank's link leads back to the head and the head leads to the link.
        // A failed bank is left linked to itself, so the runtime's list stays empty.
        EXPECT_EQ(rd32(kMemory + 12), ok ? kBanks : kMemory + 12);
        EXPECT_EQ(rd32(out), ok ? kMemory : 0xA5A5A5A5u);
        EXPECT_EQ(rd32(kBanks), ok ? kMemory + 12 : kBanks);
        // The constructor gives the bank one reference. On failure the creator drops it, the count
        // reaches 0 and the destroying call follows with the argument 1.
        EXPECT_EQ(rd32(kMemory), ok ? 1u : 0u);
        ASSERT_EQ(destroy.calls.size(), ok ? 0u : 1u);
        if (!ok) {
            EXPECT_EQ(destroy.calls[0].ecx, kMemory);
            EXPECT_EQ(destroy.calls[0].arg(0), 1u);
        }
    }
}

// A failed set-up that took a second reference leaves the bank alive.
TEST_F(DefinitionBanks, AFailedBankSetUpReleasesOneReference) {
    FakeFn alloc(0x00137197, 8), reference(0x00134DA9, 4), setup(0x001364EC, 8), destroy(0x00136353, 4);
    alloc.returns_eax(kMemory);
    // The fake writes a count of 2 into the bank before it fails. The creator's release brings
    // that down to 1, and as the count is not 0, the bank must not be destroyed.
    setup.returns_eax(0x8007000E).body([](const FakeCall& c) { wr32(c.ecx, 2); });
    const uint32_t out = 0x00359000;
    EXPECT_EQ(GuestCall(0x00135675).args({kRuntime, kData, 0, out}).pops(16).result(Result::Eax).run().eax,
              0x8007000Eu);
    EXPECT_EQ(rd32(kMemory), 1u);
    EXPECT_EQ(destroy.calls.size(), 0u);
}

TEST_F(DefinitionBanks, CreatingAWaveSource) {
    const uint32_t out = 0x00359000, description = 0x00359100;
    struct Row {
        uint32_t memory, setup, result;
    };
    const Row rows[] = {{0, 0, 0x8007000E}, {kMemory, 0, 0}, {kMemory, 0x80004005, 0x80004005}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.setup);
        empty_lists({kSources});
        wr32(out, 0xA5A5A5A5);
        FakeFn alloc(0x00137197, 8), reference(0x00134DA9, 4), setup(0x00137586, 4), release(0x00137965, 4);
        alloc.returns_eax(r.memory);
        setup.returns_eax(r.setup);
        EXPECT_EQ(GuestCall(0x001356EB).args({kRuntime, description, out}).pops(12).result(Result::Eax).run().eax,
                  r.result);
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000002, 124}));
        const bool ok = r.memory != 0 && r.setup == 0;
        // Here the caller's word is cleared on failure, also when there was no memory, so the
        // 0xA5A5A5A5 marker must be gone in each row.
        EXPECT_EQ(rd32(out), ok ? kMemory : 0u);
        if (r.memory == 0) {
            EXPECT_EQ(reference.calls.size() + setup.calls.size() + release.calls.size(), 0u);
            continue;
        }
        // The count is 1 even after a failed set-up, because the release is faked and only records
        // its call; the real one is expected to be called once with the source.
        EXPECT_EQ(rd32(kMemory), 1u);
        for (uint32_t head : {64u, 72u, 80u}) EXPECT_EQ(rd32(kMemory + head), kMemory + head);
        ASSERT_EQ(reference.calls.size(), 1u);
        EXPECT_EQ(reference.calls[0].arg(0), kRuntime);
        ASSERT_EQ(setup.calls.size(), 1u);
        EXPECT_EQ(setup.calls[0].ecx, kMemory);
        EXPECT_EQ(setup.calls[0].arg(0), description);
        // The runtime's list holds the link 88 bytes into the source, not the source's start.
        // After a failure the head must lead to itself again.
        EXPECT_EQ(rd32(kSources), ok ? kMemory + 88 : kSources);
        ASSERT_EQ(release.calls.size(), ok ? 0u : 1u);
        if (!ok) {
            EXPECT_EQ(release.calls[0].arg(0), kMemory);
        }
    }
}

// Destroying a source: two banks with caches (one never used the source), one
// without; two idle voices, the first playing the source.
class WaveSourceDestruction : public DefinitionBanks {
protected:
    // `kOther` is a source that gets no contents; it only has to differ from `kSource`, so that
    // the second voice does not count as playing the source being destroyed.
    static constexpr uint32_t kSource = 0x0035A000, kFormat = 0x0035A200, kOther = 0x0035A400;
    static constexpr uint32_t kVoice1 = 0x0035B000, kVoice2 = 0x0035B100;
    static constexpr uint32_t kStream1 = 0x0035C000, kStream2 = 0x0035C100, kStreamTable = 0x0035C200;
    static constexpr uint32_t kBankB = 0x0035D000, kBankC = 0x0035D100, kCacheA = 0x0035E000, kCacheB = 0x0035E100;

    void plant(bool streamed) {
        wr32(kSource + 28, kFormat);
        // The two format words differ in the lowest bit alone, and that decides whether the stream
        // or the buffer side is used. With the other bits set in both, a test of any other bit
        // could not tell the cases apart.
        wr32(kFormat, streamed ? 0xFFFFFFFF : 0xFFFFFFFE);
        wr8(kSource + 96, 0xFB);  // every state bit but loaded
        list_append(kSources, kSource + 88);
        // The cache has two words by this count, which the three banks share through the same
        // data. The third word planted below is a guard that must come through as 0x9ABC.
        wr16(kData + 30, 2);
        for (uint32_t c : {kCacheA, kCacheB}) {
            wr32(c, 0x1234);
            wr32(c + 4, 0x5678);
            wr32(c + 8, 0x9ABC);
        }
        wr32(kBank + 48, kCacheA);
        wr32(kBankB + 4, kData);
        wr32(kBankB + 48, 0);
        wr32(kBankC + 4, kData);
        wr32(kBankC + 48, kCacheB);
        // A bank hangs on the runtime's list by its link at 12. The bank without a cache stands
        // between the two with one, so a walk that stops at it would leave the last cache
        // uncleared.
        for (uint32_t b : {kBank, kBankB, kBankC}) list_append(kBanks, b + 12);
        // Only the idle list that fits the source's kind gets the voices. A voice's link is at its
        // very start, so the voice's address goes on the list as it is.
        const uint32_t idle = streamed ? kStreamIdle : kBufferIdle;
        wr32(kVoice1 + 20, kSource);
        wr32(kVoice2 + 20, kOther);
        wr32(kVoice1 + 28, 0x0035F000);
        wr32(kVoice2 + 28, 0x0035F100);
        wr32(kVoice1 + 32, kStream1);
        wr32(kVoice2 + 32, kStream2);
        wr32(kStream1, kStreamTable);
        wr32(kStream2, kStreamTable);
        list_append(idle, kVoice1);
        list_append(idle, kVoice2);
    }
};

TEST_F(WaveSourceDestruction, StopsTheSourcesVoicesAndClearsEveryCache) {
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "buffered");
        // Both passes plant the same objects again, so the lists are reset first; appending
        // objects that are still linked would corrupt them.
        empty_lists({kBanks, kSources, kBufferIdle, kStreamIdle});
        plant(streamed);
        FakeFn stop_all(0x001373F1, 0), step(0x00137813, 0), stop_buffer(0x0012B4EA, 12), route(0x00136E08, 4),
            release(0x00137965, 4), stop_stream(0, 4);
        FakeVtable(kStreamTable).slot(24, stop_stream);
        // By the time the source's own sounds are stopped, its link must lead to itself: it is off
        // the runtime's list before anything else is called, so a walk of that list can no longer
        // reach it.
        stop_all.body([](const FakeCall&) { EXPECT_EQ(rd32(kSource + 88), kSource + 88); });
        // The caches must be clear before the wait for loading begins. The loaded bit, 0x04, is
        // set on the third step, so exactly three steps are expected; until then the byte is 0xFB,
        // where a test for any nonzero state would end the wait at once.
        step.body([&](const FakeCall&) {
            EXPECT_EQ(rd32(kCacheA), 0u);
            if (step.calls.size() == 3) wr8(kSource + 96, 0x04);
        });
        // A voice that leaves its list while being routed does not end the walk.
        route.body([](const FakeCall& c) {
            if (c.ecx == kVoice1) audio_runtime::list_unlink(kVoice1);
        });
        EXPECT_EQ(GuestCall(0x0013575F).args({kRuntime, kSource}).pops(8).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(kSources), kSources);
        ASSERT_EQ(stop_all.calls.size(), 1u);
        EXPECT_EQ(stop_all.calls[0].ecx, kSource);
        EXPECT_EQ(step.calls.size(), 3u);
        for (const FakeCall& c : step.calls) EXPECT_EQ(c.ecx, kSource);
        for (uint32_t c : {kCacheA, kCacheB}) {
            EXPECT_EQ(rd32(c), 0u);
            EXPECT_EQ(rd32(c + 4), 0u);
            EXPECT_EQ(rd32(c + 8), 0x9ABCu);
        }
        if (streamed) {
            EXPECT_EQ(stop_buffer.calls.size(), 0u);
            ASSERT_EQ(stop_stream.calls.size(), 1u);
            // The stream is reached through its table of functions and gets its own address twice,
            // in ecx and as its argument.
            EXPECT_EQ(stop_stream.calls[0].ecx, kStream1);
            EXPECT_EQ(stop_stream.calls[0].arg(0), kStream1);
        } else {
            EXPECT_EQ(stop_stream.calls.size(), 0u);
            ASSERT_EQ(stop_buffer.calls.size(), 1u);
            EXPECT_EQ(stop_buffer.calls[0].args, (std::vector<uint32_t>{0x0035F000, 0, 0}));
        }
        // Both idle voices are routed, with 0 as the argument, but only the first, which plays the
        // source, had its buffer or stream stopped. The second call also shows that the walk read
        // the next link before the first voice left the list.
        ASSERT_EQ(route.calls.size(), 2u);
        EXPECT_EQ(route.calls[0].ecx, kVoice1);
        EXPECT_EQ(route.calls[1].ecx, kVoice2);
        for (const FakeCall& c : route.calls) EXPECT_EQ(c.arg(0), 0u);
        const std::vector<OrderedCall> order = calls_in_order({&stop_all, &step, &stop_buffer, &stop_stream, &route,
                                                               &release});
        ASSERT_FALSE(order.empty());
        // Only the two ends of the order are fixed here: the sounds are stopped first, and the
        // source is released last, after the last use of its fields by the other calls.
        EXPECT_EQ(order.front().address, 0x001373F1u);
        EXPECT_EQ(order.back().address, 0x00137965u);
        ASSERT_EQ(release.calls.size(), 1u);
        EXPECT_EQ(release.calls[0].arg(0), kSource);
    }
}

// A source already loaded is not stepped; one whose loading never finishes is
// given up after 10,000 steps and still destroyed.
TEST_F(WaveSourceDestruction, TheLoadingWaitIsBounded) {
    plant(false);
    wr8(kSource + 96, 0x04);
    FakeFn stop_all(0x001373F1, 0), step(0x00137813, 0), stop_buffer(0x0012B4EA, 12), route(0x00136E08, 4),
        release(0x00137965, 4);
    GuestCall(0x0013575F).args({kRuntime, kSource}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(step.calls.size(), 0u);
    // The second run needs the source, banks and voices back on fresh lists. The fakes stay in
    // place, so their counts add up over both runs: two releases, and two routed voices in each
    // run make four.
    empty_lists({kBanks, kSources, kBufferIdle, kStreamIdle});
    plant(false);
    testing::internal::CaptureStderr();
    GuestCall(0x0013575F).args({kRuntime, kSource}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[AUDIO] wave source 0035A000: loading not finished after 10000 steps, taken as finished\n");
    // The faked step does nothing, so the loaded bit stays clear and the limit alone ends the
    // wait.
    EXPECT_EQ(step.calls.size(), 10000u);
    EXPECT_EQ(release.calls.size(), 2u);
    EXPECT_EQ(route.calls.size(), 4u);
}

TEST_F(DefinitionBanks, CreatingAPlayingSound) {
    const uint32_t out = 0x00359000, sound = 0x00354100;
    struct Row {
        uint32_t memory, constructed, setup, result;
    };
    // A constructor that answers 0 gives the same out-of-memory code as a failed allocation. Where
    // it succeeds it answers `sound`, 0x100 past the allocated block, which shows that the creator
    // goes on with the constructor's answer and not with the block's address.
    const Row rows[] = {{0, 0, 0, 0x8007000E},
                        {kMemory, 0, 0, 0x8007000E},
                        {kMemory, sound, 0, 0},
                        {kMemory, sound, 0x80004005, 0x80004005}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        empty_lists({kBank + 20});
        wr32(out, 0xA5A5A5A5);
        FakeFn alloc(0x00137197, 8), construct(0x001386D7, 0), setup(0x00139320, 12), release(0x00138FB8, 4);
        alloc.returns_eax(r.memory);
        construct.returns_eax(r.constructed);
        setup.returns_eax(r.setup);
        EXPECT_EQ(GuestCall(0x00136046).ecx(kBank).args({9, 0x00359200, out}).pops(12).result(Result::Eax).run().eax,
                  r.result);
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x40000001, 60}));
        ASSERT_EQ(construct.calls.size(), r.memory != 0 ? 1u : 0u);
        if (r.memory != 0) {
            EXPECT_EQ(construct.calls[0].ecx, kMemory);
        }
        // The set-up runs only on a constructed sound. This assertion also guards the reads of
        // `setup.calls[0]` below.
        ASSERT_EQ(setup.calls.size(), r.constructed != 0 ? 1u : 0u);
        const bool ok = r.constructed != 0 && r.setup == 0;
        EXPECT_EQ(rd32(out), ok ? sound : 0xA5A5A5A5u);
        // The bank's list of sounds holds the link 16 bytes into the sound. A sound whose set-up
        // failed is not on it, is released once, and leaves the caller's word untouched.
        EXPECT_EQ(rd32(kBank + 20), ok ? sound + 16 : kBank + 20);
        if (r.constructed != 0) {
            EXPECT_EQ(setup.calls[0].ecx, sound);
            EXPECT_EQ(setup.calls[0].args, (std::vector<uint32_t>{kBank, 9, 0x00359200}));
        }
        ASSERT_EQ(release.calls.size(), r.constructed != 0 && !ok ? 1u : 0u);
        if (!release.calls.empty()) {
            EXPECT_EQ(release.calls[0].arg(0), sound);
        }
    }
}

TEST_F(DefinitionBanks, BankConstructorHoldsTheRuntime) {
    FakeFn reference(0x00134DA9, 4);
    wr32(kInstance, 0x00350800);  // the instance, not any other runtime
    EXPECT_EQ(GuestCall(0x00135F08).ecx(kMemory).pops(0).result(Result::Eax).run().eax, kMemory);
    EXPECT_EQ(rd32(kMemory), 1u);
    // Both words of each head, forward and backward, must lead to the head itself. The link at 12
    // is included: a new bank is on no list until its creator puts it there.
    for (uint32_t head : {12u, 20u, 28u, 36u}) {
        EXPECT_EQ(rd32(kMemory + head), kMemory + head);
        EXPECT_EQ(rd32(kMemory + head + 4), kMemory + head);
    }
    ASSERT_EQ(reference.calls.size(), 1u);
    EXPECT_EQ(reference.calls[0].arg(0), 0x00350800u);
}

// The name lookup: sources on the runtime's list, each with its format block
// and 16-byte name; a source is stepped until loaded before it is compared.
class WaveSourceByName : public DefinitionBanks {
protected:
    static constexpr uint32_t kSourcesAt = 0x0035A000, kName = 0x00359300, kOut = 0x00359400;
    // Sources lie 0x200 apart, which leaves room for the source's fields and for its format block
    // at 0x100.
    static uint32_t source(uint32_t n) { return kSourcesAt + 0x200 * n; }
    // Source n named by 16 bytes, loaded unless `steps` say how many steps it
    // needs.
    static void plant_source(uint32_t n, const std::string& name16) {
        const uint32_t s = source(n), format = s + 0x100;
        wr32(s + 28, format);
        for (uint32_t i = 0; i < 16; i++) wr8(format + 8 + i, static_cast<uint8_t>(name16[i]));
        wr8(format + 8 + 16, 0x77);  // past the name: never compared
        wr8(s + 96, 0x04);
        list_append(kSources, s + 88);
    }
    static void plant_name(const std::string& name16) {
        for (uint32_t i = 0; i < 16; i++) wr8(kName + i, static_cast<uint8_t>(name16[i]));
        // Differs from the 0x77 behind each planted name, so a comparison one byte too long would
        // make equal names fail.
        wr8(kName + 16, 0x55);
    }
    // Fills the name with zeros to the full 16 bytes that are compared. The text may be at most 16
    // characters long; with more, the subtraction would wrap around.
    static std::string padded(const std::string& text) { return text + std::string(16 - text.size(), '\0'); }
    GuestCallResult find() {
        return GuestCall(0x00135343).ecx(kRuntime).args({kName, kOut}).pops(8).result(Result::Eax).run();
    }
};

TEST_F(WaveSourceByName, TheLastSourceWithAllSixteenBytesEqualWins) {
    std::string late = padded("alpha");
    late[15] = 'x';
    std::string tail = padded("alpha");
    tail[9] = 'q';  // past the terminator: still compared
    struct Row {
        std::string wanted;
        uint32_t result, found;
    };
    const Row rows[] = {
        {padded("alpha"), 0, source(3)},    // sources 0 and 3 carry it: the later one
        {padded("beta"), 0, source(1)},
        {late, 0, source(2)},               // the last byte counts
        {tail, 0x80004005, 0},
        {padded("alph"), 0x80004005, 0},
        {padded(""), 0x80004005, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wanted.c_str());
        empty_lists({kSources});
        plant_source(0, padded("alpha"));
        plant_source(1, padded("beta"));
        plant_source(2, late);
        plant_source(3, padded("alpha"));
        plant_name(r.wanted);
        // The marker must be replaced in each row, by the source found or by 0 when none matches.
        wr32(kOut, 0xA5A5A5A5);
        SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
        FakeFn step(0x00137813, 0);
        EXPECT_EQ(find().eax, r.result);
        EXPECT_EQ(rd32(kOut), r.found);
        EXPECT_EQ(step.calls.size(), 0u);
        // One entry and one leave of the same lock are expected in each row, so a failed lookup
        // has to leave it too.
        ASSERT_EQ(enter.calls.size(), 1u);
        EXPECT_EQ(enter.calls[0].arg(0), 0x00139F58u);
        ASSERT_EQ(leave.calls.size(), 1u);
        EXPECT_EQ(leave.calls[0].arg(0), 0x00139F58u);
    }
    // No sources at all.
    empty_lists({kSources});
    wr32(kOut, 0xA5A5A5A5);
    EXPECT_EQ(find().eax, 0x80004005u);
    EXPECT_EQ(rd32(kOut), 0u);
}

// Every source is stepped until loaded, in list order, before the compare;
// *out is cleared before the first step.
TEST_F(WaveSourceByName, EachSourceIsLoadedBeforeItsNameIsRead) {
    plant_source(0, padded("one"));
    plant_source(1, padded("two"));
    // 0xFB has the bits other than 0x04 set and 0x00 has none, so neither start value may count as
    // loaded. The fake loads source 0 on the second step and source 1 on the third, which gives
    // the order 0, 0, 1.
    wr8(source(0) + 96, 0xFB);
    wr8(source(1) + 96, 0x00);
    plant_name(padded("two"));
    wr32(kOut, 0xA5A5A5A5);
    FakeFn step(0x00137813, 0);
    std::vector<uint32_t> stepped;
    step.body([&](const FakeCall& c) {
        EXPECT_EQ(rd32(kOut), 0u);
        stepped.push_back(c.ecx);
        if (stepped.size() == 2) wr8(source(0) + 96, 0x04);
        if (stepped.size() == 3) wr8(source(1) + 96, 0x04);
    });
    EXPECT_EQ(find().eax, 0u);
    EXPECT_EQ(rd32(kOut), source(1));
    EXPECT_EQ(stepped, (std::vector<uint32_t>{source(0), source(0), source(1)}));
}

// The lock left only when the lock routine says it was entered; a source
// whose loading never finishes is given up after 10,000 steps, and without a
// format block it has no name to match.
TEST_F(WaveSourceByName, TheLockAndTheBoundedWait) {
    plant_source(0, padded("one"));
    plant_name(padded("one"));
    {
        FakeFn lock(0x00134940, 0);
        // Only the low byte of the answer tells whether the lock was entered; the upper bits are
        // set to catch a test of the whole word. The lookup goes on without the lock and still
        // finds the source.
        lock.returns_eax(0xFFFFFF00);  // al 0: not entered
        SlotFake leave(0x0016FFA0, 4);
        EXPECT_EQ(find().eax, 0u);
        EXPECT_EQ(lock.calls.size(), 1u);
        EXPECT_EQ(leave.calls.size(), 0u);
    }
    plant_source(1, padded("one"));
    wr8(source(1) + 96, 0xFB);
    wr32(source(1) + 28, 0);
    FakeFn step(0x00137813, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(find().eax, 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[AUDIO] wave source 0035A200: loading not finished after 10000 steps, taken as finished\n"),
              std::string::npos);
    EXPECT_EQ(step.calls.size(), 10000u);
    // Source 1 comes later on the list and carries the same name, so it would have won had its
    // name been read through the format block. Without one it is passed over, and the earlier
    // match stands.
    EXPECT_EQ(rd32(kOut), source(0));
}

}  // namespace
