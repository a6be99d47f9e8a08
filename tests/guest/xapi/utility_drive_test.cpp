// The utility drive: the partition assignment over a scripted table device,
// the FATX format over scripted geometry and over the real partition
// images, and the mount end to end on the real kernel, across a second
// start.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

// Calls three guest routines by address and compares their results, their kernel calls and the
// bytes on disk. One picks a title's cache partition from a 512-byte record at byte 2048 of the
// raw disk, one writes an empty FATX volume, and the mount uses both before it links Z:. The
// fixture plants the certificate, strings and fake allocator they read. TableDevice and
// FormatDevice stand in for kernel services while they are in scope, so a test can run several
// cases in turn; the tests without them work on the partition images in the save folder.
const uint32_t kAssign = 0x000FA197, kMount = 0x000FA3C2, kFormat = 0x000FE616;
const uint32_t kOpen = 0x00170054, kRead = 0x00170030, kWrite = 0x00170034, kDeviceControl = 0x0017004C,
               kFsControl = 0x00170048, kClose = 0x0016FFDC, kTime = 0x0016FFC4;
// Both words must match, along with version 2 at offset 4, or the assignment drops the stored
// table and starts an empty one.
const uint32_t kMagic = 0x97315286u, kSignature = 0xAA550000u;

// SetUp has to run before a guest call, because the routines read their strings, cluster setting
// and title id from fixed image addresses that it fills.
class UtilityDrive : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        // The word at 0x00010118 holds the certificate's address and the title id sits 8 bytes
        // into it, so title() can switch titles between calls by changing one word.
        certificate = heap(64);
        wr32(0x00010118, certificate);
        title(0x4D470017);
        wr32(0x00010124, 0);  // 16 KB clusters
        counted(0x00184CEC, "\\Device\\Harddisk0\\Partition0");
        // The text has 30 characters; the 31st byte is the terminator.
        vavodo_copy_in(0x00184CCC, "\\Device\\Harddisk0\\Partition%d\\", 31);
        counted(0x00184CC4, "\\??\\Z:");
        // 0x2000 bytes covers the largest write unit in the format cases, 8192, so one fixed
        // buffer serves them.
        buffer = heap(0x2000);
        alloc = std::make_unique<FakeFn>(0x000FDDE6, 8);
        alloc->returns_eax(buffer);
        release = std::make_unique<FakeFn>(0x000FDE03, 4);
        release->returns_eax(1);
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
        alloc.reset();
        release.reset();
        XapiDiskTest::TearDown();
    }
    void title(uint32_t id) { wr32(certificate + 8, id); }
    void counted(uint32_t at, const std::string& s) {
        wr16(at, static_cast<uint16_t>(s.size()));
        wr16(at + 2, static_cast<uint16_t>(s.size() + 1));
        wr32(at + 4, text(s));
    }
    // The kernel's cache partition count, through a word of the test's.
    void partition_count(uint32_t k) {
        // The slot holds the address of the count, not the count itself, so the guest needs two
        // loads to reach it.
        const uint32_t word = heap(4);
        wr32(word, k);
        wr32(0x0017008C, word);
    }
    // Gives 1 for a formatted partition and 0 for a failure, whose reason is then in the last
    // error.
    uint32_t format(const std::string& device, uint32_t cluster) {
        const uint32_t name = heap(8);
        wr16(name, static_cast<uint16_t>(device.size()));
        wr16(name + 2, static_cast<uint16_t>(device.size() + 1));
        wr32(name + 4, text(device));
        return GuestCall(kFormat).args({name, cluster}).pops(8).result(Result::Eax).run().eax;
    }
    // Request 1 asks for a format; with 0 a volume the title already owns is kept if its cluster
    // size passes the check.
    uint32_t mount(uint32_t request) {
        return GuestCall(kMount).args({request}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t certificate = 0, buffer = 0;
    std::unique_ptr<FakeFn> alloc, release;
};

// A 512-byte assignment record.
struct Record {
    // Magic at 0, version at 4, 41 entries of 12 bytes from 8 up to 500, signature at 504. The
    // words at 500 and 508 belong to no entry and must survive a rewrite.
    std::array<uint8_t, 512> bytes{};
    static Record valid() {
        Record r;
        r.put(0, kMagic);
        r.put(4, 2);
        r.put(504, kSignature);
        return r;
    }
    // memcpy, since a byte array promises no alignment for a 4-byte store.
    void put(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    uint32_t get(size_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // Entry i starts at 8 + 12 * i, so entry 2 is at 32. Its position matters too: entry 0 is the
    // title used last, and the final entry is the one given up when no partition is free.
    void entry(uint32_t i, uint32_t id, uint32_t index, uint32_t valid) {
        put(8 + 12 * i, id), put(12 + 12 * i, index), put(16 + 12 * i, valid);
    }
    std::array<uint32_t, 3> at(uint32_t i) const { return {get(8 + 12 * i), get(12 + 12 * i), get(16 + 12 * i)}; }
};

using Entry = std::array<uint32_t, 3>;

// The table device scripted: reads give `disk`, writes replace it.
struct TableDevice {
    SlotFake open{kOpen, 24}, read{kRead, 32}, write{kWrite, 32}, close{kClose, 4};
    Record disk;
    // The callbacks keep `this`, so the object must stay where it was built. The record is a copy,
    // so the guest's writes leave a case's own record alone.
    explicit TableDevice(const Record& r, uint32_t open_status = 0, uint32_t read_status = 0) : disk(r) {
        open.returns_eax(open_status).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000070); });
        read.returns_eax(read_status).body([this](const FakeCall& call) {
            // Arguments 5, 6 and 7 are the buffer, the length and the address of the 64-bit
            // offset. A transfer of another size or place would touch disk bytes outside the
            // record.
            EXPECT_EQ(rd64(call.arg(7)), 2048u);
            EXPECT_EQ(call.arg(6), 512u);
            vavodo_copy_in(call.arg(5), disk.bytes.data(), 512);
        });
        // Keeping what the guest wrote lets the next assign() read it back, as from a real disk.
        write.returns_eax(0).body([this](const FakeCall& call) {
            EXPECT_EQ(rd64(call.arg(7)), 2048u);
            EXPECT_EQ(call.arg(6), 512u);
            vavodo_copy_out(disk.bytes.data(), call.arg(5), 512);
        });
    }
};

