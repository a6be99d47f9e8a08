// Interlocked operations on guest memory, the interlocked lists, singly
// linked lists, kernel queues and APCs through the bridges.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/queues_apc.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Runs the interlocked, list, queue and APC bridges against guest memory and checks both the
// answer and the words left behind. Bridges that take register arguments go through reg_call, the
// others through the shared call helper, and 64-bit answers are put together by result64.
// Structures are laid out by hand from kData upwards, while kEsp is the stack address given to the
// fixture's guest thread. The threaded tests look for lost updates and broken links once their
// workers have joined.
const uint32_t kEsp = 0x01190000;
const uint32_t kData = 0x03000000;

using vavodo_test::call;

uint32_t reg_call(void (*bridge)(), uint32_t ecx, uint32_t edx = 0, uint32_t eax = 0) {
    // All three registers are set on every call, so a value left by an earlier bridge cannot pass
    // for an argument or an answer.
    g_ecx = ecx;
    g_edx = edx;
    g_eax = eax;
    bridge();
    return g_eax;
}

uint64_t result64() {
    // eax holds the low half and edx the high half: 0xFFFFFFFF and 1 give 0x00000001FFFFFFFF. Read
    // it before another bridge call overwrites the registers.
    return uint64_t{g_eax} | (uint64_t{g_edx} << 32);
}

class Interlocked : public testing::Test {
protected:
    // Declared before thread_, so the guest layout is built first and destroyed last, and covers
    // the thread's whole life.
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Interlocked, WordOperationsAnswerTheConsoleValues) {
    const uint32_t a = kData;
    const struct {
        void (*bridge)();
        // edx carries the operand, and eax matters only as the comparand of compare-exchange.
        // Increment and decrement answer the new value, the exchanges the old one: adding
        // 0xFFFFFFFE to 7 wraps to 5 and answers 7.
        uint32_t before, edx, eax, after, answer;
        const char* what;
    } cases[] = {
        {bridge_InterlockedIncrement, 0xFFFFFFFF, 0, 0, 0, 0, "increment wraps"},
        {bridge_InterlockedIncrement, 41, 0, 0, 42, 42, "increment"},
        {bridge_InterlockedDecrement, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, "decrement wraps"},
        {bridge_InterlockedExchange, 7, 9, 0, 9, 7, "exchange"},
        {bridge_InterlockedExchangeAdd, 7, 0xFFFFFFFE, 0, 5, 7, "exchange-add"},
        {bridge_InterlockedCompareExchange, 7, 9, 7, 9, 7, "compare-exchange, match"},
        {bridge_InterlockedCompareExchange, 7, 9, 8, 7, 7, "compare-exchange, mismatch"},
    };
    for (const auto& c : cases) {
        wr32(a, c.before);
        EXPECT_EQ(reg_call(c.bridge, a, c.edx, c.eax), c.answer) << c.what;
        EXPECT_EQ(rd32(a), c.after) << c.what;
    }
}

// eax starts at 5, so the bridge must set the 0 itself rather than leave the register alone.
TEST_F(Interlocked, NullDestinationAnswersZero) {
    for (auto bridge : {bridge_InterlockedIncrement, bridge_InterlockedDecrement, bridge_InterlockedExchange,
                        bridge_InterlockedExchangeAdd, bridge_InterlockedCompareExchange})
        EXPECT_EQ(reg_call(bridge, 0, 5, 5), 0u);
}

