// The scene arena rounds, the inline bucket registration and the character a
// cast command makes when no object of the level plays the part.
#include "guest/objects/cast_actor.h"

#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

namespace cast_actor {

using cutscene::kDatabaseWord;

namespace {

const uint32_t kFormatName = 0x001704B4;

}  // namespace

// Registers are held by address, so leave() writes the popped values back into the same globals.
// mark_ takes esp before it is lowered: with locals 0x4C the four pushes bring esp to mark_ -
// 0x5C.
SavedFrame::SavedFrame(uint32_t locals, uint32_t& first, uint32_t& second, uint32_t& third, uint32_t& fourth)
    : mark_(g_esp), saved_{&first, &second, &third, &fourth} {
    g_esp -= locals;
    for (uint32_t* r : saved_) vavodo_push32(*r);
}

// Needs esp back at the last pushed register, since the pops read from there; mark_ then drops the
// locals whatever their size.
void SavedFrame::leave(uint32_t pops) const {
    for (uint32_t i = 4; i-- > 0;) *saved_[i] = vavodo_pop32();
    g_esp = mark_;
    vavodo_ret(pops);
}

void SavedFrame::leave(uint32_t pops, uint32_t eax) const {
    g_eax = eax;
    leave(pops);
}

uint32_t find_cast(uint32_t player, uint32_t id) {
    const int32_t count = static_cast<int32_t>(rd32(player + cutscene::kCastCount));
    for (int32_t i = 0; i < count; i++) {
        const uint32_t e = player + cutscene::kCastTable + static_cast<uint32_t>(i) * cutscene::kCastSize;
        // An id match ends the search even when the entry is not present, so a later duplicate is
        // not considered. A count of zero or less gives 0.
        if (rd32(e + cutscene::kCastId) != id) continue;
        return rd32(e + cutscene::kCastFlags) & cutscene::kCastPresent ? e : 0;
    }
    return 0;
}

void start_cast_tracks(uint32_t entry, uint32_t pose, uint32_t ra) {
    using namespace cutscene;
    g_ecx = entry + kCastPositionTrack;
    vavodo_call(sub_0001CA50, ra);
    // Written after the call, so the pose's words are what the track value holds on return.
    for (uint32_t i = 0; i < 12; i += 4) wr32(entry + kCastPositionValue + i, rd32(pose + i));
    g_ecx = entry + kCastOrientationTrack;
    vavodo_call(sub_0001CCC0, ra + 1);
    for (uint32_t i = 0; i < 16; i += 4) wr32(entry + kCastOrientationValue + i, rd32(pose + 12 + i));
}

void bind_cast_walk(uint32_t player, uint32_t entry, uint32_t actor, uint32_t ra) {
    g_ecx = entry + cutscene::kCastWalk;
    vavodo_call_args(sub_0001C490, ra, {actor});
    // Bit 0 moves to bit 15, replacing the old flag either way: a byte of 3 sets 0x8000, a byte of
    // 2 clears it.
    const uint32_t bit = rd8(rd32(player + cutscene::kAsset) + 19) & 1;
    wr32(actor + kObjectFlags, (rd32(actor + kObjectFlags) & ~0x8000u) | (bit << 15));
}

bool cast_table_full(uint32_t player, uint32_t ra) {
    // Tests equality, so the count must grow one at a time, with this check before each new entry.
    if (rd32(player + cutscene::kCastCount) != cutscene::kCastMax) return false;
    vavodo_call_cdecl(sub_000E3CA0, ra, {kFormatCastFull});
    return true;
}

void select_arena(uint32_t ra) {
    // Used space grows up from the base, so base + size - free is the first unused byte. The free
    // count goes in by address, not by value.
    const uint32_t top = rd32(cutscene::kArenaBase) + cutscene::kArenaSize - rd32(cutscene::kArenaFree);
    vavodo_call_cdecl(sub_000E6CC0, ra, {top, cutscene::kArenaFree});
}

void deselect_arena(uint32_t ra) {
    vavodo_call_cdecl(sub_000E6CC0, ra, {0, 0});
}

void account_arena(uint32_t player) {
    const uint32_t used = cutscene::kArenaSize - rd32(cutscene::kArenaFree);
    // Only growth since the last count is added: 0x900 used against 0x300 counted charges 0x600,
    // and a second call straight after adds 0.
    wr32(player + cutscene::kArenaCharge, rd32(player + cutscene::kArenaCharge) + used - rd32(cutscene::kArenaUsed));
    wr32(cutscene::kArenaUsed, used);
}

uint32_t allocate(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

void register_in_bucket(uint32_t object, uint32_t bucket, uint32_t ra) {
    const uint32_t db = rd32(kDatabaseWord);
    const uint32_t head = rd32(db + 4 * bucket);
    g_ecx = object + game_object::kRegistryLink;
    // An empty bucket passes 0; adding the link offset to a zero head would give a false address.
    // The old head must be read before the store below replaces it.
    vavodo_call_args(sub_00097AD0, ra, {head ? head + game_object::kRegistryLink : 0});
    // Heads fill +0 to +0x7F and the count sits at +0x80, so bucket must stay below 32; bucket 25
    // is the word at +0x64.
    wr32(db + 4 * bucket, object);
    wr16(db + kDbCount, static_cast<uint16_t>(rd16(db + kDbCount) + 1));
    g_ecx = db;
    vavodo_call_args(sub_00019770, ra + 1, {object});
}

uint32_t resource_less_4(uint32_t type, uint32_t key, uint32_t ra) {
    g_ecx = rd32(kDatabaseWord);
    vavodo_call_args(sub_000F5530, ra, {type, key});
    return g_eax ? g_eax - 4 : 0;
}

uint32_t create_character(const Recipe& r, uint32_t ra) {
    select_arena(ra);
    const uint32_t memory = allocate(kCharacterBytes, ra + 1);
    uint32_t actor = 0;
    if (memory) {
        g_ecx = memory;
        vavodo_call(sub_00082C10, ra + 2);
        actor = g_eax;
    }
    if (actor == 0) {
        // Everything after the allocation would be written through actor 0
        // and its slots called through the word at guest 0: the member is
        // left out instead.
        deselect_arena(ra + 3);
        account_arena(r.player);
        VAVODO_LOG_ONCE("[CINE] scene arena full: cast member %u not made\n", r.entry_key);
        return 0;
    }
    const uint32_t db = rd32(kDatabaseWord);
    g_ecx = db;
    vavodo_call_args(sub_000F5530, ra + 4, {4, r.key4});
    wr32(actor + kResource4, g_eax);
    g_ecx = db;
    vavodo_call_args(sub_000F5530, ra + 5, {8, r.key8});
    wr32(actor + kResource8, g_eax);
    wr32(actor + kResource1, resource_less_4(1, r.key1, ra + 6));
    uint32_t d = 0;
    if (r.key_d) {
        g_ecx = r.player;
        vavodo_call_args(sub_00017800, ra + 7, {r.key_d});
        d = resource_less_4(1, g_eax, ra + 8);
    }
    // Stored even without key_d, as 0, whereas the next word is written only when key_e is
    // non-zero and otherwise keeps what construction left.
    wr32(actor + kResource1 + 4, d);
    if (r.key_e) {
        g_ecx = r.player;
        vavodo_call_args(sub_00017800, ra + 9, {r.key_e});
        wr32(actor + kResource1 + 8, resource_less_4(1, g_eax, ra + 10));
    }

    wr32(actor + game_object::kKindCode, kCharacterBucket);
    // The name must be formatted first: the link and the id are both made from this buffer. The id
    // is in place before the object is registered below.
    vavodo_call_cdecl(sub_000FF763, ra + 11, {r.buffer, kFormatName, r.entry_key});
    g_ecx = actor + game_object::kRegistryLink;
    vavodo_call_args(sub_00097A80, ra + 12, {r.buffer});
    vavodo_call_cdecl(sub_000B4910, ra + 13, {r.buffer});
    wr32(actor + game_object::kId, g_eax);

    vavodo_vcall_args(actor, kSlotPlace, ra + 14, {rd32(r.position), rd32(r.position + 4), rd32(r.position + 8)});
    vavodo_vcall_args(actor, kSlotRotate, ra + 15, {0, 0, 0});
    vavodo_vcall_args(actor, kSlotPosition, ra + 16, {actor + game_object::kPosition});
    vavodo_vcall_args(actor, kSlotFacing, ra + 17, {actor + game_object::kAngles});
    wr32(actor + kObjectFlags, rd32(actor + kObjectFlags) & ~7u);
    vavodo_vcall_args(actor, kSlotInit, ra + 18, {});
    vavodo_vcall_args(actor, kSlotActivate, ra + 19, {1});
    vavodo_vcall_args(actor, kSlotScale, ra + 20, {r.scale});

    // The arena stays selected through the slot calls above, so blocks they take from the current
    // pool fall in it and are included in the charge that follows.
    deselect_arena(ra + 21);
    account_arena(r.player);
    // Zero marks an actor made for the scene; sub_0001A7B0 stores the actor here when it borrows
    // one.
    wr32(r.entry + cutscene::kCastBorrowed, 0);
    register_in_bucket(actor, kCharacterBucket, ra + 22);
    return actor;
}

}  // namespace cast_actor