// The number is the partition index plus 3, so index 2 is Partition5. A force of 1 asks for a
// format without a look at the volume first.
struct Assigned {
    uint32_t status, number, force;
};

class Assignment : public UtilityDrive {
protected:
    Assigned assign(uint32_t request) {
        const uint32_t out = heap(8);
        // 0xEEEE is not an expected result, so an output the routine left alone shows up in a
        // comparison.
        wr32(out, 0xEEEE);
        wr32(out + 4, 0xEEEE);
        const uint32_t status =
            GuestCall(kAssign).args({request, out, out + 4}).pops(12).result(Result::Eax).run().eax;
        return {status, rd32(out), rd32(out + 4)};
    }
};

// Each step starts from the record the step before wrote. Free indexes are handed out from the
// top: with 3 partitions, titles A, B and C get 2, 1 and 0. D finds none free, so the last entry
// (A, index 2) is dropped, D takes over Partition5 with force 1 and the others move down one. B is
// then found, moves to the front and keeps index 1, so it needs no format.
TEST_F(Assignment, TitlesTakeTheFreePartitionsThenTheLeastRecentlyUsed) {
    partition_count(3);
    TableDevice device(Record{});  // an empty disk: no valid record
    struct Step {
        uint32_t title, number, force;
        std::vector<Entry> entries;
    } steps[] = {
        {0xA, 5, 1, {{0xA, 2, 1}, {0, 0, 0}, {0, 0, 0}}},
        {0xB, 4, 1, {{0xB, 1, 1}, {0xA, 2, 1}, {0, 0, 0}}},
        {0xC, 3, 1, {{0xC, 0, 1}, {0xB, 1, 1}, {0xA, 2, 1}}},
        {0xD, 5, 1, {{0xD, 2, 1}, {0xC, 0, 1}, {0xB, 1, 1}}},  // entry 2's partition, formatted
        {0xB, 4, 0, {{0xB, 1, 1}, {0xD, 2, 1}, {0xC, 0, 1}}},  // found at 2: to the front
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        title(s.title);
        const Assigned a = assign(0);
        EXPECT_EQ(a.status, 0u);
        EXPECT_EQ(a.number, s.number);
        EXPECT_EQ(a.force, s.force);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(device.disk.at(i), s.entries[i]) << i;
        EXPECT_EQ(device.disk.get(0), kMagic);
        EXPECT_EQ(device.disk.get(4), 2u);
        EXPECT_EQ(device.disk.get(504), kSignature);
    }
    EXPECT_EQ(device.open.calls[0].arg(1), 0xC0100000u);
    // The name field holds the address of the string planted in SetUp, so the open goes to
    // Partition0, the raw disk. The return addresses below tie each kernel call to its place in
    // the routine.
    EXPECT_EQ(rd32(device.open.calls[0].arg(2) + 4), 0x00184CECu);
    EXPECT_EQ(device.open.calls[0].arg(4), 3u);
    EXPECT_EQ(device.open.calls[0].arg(5), 0x10u);
    EXPECT_EQ(device.open.calls[0].ra, 0x000FA1DAu);
    EXPECT_EQ(device.read.calls[0].ra, 0x000FA20Fu);
    EXPECT_EQ(device.write.calls[0].ra, 0x000FA3AFu);
    EXPECT_EQ(device.close.calls[0].ra, 0x000FA3BAu);
    // A handle left open in one of the five runs would make the two counts differ.
    EXPECT_EQ(device.close.calls.size(), device.open.calls.size());
}