TEST_F(Interlocked, EightThreadsIncrementOneWordExactly) {
    const int kThreads = 8, kRounds = 1000000;
    wr32(kData, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([] {
            // No GuestThread is set up here, so this relies on the register globals being separate
            // for each thread.
            for (int i = 0; i < kRounds; i++) reg_call(bridge_InterlockedIncrement, kData);
        });
    for (auto& t : threads) t.join();
    // The total is 8,000,000, far below the wrap at 32 bits, so a single lost increment would show
    // as a smaller number.
    EXPECT_EQ(rd32(kData), static_cast<uint32_t>(kThreads * kRounds));
}

TEST_F(Interlocked, LargeIntegerAdditionsCarryAndSignExtend) {
    for (uint32_t a : {kData, kData + 4, kData + 1}) {  // aligned and not
        // Adding 1 to a low word of all ones must carry into the high word. The answer is the
        // value from before the addition.
        wr64(a, 0x00000001FFFFFFFFull);
        call(bridge_ExInterlockedAddLargeInteger, {a, 1, 0, 0});
        EXPECT_EQ(result64(), 0x00000001FFFFFFFFull) << a;
        EXPECT_EQ(rd64(a), 0x0000000200000000ull) << a;
        // 0xFFFFFFFF counts as -1, taking 0x200000000 back to 0x1FFFFFFFF; without sign extension
        // the result would be 0x2FFFFFFFF.
        EXPECT_EQ(call(bridge_ExInterlockedAddLargeStatistic, {a, 0xFFFFFFFF}), 0u);
        EXPECT_EQ(rd64(a), 0x00000001FFFFFFFFull) << "a 32-bit increment is sign-extended";
    }
}

TEST_F(Interlocked, CompareExchange64ComparesAllSixtyFourBits) {
    const uint32_t dest = kData, comparand = kData + 0x10;
    wr64(dest, 0x0000000500000007ull);
    wr64(comparand, 0x0000000000000007ull);  // the low word alone matches
    // The new value is passed as low word 6 and high word 5, the comparand as an address. The
    // answer is the old value whether or not the exchange happens, so memory has to be checked
    // too.
    call(bridge_ExInterlockedCompareExchange64, {dest, 6, 5, comparand});
    EXPECT_EQ(result64(), 0x0000000500000007ull);
    EXPECT_EQ(rd64(dest), 0x0000000500000007ull) << "a high word that differs must not match";
    wr64(comparand, 0x0000000500000007ull);
    call(bridge_ExInterlockedCompareExchange64, {dest, 6, 5, comparand});
    EXPECT_EQ(result64(), 0x0000000500000007ull);
    EXPECT_EQ(rd64(dest), 0x0000000500000006ull);
    call(bridge_ExInterlockedCompareExchange64, {dest, 1, 1, 0});
    EXPECT_EQ(result64(), 0x0000000500000006ull) << "no comparand: nothing changes";
    EXPECT_EQ(rd64(dest), 0x0000000500000006ull);
    // With no destination the answer is 0 in both halves.
    call(bridge_ExInterlockedCompareExchange64, {0, 1, 1, comparand});
    EXPECT_EQ(result64(), 0u);
}

// A list head linked to itself (empty).
void empty_list(uint32_t head) {
    // The forward link is at +0 and the back link at +4, in the head and in the entries alike.
    wr32(head, head);
    wr32(head + 4, head);
}

TEST_F(Interlocked, ListInsertsAnswerNullForAnEmptyList) {
    const uint32_t head = kData, a = kData + 0x10, b = kData + 0x20, c = kData + 0x30;
    empty_list(head);
    EXPECT_EQ(call(bridge_ExfInterlockedInsertHeadList, {a, head}), 0u) << "the list was empty";
    EXPECT_EQ(rd32(head), a);
    EXPECT_EQ(rd32(head + 4), a);
    EXPECT_EQ(rd32(a), head);
    EXPECT_EQ(rd32(a + 4), head);
    // A head insert answers the entry that was first until then, and a tail insert the one that
    // was last.
    EXPECT_EQ(call(bridge_ExfInterlockedInsertHeadList, {b, head}), a);
    EXPECT_EQ(call(bridge_ExfInterlockedInsertTailList, {c, head}), a) << "the previous last entry";
    // head -> b -> a -> c -> head
    EXPECT_EQ(rd32(head), b);
    EXPECT_EQ(rd32(b), a);
    EXPECT_EQ(rd32(a), c);
    EXPECT_EQ(rd32(c), head);
    EXPECT_EQ(rd32(head + 4), c);
    EXPECT_EQ(rd32(c + 4), a);
    EXPECT_EQ(rd32(a + 4), b);
    EXPECT_EQ(rd32(b + 4), head);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {head}), b);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {head}), a);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {head}), c);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {head}), 0u);
    EXPECT_EQ(rd32(head), head);
    EXPECT_EQ(rd32(head + 4), head);

    // Resetting the head is enough, because the insert overwrites both links of the entry.
    empty_list(head);
    EXPECT_EQ(call(bridge_ExfInterlockedInsertTailList, {a, head}), 0u) << "tail insert into an empty list";
}

TEST_F(Interlocked, RemoveFromANeverLinkedHeadAnswersZero) {
    const uint32_t head = kData;
    // A zeroed head is not linked to itself, but it must count as empty too, or the bridge would
    // follow a null link.
    wr32(head, 0);
    wr32(head + 4, 0);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {head}), 0u);
    EXPECT_EQ(call(bridge_ExfInterlockedRemoveHeadList, {0}), 0u);
}

