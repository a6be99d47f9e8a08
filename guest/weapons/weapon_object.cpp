// The weapon object's life before its first step: the constructor over the
// Entity, the one-time set-up after the factory stored its resources (mesh
// sets, attach points, the animated model, the world record), showing and
// hiding, and death.
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kOneBits = 0x3F800000;       // 1.0f
const uint32_t kMinusOneBits = 0xBF800000;  // -1.0f

uint32_t weapon_flags(uint32_t w) { return rd32(w + kFlags); }
void set_weapon_flags(uint32_t w, uint32_t f) { wr32(w + kFlags, f); }

uint32_t pool_block(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

int32_t set_count(uint32_t set, uint32_t ra) {
    g_ecx = set;
    vavodo_call(sub_0003D9B0, ra);
    return static_cast<int32_t>(g_eax);
}

// A resource's set word, 0 for a missing resource.
uint32_t set_of(uint32_t resource) { return resource != 0 ? rd32(resource + kResourceSetWord) : 0; }
// An optional resource as the model and the draws take it: its address + 4.
uint32_t resource_body(uint32_t resource) { return resource != 0 ? resource + 4 : 0; }

// The attach-point set, its matrix block and (with an attach effect) the
// block of objects hung at its points.
void set_up_attach_points(uint32_t w) {
    const uint32_t resource = rd32(w + kAttachResource);
    if (resource != 0) {
        const uint32_t set = rd32(resource + kResourceSetWord);
        wr32(w + kAttachSet, set);
        const int32_t n = set_count(set, 0x0008FFE2);
        if (n > 0) {
            wr32(w + kPointMatrices, pool_block(static_cast<uint32_t>(n) * kPointMatrixBytes, 0x0008FFE3));
            if (static_cast<int32_t>(rd32(w + kAttachEffect)) != kNoAttachEffect)
                wr32(w + kPointObjects, pool_block(static_cast<uint32_t>(n) * 4, 0x0008FFE4));
        }
    }
    const uint32_t set = rd32(w + kAttachSet);
    if (set == 0) return;
    const uint32_t matrices = rd32(w + kPointMatrices);
    if (matrices == 0) {
        // A refused block (or a set counted empty above) has nowhere to build into.
        if (set_count(set, 0x0008FFE5) > 0) VAVODO_LOG_ONCE("[WEAPON] weapon object %08X: no attach-point block\n", w);
        return;
    }
    for (int32_t i = 0; i < set_count(set, 0x0008FFE5); i++) {
        g_ecx = set;
        vavodo_call_args(sub_0003D9C0, 0x0008FFE6,
                         {static_cast<uint32_t>(i), matrices + kPointMatrixBytes * static_cast<uint32_t>(i)});
        const uint32_t objects = rd32(w + kPointObjects);
        if (static_cast<int32_t>(rd32(w + kAttachEffect)) != kNoAttachEffect && objects != 0)
            wr32(objects + 4 * static_cast<uint32_t>(i), 0);
    }
}

// The animated model; false when its block or its reset gave nothing.
bool set_up_model(uint32_t w) {
    const uint32_t a = rd32(w + kModelResourceA), b = rd32(w + kModelResourceB);
    if (b == 0 || a == 0) return true;
    const uint32_t block = pool_block(kModelNodeBytes, 0x0008FFE7);
    if (block == 0) {
        wr32(w + kModelNode, 0);
        return false;
    }
    g_ecx = block;
    vavodo_call(sub_00026A30, 0x0008FFE8);
    const uint32_t node = g_eax;
    wr32(w + kModelNode, node);
    if (node == 0) return false;
    g_ecx = node;
    vavodo_call_args(sub_00025980, 0x0008FFE9,
                     {a, b, resource_body(rd32(w + kResource598)), resource_body(rd32(w + kResource59C)), 0});
    wr32(node, w);
    const uint32_t p = w + game_object::kPosition;
    g_ecx = node;
    vavodo_call_args(sub_00025DC0, 0x0008FFEA, {rd32(p), rd32(p + 4), rd32(p + 8)});
    const float heading = vavodo_f32(double(rdf(w + game_object::kHeading)) + double(rdf(kModelHeadingOffset)));
    g_ecx = node;
    vavodo_call_args(sub_00025E50, 0x0008FFEB, {vavodo_bits(heading)});
    return true;
}
}  // namespace