TEST_F(Assignment, RecordCases) {
    struct Case {
        const char* what;
        Record disk;
        uint32_t request, number, force;
        std::vector<Entry> entries;
    };
    // The title's entry is last here and moves to the front. A format request sends it the other
    // way: it ends up last with its valid flag 0, so a later start without a request does not find
    // it.
    Record found = Record::valid();
    found.entry(0, 0xA, 0, 1), found.entry(1, 0xB, 1, 1), found.entry(2, 0x4D470017, 2, 1);
    Record front = Record::valid();
    front.entry(0, 0x4D470017, 1, 1), front.entry(1, 0xA, 0, 1), front.entry(2, 0xB, 2, 1);
    // The title's own id with valid 0 is no match. Index 2 is handed out as for a new title, and
    // the old entry just moves down one place.
    Record invalid = Record::valid();
    invalid.entry(0, 0x4D470017, 1, 0), invalid.entry(1, 0xA, 0, 1);
    // 0xFFFFFFFD + 3 wraps to 0, which is not a cache partition's number. The title gets index 1
    // instead, the one that A (2) and B (0) leave unused, so the number is 4, with force 0.
    Record odd = Record::valid();
    odd.entry(0, 0xA, 2, 1), odd.entry(1, 0x4D470017, 0xFFFFFFFD, 1), odd.entry(2, 0xB, 0, 1);
    // Each copy breaks one field of a table in which the title would be found. The expected
    // records have lost A and B as well, so a single wrong field costs the full table.
    Record bad_magic = found, bad_version = found, bad_signature = found;
    bad_magic.put(0, kMagic + 1), bad_version.put(4, 3), bad_signature.put(504, 0xAA550001);
    const Case cases[] = {
        {"found at 2", found, 0, 5, 0, {{0x4D470017, 2, 1}, {0xA, 0, 1}, {0xB, 1, 1}}},
        {"format request", front, 1, 4, 0, {{0xA, 0, 1}, {0xB, 2, 1}, {0x4D470017, 1, 0}}},
        {"format request, new title", Record::valid(), 1, 5, 1, {{0, 0, 0}, {0, 0, 0}, {0x4D470017, 2, 0}}},
        {"an invalid entry is not found", invalid, 0, 5, 1, {{0x4D470017, 2, 1}, {0x4D470017, 1, 0}, {0xA, 0, 1}}},
        {"index 0xFFFFFFFD", odd, 0, 4, 0, {{0x4D470017, 1, 1}, {0xA, 2, 1}, {0xB, 0, 1}}},
        {"bad magic", bad_magic, 0, 5, 1, {{0x4D470017, 2, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"bad version", bad_version, 0, 5, 1, {{0x4D470017, 2, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"bad signature", bad_signature, 0, 5, 1, {{0x4D470017, 2, 1}, {0, 0, 0}, {0, 0, 0}}},
    };
    partition_count(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so no record carries over from the one before.
        TableDevice device(c.disk);
        const Assigned a = assign(c.request);
        EXPECT_EQ(a.status, 0u);
        EXPECT_EQ(a.number, c.number);
        EXPECT_EQ(a.force, c.force);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(device.disk.at(i), c.entries[i]) << i;
        EXPECT_EQ(device.disk.get(504), kSignature);
        // The two format-request cases end with another id in entry 0, so they are the ones that
        // need the call from 0x000FA36A; the rest satisfy the second operand.
        EXPECT_TRUE(called(0x000FA36A, 0x00100F50) || c.entries[0][0] == 0x4D470017u);
    }
}

TEST_F(Assignment, PartitionCountsOutsideTheTable) {
    // No cache partition: nothing to assign, nothing written.
    partition_count(0);
    {
        // The inner scope takes these fakes off the slots before the second device puts its own
        // there.
        TableDevice device(Record::valid());
        const Assigned a = assign(0);
        EXPECT_EQ(a.status, 0xC0000001u);
        EXPECT_TRUE(device.write.calls.empty());
        EXPECT_EQ(device.close.calls.size(), 1u);
    }
    // More than the table holds: 41 entries, the last one the source.
    partition_count(50);
    // A count of 50 is cut to the 41 entries that fit. Entry 40 holds index 40, so Partition43
    // goes to the new title, and entries 0 to 39 move down one place.
    Record full = Record::valid();
    for (uint32_t i = 0; i < 41; i++) full.entry(i, 0x100 + i, i, 1);
    // Markers on both sides of the signature show that shifting 41 entries stays within bytes 8 to
    // 499.
    full.put(500, 0x5A5A5A5A);
    full.put(508, 0xA5A5A5A5);
    TableDevice device(full);
    const Assigned a = assign(0);
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.number, 43u) << "entry 40's partition";
    EXPECT_EQ(a.force, 1u);
    EXPECT_EQ(device.disk.at(0), (Entry{0x4D470017, 40, 1}));
    for (uint32_t i = 1; i < 41; i++) EXPECT_EQ(device.disk.at(i), (Entry{0x100 + i - 1, i - 1, 1})) << i;
    EXPECT_EQ(device.disk.get(500), 0x5A5A5A5Au);
    EXPECT_EQ(device.disk.get(504), kSignature);
    EXPECT_EQ(device.disk.get(508), 0xA5A5A5A5u);
}

// A failed open leaves no handle, so neither a read nor a close may follow. After a failed read
// the handle must be closed, and nothing may be written, since the table was never seen. In both
// cases the kernel's status comes back unchanged.
TEST_F(Assignment, DeviceFailures) {
    partition_count(3);
    {
        TableDevice device(Record::valid(), 0xC0000034);
        EXPECT_EQ(assign(0).status, 0xC0000034u);
        EXPECT_TRUE(device.read.calls.empty());
        EXPECT_TRUE(device.close.calls.empty());
    }
    TableDevice device(Record::valid(), 0, 0xC0000011);
    EXPECT_EQ(assign(0).status, 0xC0000011u);
    EXPECT_TRUE(device.write.calls.empty());
    EXPECT_EQ(device.close.calls.size(), 1u);
}

// The format over a scripted device: geometry, length and every write.
struct FormatDevice {
    SlotFake open{kOpen, 24}, control{kDeviceControl, 40}, write{kWrite, 32}, fs{kFsControl, 40}, close{kClose, 4},
        time{kTime, 4};
    struct Written {
        uint64_t offset;
        uint32_t length;
        // Copied during the call, so that later use of the guest's buffer cannot change what the
        // checks see.
        std::vector<uint8_t> head;  // the first 32 bytes
        // Worked out for each write but meaningful for one each: the superblock is 0xFF from byte
        // 18 on, and the first table sector is zero from byte 8 on, past its two opening entries.
        bool ff_after_superblock, zero_after_head;
    };
    std::vector<Written> writes;
    // Counts writes from 1. The default is far beyond the number a test makes, so nothing fails
    // unless a test asks for it.
    uint32_t fail_at = ~0u, fail_status = 0;
    FormatDevice(uint32_t sector_bytes, uint64_t length) {
        open.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000080); });
        // Captured by value, because the callbacks outlive the constructor's parameters. Code
        // 0x70000 gets the sector size at +20 of the output buffer, another code the length at +8.
        control.returns_eax(0).body([=](const FakeCall& call) {
            if (call.arg(5) == 0x70000) wr32(call.arg(8) + 20, sector_bytes);
            else wr64(call.arg(8) + 8, length);
        });
        time.body([](const FakeCall& call) { wr64(call.arg(0), 0x0123456789ABCDEFull); });
        write.body([this](const FakeCall& call) {
            Written w{rd64(call.arg(7)), call.arg(6), std::vector<uint8_t>(32), true, true};
            vavodo_copy_out(w.head.data(), call.arg(5), 32);
            for (uint32_t i = 18; i < call.arg(6); i++) w.ff_after_superblock &= rd8(call.arg(5) + i) == 0xFF;
            for (uint32_t i = 8; i < call.arg(6); i++) w.zero_after_head &= rd8(call.arg(5) + i) == 0;
            writes.push_back(w);
            // The status depends on how many writes came before, so the callback sets it itself
            // instead of relying on a fixed returns_eax().
            g_eax = writes.size() == fail_at ? fail_status : 0;
        });
    }
    // The end is excluded, so regions that adjoin do not count a write twice.
    size_t count_from(uint64_t from, uint64_t to) const {
        size_t n = 0;
        for (const Written& w : writes) n += w.offset >= from && w.offset < to;
        return n;
    }
};

