// GPU objects in instance memory: the DMA objects, hash entries, channel and
// graphics objects device initialisation creates (through the fixture's
// helper, with the real start-up before them), read back the way the
// emulation's front end resolves a handle.
#include "d3d_fixture.h"
#include "gpu/nv2a_exec.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The tests make GPU objects through the guest's own routines and read the words back from
// instance memory, where objects are counted in units of 16 bytes and hash entries take 8 bytes
// from the base. The first test runs the library's whole creation and follows the units in the
// order they are handed out, so one object more or less shifts the expected place of those after
// it. The InstanceRoutines tests skip that creation, set the device fields themselves and call
// single routines.
constexpr uint32_t kInstance = 0xFD700000;

// Unit 0x112, for example, is at 0xFD701120.
uint32_t unit_address(uint32_t u) { return kInstance + 16 * u; }

// The emulation front end's lookup of a DMA handle: the hash table the
// register 0x2210 declares, the object's base from its words (0 when absent).
uint32_t front_end_base(uint32_t handle) { return dma_object_base(handle); }

class InstanceMemory : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
    }
};

TEST_F(InstanceMemory, DeviceInitialisationObjectsResolveThroughTheHashTable) {
    // Everything below reads what creation leaves behind, so a failure has to stop the test here.
    ASSERT_EQ(create_through_library(), 0u);
    const uint32_t block = field(kDoneTimeAddress);
    const uint32_t physical = block & 0x0FFFFFFF;
    struct Dma {
        // The rows are in order of creation, not of handle: the first takes unit 0x112 and the
        // last, handle 6, takes 0x11C.
        uint32_t handle, object_class, stored_class, address, target_bits, limit;
    } dma[] = {
        {3, 0x3D, 0x3D, 0, 0, 0x07FFAFFF},          {5, 0x02, 0x02, 0, 0, 0x07FFAFFF},
        {4, 0x03, 0x03, 0, 0, 0x07FFAFFF},          {9, 0x3D, 0x3D, 0, 0, 0x07FFAFFF},
        {10, 0x3D, 0x3D, 0, 0, 0x07FFAFFF},         {11, 0x3D, 0x3D, 0, 0, 0x07FFAFFF},
        {2, 0x03, 0x03, physical + 32, 0x20000, 31}, {7, 0x3D, 0x3D, physical + 64, 0x20000, 31},
        {12, 0x3D, 0x3D, 0, 0x20000, 0x10000000},   {8, 0x3D, 0x3D, physical, 0x20000, 32},
        {6, 0x02, 0x02, 0, 0, 0x07FFAFFF},
    };
    uint32_t unit = 0x112;  // after the hash table, FIFO tables and the context pointer table
    for (const Dma& d : dma) {
        const uint32_t at = unit_address(unit);
        // The shift keeps only the low 12 bits of the address, in the top of the word, while words
        // 2 and 3 carry the address with its low two bits set. An address ending in 0x020 gives
        // 0x02000000 here and 0x023 there.
        EXPECT_EQ(rd32(at), d.stored_class | 0xB000 | d.target_bits | (d.address << 20)) << d.handle;
        EXPECT_EQ(rd32(at + 4), d.limit) << d.handle;
        EXPECT_EQ(rd32(at + 8), d.address | 3) << d.handle;
        EXPECT_EQ(rd32(at + 12), d.address | 3) << d.handle;
        // Handles 2 to 25 hash to themselves.
        EXPECT_EQ(rd32(kInstance + 8 * d.handle), d.handle);
        // The second word of an entry is bit 31 and the unit, so handle 8 has 0x8000011B.
        EXPECT_EQ(rd32(kInstance + 8 * d.handle + 4), 0x80000000 | unit) << d.handle;
        EXPECT_EQ(front_end_base(d.handle), d.address) << d.handle;
        unit++;
    }
    // These three fields hold the units of handles 9, 10 and 11, the fourth to sixth rows above.
    EXPECT_EQ(field(0x2C14), 0x115u);
    EXPECT_EQ(field(0x2C18), 0x116u);
    EXPECT_EQ(field(0x2C1C), 0x117u);
    EXPECT_EQ(front_end_base(8), block & 0x0FFFFFFF) << "the fences' DMA object: the notifier block";

    // The channel: 895 units of context, its FIFO context entry.
    const uint32_t context = unit;
    // Eleven objects from 0x112 on put the context at unit 0x11D.
    EXPECT_EQ(gpu(kChannelContextUnit), context);
    EXPECT_EQ(gpu(kChannelContext), context);
    EXPECT_EQ(rd32(unit_address(0x10A)), context) << "context pointer table word 0";
    EXPECT_EQ(field(kChannelRegisters), 0xFD800000u);
    EXPECT_EQ(field(kGpuRegisters), 0xFD000000u);
    EXPECT_EQ(rd32(0x00124174), 0xFD000000u);
    EXPECT_EQ(rd32(kInstance + 0x1000 + 12), 0x11Cu) << "the push buffer's DMA object (6)";
    EXPECT_EQ(rd32(kInstance + 0x1000 + 20), 0x00086078u) << "fetch word of (0x80, 0x80, 8)";
    EXPECT_EQ(reg(0x3204), 0x100u) << "channel 0 in DMA mode";
    // Registers 0x322C and 0x3224 repeat the two words just read from the FIFO context entry, so
    // memory and registers must agree.
    EXPECT_EQ(reg(0x322C), 0x11Cu);
    EXPECT_EQ(reg(0x3224), 0x00086078u);
    EXPECT_EQ(reg(0x3220), 1u);
    EXPECT_EQ(reg(0x2504), 1u);
    EXPECT_EQ(gpu(kChannelsInUse), 1u);

    // Graphics objects: the 3D object with 51 units, then one each.
    unit = context + 895;
    // The 3D object starts at 0x11D + 895 = 0x49C, and its 51 units put handle 14 at 0x4CF.
    const struct {
        uint32_t handle, object_class, w0, w1, units;
    } graphics[] = {{13, 0x97, 0x97, 0xA00, 51}, {14, 0x39, 0x1000039, 0, 1}, {16, 0x9F, 0x9F, 0, 1},
                    {17, 0x62, 0x62, 0, 1},      {18, 0x44, 0x44, 0x201, 1},  {19, 0x57, 0x57, 0xB00, 1},
                    {20, 0x43, 0x43, 0, 1},      {21, 0x12, 0x12, 0, 1},      {22, 0x72, 0x72, 0, 1},
                    {24, 0x19, 0x19, 0, 1},      {25, 0x30, 0x30, 0, 1}};
    for (const auto& g : graphics) {
        EXPECT_EQ(rd32(unit_address(unit)), g.w0) << g.handle;
        EXPECT_EQ(rd32(unit_address(unit) + 4), g.w1) << g.handle;
        EXPECT_EQ(rd32(unit_address(unit) + 8), 0u);
        // Bit 16 marks these entries; the DMA objects' entries have it clear.
        EXPECT_EQ(rd32(kInstance + 8 * g.handle + 4), 0x80010000 | unit) << g.handle;
        unit += g.units;
    }
    EXPECT_EQ(gpu(kContextNeedsInit), context + 895) << "the 3D object's unit";
    // The next free unit follows the last object: 0x49C + 51 + 10 = 0x4D9.
    EXPECT_EQ(gpu(kNextInstanceUnit), unit);

    // The default context image in the channel's block.
    const uint32_t image = unit_address(context);
    // The offsets are in bytes from the start of the context, whose 895 units make 0x37F0 bytes;
    // the last one checked, 0x369C, lies inside.
    const struct {
        uint32_t offset, value;
    } words[] = {{0, 1},           {0x338, 0},           {0x33C, 0xFFFF0000}, {0x340, 0},
                 {0x3A4, 0x0FFF0000}, {0x4E0, 0x30303},  {0x598, 0x7FF0000},  {0x59C, 0},
                 {0x1A9C, 0x10700FF9}, {0x1AA0, 0x0436086C}, {0x1AA4, 0xC001B}, {0x2318, 0},
                 {0x230C, 0x10700FF9}, {0x231C, 0},     {0x26E4, 0x3F000000}, {0x2700, 0xBF800000},
                 {0x3438, 0x1C527C}, {0x343C, 0},       {0x369C, 0}};
    for (const auto& w : words) EXPECT_EQ(rd32(image + w.offset), w.value) << std::hex << w.offset;
}

