// The level's world: the set-up at every level start (level value, texture
// matrix, tuning entries), the load of the World block (checks, relocation
// in place, statistics, side tables, lights, the per-area switches,
// generators and tint), the relocation pass itself, the statistics print,
// the generators and the two side-table builds.
#include <bit>
#include <utility>

#include "guest/app/package_area.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using G = WorldGlobals;
using T = WorldTuning;

// Texts and constants of the image.
const uint32_t kBanner = 0x001710E8, kBadMagic = 0x0017108C, kBadVersion = 0x001710B0, kLoaded = 0x00171088;
const uint32_t kStatScale = 0x00170EBC, kTintScale = 0x00171084, kTintZDefault = 0x00171080;

uint32_t world_ptr() { return rd32(G::kWorld); }

// Adds the base to a non-zero word; the word's new value.
uint32_t relocate(uint32_t at, uint32_t base) {
    // Zero means the block has no such part, so it stays zero and callers can test the result
    // before following it. With the block at 0x00500000, an offset of 0x80 becomes 0x00500080. A
    // second pass over the same word would add the base again, so each word may go through here
    // once.
    const uint32_t v = rd32(at);
    if (v == 0) return 0;
    wr32(at, v + base);
    return v + base;
}
// For table entries that have to exist: there is no zero test, so an offset of 0 turns into the
// address of the block itself, not null.
uint32_t relocate_always(uint32_t at, uint32_t base) {
    wr32(at, rd32(at) + base);
    return rd32(at);
}

void print(uint32_t format, uint32_t ra) { vavodo_call_cdecl(sub_000E3CA0, ra, {format}); }

uint32_t pool(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

// The bounds are held as floats for both kinds of entry; the integer flag decides how publish
// converts them and which routine receives the entry.
struct Tuning {
    uint32_t name, address;
    bool integer;
    float low, high;
};

// Publishes one tuning entry with its variable's current value.
void publish(const Tuning& t, uint32_t ra) {
    // The bounds go through int32_t first because converting a negative float straight to unsigned
    // is undefined; -100 arrives as 0xFFFFFF9C. The current value is read as a raw word, which
    // suits integer and float variables alike.
    if (t.integer) {
        vavodo_call_cdecl(sub_000E4D70, ra,
                          {t.name, t.address, static_cast<uint32_t>(static_cast<int32_t>(t.low)),
                           static_cast<uint32_t>(static_cast<int32_t>(t.high)), rd32(t.address), 0, 0});
    } else {
        // Floats travel as their bit patterns in argument words, so a bound of 1024.0 is passed as
        // 0x44800000.
        vavodo_call_cdecl(sub_000E4DC0, ra,
                          {t.name, t.address, vavodo_bits(t.low), vavodo_bits(t.high), rd32(t.address)});
    }
}

// These variables are also what sub_00044080 hands out when a block has no render parameters. The
// second and third channels have a period and an amplitude here but no base.
const Tuning kSetupTuning[] = {
    {0x00170D34, T::kScaleDivisor, false, 0.0f, 1024.0f}, {0x00170D08, T::kPeriod0, true, -100, 100},
    {0x00170CE0, T::kAmplitude0, false, -1024.0f, 1024.0f}, {0x00170CB8, T::kBase0, false, -1024.0f, 1024.0f},
    {0x00170C8C, T::kPeriod1, true, -100, 100},           {0x00170C64, T::kAmplitude1, false, -1024.0f, 1024.0f},
    {0x00170C38, T::kPeriod2, true, -100, 100},           {0x00170C10, T::kAmplitude2, false, -1024.0f, 1024.0f},
    {0x00170BE4, T::kPeriod3, true, -100, 100},           {0x00170BB8, T::kAmplitude3, false, -1024.0f, 1024.0f},
    {0x00170B90, T::kBase3, false, -1024.0f, 1024.0f},
};

// The relocation's five entries, each with its own fourth word.
struct FixedTuning {
    uint32_t name, address;
    float high, fourth;
};
// The lower bound is 0 for each of these and is supplied at the call. The last number is a
// constant sent where publish would send the variable's current value.
const FixedTuning kLoadTuning[] = {
    {0x00171040, T::kValue44, 100.0f, 0.1f}, {0x00171014, T::kValue48, 100.0f, 0.2f},
    {0x00170FE4, T::kColourR, 255.0f, 1.0f}, {0x00170FB4, T::kColourG, 255.0f, 1.0f},
    {0x00170F84, T::kColourB, 255.0f, 1.0f},
};

// A local light record of 0x34 bytes, the words the load leaves open zeroed.
uint32_t light_record(uint32_t kind) {
    // The record lives on the guest stack and is not released here: the caller saves g_esp before
    // the first record and releases back to that mark once the callees have read them.
    const uint32_t r = vavodo_locals(0x34, 4);
    vavodo_fill(r, 0, 0x34);
    wr32(r, kind);
    return r;
}

}  // namespace