// `sector` is the write unit, the larger of 4096 and the device's sector. The table has N + 1
// entries, rounded up to that unit: 0xFFEF entries of 2 bytes are 131038 bytes, so 0x20000; 0xFFF0
// entries of 4 bytes are 262080, so 0x40000. `field` is the cluster in device sectors, 0x4000 /
// 512 = 32, not in write units.
TEST_F(UtilityDrive, FormatLayouts) {
    struct Case {
        uint32_t sector_bytes, cluster;
        // The extra 123 bytes of the last case make no whole cluster and leave the layout as it
        // is.
        uint64_t length;
        uint32_t sector, header, table, cluster_used, width, field;
    } cases[] = {
        // N + 1 = 0xFFEF: 2-byte entries; 0xFFF0: 4-byte entries.
        {512, 0x4000, 0xFFEEull * 0x4000, 4096, 4096, 0x20000, 0x4000, 2, 32},
        {512, 0x4000, 0xFFEFull * 0x4000, 4096, 4096, 0x40000, 0x4000, 4, 32},
        {512, 0x20000, 0x1000ull * 0x20000, 4096, 4096, 0x3000, 0x20000, 2, 0},  // 256 sectors: the field is 0
        {8192, 0x1000, 0x800ull * 0x2000, 8192, 8192, 8192, 0x2000, 2, 1},        // the cluster raised to S
        {2048, 0x4000, 0x100ull * 0x4000 + 123, 4096, 4096, 4096, 0x4000, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sector_bytes << " " << c.cluster << " " << c.length);
        FormatDevice device(c.sector_bytes, c.length);
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", c.cluster), 1u);
        ASSERT_FALSE(device.writes.empty());
        for (const auto& w : device.writes) EXPECT_EQ(w.length, c.sector);
        // The three ranges adjoin and the last is open-ended, so a stray or missing write changes
        // one of the counts. The first case makes 1 + 32 + 4 writes.
        EXPECT_EQ(device.count_from(0, c.header), c.header / c.sector);
        EXPECT_EQ(device.count_from(c.header, c.header + c.table), c.table / c.sector);
        EXPECT_EQ(device.count_from(c.header + c.table, ~0ull), c.cluster_used / c.sector);
        const auto& super = device.writes[0];
        uint32_t w32[4];
        std::memcpy(w32, super.head.data(), 16);
        // The bytes F, A, T, X read as a little-endian word.
        EXPECT_EQ(w32[0], 0x58544146u);
        EXPECT_EQ(w32[1], 0x89ABCDEFu) << "the time's low word";
        EXPECT_EQ(w32[2], c.field);
        EXPECT_EQ(w32[3], 1u);
        EXPECT_EQ(super.head[16] | super.head[17], 0);
        EXPECT_TRUE(super.ff_after_superblock);
        // The header takes one write in these cases, so this is the first table write, provided
        // the format goes upward through the partition.
        const auto& table = device.writes[c.header / c.sector];
        EXPECT_EQ(table.offset, c.header);
        // The two opening entries are 0xFFF8 and 0xFFFF when 2 bytes wide, 0xFFFFFFF8 and
        // 0xFFFFFFFF when 4 bytes wide.
        const std::vector<uint8_t> marker2 = {0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        const std::vector<uint8_t> marker4 = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(std::vector<uint8_t>(table.head.begin(), table.head.begin() + 8), c.width == 2 ? marker2 : marker4);
        EXPECT_TRUE(table.zero_after_head);
        for (size_t i = c.header / c.sector + 1; i < device.writes.size() && device.writes[i].offset < c.header + c.table;
             i++)
            EXPECT_EQ(device.writes[i].head, std::vector<uint8_t>(32, 0)) << "later table sectors are zero";
        EXPECT_EQ(device.writes.back().head, std::vector<uint8_t>(32, 0xFF));
        ASSERT_EQ(device.fs.calls.size(), 1u);
        EXPECT_EQ(device.fs.calls[0].arg(5), 0x90020u);
        EXPECT_EQ(device.fs.calls[0].ra, 0x000FE908u);
        EXPECT_EQ(device.close.calls.size(), 1u);
        EXPECT_EQ(release->calls.back().arg(0), buffer);
        EXPECT_EQ(release->calls.back().ra, 0x000FE8EDu);
        EXPECT_EQ(alloc->calls.back().arg(1), c.sector);
        EXPECT_EQ(device.open.calls[0].arg(1), 0x100003u);
        EXPECT_EQ(device.open.calls[0].arg(5), 0x18u);
    }
}

// The least a format needs is the header, one table sector and one cluster: 4096 + 4096 + 16384 =
// 24576 bytes. At 24575 it must refuse before its first write, so a partition that is too small
// keeps its contents.
TEST_F(UtilityDrive, FormatRefusals) {
    struct Case {
        uint64_t length;
        uint32_t result;
    } cases[] = {
        {4096, 0},                                // exactly the header
        {4096 + 4096 + 0x4000 - 1, 0},            // one byte short of table and cluster
        {4096 + 4096 + 0x4000, 1},
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        FormatDevice device(512, c.length);
        set_last_error(0xAA);
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), c.result);
        if (!c.result) {
            EXPECT_EQ(last_error(), 112u);
            EXPECT_TRUE(device.writes.empty());
            EXPECT_EQ(device.close.calls.size(), 1u);
            EXPECT_TRUE(called(0x000FE768, 0x000F9FF9));
        }
    }
}

