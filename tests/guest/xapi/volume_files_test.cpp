// The cluster-size check of a volume and the section file: scripted kernel
// answers for the statuses, the real kernel for the files themselves.
#include <gtest/gtest.h>

#include <cstring>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Tests two guest routines that take a path. One opens a volume, multiplies its sectors per unit
// by the bytes per sector and compares the product with an expected cluster size. The other adds a
// file name to the path in the caller's buffer, opens or creates that file, writes a section into
// it if it is empty, and cuts the path back. The fixture builds the arguments in guest memory;
// scripted slots then check statuses and call arguments, while the D: tests look at the files in
// the game folder.
const uint32_t kClusterCheck = 0x000FDE21, kSectionFile = 0x000FDE99;
const uint32_t kOpenFile = 0x00170054, kQueryVolume = 0x00170040, kClose = 0x0016FFDC, kCreate = 0x00170050,
               kQuery = 0x0017003C, kWrite = 0x00170034;

class VolumeFiles : public XapiDiskTest {
protected:
    // Returns the address of the 8-byte string header; the cluster check must pass this same
    // address on as the name to open.
    uint32_t counted(const std::string& s) {
        const uint32_t c = heap(8);
        wr16(c, static_cast<uint16_t>(s.size()));
        wr16(c + 2, static_cast<uint16_t>(s.size() + 1));
        wr32(c + 4, text(s));
        return c;
    }
    uint32_t check(uint32_t path, uint32_t expected) {
        return GuestCall(kClusterCheck).args({path, expected}).pops(8).result(Result::Eax).run().eax;
    }
    // A section header with `bytes` at its load address (count 1 in the
    // image header, so the section routines find it).
    uint32_t section(const std::string& bytes) {
        // The load address is at +4, the size at +8 and the name at +20. The word at +24 is
        // expected to be 0 again after a load and unload.
        const uint32_t header = heap(56), data = heap(static_cast<uint32_t>(bytes.size()) + 16);
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        wr32(header + 4, data);
        wr32(header + 8, static_cast<uint32_t>(bytes.size()));
        wr32(header + 20, text("meta"));
        return header;
    }
    // A path buffer of `size` bytes holding `path`.
    uint32_t buffer(const std::string& path, uint32_t size) {
        // The 16 bytes past `size` keep their 0x5A fill unless the routine writes too far. The
        // path and its terminator must fit in the allocation.
        const uint32_t b = heap(size + 16);
        vavodo_fill(b, 0x5A, size + 16);
        vavodo_copy_in(b, path.c_str(), static_cast<uint32_t>(path.size()) + 1);
        return b;
    }
    uint32_t section_file(uint32_t header, uint32_t path, uint32_t size, const std::string& name) {
        return GuestCall(kSectionFile).args({header, path, size, text(name)}).pops(16).result(Result::Eax).run().eax;
    }
};

// The product decides, not its factors: 32 * 512 and 16 * 1024 both make 0x4000, while 64 * 512
// makes 0x8000 and gives 0xC000014F. A failed query returns its own status even though the sizes
// would match, and its handle is still closed. A failed open leaves nothing to query or close.
TEST_F(VolumeFiles, ClusterSizes) {
    struct Case {
        uint32_t open, query, sectors, bytes, expected, result;
        bool queried;
    } cases[] = {
        {0, 0, 32, 512, 0x4000, 0, true},
        {0, 0, 64, 512, 0x4000, 0xC000014F, true},
        {0, 0, 16, 1024, 0x4000, 0, true},
        {0, 0x80000005, 32, 512, 0x4000, 0x80000005, true},  // a warning is checked and kept
        {0, 0xC0000008, 32, 512, 0x4000, 0xC0000008, true},
        {0xC0000034, 0, 32, 512, 0x4000, 0xC0000034, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sectors << " " << std::hex << c.open << " " << c.query);
        SlotFake open(kOpenFile, 24), query(kQueryVolume, 20), close(kClose, 4);
        open.returns_eax(c.open).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000033); });
        query.returns_eax(c.query).body([&](const FakeCall& call) {
            wr32(call.arg(2) + 16, c.sectors);
            wr32(call.arg(2) + 20, c.bytes);
        });
        const uint32_t path = counted("Z:\\");
        EXPECT_EQ(check(path, c.expected), c.result);
        ASSERT_EQ(open.calls.size(), 1u);
        const FakeCall& o = open.calls[0];
        EXPECT_EQ(o.arg(1), 0x00100001u);
        EXPECT_EQ(rd32(o.arg(2)), 0u);
        EXPECT_EQ(rd32(o.arg(2) + 4), path);
        EXPECT_EQ(rd32(o.arg(2) + 8), 0x40u);
        EXPECT_EQ(o.arg(4), 3u);
        EXPECT_EQ(o.arg(5), 0x00800021u);
        EXPECT_EQ(query.calls.size(), c.queried ? 1u : 0u);
        EXPECT_EQ(close.calls.size(), c.queried ? 1u : 0u);
        if (c.queried) {
            EXPECT_EQ(query.calls[0].arg(0), 0x48000033u);
            // 24 bytes reach exactly to the end of the word at +20, the last one the fake fills
            // in.
            EXPECT_EQ(query.calls[0].arg(3), 24u);
            EXPECT_EQ(query.calls[0].arg(4), 3u);
            EXPECT_EQ(close.calls[0].arg(0), 0x48000033u);
        }
    }
}