// (level value): resets the world module for a level; pops 0.
void sub_00043120() {
    // Must run before sub_000447E0, which reads this value back and passes it to the relocation.
    wr32(G::kLevelValue, vavodo_arg(0));
    // An identity matrix: k % 5 is 0 for words 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix.
    for (uint32_t k = 0; k < 16; k++) wrf(G::kTextureMatrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    for (const Tuning& t : kSetupTuning) publish(t, 0x00043121 + static_cast<uint32_t>(&t - kSetupTuning));
    vavodo_ret(0);
}

// (block): loads the level's World block; al 1 when accepted, else 0;
// pops 0. The world pointer names the block from the start, refused or not.
void sub_000447E0() {
    const uint32_t block = vavodo_arg(0);
    print(kBanner, 0x000447E1);
    wr32(G::kWorld, block);
    uint32_t room = 0;
    // Comes before the magic and version tests because those already read the header. A block that
    // does not lie in the level package has no known room and goes on to the next test.
    if (app::in_level_package(block, room) && room < World::kHeaderBytes) {
        VAVODO_LOG_ONCE("[WORLD] world block refused: header past its package\n");
        vavodo_set_al(0);
        vavodo_ret(0);
        return;
    }
    static const char kMagic[4] = {'X', 'B', 'W', 'B'};
    for (uint32_t k = 0; k < 4; k++) {
        if (rd8(block + k) != static_cast<uint8_t>(kMagic[k])) {
            print(kBadMagic, 0x000447E2);
            vavodo_set_al(0);
            vavodo_ret(0);
            return;
        }
    }
    // Only an exact match is accepted, older and newer versions alike being refused; the message
    // gets both the found and the accepted number.
    const uint32_t version = rd32(block + World::kVersion);
    if (version != World::kVersionAccepted) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000447E3, {kBadVersion, version, World::kVersionAccepted});
        vavodo_set_al(0);
        vavodo_ret(0);
        return;
    }
    // The last test before the block is changed. It has to see the words while they are still
    // offsets, since the relocation below overwrites them in place.
    if (!world_block_fits(block)) {
        vavodo_set_al(0);
        vavodo_ret(0);
        return;
    }
    // Everything after this call follows pointers inside the block, so none of it can move above.
    // The relocation cannot be repeated on the same bytes; loading the level again needs a fresh
    // copy of the block.
    g_ecx = block;
    vavodo_call_args(sub_000436F0, 0x000447E4, {rd32(G::kLevelValue)});
    print(kLoaded, 0x000447E5);
    vavodo_call(sub_00043360, 0x000447E6);

    const uint32_t n = rd32(block + World::kAreaCount);
    // The list gets room for one word per area, 48 bytes for 12 areas. The count holds n only
    // while the list is allocated and then drops to 0, the value sub_00045720 also gives it at the
    // start of a frame.
    wr32(G::kVisibleCount, n);
    wr32(G::kVisibleList, pool(4 * n, 0x000447E7));
    wr32(G::kVisibleCount, 0);
    g_ecx = G::kBitSets;
    vavodo_call_args(sub_00044220, 0x000447E8, {block});
    g_ecx = G::kSeenTable;
    vavodo_call_args(sub_00044300, 0x000447E9, {block});

    // One mark covers both light records, so a single release drops them together after the second
    // call.
    const uint32_t mark = g_esp;
    const uint32_t first = light_record(1);
    // The copied words fill the record to its end: four at 0x14 to 0x23, three at 0x24 to 0x2F and
    // the float at 0x30, for 0x34 bytes in all.
    guest_copy_words(first + 0x14, block + World::kColour1, 4);
    guest_copy_words(first + 0x24, block + World::kLight, 3);
    wrf(first + 0x30, 1000000.0f);
    vavodo_call_cdecl(sub_00023220, 0x000447EA, {first});
    const uint32_t second = light_record(2);
    guest_copy_words(second + 0x24, block + World::kColour2, 3);
    vavodo_call_cdecl(sub_00022B90, 0x000447EB, {second});
    vavodo_locals_release(mark);

    // Without portals there is no walk from area to area, so sub_00045430 goes by one switch byte
    // per area instead. Filling the table with 1 starts the level with every area drawn; a byte
    // set to 0 leaves that area out.
    if (rd32(block + World::kPortalCount) == 0) {
        wr8(G::kSwitchesOn, 1);
        const uint32_t table = pool(n, 0x000447EC);
        wr32(G::kSwitches, table);
        if (table) vavodo_fill(table, 1, n);
        else VAVODO_LOG_ONCE("[WORLD] no memory for the area switches of %u areas\n", n);
    } else {
        // Both globals are written on this path too, so a level with portals does not keep the
        // switch table of the level before it.
        wr8(G::kSwitchesOn, 0);
        wr32(G::kSwitches, 0);
    }
    // Needs the world pointer set and the block relocated, because it reads the generator and
    // texture arrays through both.
    vavodo_call(sub_00044120, 0x000447ED);

    const float scale = rdf(kTintScale);
    // All four words of the first colour are scaled, but the third result lasts only until the
    // write to G::kTint + 8 below, which takes it from the render parameters or the default,
    // unscaled.
    for (uint32_t k = 0; k < 4; k++) wrf(G::kTint + 4 * k, rdf(block + World::kColour1 + 4 * k) * scale);
    const uint32_t params = rd32(block + World::kRenderParams);
    wr32(G::kTint + 8, params ? rd32(params + WorldRenderParams::kTintZ) : rd32(kTintZDefault));
    vavodo_call(sub_00048A50, 0x000447EE);
    vavodo_set_al(1);
    vavodo_ret(0);
}