// 256 clusters need 257 * 2 = 514 table bytes, one sector, so a full format is six writes:
// superblock, table and four for the first cluster. Failing 1, 3 and 6 hits the superblock and the
// first and last cluster writes. No write may follow the failure, yet the buffer is freed, the
// control call sent and the handle closed, once each.
TEST_F(UtilityDrive, AFailedWriteStopsTheFormat) {
    struct Case {
        uint32_t fail_at, free_site;
        size_t writes;
    } cases[] = {{1, 0x000FE826, 1}, {3, 0x000FE8ED, 3}, {6, 0x000FE8ED, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        FormatDevice device(512, 0x100ull * 0x4000);
        device.fail_at = c.fail_at;
        device.fail_status = 0xC0000022;
        // The release fake belongs to the fixture and keeps its calls across cases, so the test
        // looks at the increase.
        const size_t frees = release->calls.size();
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), 0u);
        EXPECT_EQ(last_error(), 5u);
        EXPECT_EQ(device.writes.size(), c.writes);
        ASSERT_EQ(release->calls.size(), frees + 1);
        EXPECT_EQ(release->calls.back().ra, c.free_site);
        EXPECT_EQ(device.fs.calls.size(), 1u);
        EXPECT_EQ(device.close.calls.size(), 1u);
    }
}

