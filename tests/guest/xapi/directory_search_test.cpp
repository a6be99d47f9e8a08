// Directory search over the real kernel's folders and through recording
// kernel services.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;
namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Exercises the guest routines that start a directory search, continue it, and convert one kernel
// directory entry into the caller's find record. Starting a search splits the path at its last
// backslash, opens the directory part, queries with the rest as pattern and converts the entry;
// continuing repeats the query on the returned handle without a pattern. The first test runs this
// against real folders, and the others replace kernel slots with recorders to check requests,
// error paths and cleanup. The conversion is also called directly with hand-built entries to pin
// down its offsets and length limit.
enum : uint32_t { kOpen = 0x00170054, kQueryDir = 0x001700D4, kClose = 0x0016FFDC };

class DirectorySearch : public XapiDiskTest {
protected:
    // The path is taken as a guest address and not as a string, so a test can compare the pointers
    // sent to the kernel with the caller's own text.
    uint32_t first(uint32_t path, uint32_t record) {
        return GuestCall(0x000FAC27).args({path, record}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t next(uint32_t handle, uint32_t record) {
        return GuestCall(0x000FAD34).args({handle, record}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(DirectorySearch, ListsARealDirectory) {
    const fs::path s = user_data() / "s";
    fs::create_directories(s / "d");
    write_all(s / "a.txt", "hello");
    write_all(s / "b.bin", "");
    const uint32_t record = heap(320);
    std::map<std::string, std::pair<uint32_t, uint32_t>> seen;  // name: attributes, size
    const uint32_t handle = first(text("U:\\s\\*.*"), record);
    ASSERT_NE(handle, 0xFFFFFFFFu);
    uint32_t more = 1;
    // The first call has already filled the record, so the body reads it before asking for the
    // next entry. The search ends when the continuation returns 0, with 18 as the last error.
    while (more) {
        EXPECT_EQ(rd8(record + 304), 0u);
        seen[guest_text(record + 44)] = {rd32(record), rd32(record + 32)};
        more = next(handle, record);
    }
    EXPECT_EQ(last_error(), 18u);
    // Exactly the two files and the folder are listed, so no entries for the directory itself or
    // its parent turn up.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["a.txt"].second, 5u);
    EXPECT_TRUE(seen["d"].first & 0x10);
    EXPECT_FALSE(seen["a.txt"].first & 0x10);
    EXPECT_EQ(close_handle(handle), 0u);

    const uint32_t one = first(text("U:\\s\\a.*"), record);
    ASSERT_NE(one, 0xFFFFFFFFu);
    EXPECT_EQ(guest_text(record + 44), "a.txt");
    // The continuation passes no pattern, yet b.bin is not returned: the pattern given with the
    // first query stays in force for the handle.
    EXPECT_EQ(next(one, record), 0u);
    close_handle(one);

    set_last_error(0);
    EXPECT_EQ(first(text("U:\\none\\*.*"), record), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 2u) << "the open's status as the kernel maps it";
}

TEST_F(DirectorySearch, SplitsThePathAtItsLastBackslash) {
    struct Case {
        const char* path;
        uint32_t directory_length, pattern_length, pattern_maximum;
    } cases[] = {
        {"U:\\s\\*.*", 5, 0, 3},  // every entry
        {"U:\\s\\*", 5, 1, 1},
        {"U:\\s\\x\\*.dat", 7, 5, 5},
        {"U:\\s\\*.*x", 5, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Fresh fakes in each pass keep the call lists separate, so index 0 is this case's call.
        SlotFake open(kOpen, 24), query(kQueryDir, 40), close(kClose, 4);
        uint32_t directory[3] = {}, pattern[3] = {};
        // Both counted strings are copied out while the kernel call is running: length, maximum,
        // then text pointer. The routine builds them in guest memory that need not survive its
        // return.
        open.returns_eax(0).body([&](const FakeCall& call) {
            wr32(call.arg(0), 0x4242);
            const uint32_t s = rd32(call.arg(2) + 4);
            directory[0] = rd16(s), directory[1] = rd16(s + 2), directory[2] = rd32(s + 4);
            EXPECT_EQ(rd32(call.arg(2)), 0xFFFFFFFDu);
            EXPECT_EQ(rd32(call.arg(2) + 8), 0x40u);
        });
        query.returns_eax(0).body([&](const FakeCall& call) {
            const uint32_t s = call.arg(8);
            pattern[0] = rd16(s), pattern[1] = rd16(s + 2), pattern[2] = rd32(s + 4);
        });
        const uint32_t path = text(c.path);
        EXPECT_EQ(first(path, heap(320)), 0x4242u);
        EXPECT_EQ(directory[0], c.directory_length);
        EXPECT_EQ(directory[1], c.directory_length);
        EXPECT_EQ(directory[2], path) << "nothing copied";
        EXPECT_EQ(pattern[0], c.pattern_length);
        EXPECT_EQ(pattern[1], c.pattern_maximum);
        // The pattern also points into the caller's text, directly behind the directory part. For
        // "U:\s\x\*.dat" that is 7 bytes in.
        EXPECT_EQ(pattern[2], path + c.directory_length);
        const FakeCall& o = open.calls.at(0);
        EXPECT_EQ(o.ra, 0x000FAC2Au);
        // Two four-byte arguments end at 0x0119FFF0, so the path argument is at 0x0119FFE8. The
        // path pointer is lost from that slot once the open writes the handle there.
        EXPECT_EQ(o.arg(0), 0x0119FFF0u - 8) << "the handle goes over the path argument";
        EXPECT_EQ(o.arg(1), 0x00100001u);
        EXPECT_EQ(o.arg(4), 3u);
        EXPECT_EQ(o.arg(5), 0x4021u);
        const FakeCall& q = query.calls.at(0);
        EXPECT_EQ(q.ra, 0x000FAC2Cu);
        EXPECT_EQ(q.arg(0), 0x4242u);
        EXPECT_EQ(q.arg(1) | q.arg(2) | q.arg(3), 0u);
        EXPECT_EQ(q.arg(6), 328u);
        EXPECT_EQ(q.arg(7), 1u);
        EXPECT_EQ(q.arg(9), 0u);
        // A successful start must leave the directory open, since its handle is what the caller
        // passes to the continuation.
        EXPECT_TRUE(close.calls.empty());
        EXPECT_TRUE(called(0x000FAC2F, 0x000FABBB));
    }
}

TEST_F(DirectorySearch, APathWithoutDirectoryOrPatternOpensNothing) {
    // The first and third have no backslash to split at, and the other two have nothing after
    // their last one. Both kinds are refused with error 87 before any kernel call.
    for (const char* path : {"file.txt", "U:\\s\\", "", "\\"}) {
        SCOPED_TRACE(path);
        SlotFake open(kOpen, 24);
        set_last_error(0);
        EXPECT_EQ(first(text(path), heap(320)), 0xFFFFFFFFu);
        EXPECT_EQ(last_error(), 87u);
        EXPECT_TRUE(open.calls.empty());
        EXPECT_TRUE(called(0x000FAC29, 0x000F9FF9));
    }
}

TEST_F(DirectorySearch, AFailedFirstQueryClosesTheDirectory) {
    SlotFake open(kOpen, 24), query(kQueryDir, 40), close(kClose, 4);
    open.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x4343); });
    query.returns_eax(0xC0000022);
    close.returns_eax(0);
    EXPECT_EQ(first(text("U:\\s\\*"), heap(320)), 0xFFFFFFFFu);
    // The error reported is the one from the query; the successful close that follows must not
    // replace it.
    EXPECT_EQ(last_error(), 5u);
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].arg(0), 0x4343u);
    EXPECT_EQ(close.calls[0].ra, 0x000FAC2Du);
    EXPECT_TRUE(called(0x000FAC2E, 0x000FA027));

    open.returns_eax(0xC0000034);
    EXPECT_EQ(first(text("U:\\s\\*"), heap(320)), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 2u);
    // The single query belongs to the first half of the test, so the failed open added none.
    EXPECT_EQ(query.calls.size(), 1u) << "no query after a failed open";
    EXPECT_TRUE(called(0x000FAC2B, 0x000FA027));
}

TEST_F(DirectorySearch, AFailedContinuationLeavesTheHandleOpen) {
    SlotFake query(kQueryDir, 40), close(kClose, 4);
    query.returns_eax(0x80000006);
    const uint32_t record = heap(320);
    // A marker value in the record's first word would be overwritten if the entry were converted
    // before the status was checked.
    wr32(record, 0x5A5A5A5A);
    EXPECT_EQ(next(0x4444, record), 0u);
    EXPECT_EQ(last_error(), 18u);
    // Unlike a failed start, a failed continuation closes nothing: the caller owns the handle and
    // has to close it, even after the listing has ended.
    EXPECT_TRUE(close.calls.empty());
    EXPECT_EQ(rd32(record), 0x5A5A5A5Au) << "the record is not touched";
    const FakeCall& q = query.calls.at(0);
    EXPECT_EQ(q.ra, 0x000FAD35u);
    EXPECT_EQ(q.arg(0), 0x4444u);
    EXPECT_EQ(q.arg(8), 0u) << "no pattern";
    EXPECT_EQ(q.arg(9), 0u);
    EXPECT_TRUE(called(0x000FAD36, 0x000FA027));
}

TEST_F(DirectorySearch, ConversionFillsTheFindRecord) {
    struct Case {
        uint32_t name_length, zero_at;
    } cases[] = {{5, 49}, {259, 303}, {260, 304}, {264, 308}, {300, 308}, {0xFFFFFFFF, 308}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_length);
        const uint32_t entry = heap(328), record = heap(320 + 64);
        // The 264 name bytes fill the entry exactly to its 328 bytes, so they are all the name
        // data there is to copy, whatever length is claimed.
        for (uint32_t i = 0; i < 264; i++) wr8(entry + 64 + i, static_cast<uint8_t>('a' + i % 26));
        wr64(entry + 8, 0x1111111122222222ull);
        wr64(entry + 16, 0x3333333344444444ull);
        wr64(entry + 24, 0x5555555566666666ull);
        wr64(entry + 32, 0x7777777788888888ull);
        // The size is one 64-bit value in the entry, but the record stores its high word first, so
        // 5 lands at offset 28 and 7 at 32.
        wr64(entry + 40, 0x0000000500000007ull);
        wr32(entry + 56, 0x10);
        wr32(entry + 60, c.name_length);
        // Filling the record and 64 bytes behind it with 0xEE makes untouched fields recognisable
        // and exposes a write past the end at offset 320.
        vavodo_fill(record, 0xEE, 320 + 64);
        // The return value is the length as the entry gave it, not the shortened one, so 300 comes
        // back as 300 although the terminator is at 308.
        EXPECT_EQ(GuestCall(0x000FABBB).args({entry, record}).pops(8).result(Result::Eax).run().eax, c.name_length);
        EXPECT_EQ(rd32(record), 0x10u);
        EXPECT_EQ(rd64(record + 4), 0x1111111122222222ull);
        EXPECT_EQ(rd64(record + 12), 0x3333333344444444ull);
        EXPECT_EQ(rd64(record + 20), 0x5555555566666666ull);
        EXPECT_EQ(rd32(record + 28), 5u) << "size high word";
        EXPECT_EQ(rd32(record + 32), 7u) << "size low word";
        EXPECT_EQ(rd64(record + 36), 0xEEEEEEEEEEEEEEEEull) << "reserved words kept";
        EXPECT_EQ(rd8(record + c.zero_at), 0u);
        EXPECT_EQ(rd8(record + 304), 0u) << "short name";
        EXPECT_EQ(rd8(record + 44), c.name_length ? 'a' : 0);
        EXPECT_EQ(rd8(record + 320), 0xEEu) << "nothing written past the record";
    }
}

}  // namespace
