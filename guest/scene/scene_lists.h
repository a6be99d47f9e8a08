// The scene lists: fixed pools of nodes in guest memory that models, weapon
// groups and sprite elements file themselves into during a frame, sorted per
// material key into one list per kind of pass, and the per-frame object
// table and pass counters beside them. Every scene pass reads this block.
// Guest addresses and offsets into guest memory.
#pragma once
#include <cstdint>

#include "guest/render/fog.h"
#include "guest/scene/view_math.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace scene {

struct SceneLists {
    static constexpr uint32_t kAddress = 0x0018D810;
    static constexpr uint32_t kKeys = 36;

    // Model nodes.
    static constexpr uint32_t kModelNodes = 0x0018D810;  // 64 SceneModelNode
    static constexpr uint32_t kModelNodeCount = 64;
    static constexpr uint32_t kModelFree = 0x0018F010;
    static constexpr uint32_t kModelInUse = 0x0018F014;
    static constexpr uint32_t kKeyCount = 0x0018F018;  // i32: entries of the key table and the model lists
    // The five model list arrays, 36 heads each.
    static constexpr uint32_t kSingleList = 0x0018F01C;    // one material
    static constexpr uint32_t kTwoList = 0x0018F0AC;       // two materials
    static constexpr uint32_t kThirdList = 0x0018F13C;     // submit flag 8
    static constexpr uint32_t kShadowList = 0x0018F1CC;    // shadow casters, submit flag 4
    static constexpr uint32_t kAdditiveList = 0x0018F25C;  // additive models
    static constexpr uint32_t kKeyTable = 0x0018F2EC;      // 36 SceneKey

    // Weapon groups.
    static constexpr uint32_t kGroups = 0x0018F40C;  // 8 SceneGroup
    static constexpr uint32_t kGroupCount = 8;
    static constexpr uint32_t kGroupFree = 0x0018F4CC;
    static constexpr uint32_t kGroupsInUse = 0x0018F4D0;
    static constexpr uint32_t kGroupNodes = 0x0018F4E0;  // 64 SceneGroupNode
    static constexpr uint32_t kGroupNodeCount = 64;
    static constexpr uint32_t kGroupNodeFree = 0x001910E0;
    static constexpr uint32_t kGroupNodesInUse = 0x001910E4;
    static constexpr uint32_t kOpenGroups = 0x001910E8;

    // Batch nodes (sprite and text elements).
    static constexpr uint32_t kBatchNodes = 0x001910F0;  // 300 SceneBatchNode
    static constexpr uint32_t kBatchNodeCount = 300;
    static constexpr uint32_t kBatchFree = 0x0019B9B0;
    static constexpr uint32_t kBatchInUse = 0x0019B9B4;
    static constexpr uint32_t kBatchKeyCount = 0x0019B9B8;
    static constexpr uint32_t kBatchSet1 = 0x0019B9BC;  // drawn alpha-tested
    static constexpr uint32_t kBatchSet2 = 0x0019BA4C;  // drawn blended by the scene step
    static constexpr uint32_t kBatchSet3 = 0x0019BADC;  // projected elements of the shadow pass
    static constexpr uint32_t kBatchSet4 = 0x0019BB6C;  // filed, never drawn
    static constexpr uint32_t kBatchKeys = 0x0019BBFC;  // 36 material records
    static constexpr uint32_t kBatchSecondKeys = 0x0019BC8C;  // 36 second material records or 0
    static constexpr uint32_t kDebugWord = 0x0019BD1C;

    // Settings before the block: the shadow pass's projected elements.
    static constexpr uint32_t kProjectedLimit = 0x0018D800;  // f32 depth limit
    static constexpr uint32_t kProjectedOn = 0x0018D804;     // u8
};

struct SceneKey {
    static constexpr uint32_t kMaterial = 0x00;  // material record (0 for the additive list)
    static constexpr uint32_t kSecond = 0x04;    // second material record or 0
    static constexpr uint32_t kBytes = 8;
};

// A material record's +0x10 is a texture record, whose texture header lies
// at +0x2C.
constexpr uint32_t kMaterialTexture = 0x10;
constexpr uint32_t kTextureHeader = 0x2C;