TEST_F(UtilityDrive, FormatFailuresBeforeWriting) {
    {
        FormatDevice device(512, 0x100ull * 0x4000);
        alloc->returns_eax(0);
        set_last_error(0xAA);
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), 0u);
        EXPECT_NE(last_error(), 0xAAu);
        EXPECT_TRUE(called(0x000FE923, 0x000FA027));
        EXPECT_EQ(device.close.calls.size(), 1u);
        EXPECT_TRUE(device.writes.empty());
        // Put back because the blocks below share this fake.
        alloc->returns_eax(buffer);
    }
    {
        FormatDevice device(512, 0x100ull * 0x4000);
        device.control.returns_eax(0xC0000010);
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), 0u);
        EXPECT_NE(last_error(), 0u);
        // With the first control call failed, the second is not made.
        EXPECT_EQ(device.control.calls.size(), 1u);
        EXPECT_EQ(device.close.calls[0].ra, 0x000FE68Au);
    }
    {
        FormatDevice device(0, 0x100ull * 0x4000);  // no sector size: refused, never a loop
        EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), 0u);
        EXPECT_EQ(last_error(), 87u);
        EXPECT_TRUE(device.writes.empty());
    }
    // Just the open is scripted: once it fails there is no handle to work on, and 0xC0000034
    // becomes last error 2.
    SlotFake open(kOpen, 24);
    open.returns_eax(0xC0000034);
    EXPECT_EQ(format("\\Device\\Harddisk0\\Partition9", 0x4000), 0u);
    EXPECT_EQ(last_error(), 2u);
}

