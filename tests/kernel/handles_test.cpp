// Guest handles over host objects: registration, lookups, closes,
// duplicates and the object-reference exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "kernel/kernel_binding.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "bridge_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how guest handle values map onto host objects, both by direct calls to the handle table
// and through the bridges that guest code would call. A test typically creates host objects with
// count_destroy as their destructor, puts them in the table with handle_insert, then closes,
// duplicates or references the guest values it got back. s_destroyed rises only when that
// destructor runs, which lets a test tell an emptied slot from a dead object. The fixture resets
// the table and the counter around the tests, so exact handle values and counts can be asserted.
int s_destroyed;
void count_destroy(void*) {
    // A plain int is enough: the tests close handles on their own thread, after any workers have
    // joined.
    s_destroyed++;
}

host_handle new_event() {
    return host_object_create(HOST_OBJ_EVENT, nullptr, count_destroy);
}

class Handles : public ::testing::Test {
protected:
    GuestMemory memory;
    GuestThread thread;
    void SetUp() override {
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", "0");  // quiet closes
        mk_env_reset_for_tests();
        xbox_kernel_reset_for_tests();
        handle_table_reset_for_tests();
        // Zeroed after the table reset, so that objects destroyed by the reset do not count
        // towards the test.
        s_destroyed = 0;
    }
    void TearDown() override {
        // The table is emptied while the log budget is still 0.
        handle_table_reset_for_tests();
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", nullptr);  // later suites log again
        mk_env_reset_for_tests();
        xbox_kernel_reset_for_tests();
    }

};

TEST_F(Handles, FirstHandleAndOneSlotPerHostHandle) {
    host_handle a = new_event(), b = new_event();
    EXPECT_EQ(handle_insert(a), 0x48000001u);
    // A second insert of the same host handle finds its existing slot, so three inserts of two
    // events use two slots.
    EXPECT_EQ(handle_insert(a), 0x48000001u);
    EXPECT_EQ(handle_insert(b), 0x48000002u);
    EXPECT_EQ(handle_to_host(0x48000001), a);
    EXPECT_EQ(handle_to_host(0x48000002), b);
    EXPECT_EQ(xbox_bridge_handles_used(), 2u);
    // Neither 0 nor all ones is accepted as a host handle; 0 is also the answer for a failed
    // insert.
    EXPECT_EQ(handle_insert(0), 0u);
    EXPECT_EQ(handle_insert(~host_handle{0}), 0u);
}

// The top byte decides. A value under 0x48 is looked up and answers 0 when its slot is missing or
// empty, while other values come back unchanged as host handles.
TEST_F(Handles, LookupOfValuesOutsideTheTable) {
    const struct {
        uint32_t guest;
        host_handle host;
    } cases[] = {
        {0x48000000, 0}, {0x48000000 | 16384, 0}, {0x48FFFFFF, 0}, {0x48000005, 0},  // slot 0, past the end, empty
        {0x00000010, 0x10}, {0xDEAD0001, 0xDEAD0001}, {0x47FFFFFF, 0x47FFFFFF},        // passed through
    };
    for (const auto& c : cases) EXPECT_EQ(handle_to_host(c.guest), c.host) << std::hex << c.guest;
}

// handle_reference is stricter than handle_to_host: 0xDEAD0001 passes through a lookup, but it
// cannot be referenced or duplicated.
TEST_F(Handles, ForeignAndStaleValuesAreInvalidHandles) {
    uint32_t live = handle_insert(new_event());
    host_object* o = nullptr;
    ASSERT_EQ(handle_reference(live, HOST_OBJ_EVENT, &o), XSTATUS_SUCCESS);
    // The reference holds the object apart from its handle, so it has to be given back before the
    // close can be the last release.
    host_object_release(o);
    EXPECT_EQ(handle_reference(live, HOST_OBJ_FILE, &o), XSTATUS_INVALID_HANDLE);  // wrong kind
    uint32_t stale = live;
    call(bridge_NtClose, {live});
    const uint32_t kForeign[] = {0, 0x10, 0xFFFFFFFF, 0xDEAD0001, 0xBEEF0010, 0xDECD0001, 0x48000000, 0x48003FFF, stale};
    for (uint32_t guest : kForeign) {
        EXPECT_EQ(handle_reference(guest, 0, &o), XSTATUS_INVALID_HANDLE) << std::hex << guest;
        // o pointed at an object after the successful reference above, so null shows that a
        // failing call clears the out pointer.
        EXPECT_EQ(o, nullptr);
        EXPECT_EQ(call(bridge_NtDuplicateObject, {guest, 0x00500000, 0}), XSTATUS_INVALID_HANDLE) << std::hex << guest;
    }
}