TEST_F(Interlocked, ConcurrentInsertsAndRemovalsKeepTheListWhole) {
    const uint32_t head = kData;
    const int kEntries = 4000;
    empty_list(head);
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            // The workers get stacks 0x4000 bytes apart: inserters use steps 1 to 4 below kEsp and
            // removers steps 5 to 8.
            vavodo_test::GuestThread g(kEsp - 0x4000u * static_cast<uint32_t>(t + 1));
            for (int i = t; i < kEntries; i += 4) {
                uint32_t e = kData + 0x100 + 8u * static_cast<uint32_t>(i);
                // i has the same parity as t because it advances by 4, so threads 0 and 2 insert
                // at the head while 1 and 3 insert at the tail.
                call(i % 2 ? bridge_ExfInterlockedInsertTailList : bridge_ExfInterlockedInsertHeadList, {e, head});
            }
        });
        threads.emplace_back([t, &removed] {
            vavodo_test::GuestThread g(kEsp - 0x4000u * static_cast<uint32_t>(t + 5));
            // Each remover makes 500 attempts and does not retry on an empty list, so the number
            // removed varies between runs, up to 2000.
            for (int i = 0; i < kEntries / 8; i++)
                if (call(bridge_ExfInterlockedRemoveHeadList, {head})) removed++;
        });
    }
    for (auto& t : threads) t.join();
    int left = 0;
    // Walks forward and compares each back link with the entry just left. The bound on left ends
    // the walk if damaged links form a loop that misses the head.
    for (uint32_t e = rd32(head), prev = head; e != head; prev = e, e = rd32(e)) {
        ASSERT_EQ(rd32(e + 4), prev) << "back link";
        ASSERT_LE(++left, kEntries);
    }
    EXPECT_EQ(left + removed.load(), kEntries);
}

TEST_F(Interlocked, SinglyLinkedListsPushPopAndFlush) {
    const uint32_t head = kData, a = kData + 0x10, b = kData + 0x20;
    wr64(head, 0);
    EXPECT_EQ(reg_call(bridge_InterlockedPushEntrySList, head, a), 0u);
    EXPECT_EQ(reg_call(bridge_InterlockedPushEntrySList, head, b), a);
    // The head holds the top entry at +0 and a 16-bit depth at +4.
    EXPECT_EQ(rd16(head + 4), 2) << "depth";
    EXPECT_EQ(reg_call(bridge_InterlockedPopEntrySList, head), b);
    EXPECT_EQ(rd16(head + 4), 1);
    reg_call(bridge_InterlockedPushEntrySList, head, b);
    // A flush detaches the whole chain at once and answers its top entry. The head is cleared, but
    // the entries keep their links for the caller to follow.
    EXPECT_EQ(reg_call(bridge_InterlockedFlushSList, head), b);
    EXPECT_EQ(rd32(b), a) << "the chain stays linked";
    EXPECT_EQ(rd32(head), 0u);
    EXPECT_EQ(rd16(head + 4), 0);
    EXPECT_EQ(reg_call(bridge_InterlockedPopEntrySList, head), 0u);
    EXPECT_EQ(reg_call(bridge_InterlockedFlushSList, head), 0u);
    EXPECT_EQ(reg_call(bridge_InterlockedPopEntrySList, 0), 0u);
}

TEST_F(Interlocked, QueuesAndApcsAreAcceptedAndNeverDelivered) {
    const uint32_t q = kData;
    // The filler shows that all 32 bytes get written: four header bytes, the 3 at +12, and zeros
    // in the six other words.
    vavodo_fill(q, 0xCC, 32);
    EXPECT_EQ(call(bridge_KeInitializeQueue, {q, 3}), q);
    const uint8_t header[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(rd8(q + static_cast<uint32_t>(i)), header[i]);
    EXPECT_EQ(rd32(q + 12), 3u);
    for (uint32_t off : {4u, 8u, 16u, 20u, 24u, 28u}) EXPECT_EQ(rd32(q + off), 0u) << off;
    EXPECT_EQ(call(bridge_KeInitializeQueue, {0, 3}), 0u);
    EXPECT_EQ(call(bridge_KeInsertQueue, {q, kData + 0x40}), 0u);
    EXPECT_EQ(call(bridge_KeRemoveQueue, {q}), 0u);
    // Makes the once-only message due again, whatever earlier tests have already printed.
    queues_apc_reset_for_tests();
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_KeInsertQueueApc, {kData + 0x80, 0, 0, 0}), 1u);
    // Queueing the same APC again is accepted as well, but must not print a second message.
    EXPECT_EQ(call(bridge_KeInsertQueueApc, {kData + 0x80, 0, 0, 0}), 1u);
    EXPECT_EQ(call(bridge_NtQueueApcThread, {0x48000001, 0x12345, 0, 0, 0}), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    size_t first = out.find("KeInsertQueueApc: APC 0x03000080 accepted but never delivered");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("KeInsertQueueApc", first + 1), std::string::npos) << "said once";
}

}  // namespace