TEST_F(UtilityDrive, FormatIntoARealPartitionImage) {
    // The clock is the one fake service here, so that the superblock's second word is predictable.
    SlotFake time(kTime, 4);
    time.body([](const FakeCall& call) { wr64(call.arg(0), 0x00000000CAFEF00Dull); });
    EXPECT_EQ(format("\\Device\\Harddisk0\\Partition3", 0x4000), 1u);
    EXPECT_EQ(fs::file_size(save / "Partition3.img"), 786432000u);
    // The extra 4096 bytes let the last check show that the format stops after the first cluster.
    // A slice also avoids loading the 750 MB image.
    const std::string image = slice(save / "Partition3.img", 0, 4096 + 98304 + 0x4000 + 4096);
    // 48000 clusters: a 2-byte table of 96002 bytes, 98304 with the rounding.
    const uint64_t H = 4096, F = 98304, C = 0x4000;
    std::string super = "FATX";
    for (uint32_t v : {0xCAFEF00Du, 32u, 1u}) super.append(reinterpret_cast<const char*>(&v), 4);
    // Built by count, because a literal of zero bytes would end at the first of them.
    super += std::string(2, '\0');
    EXPECT_EQ(image.substr(0, 18), super);
    EXPECT_EQ(image.substr(18, H - 18), std::string(H - 18, '\xFF'));
    EXPECT_EQ(image.substr(H, 4), "\xF8\xFF\xFF\xFF");
    EXPECT_EQ(image.substr(H + 4, F - 4), std::string(F - 4, '\0'));
    EXPECT_EQ(image.substr(H + F, C), std::string(C, '\xFF'));
    EXPECT_EQ(image.substr(H + F + C, 4096), std::string(4096, '\0'));
}