TEST_F(Handles, CloseEmptiesTheSlotAndClosesOnce) {
    uint32_t guest = handle_insert(new_event());
    uint32_t open = host_handles_open();
    EXPECT_EQ(call(bridge_NtClose, {guest}), 0u);
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_EQ(handle_to_host(guest), 0u);
    EXPECT_EQ(host_handles_open(), open - 1);
    // Closing an empty slot still reports success, so only the unchanged destructor count shows
    // that nothing was closed twice.
    EXPECT_EQ(call(bridge_NtClose, {guest}), 0u);
    EXPECT_EQ(s_destroyed, 1);
    // A freed slot yields the same guest value again, so an old copy of that value would now name
    // the new event.
    EXPECT_EQ(handle_insert(new_event()), guest);  // the slot is free again
}

TEST_F(Handles, ClosingFixedAndZeroHandlesClosesNothing) {
    uint32_t guest = handle_insert(new_event());
    // Not a table value, yet closing it must still clear the movie handle that equals it.
    g_movie_handle = 0xDEAD0001;
    for (uint32_t h : {0u, 0xDEAD0001u, 0xBEEF0010u, 0xDECD0001u, 0x00000010u, 0x48000000u})
        EXPECT_EQ(call(bridge_NtClose, {h}), 0u) << std::hex << h;
    EXPECT_EQ(g_movie_handle, 0u);
    EXPECT_EQ(s_destroyed, 0);
    EXPECT_NE(handle_to_host(guest), 0u);
}

TEST_F(Handles, CloseForgetsAsyncAndMovieHandles) {
    uint32_t guest = handle_insert(new_event());
    // The same value goes into two entries to show that the search stops at the first match: entry
    // 3 is cleared and entry 7 keeps it.
    g_async_handles[3] = guest;
    g_async_handles[7] = guest;
    g_movie_handle = guest;
    call(bridge_NtClose, {guest});
    EXPECT_EQ(g_async_handles[3], 0u);
    EXPECT_EQ(g_async_handles[7], guest);  // only the first entry
    EXPECT_EQ(g_movie_handle, 0u);
}

TEST_F(Handles, EightThreadsGetDistinctSlots) {
    const int kThreads = 8, kEach = 200;
    std::vector<std::vector<uint32_t>> got(kThreads);
    // All eight threads insert this one event, which tests that finding an existing slot and
    // claiming a free one happen as one step.
    host_handle shared = new_event();
    std::vector<uint32_t> shared_got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Each worker appends to its own vector and writes its own shared_got element, so the
            // test adds no data race of its own.
            for (int i = 0; i < kEach; i++) got[t].push_back(handle_insert(new_event()));
            shared_got[t] = handle_insert(shared);
        });
    for (std::thread& t : threads) t.join();
    std::set<uint32_t> all;
    for (const auto& v : got)
        for (uint32_t g : v) {
            EXPECT_NE(g, 0u);
            all.insert(g);
        }
    EXPECT_EQ(all.size(), size_t{kThreads * kEach});
    for (uint32_t g : shared_got) EXPECT_EQ(g, shared_got[0]);
    EXPECT_EQ(all.count(shared_got[0]), 0u);
    // 8 x 200 private events take 1600 slots and the shared one takes a single slot more, 1601 in
    // all.
    EXPECT_EQ(xbox_bridge_handles_used(), uint32_t{kThreads * kEach + 1});
    for (uint32_t g : all) call(bridge_NtClose, {g});
    // One close is enough for the shared event although it was inserted eight times: repeated
    // inserts do not add up references.
    call(bridge_NtClose, {shared_got[0]});
    EXPECT_EQ(s_destroyed, kThreads * kEach + 1);
}

