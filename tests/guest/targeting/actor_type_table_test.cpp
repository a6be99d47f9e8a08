// Table B, the actor types: the initialiser's defaults under a record with
// only its name and id, booleans into their bytes, the loader's read order
// and the finder through the co-op override's forwarder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "guest/targeting/data_block_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Loads type records planted in guest memory and reads the results back as raw words and bytes.
// Some tests run the loader for real and inspect the pool record, one calls the initialiser alone,
// and one swaps the getters for fakes to watch what the loader asks of them. The loader has the
// initialiser fill a record before it reads the properties, so a default survives wherever the
// planted record is silent. Bytes that still read 0xA5 were written by neither.
const TableRow& kActorTypes = kTables[1];
constexpr uint32_t kName = 0x00172FF8, kId = 0x00172FEC;

// The loader's destinations in its order, as the table's description lists
// them (s string, b bool).
const char* const kReadOrder =
    "s+0x000, +0x020, +0x024, +0x028, +0x02C, +0x04C, +0x060, +0x0A0, +0x0A4, +0x0A8, +0x0AC, +0x030, +0x034, "
    "+0x038, +0x03C, +0x040, +0x044, +0x048, +0x060, +0x064, +0x068, +0x06C, +0x070, +0x074, +0x078, +0x07C, "
    "+0x080, +0x084, +0x088, +0x08C, +0x090, +0x094, +0x098, +0x04C, +0x050, +0x054, +0x058, +0x05C, +0x09C, "
    "+0x0C4, +0x0C8, +0x0CC, +0x0D0, +0x0D4, +0x0D8, +0x0DC, +0x0E0, +0x0E4, +0x0E8, +0x0F4, +0x0F8, +0x0FC, "
    "+0x100, b+0x104, b+0x105, +0x108, +0x10C, +0x110, +0x0B8, +0x0BC, +0x0C0, +0x114, b+0x118, b+0x119, "
    "b+0x11A, b+0x11B, b+0x11C, b+0x11D, b+0x11E, b+0x11F, +0x120, +0x124, +0x128, +0x12C, +0x130, +0x138, "
    "+0x144, +0x134, +0x148, +0x14C, b+0x150, b+0x151, b+0x152, b+0x153, b+0x154, +0x158, +0x15C, +0x160, "
    "+0x16C, +0x170, +0x174, +0x0EC, +0x0F0, +0x13C, +0x140, +0x164, b+0x168";

class ActorTypeTable : public DataTableTest {};

TEST_F(ActorTypeTable, ARecordWithOnlyNameAndIdGetsEveryDefault) {
    DataBlockBuilder b;
    b.record({text(kName, "grunt"), word(kId, 0x2F0)});
    EXPECT_EQ(load(kActorTypes.loader, plant(b)), 1);
    const uint32_t r = record(kActorTypes, 0);
    EXPECT_EQ(guest_text(r), "grunt");
    EXPECT_EQ(rd32(r + 0x020), 0x2F0u);
    // Compared as raw 32-bit words, so integers and float bit patterns share one table: 0x3F800000
    // is the pattern of 1.0f, 0x42A00000 that of 80.0f.
    const struct {
        uint32_t offset, value;
    } words[] = {
        {0x024, 1},          {0x028, 0},          {0x02C, 0},          {0x074, 0x3F800000}, {0x078, 0},
        {0x098, 0},          {0x09C, 0x40000000}, {0x0A0, 0},          {0x0AC, 0},          {0x0B0, 0},
        {0x0B4, 0},          {0x0B8, 0x42A00000}, {0x0BC, 0x3F800000}, {0x0C0, 0},          {0x0C8, 0x42000000},
        {0x0DC, 0x42000000}, {0x0E0, 0x41000000}, {0x0E8, 0},          {0x0EC, 0x41A00000}, {0x0F0, 0x42C80000},
        {0x0F4, 0x42000000}, {0x0FC, 0x41200000}, {0x100, 0x40800000}, {0x108, 0x42000000}, {0x110, 0x42000000},
        {0x114, 0x3F800000}, {0x128, 66},         {0x12C, 65},         {0x134, 10},         {0x138, 0x40A00000},
        {0x13C, 0x3F800000}, {0x140, 0x3F800000}, {0x144, 0},          {0x148, 176},        {0x14C, 0x3F800000},
        {0x158, 0x3F800000}, {0x15C, 0x3F666666}, {0x160, 0xBF800000}, {0x164, 1},          {0x16C, 20},
        {0x170, 0x3F800000}, {0x174, 0x41700000},
        // Not written: what the pool held.
        {0x0A8, 0xA5A5A5A5}, {0x0C4, 0xA5A5A5A5},
    };
    for (const auto& w : words) EXPECT_EQ(rd32(r + w.offset), w.value) << std::hex << w.offset;
    // Both ends are included, which makes 17 consecutive words that default to -1.
    for (uint32_t a = 0x030; a <= 0x070; a += 4) EXPECT_EQ(rd32(r + a), 0xFFFFFFFFu) << std::hex << a;
    for (uint32_t a : {0x120u, 0x124u, 0x130u}) EXPECT_EQ(rd32(r + a), 0xFFFFFFFFu) << std::hex << a;
    // The 0xA5 rows sit right behind the boolean bytes and show that the defaults are stored byte
    // by byte; a 32-bit store at 0x104 would also wipe 0x106 and 0x107.
    const struct {
        uint32_t offset;
        uint8_t value;
    } bytes[] = {{0x104, 0},    {0x105, 0},    {0x106, 0xA5}, {0x107, 0xA5}, {0x118, 0},    {0x11F, 0},
                 {0x150, 1},    {0x151, 1},    {0x152, 1},    {0x153, 1},    {0x154, 1},    {0x155, 0xA5},
                 {0x157, 0xA5}, {0x168, 0},    {0x169, 0xA5}, {0x16B, 0xA5}};
    for (const auto& x : bytes) EXPECT_EQ(rd8(r + x.offset), x.value) << std::hex << x.offset;
}