TEST_F(UtilityDrive, MountOnTheRawDiskSurvivesASecondStart) {
    // The table device is the raw disk, whose table block the kernel writes
    // at every start.
    EXPECT_EQ(mount(0), 1u);
    std::string target;
    ASSERT_TRUE(xbox_symlink_target("\\??\\Z:", &target));
    EXPECT_EQ(target, "\\Device\\Harddisk0\\Partition5");
    EXPECT_EQ(slice(save / "Partition5.img", 0, 4), "FATX");
    EXPECT_TRUE(called(0x000FA45B, kFormat));
    // Something the title leaves in its root directory.
    overwrite(save / "Partition5.img", 4096 + 98304, "KEEP");
    // These two calls make the second start. The links are cleared, so the mount has to create Z:
    // again, from the record left on disk.
    xbox_path_init(u8(game).c_str(), u8(save).c_str());
    xbox_symlinks_reset_for_tests();
    EXPECT_EQ(mount(0), 1u);
    EXPECT_TRUE(xbox_symlink_target("\\??\\Z:", &target));
    EXPECT_EQ(target, "\\Device\\Harddisk0\\Partition5");
    EXPECT_EQ(slice(save / "Partition5.img", 4096 + 98304, 4), "KEEP") << "not formatted again";
    // 2560 bytes end right after the record at 2048; words 2 to 4 are the id, index and valid flag
    // of entry 0.
    const std::string disk = slice(save / "Partition0.img", 0, 2560);
    uint32_t words[5];
    std::memcpy(words, disk.data() + 2048, 20);
    EXPECT_EQ(words[0], kMagic);
    EXPECT_EQ(words[2], 0x4D470017u);
    EXPECT_EQ(words[3], 2u);
    EXPECT_EQ(words[4], 1u);
}

// Compare the test above, where the same bytes survive with request 0. Here the title gets
// Partition5 again and the 0xFF fill replaces the text.
TEST_F(UtilityDrive, AFormatRequestFormatsAtEveryStart) {
    EXPECT_EQ(mount(1), 1u);
    overwrite(save / "Partition5.img", 4096 + 98304, "GONE");
    xbox_path_init(u8(game).c_str(), u8(save).c_str());
    xbox_symlinks_reset_for_tests();
    EXPECT_EQ(mount(1), 1u);
    EXPECT_EQ(slice(save / "Partition5.img", 4096 + 98304, 4), "\xFF\xFF\xFF\xFF");
}

TEST_F(UtilityDrive, MountStatuses) {
    struct Case {
        uint32_t count, check, result, error;
        bool formats_after_check;
    } cases[] = {
        {0, 0, 0, 317, false},                  // no cache partition: the kernel's general failure
        {3, 0xC000014F, 1, 0xAA, true},         // a wrong cluster size: formatted and checked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        partition_count(c.count);
        // The title keeps its partition, so only a failed check formats it.
        Record r = Record::valid();
        r.entry(0, 0x4D470017, 2, 1);
        TableDevice device(r);
        FakeFn check(0x000FDE21, 8), formatter(0x000FE616, 8);
        size_t checks = 0;
        // The first check gives the case's status and later ones succeed, so the mount can return
        // 1 only by checking again after the format.
        check.body([&](const FakeCall&) { g_eax = checks++ == 0 ? c.check : 0; });
        formatter.returns_eax(1);
        SlotFake link(0x00170090, 8);
        // The second case must leave 0xAA in place: a volume put right by a format is not reported
        // as an error.
        set_last_error(0xAA);
        EXPECT_EQ(mount(0), c.result);
        EXPECT_EQ(last_error(), c.error);
        if (!c.result) { EXPECT_TRUE(called(0x000FA4BE, 0x000FA027)); }
        if (c.formats_after_check) {
            ASSERT_EQ(formatter.calls.size(), 1u);
            EXPECT_EQ(formatter.calls[0].ra, 0x000FA481u);
            EXPECT_EQ(check.calls.size(), 2u);
            EXPECT_EQ(check.calls[1].ra, 0x000FA48Fu);
            EXPECT_EQ(check.calls[0].arg(1), 0x4000u);
            // The first string ends in the separator, the second does not.
            const uint32_t first = check.calls[0].arg(0), second = formatter.calls[0].arg(0);
            // For Partition5 the check gets 29 characters with the separator, and the format and
            // the link share the 28 without it.
            EXPECT_EQ(rd16(first), rd16(second) + 1);
            EXPECT_EQ(rd8(rd32(first + 4) + rd16(first) - 1), '\\');
            EXPECT_EQ(link.calls[0].arg(1), second);
            EXPECT_EQ(link.calls[0].arg(0), 0x00184CC4u);
        }
    }
}

}  // namespace