struct SceneModelNode {
    static constexpr uint32_t kMatrix = 0x00;     // 16 f32
    static constexpr uint32_t kRecords = 0x40;    // 3 picked render records
    static constexpr uint32_t kRecordCount = 0x4C;
    static constexpr uint32_t kModel = 0x50;
    static constexpr uint32_t kNext = 0x54;
    static constexpr uint32_t kWaterHeight = 0x58;  // f32: the mirror plane
    static constexpr uint32_t kReflected = 0x5C;    // u8
    static constexpr uint32_t kBytes = 96;
};

struct SceneGroup {
    static constexpr uint32_t kKey = 0x00;  // i32, -1 when free
    static constexpr uint32_t kCount = 0x04;
    static constexpr uint32_t kObject = 0x08;
    static constexpr uint32_t kNext = 0x0C;
    static constexpr uint32_t kNodes = 0x10;
    static constexpr uint32_t kMaterial = 0x14;
    static constexpr uint32_t kBytes = 24;
};

struct SceneGroupNode {
    static constexpr uint32_t kMatrix = 0x00;
    static constexpr uint32_t kColour = 0x40;  // 4 f32
    static constexpr uint32_t kRecords = 0x50;
    static constexpr uint32_t kRecordCount = 0x5C;
    static constexpr uint32_t kNext = 0x60;
    static constexpr uint32_t kBytes = 112;
};

struct SceneBatchNode {
    static constexpr uint32_t kMatrix = 0x00;
    static constexpr uint32_t kWords = 0x40;  // four words handed on by value
    static constexpr uint32_t kNext = 0x50;
    static constexpr uint32_t kRecords = 0x54;
    static constexpr uint32_t kElement = 0x60;
    static constexpr uint32_t kOwner = 0x64;
    static constexpr uint32_t kWordB = 0x68;
    static constexpr uint32_t kWordC = 0x6C;
    static constexpr uint32_t kWordE = 0x70;
    static constexpr uint32_t kWordD = 0x74;
    static constexpr uint32_t kRecordCount = 0x78;
    static constexpr uint32_t kByte1 = 0x81;
    static constexpr uint32_t kByte2 = 0x82;
    static constexpr uint32_t kBytes = 144;
};

// A batch node's owner (a game object): the byte the batch routine is
// handed for kind 22.
struct BatchOwner {
    static constexpr uint32_t kKindByte = 0x42C;
    static constexpr uint32_t kByteKind = 22;
};

// The objects that get their own draw call in a frame.
struct SceneObjectTable {
    static constexpr uint32_t kCount = 0x0019BD24;
    static constexpr uint32_t kMatrices = 0x0019BD30;  // 36 x 64 bytes
    static constexpr uint32_t kNoMatrix = 0x0019C630;  // 36 bytes
    static constexpr uint32_t kObjects = 0x0019C654;   // 36 pointers
    static constexpr uint32_t kSlots = 36;
    static constexpr uint32_t kExcluded = 0x90;  // object byte: never listed
    static constexpr uint32_t kDraw = 0x24;      // object slot: (matrix or 0)
};

constexpr uint32_t kSceneShadowsOn = 0x0019BD20;
constexpr uint32_t kSceneDebugSwitch = 0x0019C6F0;  // u8: publish the counters once

// Per-frame pass counters, 18 dwords each.
struct SceneStats {
    static constexpr uint32_t kCurrent = 0x00410540;
    static constexpr uint32_t kPrevious = 0x004104F8;
    static constexpr uint32_t kWords = 18;
    static constexpr uint32_t kCharacters = 0x00;   // raised by the character code
    static constexpr uint32_t kModelNodes = 0x04;   // single- and two-material passes
    static constexpr uint32_t kGroupNodes = 0x08;
    static constexpr uint32_t kAdditiveNodes = 0x0C;
    static constexpr uint32_t kShadowCasters = 0x10;
    static constexpr uint32_t kThirdNodes = 0x14;
    static constexpr uint32_t kModelKeys = 0x18;    // model passes and groups with a material
    static constexpr uint32_t kThirdKeys = 0x1C;    // third-list and additive passes
    static constexpr uint32_t kWeapons = 0x20;      // raised by the weapon code
    static constexpr uint32_t kBatchNodes = 0x24;
    static constexpr uint32_t kBatchKeys = 0x30;
    static constexpr uint32_t kMirrored = 0x40;     // mirrored water copies
};

