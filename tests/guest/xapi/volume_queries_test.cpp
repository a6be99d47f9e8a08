// Volume queries and drive-letter removal, through recording kernel services
// and over the real kernel's folders.
#include <gtest/gtest.h>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Tests the guest's free-space, cluster-size and sector-size queries and its removal of a drive
// letter. Each query opens the volume, asks for its size information, closes the handle and turns
// the numbers into a result, or a failed status into a last error. FakeVolume scripts those three
// kernel calls and records what the open was given, and a Routine entry lets one test body run
// over the three queries. The removal tests create links in the real kernel or fake the removal
// call, and watch one byte of guest memory.
enum : uint32_t { kTop = 0x0119FFF0, kInit = 0x0016FFF0, kOpen = 0x00170054, kQuery = 0x00170040, kClose = 0x0016FFDC };

// One query routine's call sites.
struct Routine {
    // `pops` is the size of the arguments in bytes and also tells run() how many to pass. The _ra
    // fields are the return addresses expected at the open, query and close calls.
    uint32_t address, pops, open_ra, query_ra, close_ra;
};
const Routine kFreeSpace = {0x000FA0A3, 16, 0x000FA0E8, 0x000FA120, 0x000FA12B};
const Routine kClusterSize = {0x000FA524, 4, 0x000FA569, 0x000FA59E, 0x000FA5A9};
const Routine kSectorSize = {0x000FA5C3, 4, 0x000FA608, 0x000FA63D, 0x000FA648};

class VolumeQueries : public XapiDiskTest {
protected:
    // a, b and c are the output addresses of the free-space query. The other two queries take the
    // path alone, so the values are dropped for them.
    uint32_t run(const Routine& r, uint32_t path, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
        GuestCall call(r.address);
        if (r.pops == 16) call.args({path, a, b, c});
        else call.args({path});
        return call.pops(r.pops).result(Result::Eax).run().eax;
    }
};

// A scripted volume: open and query answer the given statuses, the query
// writes the size information.
struct FakeVolume {
    SlotFake open{kOpen, 24}, query{kQuery, 20}, close{kClose, 4};
    // Read out while the open is running, since the structures they come from need not outlast the
    // call.
    uint32_t root = 0, name = 0, flags = 0;
    // `total` and `available` count units of sectors * bytes each. The open callback keeps `this`,
    // so the object must not move, while the query callback has its own copies of the numbers.
    FakeVolume(uint32_t open_status, uint32_t query_status, uint64_t total, uint64_t available, uint32_t sectors,
               uint32_t bytes) {
        open.returns_eax(open_status).body([this](const FakeCall& call) {
            wr32(call.arg(0), 0x0BADF00D);
            root = rd32(call.arg(2));
            name = rd32(rd32(call.arg(2) + 4) + 4);
            flags = rd32(call.arg(2) + 8);
        });
        query.returns_eax(query_status).body([=](const FakeCall& call) {
            wr64(call.arg(2), total);
            wr64(call.arg(2) + 8, available);
            wr32(call.arg(2) + 16, sectors);
            wr32(call.arg(2) + 20, bytes);
        });
    }
};

TEST_F(VolumeQueries, EachQueryOpensQueriesAndCloses) {
    const uint32_t path = text("U:\\");
    for (const Routine& r : {kFreeSpace, kClusterSize, kSectorSize}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        FakeVolume v(0, 0, 100, 40, 32, 512);
        run(r, path);
        ASSERT_EQ(v.open.calls.size(), 1u);
        const FakeCall& open = v.open.calls[0];
        EXPECT_EQ(open.ra, r.open_ra);
        EXPECT_EQ(open.arg(1), 0x00100001u);
        EXPECT_EQ(v.root, 0xFFFFFFFDu);
        // The string's text pointer is the caller's path itself, so the routine makes no copy of
        // it.
        EXPECT_EQ(v.name, path) << "the counted string covers the path";
        EXPECT_EQ(v.flags, 0x40u);
        EXPECT_EQ(open.arg(4), 3u);
        EXPECT_EQ(open.arg(5), 0x00800021u);
        // The first argument lies lowest, at kTop - 16 with four arguments and kTop - 4 with one.
        // The routine reuses that slot for the handle, so the path cannot be read from it after
        // the open.
        EXPECT_EQ(open.arg(0), kTop - 4 * (r.pops / 4)) << "the handle goes over the path argument";
        ASSERT_EQ(v.query.calls.size(), 1u);
        EXPECT_EQ(v.query.calls[0].ra, r.query_ra);
        EXPECT_EQ(v.query.calls[0].arg(0), 0x0BADF00Du) << "the handle stored over the path";
        EXPECT_EQ(v.query.calls[0].arg(3), 24u);
        EXPECT_EQ(v.query.calls[0].arg(4), 3u);
        ASSERT_EQ(v.close.calls.size(), 1u);
        EXPECT_EQ(v.close.calls[0].ra, r.close_ra);
        EXPECT_EQ(v.close.calls[0].arg(0), 0x0BADF00Du);
    }
}