class InstanceRoutines : public InstanceMemory {
protected:
    void SetUp() override {
        InstanceMemory::SetUp();
        set_gpu(kNvBase, kNv);
        // The two table addresses are offsets from the register base: 0xFD000000 + 0x700000 is
        // kInstance, and the FIFO context is 0x1000 further on.
        set_gpu(kRamhtAddress, 0x700000);
        set_gpu(kRamfcAddress, 0x701000);
        set_gpu(kNextInstanceUnit, 0x200);
        set_gpu(kContextTableUnit, 0x1F8);
    }
    // Returns the guest record, with the class as passed at +8 and the object's unit at +12.
    // Entering the handle in the hash table takes a separate call with this record.
    uint32_t dma(uint32_t handle, uint32_t object_class, uint32_t address) {
        const uint32_t record = heap(16);
        GuestCall(0x0011E5EB).ecx(kGpu).args({handle, object_class, address, 0x1000, record}).pops(20).result(Result::Eax).run();
        return record;
    }
};

TEST_F(InstanceRoutines, AddressesTranslateByRange) {
    // The rows sit on both edges of the range 0x80000000 to 0x8FFFFFFF. Inside it the top digit is
    // dropped and the target is 1; outside, the address is unchanged and the target is 2.
    const struct {
        uint32_t address, target, physical;
    } rows[] = {{0x8FFFFFFF, 1, 0x0FFFFFFF}, {0x80000000, 1, 0}, {0x90000000, 2, 0x90000000},
                {0x7FFFFFFF, 2, 0x7FFFFFFF}, {0x00001000, 2, 0x00001000}};
    for (const auto& r : rows) {
        const uint32_t out = heap(8);
        GuestCall(0x0011E591).args({r.address, out, out + 4, 0}).pops(16).run();
        EXPECT_EQ(rd32(out), r.physical) << std::hex << r.address;
        EXPECT_EQ(rd32(out + 4), r.target) << std::hex << r.address;
        const uint32_t record = dma(2, 2, r.address);
        const uint32_t at = unit_address(rd32(record + 12));
        EXPECT_EQ(rd32(at) & 0x30000, r.target == 1 ? 0x20000u : 0u) << std::hex << r.address;
        EXPECT_EQ(rd32(at + 8), r.physical | 3);
    }
    const uint32_t out = heap(8);
    // With a last argument of 1 the same range gives target 3 and sets 0x40000000 in the result.
    GuestCall(0x0011E591).args({0x81234567, out, out + 4, 1}).pops(16).run();
    EXPECT_EQ(rd32(out), 0x41234567u);
    EXPECT_EQ(rd32(out + 4), 3u);
}