TEST_F(ActorTypeTable, InitialiserAnswersZeroAndMinusOne) {
    // 376 is 0x178, exactly one record: the last word starts at 0x174.
    const uint32_t r = heap(376);
    const GuestCallResult out = GuestCall(0x0006CB00).ecx(r).pops(0).result(Result::Regs).run();
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(out.edx, 0xFFFFFFFFu);
    EXPECT_EQ(out.ecx, r);
    EXPECT_EQ(rd32(r + 0x020), 0u) << "the id is not written";
}

TEST_F(ActorTypeTable, BooleansGoStraightIntoTheirBytes) {
    DataBlockBuilder b;
    // A boolean is normalised, not truncated: 7 is stored as 1, and 0x100 also gives 1 although
    // its low byte is 0.
    b.record({word(kId, 1), word(0x001728D4, 0), word(0x00172B38, 7), word(0x00172758, 0x100)});
    load(kActorTypes.loader, plant(b));
    const uint32_t r = record(kActorTypes, 0);
    EXPECT_EQ(rd8(r + 0x150), 0) << "a false value clears a default of 1";
    EXPECT_EQ(rd8(r + 0x151), 1);
    EXPECT_EQ(rd8(r + 0x104), 1);
    EXPECT_EQ(rd8(r + 0x105), 0);
    EXPECT_EQ(rd8(r + 0x168), 1);
    EXPECT_EQ(rd8(r + 0x169), 0xA5);
}

// The getters faked: the keys and destinations the loader hands them, in order.
TEST_F(ActorTypeTable, LoaderReadsThe97PropertiesInItsOrder) {
    std::vector<std::string> seen;
    std::vector<uint32_t> ras;
    uint32_t record_at = 0;
    auto recorder = [&](const char* kind) {
        return [&, kind](const FakeCall& c) {
            std::ostringstream s;
            s << kind << "+0x" << std::hex << std::uppercase;
            // The width holds for the next output only, so it has to be set after the prefix is
            // written; offset 0x20 then prints as 020, as in the expected list.
            s.width(3);
            s.fill('0');
            s << (c.arg(1) - record_at);
            seen.push_back(s.str());
            ras.push_back(c.ra);
            EXPECT_EQ(c.arg(3), 2u);
            g_eax = 0;
        };
    };
    FakeFn integer(0x0006BE30, 0), boolean(0x0006CDD0, 0), string(0x0006C200, 0);
    FakeFn init(0x0006CB00, 0);
    // The initialiser gets the record in ecx and runs before the first getter, so the base is
    // known by the time the recorder subtracts it from a destination.
    init.body([&](const FakeCall& c) { record_at = c.ecx; });
    integer.args(4).body(recorder(""));
    boolean.args(4).body(recorder("b"));
    string.args(4).body(recorder("s"));
    DataBlockBuilder b;
    b.record({word(kId, 1), word(0x00172F9C, 2)});
    load(kActorTypes.loader, plant(b));
    std::vector<std::string> expected;
    std::istringstream order(kReadOrder);
    for (std::string item; std::getline(order, item, ',');) expected.push_back(item.substr(item.find_first_not_of(' ')));
    EXPECT_EQ(seen, expected);
    // Fatal, because the loop below indexes this many entries. The 97 reads fill 95 fields, as
    // +0x04C and +0x060 come up twice.
    ASSERT_EQ(ras.size(), 97u);
    // Read k reports return address 0x0006C277 + k, so a swapped pair of reads shows up here even
    // if both had the same destination.
    for (uint32_t k = 0; k < 97; k++) EXPECT_EQ(ras[k], 0x0006C270u + 7 + k);
    // The keys of the twice-read fields are the same both times.
    EXPECT_EQ(integer.calls[4].arg(0), 0x00172F9Cu);
    // These indices count integer reads only. The string read comes first, so integer call 4 is
    // the sixth read overall, and calls 4 and 32 both fill +0x04C.
    EXPECT_EQ(integer.calls[32].arg(0), 0x00172F9Cu);
    EXPECT_EQ(integer.calls[5].arg(0), 0x00172F84u);
    EXPECT_EQ(integer.calls[17].arg(0), 0x00172F84u);
}

TEST_F(ActorTypeTable, FinderThroughTheOverrideForwarder) {
    DataBlockBuilder b;
    b.record({word(kId, 5)}).record({word(kId, 0xFFFFFFFF)}).record({word(kId, 8)});
    load(kActorTypes.loader, plant(b));
    EXPECT_EQ(find(0x0006CAB0, {8}), record(kActorTypes, 2));
    EXPECT_EQ(find(0x0006CAB0, {5}), record(kActorTypes, 0));
    EXPECT_EQ(find(0x0006CAB0, {7}), 0u);
    // -1 reads nothing: a block pointer in guest page 0 would trap.
    wr32(kActorTypes.info->block, 0x10);
    // The second record does carry the id 0xFFFFFFFF, yet the finder answers 0 without searching.
    // This check has to stay last, since the block pointer is no longer usable for real lookups.
    EXPECT_EQ(find(0x0006CAB0, {0xFFFFFFFF}), 0u);
}

}  // namespace