// A unit is 8 * 0x200 = 0x1000 bytes, so the available 0x80000001 units make 0x80000001000 bytes.
// Neither that nor the total fits in 32 bits, so a 32-bit product would lose its upper part.
TEST_F(VolumeQueries, FreeSpaceMultipliesUnitsBySectorsAndBytes) {
    FakeVolume v(0, 0, 0x100000003ull, 0x80000001ull, 8, 0x200);
    const uint32_t out = heap(24);
    vavodo_fill(out, 0xCC, 24);
    EXPECT_EQ(run(kFreeSpace, text("U:\\"), out, out + 8, out + 16), 1u);
    // The first and third outputs both get the available bytes, and the second gets the total.
    EXPECT_EQ(rd64(out), 0x80000001ull * 0x1000);
    EXPECT_EQ(rd64(out + 8), 0x100000003ull * 0x1000);
    EXPECT_EQ(rd64(out + 16), 0x80000001ull * 0x1000);
    EXPECT_TRUE(called(0x000FA151, 0x00100ED0));
    EXPECT_TRUE(called(0x000FA163, 0x00100ED0));
}

// An output address of 0 is skipped. With units of one byte the middle output is simply the total,
// 10, and the volume is queried even if no output is wanted.
TEST_F(VolumeQueries, FreeSpaceWritesOnlyTheAddressesGiven) {
    FakeVolume v(0, 0, 10, 4, 1, 1);
    const uint32_t out = heap(8);
    wr64(out, 0x1111);
    EXPECT_EQ(run(kFreeSpace, text("U:\\"), 0, out, 0), 1u);
    EXPECT_EQ(rd64(out), 10u);
    EXPECT_EQ(run(kFreeSpace, text("U:\\"), 0, 0, 0), 1u) << "all three 0 still answers 1";
    EXPECT_EQ(v.query.calls.size(), 2u);
}

// The same status can map differently by stage: 0xC0000034 gives 3 from the open but 2 from the
// query. A failed query must still close the handle, whereas a failed open ends the routine at
// once.
TEST_F(VolumeQueries, FailuresSetTheLastError) {
    struct Case {
        uint32_t open_status, query_status, error;
        bool queried;
    } cases[] = {
        {0xC0000034, 0, 3, false},           // file not found at the open: path not found
        {0xC000003A, 0, 3, false},
        {0xC0000022, 0, 5, false},
        {0, 0xC0000034, 2, true},            // at the query it stays 2
        {0, 0xC0000022, 5, true},
    };
    for (const Routine& r : {kFreeSpace, kClusterSize, kSectorSize}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << r.address << " " << c.open_status << " " << c.query_status);
            FakeVolume v(c.open_status, c.query_status, 1, 1, 32, 512);
            set_last_error(0);
            // The heap address is a valid first output for the free-space query; run() drops it
            // for the other two.
            EXPECT_EQ(run(r, text("U:\\"), heap(8)), 0u);
            EXPECT_EQ(last_error(), c.error);
            EXPECT_EQ(v.query.calls.size(), c.queried ? 1u : 0u);
            EXPECT_EQ(v.close.calls.size(), c.queried ? 1u : 0u);
        }
    }
}