TEST_F(InstanceRoutines, OtherClassesAreStoredAs3DButRecordedAsPassed) {
    const uint32_t record = dma(7, 0x45, 0);
    EXPECT_EQ(rd32(record + 8), 0x45u);
    EXPECT_EQ(rd32(unit_address(rd32(record + 12))) & 0xFFF, 0x3Du);
}

TEST_F(InstanceRoutines, TheLastOfTwoHandlesWithOneHashWins) {
    // The bases differ, 0 and 0x1000, so the lookup below can tell which object it found.
    const uint32_t a = dma(5, 2, 0), b = dma(0x804, 2, 0x1000);  // both hash to 5
    for (uint32_t r : {a, b}) GuestCall(0x0011E3D6).ecx(kGpu).args({r}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(kInstance + 8 * 5), 0x804u);
    EXPECT_EQ(rd32(kInstance + 8 * 5 + 4), 0x80000000 | rd32(b + 12));
    set_reg(0x2210, 0x03000000);  // the table at the start of instance memory, as start-up declares it
    EXPECT_EQ(front_end_base(0x804), 0x1000u);
    set_reg(0x2210, 0);
    // The entry writer alone: channel and engine in their fields.
    GuestCall(0x0012183F).ecx(kGpu).args({9, 0x1234, 1, 0x12345, 1}).pops(20).run();
    EXPECT_EQ(rd32(kInstance + 72), 0x1234u);
    EXPECT_EQ(rd32(kInstance + 76), 0x81012345u);
}