// ecx block; (level value): turns every offset of the block into a pointer;
// pops 4.
void sub_000436F0() {
    const uint32_t b = g_ecx, level = vavodo_arg(0);
    // Signed on purpose: a count of zero or less makes the area loops below run no times.
    const int32_t n = static_cast<int32_t>(rd32(b + World::kAreaCount));

    // The header word is relocated first and the table is then reached through the new pointer.
    // The same two steps, outer word before inner words, repeat for the other nested parts.
    const uint32_t areas = relocate(b + World::kAreas, b);
    if (areas)
        for (int32_t i = 0; i < n; i++) relocate_always(areas + 4 * i, b);
    relocate(b + World::kPortals, b);
    const uint32_t slots = relocate(b + World::kAnimSlots, b);
    if (slots) {
        const int32_t count = static_cast<int32_t>(rd32(b + World::kAnimSlotCount));
        // Starts at 4 because the first word of a slot is not an offset. A zero word stays null,
        // and sub_00043A80 skips a slot whose state is null.
        for (int32_t k = 0; k < count; k++)
            for (uint32_t o = 4; o < World::kAnimSlotBytes; o += 4) relocate(slots + World::kAnimSlotBytes * k + o, b);
    }
    relocate(b + World::kWord3C, b);

    const uint32_t resources = relocate(b + World::kResources, b);
    if (resources) {
        // The record is handed over with the base before its two array words are read for the next
        // call; keep this order, as the words are read from the record at that moment.
        g_ecx = resources;
        vavodo_call_args(sub_000457C0, 0x000436F1, {b});
        vavodo_call_cdecl(sub_0004B2C0, 0x000436F2,
                          {rd32(resources + WorldRenderResources::kTextures),
                           rd32(resources + WorldRenderResources::kSecondArray)});
    } else {
        // The game would read the missing record's words at guest 0x10 and 0x14.
        VAVODO_LOG_ONCE("[WORLD] world block without render resources\n");
    }
    const uint32_t root = relocate(b + World::kTree, b);
    if (root) {
        g_ecx = root;
        vavodo_call_args(sub_00045BA0, 0x000436F3, {b});
    }
    relocate(b + World::kColours, b);

    const uint32_t words = relocate(b + World::kResourceWords, b);
    if (words) {
        const int32_t extra = static_cast<int32_t>(rd32(b + World::kExtraCount));
        // The list holds 6 offsets, or 12 when the extra count is above zero. G::kExtraResources
        // is written only inside this branch, so it says something about this block only while
        // G::kHasResourceWords is 1.
        for (uint32_t k = 0; k < (extra > 0 ? 12u : 6u); k++) relocate(words + 4 * k, b);
        wr8(G::kExtraResources, extra > 0 ? 1 : 0);
        vavodo_call_cdecl(sub_0003CFD0, 0x000436F4, {words, static_cast<uint32_t>(extra)});
    }
    wr8(G::kHasResourceWords, words ? 1 : 0);

    const uint32_t settings = relocate(b + World::kSettings, b);
    if (settings) {
        vavodo_call_cdecl(sub_000E1950, 0x000436F5, {rd32(settings)});
        vavodo_call_cdecl(sub_000E1C00, 0x000436F6, {rd32(settings + 4)});
        vavodo_call_cdecl(sub_000E19D0, 0x000436F7, {rd32(settings + 8)});
        vavodo_call_cdecl(sub_000E1970, 0x000436F8, {rd8(settings + 0x0C), rd8(settings + 0x0D), rd8(settings + 0x0E)});
    }
    // Having a settings record is what turns fog on: sub_000471F0 tests this byte before it loads
    // the fog vector.
    wr8(G::kFogOn, settings ? 1 : 0);

    const uint32_t backdrop = relocate(b + World::kBackdrop, b);
    if (backdrop) {
        // The first word of the record is the entry count, and one word in each entry is an
        // offset. The call after the loop is made even without a backdrop, with 0 as its pointer.
        const int32_t count = static_cast<int32_t>(rd32(backdrop));
        for (int32_t i = 0; i < count; i++)
            relocate_always(backdrop + World::kBackdropWord + World::kBackdropEntryBytes * i, b);
    }
    vavodo_call_cdecl(sub_0003C400, 0x000436F9, {backdrop, level});

    for (int32_t i = 0; i < n; i++) {
        const uint32_t area = rd32(rd32(b + World::kAreas) + 4 * i);
        const uint32_t tree = rd32(area + WorldArea::kDrawTree);
        // Two values are not offsets and must survive unchanged: 0 and the kNoDrawTree marker.
        // Adding the base to the marker would make it look like a real tree to later code that
        // compares against it.
        if (tree != 0 && tree != World::kNoDrawTree) {
            wr32(area + WorldArea::kDrawTree, tree + b);
            g_ecx = tree + b;
            vavodo_call_args(sub_00048560, 0x000436FA, {1, b});
        }
        relocate(area + WorldArea::kPortalList, b);
    }
    const uint32_t grid = relocate(b + World::kGrid, b);
    // A nested offset: the grid record has to be found through its relocated pointer before its
    // own heights word can be adjusted.
    if (grid) relocate(grid + WorldHeightGrid::kHeights, b);
    relocate(b + World::kDrawRecord, b);
    relocate(b + World::kGenerators, b);

    const uint32_t params = relocate(b + World::kRenderParams, b);
    if (params) {
        using P = WorldRenderParams;
        vavodo_call_cdecl(sub_000E0470, 0x000436FB,
                          {rd32(params + P::kRenderWords), rd32(params + P::kRenderWords + 4),
                           rd32(params + P::kRenderWords + 8)});
        // Colour bytes become floats on the same 0 to 255 scale, so 128 is stored as 128.0.
        // Without render parameters the five variables keep the values they had.
        wrf(T::kColourR, static_cast<float>(rd8(params + P::kColourBytes)));
        wrf(T::kColourG, static_cast<float>(rd8(params + P::kColourBytes + 1)));
        wrf(T::kColourB, static_cast<float>(rd8(params + P::kColourBytes + 2)));
        wr32(T::kValue44, rd32(params + P::kValue44));
        wr32(T::kValue48, rd32(params + P::kValue48));
    }
    // Runs with or without render parameters, and after the variables have been set from them. The
    // fourth word sent is the table's constant, not the value just stored.
    for (const FixedTuning& t : kLoadTuning)
        vavodo_call_cdecl(sub_000E4DC0, 0x000436FC,
                          {t.name, t.address, vavodo_bits(0.0f), vavodo_bits(t.high), vavodo_bits(t.fourth)});
    vavodo_ret(4);
}