TEST_F(VolumeFiles, ClusterCheckOnTheRealKernel) {
    // The real volume has 0x4000-byte clusters, so the same path passes with one expected size and
    // fails with the other.
    EXPECT_EQ(check(counted("D:\\"), 0x4000), 0u);
    EXPECT_EQ(check(counted("D:\\"), 0x8000), 0xC000014Fu);
}

TEST_F(VolumeFiles, AnEmptyFileGetsTheSectionOnce) {
    const uint32_t header = section("section bytes");
    const uint32_t path = buffer("D:\\", 64);
    EXPECT_EQ(section_file(header, path, 64, "meta.xbx"), 0u);
    EXPECT_EQ(read_all(game / "meta.xbx"), "section bytes");
    // The name has been cut off again, which is why the same buffer can serve the second call.
    EXPECT_EQ(guest_text(path), "D:\\");
    EXPECT_EQ(rd32(header + 24), 0u) << "loaded and unloaded";
    // A file with content stays as it is.
    write_all(game / "meta.xbx", "kept");
    EXPECT_EQ(section_file(header, path, 64, "meta.xbx"), 0u);
    EXPECT_EQ(read_all(game / "meta.xbx"), "kept");
    EXPECT_EQ(guest_text(path), "D:\\");
}

TEST_F(VolumeFiles, ATooSmallBufferCutsTheName) {
    const uint32_t header = section("xyz");
    // Seven bytes hold the three characters of "D:\", three of the name and the terminator, so the
    // file is called "met".
    const uint32_t path = buffer("D:\\", 7);
    EXPECT_EQ(section_file(header, path, 7, "meta.xbx"), 0u);
    EXPECT_EQ(read_all(game / "met"), "xyz");
    EXPECT_EQ(guest_text(path), "D:\\");
    EXPECT_EQ(rd8(path + 7), 0x5Au) << "nothing written past the buffer";
}

TEST_F(VolumeFiles, SectionFileStatuses) {
    struct Case {
        uint32_t create, query, end, load, write, result;
        bool written;
    } cases[] = {
        {0xC0000035, 0, 0, 0, 0, 0, false},  // a name collision counts as success
        {0xC0000022, 0, 0, 0, 0, 0xC0000022, false},
        {0, 0xC0000008, 0, 0, 0, 0xC0000008, false},
        {0, 0x80000005, 0, 0, 0, 0x80000005, false},  // a warning is negative too
        {0, 0, 9, 0, 0, 0, false},
        {0, 0, 0, 0xC0000017, 0, 0, false},  // no section: the file stays empty
        {0, 0, 0, 0, 0xC000007F, 0xC000007F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.create << " " << c.query << " " << c.load);
        const uint32_t header = section("abcd");
        const uint32_t path = buffer("T:\\dir\\", 32);
        SlotFake create(kCreate, 36), query(kQuery, 20), write(kWrite, 32), close(kClose, 4);
        SlotFake load(0x0017005C, 4), unload(0x00170060, 4);
        std::string seen;
        create.returns_eax(c.create).body([&](const FakeCall& call) {
            // Read during the create, because the name is gone from the buffer by the time the
            // routine returns.
            seen = guest_text(rd32(rd32(call.arg(2) + 4) + 4));
            wr32(call.arg(0), 0x48000044);
        });
        // The case's value goes into the high word of the 64-bit length at +40. For 9 the low word
        // is 0, so a test of the low word alone would take the file for empty and write into it.
        query.returns_eax(c.query).body([&](const FakeCall& call) { wr64(call.arg(2) + 40, uint64_t{c.end} << 32); });
        load.returns_eax(c.load);
        write.returns_eax(c.write);
        EXPECT_EQ(section_file(header, path, 32, "f.bin"), c.result);
        EXPECT_EQ(seen, "T:\\dir\\f.bin");
        EXPECT_EQ(guest_text(path), "T:\\dir\\");
        const FakeCall& cr = create.calls.at(0);
        EXPECT_EQ(cr.arg(1), 0x40100000u);
        EXPECT_EQ(rd32(cr.arg(2)), 0u);
        EXPECT_EQ(cr.arg(4), 0u);
        EXPECT_EQ(cr.arg(5), 4u);
        EXPECT_EQ(cr.arg(6), 1u);
        EXPECT_EQ(cr.arg(7), 3u);
        EXPECT_EQ(cr.arg(8), 0x22u);
        EXPECT_EQ(write.calls.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(write.calls[0].arg(0), 0x48000044u);
            // The write takes its bytes straight from the section's load address, with the
            // section's size, 4 for "abcd".
            EXPECT_EQ(write.calls[0].arg(5), rd32(header + 4));
            EXPECT_EQ(write.calls[0].arg(6), 4u);
            EXPECT_EQ(write.calls[0].arg(7), 0u);
            // The write fails in this case, and the section must be unloaded all the same.
            EXPECT_EQ(unload.calls.size(), 1u);
        }
        // A create status with the top bit set gives no handle to close, and that includes the
        // collision that is reported as success.
        EXPECT_EQ(close.calls.size(), (c.create >= 0x80000000u) ? 0u : 1u);
    }
}

}  // namespace