TEST_F(InstanceRoutines, GraphicsObjectWordsByClass) {
    const struct {
        // The last row shows an unlisted class cut to its low byte, 0x1234 to 0x34.
        uint32_t object_class, w0, w1;
    } rows[] = {{0x39, 0x1000039, 0}, {0x44, 0x44, 0x201}, {0x57, 0x57, 0xB00},
                {0x97, 0x97, 0xA00},  {0x62, 0x62, 0},     {0x1234, 0x34, 0}};
    for (const auto& r : rows) {
        const uint32_t u = 0x300 + r.object_class % 64;
        // The filler makes the zero words prove a write. It is renewed for each row, as 0x57 and
        // 0x97 both fall on unit 0x317.
        for (uint32_t k = 0; k < 16; k += 4) wr32(unit_address(u) + k, 0xEEEEEEEE);
        GuestCall(0x00121878).ecx(kGpu).args({u, r.object_class}).pops(8).run();
        EXPECT_EQ(rd32(unit_address(u)), r.w0) << std::hex << r.object_class;
        EXPECT_EQ(rd32(unit_address(u) + 4), r.w1);
        EXPECT_EQ(rd32(unit_address(u) + 8), 0u);
        EXPECT_EQ(rd32(unit_address(u) + 12), 0u);
    }
}

TEST_F(InstanceRoutines, TheFetchWordIsClamped) {
    // The first value gives a - 8, the second b / 32 - 1 from bit 13, the third goes in from bit
    // 16. So 0x80, 0x80, 8 becomes 0x78, 3 and 8, and 0x10F is first cut to 0x100, giving 0xF8.
    const struct {
        uint32_t a, b, c, fetch;
    } rows[] = {
        {0x80, 0x80, 8, 0x78 | (3 << 13) | (8 << 16)},
        {0, 0, 0, 0},                                       // floors 8 and 32
        {7, 31, 0, 0},
        {0x1000, 0x1000, 100, 0xF8 | (7 << 13) | (15 << 16)},  // caps 0x100 and 15
        {0x10F, 0x60, 15, 0xF8 | (2 << 13) | (15 << 16)},
    };
    const uint32_t pushbuffer = heap(16);
    // The unit at +12 is the one word of this record set here, and it must turn up in the FIFO
    // context entry.
    wr32(pushbuffer + 12, 0x1AB);
    set_gpu(kChannelContextUnit, 0x400);
    for (const auto& r : rows) {
        GuestCall(0x001216B2).ecx(kGpu).args({r.a, r.b, r.c, pushbuffer}).pops(16).run();
        EXPECT_EQ(rd32(kInstance + 0x1000 + 20), r.fetch) << r.a << " " << r.b << " " << r.c;
        EXPECT_EQ(reg(0x3224), r.fetch);
        EXPECT_EQ(rd32(kInstance + 0x1000 + 12), 0x1ABu);
    }
    // The context's unit, set to 0x400 above, must reach word 0 of the context table at unit
    // 0x1F8.
    EXPECT_EQ(rd32(unit_address(0x1F8)), 0x400u);
    EXPECT_EQ(reg(0x2500), 1u);
}

}  // namespace
}  // namespace vavodo_test