inline void scene_stat_add(uint32_t word) {
    const uint32_t at = SceneStats::kCurrent + word;
    wr32(at, rd32(at) + 1);
}

// Puts a node at the head of the list whose head word is at `head`.
inline void scene_link(uint32_t head, uint32_t node, uint32_t next_offset) {
    wr32(node + next_offset, rd32(head));
    wr32(head, node);
}

inline void scene_count_add(uint32_t word, int32_t delta) {
    wr32(word, rd32(word) + static_cast<uint32_t>(delta));
}

// A submission the pools cannot take is dropped: nothing linked, counters
// as they were; each full list is reported once.
enum class FullList { Key, ModelNode, Group, GroupNode };
void scene_list_full(FullList list);

// Copies a NearRecordPick's records (at most three) to `records` and
// returns the count stored.
uint32_t scene_copy_pick(uint32_t pick, uint32_t records);

// The frame of a profiled pass: ebp frame (aligned to 16 when asked) with
// `local_bytes` of locals below an exception record whose state word lies
// just under the aligned frame pointer, ebx, esi and edi saved, and the
// profile markers around the body.
struct ScenePassFrame {
    vavodo_frame f;
    uint32_t record;
};

constexpr uint32_t kSceneMarkBegin = 0x000E6080, kSceneMarkPhase = 0x000E60B0, kSceneMarkEnd = 0x000E6AC0;

inline void scene_pass_open(ScenePassFrame* p, uint32_t local_bytes, bool align16, uint32_t handler, uint32_t marker,
                            uint32_t return_address) {
    p->f = vavodo_frame{{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, local_bytes + 12,
                        align16 ? 1u : 0u, 0, 0, 0};
    vavodo_frame_enter(&p->f);
    p->record = p->f.local(local_bytes);
    vavodo_seh_link_at(p->record, handler, 0xFFFFFFFF);
    vavodo_icall(kSceneMarkBegin, return_address);
    vavodo_icall_args(kSceneMarkPhase, return_address + 1, {marker});
    vavodo_seh_state(p->record, 0);
}

inline void scene_pass_close(ScenePassFrame* p, uint32_t return_address) {
    vavodo_seh_state(p->record, 0xFFFFFFFF);
    vavodo_icall(kSceneMarkEnd, return_address);
    vavodo_seh_unlink(p->record);
    vavodo_frame_leave(&p->f, 0);
}

// The Direct3D words the passes write behind the library's back.
constexpr uint32_t kDirtyFlags = 0x0012418C;
constexpr uint32_t kFogEnableShadow = 0x00124500;
constexpr uint32_t kSecondTextureShadow = 0x0012452C;
inline void scene_dirty(uint32_t bits) { wr32(kDirtyFlags, rd32(kDirtyFlags) | bits); }
// Filters 2 and address modes 1 on a texture stage.
inline void scene_stage_defaults(uint32_t stage) {
    const uint32_t base = 0x00124190 + 0x80 * stage;
    wr32(base + 0x0C, 2);
    wr32(base + 0x10, 2);
    wr32(base + 0x14, 2);
    wr32(base + 0x00, 1);
    wr32(base + 0x04, 1);
}

// The fog constant into vertex register 4 when fog is on (the vector
// filled at `fog`, loaded from its copy at `fog_copy`), then the world view
// matrix, transposed at `w`, whose first two rows go to registers 6 and 7.
inline void scene_fog_and_view_constants(uint32_t fog, uint32_t fog_copy, uint32_t w, uint32_t return_address) {
    if (rd8(render::FogState::kOn)) {
        scene_dirty(render::FogState::kDirtyBit);
        wr32(kFogEnableShadow, 1);
        g_eax = fog;
        vavodo_call_cdecl(sub_000E1C20, return_address, {fog});
        guest_copy_words(fog_copy, fog, 4);
        g_ecx = 4;
        g_edx = fog_copy;
        vavodo_call(sub_00116A40, return_address + 1);
    }
    g_eax = w;
    vavodo_call_cdecl(sub_000445E0, return_address + 2, {w});
    vavodo_call_args(sub_000FF344, return_address + 3, {w, w});
    g_ecx = 6;
    g_edx = w;
    vavodo_call_args(sub_00116C30, return_address + 4, {8});
}

// The texture header of a material record.
inline uint32_t scene_texture(uint32_t material) { return rd32(material + kMaterialTexture); }

}  // namespace scene