TEST_F(Handles, FullTableAnswersZero) {
    // Slot 0 is never handed out, so filling starts at 1. Bit 40 makes these made-up host values;
    // they differ from one another, so none reuses a slot.
    for (uint32_t i = 1; i < GUEST_HANDLE_TABLE_SLOTS; i++)
        ASSERT_EQ(handle_insert((uint64_t{1} << 40) | i), GUEST_HANDLE_BASE | i);
    testing::internal::CaptureStderr();
    // This value is not in the table yet, so it needs a free slot and cannot be answered from an
    // existing one.
    EXPECT_EQ(handle_insert(uint64_t{1} << 41), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [BRIDGE] handle table full\n");
    EXPECT_EQ(xbox_bridge_handles_used(), GUEST_HANDLE_TABLE_SLOTS - 1);
}

TEST_F(Handles, DuplicateGivesANewHandleToTheSameObject) {
    int payload = 5;
    uint32_t source = handle_insert(host_object_create(HOST_OBJ_FILE, &payload, count_destroy));
    // An output address of 0 is refused before the source is affected; the next call still
    // duplicates it.
    EXPECT_EQ(call(bridge_NtDuplicateObject, {source, 0, 0}), XSTATUS_INVALID_PARAMETER);
    wr32(0x00500000, 0xFFFFFFFF);
    EXPECT_EQ(call(bridge_NtDuplicateObject, {source, 0x00500000, 2}), XSTATUS_SUCCESS);
    uint32_t copy = rd32(0x00500000);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy & 0xFF000000u, GUEST_HANDLE_BASE);
    host_object* o = nullptr;
    ASSERT_EQ(handle_reference(copy, HOST_OBJ_FILE, &o), XSTATUS_SUCCESS);
    EXPECT_EQ(host_object_data(o), &payload);
    // Dropped so that from here on only the guest handles keep the object alive.
    host_object_release(o);
    call(bridge_NtClose, {source});
    EXPECT_EQ(s_destroyed, 0);  // the copy keeps it
    // Option 1 closes the source as it duplicates.
    EXPECT_EQ(call(bridge_NtDuplicateObject, {copy, 0x00500000, 1}), XSTATUS_SUCCESS);
    uint32_t third = rd32(0x00500000);
    // The source slot is empty, but the object lives on through the third handle, so the
    // destructor count must still be 0.
    EXPECT_EQ(handle_to_host(copy), 0u);
    EXPECT_EQ(s_destroyed, 0);
    call(bridge_NtClose, {third});
    EXPECT_EQ(s_destroyed, 1);
}

TEST_F(Handles, ObjectReferenceExports) {
    // Filled with ones so that the 0 read back must have been written by the bridge.
    wr32(0x00500000, 0xFFFFFFFF);
    EXPECT_EQ(call(bridge_ObReferenceObjectByHandle, {0x12345678, 0, 0x00500000}), 0u);
    EXPECT_EQ(rd32(0x00500000), 0u);
    EXPECT_EQ(call(bridge_ObReferenceObjectByHandle, {0, 0, 0}), 0u);

    EXPECT_EQ(call(bridge_ObReferenceObjectByName, {0, 0, 0, 0, 0x00500000}), XSTATUS_INVALID_PARAMETER);
    // Builds a counted string: length 5, maximum length 6, then the address of the characters. The
    // copied text has no terminator, so the length must bound the name.
    wr16(0x00500010, 5);
    wr16(0x00500012, 6);
    wr32(0x00500014, 0x00500020);
    vavodo_copy_in(0x00500020, "\\??\\D:", 6);
    wr32(0x00500000, 0xFFFFFFFF);
    EXPECT_EQ(call(bridge_ObReferenceObjectByName, {0x00500010, 0, 0, 0, 0x00500000}), XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(rd32(0x00500000), 0u);
    wr32(0x00500014, 0);  // no characters
    EXPECT_EQ(call(bridge_ObReferenceObjectByName, {0x00500010, 0, 0, 0, 0}), XSTATUS_NAME_NOT_FOUND);

    void (*const inert[])() = {bridge_ObCreateObject,        bridge_ObInsertObject,       bridge_ObMakeTemporaryObject,
                               bridge_ObOpenObjectByName,    bridge_ObOpenObjectByPointer, bridge_ObReferenceObjectByPointer,
                               bridge_ObfReferenceObject,    bridge_ObfDereferenceObject};
    // The arguments are nonzero, so an answer of 0 cannot be one of them handed back.
    for (auto bridge : inert) EXPECT_EQ(call(bridge, {1, 2, 3, 4, 5, 6, 7}), 0u);
}

}  // namespace