TEST_F(VolumeQueries, TheRealKernelAnswersItsGeometry) {
    EXPECT_EQ(run(kClusterSize, text("U:\\")), 16384u);
    EXPECT_EQ(run(kSectorSize, text("U:\\")), 512u);
    const uint32_t out = heap(24);
    EXPECT_EQ(run(kFreeSpace, text("U:\\"), out, out + 8, out + 16), 1u);
    // Free space is counted in whole clusters, so it divides by 16384.
    EXPECT_EQ(rd64(out) % 16384, 0u);
    EXPECT_GE(rd64(out + 8), rd64(out));
    EXPECT_EQ(rd64(out + 16), rd64(out));
    set_last_error(0);
    EXPECT_EQ(run(kClusterSize, text("Q:\\nowhere\\")), 0u);
    EXPECT_EQ(last_error(), 3u) << "a volume that does not exist";
}

class DriveRemoval : public XapiDiskTest {};

// The letter is raised to upper case before it goes into the name, and 0x12345678 ends in 0x78,
// which is 'x'. The byte at 0x008D399C is cleared for X alone and after a removal that worked:
// with no link the answer is 2 and the byte stays, and removing Y leaves it too.
TEST_F(DriveRemoval, RemovesTheUpperCaseLinkAndClearsTheUnitByteForX) {
    ImagePlanter().cstr(0x00184D34, "\\??\\%c:");
    struct Case {
        uint32_t letter;
        const char* link;
        bool linked;
        uint8_t unit_byte, code;
    } cases[] = {
        {'x', "\\??\\X:", true, 0, 0},
        {0x12345678, "\\??\\X:", true, 0, 0},       // only the low byte counts
        {'X', "\\??\\X:", false, 'X', 2},           // nothing removed: the byte stays
        {'y', "\\??\\Y:", true, 'X', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        // Clears what an earlier case left, so that a case with `linked` false really has no link
        // to remove.
        xbox_symlinks_reset_for_tests();
        if (c.linked) {
            const xbox_ansi_string link = {static_cast<uint16_t>(strlen(c.link)), 0, const_cast<char*>(c.link)};
            const char* target = "\\Device\\Harddisk0\\Partition1\\";
            const xbox_ansi_string to = {static_cast<uint16_t>(strlen(target)), 0, const_cast<char*>(target)};
            ASSERT_EQ(xbox_IoCreateSymbolicLink(&link, &to), 0u);
        }
        // Set again for each case, because a successful removal of X clears it.
        wr8(0x008D399C, 'X');
        EXPECT_EQ(GuestCall(0x000FA4C7).args({c.letter}).pops(4).result(Result::Eax).run().eax, c.code);
        EXPECT_EQ(xbox_LookupSymbolicLink(c.link), nullptr);
        EXPECT_EQ(rd8(0x008D399C), c.unit_byte);
    }
}

// The planted "<%c>" shows that the name comes from the format string in guest memory: 'q' gives
// "<Q>", three characters. The failed status goes to the mapping call, and whatever that answers,
// here 1234, is returned as it is.
TEST_F(DriveRemoval, PassesTheFormattedNameAndAnswersTheMappedStatus) {
    ImagePlanter().cstr(0x00184D34, "<%c>");
    SlotFake remove(0x00170094, 4), map(0x0016FFD4, 4);
    remove.returns_eax(0xC0000034).body([](const FakeCall& call) {
        EXPECT_EQ(rd16(call.arg(0)), 3u);
        EXPECT_EQ(XapiDiskTest::guest_text(rd32(call.arg(0) + 4)), "<Q>");
    });
    map.returns_eax(1234);
    wr8(0x008D399C, 'X');
    EXPECT_EQ(GuestCall(0x000FA4C7).args({'q'}).pops(4).result(Result::Eax).run().eax, 1234u);
    EXPECT_EQ(remove.calls.at(0).ra, 0x000FA508u);
    EXPECT_EQ(map.calls.at(0).ra, 0x000FA520u);
    EXPECT_EQ(map.calls.at(0).arg(0), 0xC0000034u);
    EXPECT_TRUE(called(0x000FA4EA, 0x000FF763));
    EXPECT_EQ(rd8(0x008D399C), 'X');
}

}  // namespace