// The current block's statistics, nine lines; pops 0.
void sub_00043360() {
    const uint32_t w = world_ptr();
    auto v = [&](uint32_t o) { return rd32(w + o); };
    // K times a value as the 64-bit float the format reads, low word first.
    auto k_times = [&](uint32_t o) {
        // The count is taken as signed and multiplied in double. The result is split because a
        // 64-bit float fills two 32-bit argument words: 1.0 gives 0 for the first and 0x3FF00000
        // for the second.
        const double d = static_cast<double>(rdf(kStatScale)) * static_cast<double>(static_cast<int32_t>(v(o)));
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    };
    const auto a8 = k_times(0xA8), ac = k_times(0xAC), b8 = k_times(0xB8), bc = k_times(0xBC), c0 = k_times(0xC0),
               c4 = k_times(0xC4), s8 = k_times(0x08);
    print(0x00170F38, 0x00043361);
    vavodo_call_cdecl(sub_000E3CA0, 0x00043362, {0x00170F08, v(0x10), v(0x14)});
    vavodo_call_cdecl(sub_000E3CA0, 0x00043363, {0x00170EC0, v(0x84), v(0x88), v(0x8C)});
    // The first number is the word at 0x18 less the word at 0x80, so the line shows the two shares
    // of one total side by side.
    vavodo_call_cdecl(sub_000E3CA0, 0x00043364,
                      {0x00170E7C, v(0x18) - v(0x80), a8.first, a8.second, v(0x80), ac.first, ac.second});
    vavodo_call_cdecl(sub_000E3CA0, 0x00043365,
                      {0x00170E30, v(0x70), b8.first, b8.second, v(0x74), bc.first, bc.second});
    vavodo_call_cdecl(sub_000E3CA0, 0x00043366,
                      {0x00170DD8, v(0x78), c0.first, c0.second, v(0x7C), c4.first, c4.second});
    vavodo_call_cdecl(sub_000E3CA0, 0x00043367, {0x00170D88, v(0x90), v(0x94), v(0x98), v(0x1C)});
    vavodo_call_cdecl(sub_000E3CA0, 0x00043368, {0x00170D60, s8.first, s8.second, v(0x08)});
    print(0x00170F38, 0x00043369);
    vavodo_ret(0);
}