// ecx the new object: the Entity, then the class's defaults; eax this;
// pops 0.
void sub_0008FD80() {
    const uint32_t w = g_ecx;
    vavodo_call(sub_0008CF70, 0x0008FD81);
    wr32(w + game_object::kVtable, kVtable);
    g_ecx = w + kSweep;
    vavodo_call(sub_0006AEE0, 0x0008FD82);
    set_weapon_flags(w, weapon_flags(w) & ~flag::kDrawMode);
    wr32(w + kMeshSet, 0);
    wr8(w + kBreakEffect, 0);
    wr32(w + game_object::kClassFlags, rd32(w + game_object::kClassFlags) | game_object::class_flag::kWeaponObject);
    for (uint32_t o : {kDamagedSets, kDamagedSets + 4, kDamagedSets + 8, kAttachSet, kPointMatrices, kPointObjects})
        wr32(w + o, 0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(w + kColour + i, kOneBits);
    set_weapon_flags(w, weapon_flags(w) & ~flag::kRelit);
    wr32(w + kEventOwner, 0);
    wr32(w + kSceneTuning, kMinusOneBits);
    wr32(w + kFade, kOneBits);
    for (uint32_t o : {kModelNode, kModelResourceA, kModelResourceB, kMeshResource, kAttachResource, kResource598,
                       kResource59C, kSecondDrawResource})
        wr32(w + o, 0);
    wr32(w + kAttachEffect, static_cast<uint32_t>(kNoAttachEffect));
    for (uint32_t k = 0; k < kDamagedSetCount; k++) wr32(w + kDamagedResources + 4 * k, 0);
    for (uint32_t k = 0; k < 2 * kPartWordCount; k++) wr32(w + kPartWordsA + 4 * k, 0);
    set_weapon_flags(w, (weapon_flags(w) & ~0x3Du) | flag::kFactory);
    wr32(w + kExpiryClock, 0);
    wr32(w + kLifetime, 0);
    wr32(w + kRoleMask, kInitialRoleMask);
    g_ecx = w;
    vavodo_call_args(sub_000DD4F0, 0x0008FD83, {1});
    wr8(kExistFlag, 1);
    wr8(w + kMeshState, 0);
    wr8(w + kPartState, 0);
    set_weapon_flags(w, (weapon_flags(w) & ~(flag::kCleared40 | flag::kSampleMoves)) | flag::kSampleMoves);
    game_object::store_point(w + kBoundsMin, 0, 0, 0);
    game_object::store_point(w + kBoundsMax, 0, 0, 0);
    game_object::store_point(w + kHome, 0, 0, 0);
    set_weapon_flags(w, weapon_flags(w) & ~flag::kHitAtHome);
    wr32(w + kFade, kOneBits);
    g_eax = w;
    vavodo_ret();
}

// ecx object, its resources, position and role stored by the factory: the
// placement, mesh sets, attach points, the animated model and the world
// record; pops 0.
void sub_0008FFE0_gen() {
    const uint32_t w = g_ecx;
    vavodo_call(sub_0008C470, 0x0008FFE1);
    wr32(w + kMeshSet, 0);
    wr32(w + kModelNode, 0);
    wr32(w + kAttachSet, 0);
    set_weapon_flags(w, weapon_flags(w) & ~flag::kDamagedMesh);
    for (uint32_t i = 0; i < 16; i += 4) wr32(w + kHome + i, rd32(w + game_object::kPosition + i));
    set_weapon_flags(w, (weapon_flags(w) & ~(flag::kSampleMoves | flag::kHitAtHome)) | flag::kSampleMoves);
    // The factory always finds the main mesh resource in good level data.
    const uint32_t mesh = rd32(w + kMeshResource);
    if (mesh == 0) VAVODO_LOG_ONCE("[WEAPON] weapon object %08X without a mesh resource\n", w);
    wr32(w + kMeshSet, set_of(mesh));
    for (uint32_t k = 0; k < kDamagedSetCount; k++)
        wr32(w + kDamagedSets + 4 * k, set_of(rd32(w + kDamagedResources + 4 * k)));
    set_up_attach_points(w);
    if (!set_up_model(w)) {
        vavodo_ret();
        return;
    }
    if (rd32(w + game_object::kKindCode) != kRoleWithoutWorldRecord) {
        vavodo_call_cdecl(sub_00042ED0, 0x0008FFEC, {w});
        wr32(w + game_object::kWorldRecord, g_eax);
    }
    wr8(w + kMeshState, 0);
    wr8(w + kPartState, 0);
    vavodo_ret();
}

// ecx object; (show): the shown bit through the Entity, and the world record
// made or released when the state changes; pops 4.
void sub_00090C10_gen() {
    const uint32_t w = g_ecx, show = vavodo_arg(0);
    const uint32_t was = (rd32(w + game_object::kFlags) & game_object::flag::kActive) ? 1 : 0;
    const bool changed = show != was;
    g_ecx = w;
    vavodo_call_args(sub_0008C550, 0x00090C11, {show});
    if (changed && rd32(w + game_object::kKindCode) != kRoleWithoutWorldRecord) {
        if (show != 0) {
            vavodo_call_cdecl(sub_00042ED0, 0x00090C13, {w});
            wr32(w + game_object::kWorldRecord, g_eax);
        } else {
            vavodo_call_cdecl(sub_000430A0, 0x00090C14, {w});
        }
    }
    vavodo_ret(4);
}

// ecx object: the death effects, then the drop, whose answer it leaves;
// pops 0.
void sub_000909E0_gen() {
    const uint32_t w = g_ecx;
    vavodo_call(sub_0008C5A0, 0x000909E1);
    g_ecx = w;
    vavodo_jump(sub_0008CAD0);
}