// Runs the current block's geometry generators; pops 0. Without render
// resources there are no texture records to hand them: none runs.
void sub_00044120() {
    const uint32_t w = world_ptr(), resources = rd32(w + World::kResources);
    const int32_t count = resources ? static_cast<int32_t>(rd32(w + World::kGeneratorCount)) : 0;
    // Called with 0 as well, so the generator module is told the count even when none will run.
    vavodo_call_cdecl(sub_0001E890, 0x00044121, {static_cast<uint32_t>(count)});
    for (int32_t i = 0; i < count; i++) {
        const uint32_t record = rd32(w + World::kGenerators) + World::kGeneratorBytes * i;
        const int32_t texture = static_cast<int32_t>(rd32(record + World::kGeneratorTexture));
        const uint32_t textures = rd32(resources + WorldRenderResources::kTextureCount);
        // Valid records run from 0 to textures - 1; with 8 textures, -1 and 8 are both skipped. A
        // skipped generator does not shift the others, as each is passed its own index i.
        if (texture < 0 || static_cast<uint32_t>(texture) >= textures) {
            VAVODO_LOG_ONCE("[WORLD] generator %d names texture record %d of %u: skipped\n", i, texture, textures);
            continue;
        }
        vavodo_call_cdecl(sub_0001E900, 0x00044122,
                          {static_cast<uint32_t>(i), record,
                           rd32(resources + WorldRenderResources::kTextures) +
                               WorldRenderResources::kTextureBytes * static_cast<uint32_t>(texture)});
    }
    vavodo_ret(0);
}

// ecx AreaBitSets; (block): one bit set per area, sized by its draw-tree
// nodes, with the byte lengths and draw trees beside; pops 4.
void sub_00044220() {
    const uint32_t s = g_ecx, b = vavodo_arg(0);
    const int32_t n = static_cast<int32_t>(rd32(b + World::kAreaCount));
    wr32(s + AreaBitSets::kSets, pool(4 * n, 0x00044221));
    wr32(s + AreaBitSets::kCount, n);
    wr32(s + AreaBitSets::kLengths, pool(4 * n, 0x00044222));
    wr32(s + AreaBitSets::kTrees, pool(4 * n, 0x00044223));
    const uint32_t sets = rd32(s + AreaBitSets::kSets), lengths = rd32(s + AreaBitSets::kLengths),
                   trees = rd32(s + AreaBitSets::kTrees);
    // With no areas the pools are asked for 0 bytes and a null answer is no failure, hence the n >
    // 0 test.
    if (n > 0 && (!sets || !lengths || !trees)) {
        VAVODO_LOG_ONCE("[WORLD] no memory for the bit sets of %d areas\n", n);
        vavodo_ret(4);
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        const uint32_t area = rd32(rd32(b + World::kAreas) + 4 * i);
        const uint32_t bits = rd32(area + WorldArea::kBitCount);
        // Rounds up to whole bytes: 13 bits need 2, 16 need 2 and 0 need none. Testing the
        // remainder avoids the overflow that adding 7 first could cause near the top of the range.
        const uint32_t bytes = bits / 8 + (bits % 8 ? 1 : 0);
        wr32(sets + 4 * i, pool(bytes, 0x00044224));
        wr32(lengths + 4 * i, bytes);
        // Copied after the relocation, so this is a usable pointer, or the 0 or kNoDrawTree value
        // that was left alone there.
        wr32(trees + 4 * i, rd32(area + WorldArea::kDrawTree));
    }
    vavodo_ret(4);
}

// ecx AreaSeenTable; (block): every area seen now; pops 4.
void sub_00044300() {
    const uint32_t t = g_ecx, b = vavodo_arg(0);
    const int32_t n = static_cast<int32_t>(rd32(b + World::kAreaCount));
    const uint32_t entries = pool(AreaSeenTable::kEntryBytes * n, 0x00044301);
    wr32(t + AreaSeenTable::kEntries, entries);
    wr32(t + AreaSeenTable::kCount, n);
    if (n > 0 && !entries) VAVODO_LOG_ONCE("[WORLD] no memory for the seen times of %d areas\n", n);
    // The entries test keeps the loop from writing through a null table when the pool has no
    // memory.
    for (int32_t i = 0; i < n && entries; i++) {
        const uint32_t e = entries + AreaSeenTable::kEntryBytes * i;
        // Starting from the current game time makes no area look long unseen at level start. The
        // time is copied as a raw word, which keeps the float's exact bits.
        wr32(e + AreaSeenTable::kEntryTime, rd32(G::kGameTime));
        wr8(e + AreaSeenTable::kEntrySeen, 1);
    }
    vavodo_ret(4);
}
