// The scene lists' pools: building the free lists, taking and filling a
// model node (which keeps its owner in touch with the water below), freeing
// a group, taking and filing batch nodes, and the small counters and
// switches other subsystems reach.
#include "guest/render/render_records.h"
#include "guest/scene/scene_lists.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kFrameSeconds = 0x004B8BA0;
constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kRippleDistance = 0x001702FC;
constexpr uint32_t kLargestF = 0x7F7FFFFF;
constexpr uint32_t kRippleStrength = 0x3E851EB8;  // 0.26
constexpr uint32_t kPickRoom = 0x28;

// The model's owner and the water fields it keeps between frames.
constexpr uint32_t kModelOwnerRecord = 0x550;
constexpr uint32_t kModelBoxMin = 0x5BC, kModelBoxMax = 0x5CC;
constexpr uint32_t kOwnerWaterHeight = 0x2C0, kOwnerWaterSurface = 0x2C4, kOwnerWaterCountdown = 0x2C8;
constexpr uint32_t kOwnerPosition = 0x58;  // slot: eax a pointer to (x, y)

// The counters the debug channel shows, in the order they are added, with
// their names in the image.
constexpr uint32_t kStatNames[18][2] = {
    {0x004104F8, 0x001714E0}, {0x004104FC, 0x001714D0}, {0x00410538, 0x001714B8}, {0x00410500, 0x001714A4},
    {0x00410504, 0x0017148C}, {0x00410508, 0x0017147C}, {0x0041050C, 0x00171468}, {0x00410510, 0x00171458},
    {0x00410514, 0x00171440}, {0x00410518, 0x00171430}, {0x0041051C, 0x00171424}, {0x00410520, 0x0017140C},
    {0x0041053C, 0x001713F4}, {0x00410528, 0x001713E4}, {0x00410524, 0x001713D0}, {0x0041052C, 0x001713BC},
    {0x00410530, 0x001713A8}, {0x00410534, 0x00171398},
};

void publish_stats() {
    for (uint32_t w = 0; w < SceneStats::kWords; w++) {
        wr32(SceneStats::kCurrent + 4 * w, 0);
        wr32(SceneStats::kPrevious + 4 * w, 0);
    }
    wr8(kSceneDebugSwitch, 0);
    for (const auto& s : kStatNames) vavodo_call_cdecl(sub_000E51B0, 0x0004FCD1, {2, s[1], 2, s[0]});
    vavodo_call_cdecl(sub_000E4D70, 0x0004FCD2, {0x0017137C, SceneLists::kDebugWord, 0, 128, 1, 0, 0});
    vavodo_call_cdecl(sub_000E4E00, 0x0004FCD3, {0x00171360, SceneLists::kProjectedOn});
    vavodo_call_cdecl(sub_000E4DC0, 0x0004FCD4,
                      {0x00171344, SceneLists::kProjectedLimit, vavodo_bits(10.0f), vavodo_bits(1000.0f), kOneBits});
}

// Chains `count` records of `stride` bytes from `first` through `next`.
void chain(uint32_t first, uint32_t count, uint32_t stride, uint32_t next) {
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t node = first + stride * i;
        wr32(node + next, i + 1 < count ? node + stride : 0);
    }
}

void zero_words(uint32_t at, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) wr32(at + 4 * i, 0);
}

// |a - b| above the limit, in the x87's double precision.
bool apart(float a, float b, float limit) {
    const double d = static_cast<double>(a) - static_cast<double>(b);
    return (d < 0 ? -d : d) > static_cast<double>(limit);
}

// Keeps the owner's water height and surface current; true when the model
// gets a mirrored copy.
bool follow_water(uint32_t owner, uint32_t model, uint32_t x, uint32_t y, uint32_t z) {
    wrf(owner + kOwnerWaterCountdown,
        vavodo_f32(static_cast<double>(rdf(owner + kOwnerWaterCountdown)) - static_cast<double>(rdf(kFrameSeconds))));
    vavodo_call(sub_00049630, 0x000500F2);
    if ((g_eax & 0xFF) == 0) {
        wr32(owner + kOwnerWaterSurface, 0);
    } else if (rdf(owner + kOwnerWaterCountdown) < rdf(kZero)) {
        wr32(owner + kOwnerWaterHeight, kLargestF);
        const uint32_t mark = g_esp;
        const uint32_t point = vavodo_locals(16, 4);
        wr32(point, x);
        wr32(point + 4, y);
        wr32(point + 8, z);
        wr32(point + 12, kOneBits);
        const double fx = rdf(point), fy = rdf(point + 4);
        const auto edge = [&](double base, uint32_t field) {
            return vavodo_bits(vavodo_f32(base + static_cast<double>(rdf(model + field))));
        };
        vavodo_call_cdecl(sub_000494B0, 0x000500F3,
                          {owner + kOwnerWaterHeight, point, edge(fx, kModelBoxMin), edge(fy, kModelBoxMin + 4),
                           edge(fx, kModelBoxMax), edge(fy, kModelBoxMax + 4), rd32(owner + kOwnerWaterSurface)});
        wr32(owner + kOwnerWaterSurface, g_eax);
        vavodo_locals_release(mark);
        vavodo_call(sub_000F8980, 0x000500F4);
        wrf(owner + kOwnerWaterCountdown, vavodo_f32(vavodo_fpop()));
    }
    return rd32(owner + kOwnerWaterSurface) != 0;
}

}  // namespace

namespace scene {

uint32_t scene_copy_pick(uint32_t pick, uint32_t records) {
    uint32_t count = rd32(pick + render::NearList::kCount);
    if (count > render::NearList::kPairs) {
        VAVODO_LOG_ONCE("[SCENE] pick of %u records, three kept\n", count);
        count = render::NearList::kPairs;
    }
    for (uint32_t k = 0; k < count; k++) wr32(records + 4 * k, rd32(pick + render::NearList::kRecords + 4 * k));
    return count;
}

}  // namespace scene

// ecx the block: builds the free lists of every pool and empties the
// lists; publishes the counters once when the debug switch is set.
void sub_0004FCD0() {
    if (rd8(kSceneDebugSwitch) != 0) publish_stats();
    chain(SceneLists::kModelNodes, SceneLists::kModelNodeCount, SceneModelNode::kBytes, SceneModelNode::kNext);
    for (uint32_t i = 0; i < SceneLists::kModelNodeCount; i++) {
        const uint32_t node = SceneLists::kModelNodes + SceneModelNode::kBytes * i;
        wr32(node + SceneModelNode::kRecordCount, 0);
        wr32(node + SceneModelNode::kModel, 0);
    }
    wr32(SceneLists::kModelFree, SceneLists::kModelNodes);
    wr32(SceneLists::kModelInUse, 0);
    wr32(SceneLists::kKeyCount, 0);

    chain(SceneLists::kGroups, SceneLists::kGroupCount, SceneGroup::kBytes, SceneGroup::kNext);
    for (uint32_t i = 0; i < SceneLists::kGroupCount; i++) {
        const uint32_t group = SceneLists::kGroups + SceneGroup::kBytes * i;
        wr32(group + SceneGroup::kKey, 0xFFFFFFFF);
        wr32(group + SceneGroup::kObject, 0);
        wr32(group + SceneGroup::kNodes, 0);
        wr32(group + SceneGroup::kMaterial, 0);
    }
    wr32(SceneLists::kGroupFree, SceneLists::kGroups);

    chain(SceneLists::kGroupNodes, SceneLists::kGroupNodeCount, SceneGroupNode::kBytes, SceneGroupNode::kNext);
    for (uint32_t i = 0; i < SceneLists::kGroupNodeCount; i++)
        wr32(SceneLists::kGroupNodes + SceneGroupNode::kBytes * i + SceneGroupNode::kRecordCount, 0);
    wr32(SceneLists::kGroupNodeFree, SceneLists::kGroupNodes);
    wr32(SceneLists::kGroupNodesInUse, 0);
    wr32(SceneLists::kOpenGroups, 0);

    chain(SceneLists::kBatchNodes, SceneLists::kBatchNodeCount, SceneBatchNode::kBytes, SceneBatchNode::kNext);
    for (uint32_t i = 0; i < SceneLists::kBatchNodeCount; i++) {
        const uint32_t node = SceneLists::kBatchNodes + SceneBatchNode::kBytes * i;
        wr32(node + SceneBatchNode::kElement, 0);
        wr32(node + SceneBatchNode::kRecordCount, 0);
    }
    wr32(SceneLists::kBatchFree, SceneLists::kBatchNodes);
    wr32(SceneLists::kBatchInUse, 0);
    wr32(SceneLists::kBatchKeyCount, 0);

    for (uint32_t list : {SceneLists::kSingleList, SceneLists::kTwoList, SceneLists::kThirdList,
                          SceneLists::kShadowList, SceneLists::kAdditiveList})
        zero_words(list, SceneLists::kKeys);
    zero_words(SceneLists::kKeyTable, 2 * SceneLists::kKeys);
    for (uint32_t set : {SceneLists::kBatchSet1, SceneLists::kBatchSet2, SceneLists::kBatchSet3,
                         SceneLists::kBatchSet4, SceneLists::kBatchKeys})
        zero_words(set, SceneLists::kKeys);
    vavodo_ret();
}

// (key, matrix, model, pick) cdecl: eax a model node off the free list,
// filled; the caller has checked that one is free.
void sub_000500F0() {
    const uint32_t matrix = vavodo_arg(1), model = vavodo_arg(2), pick = vavodo_arg(3);
    const uint32_t node = rd32(SceneLists::kModelFree);
    wr32(SceneLists::kModelFree, rd32(node + SceneModelNode::kNext));
    guest_copy_words(node + SceneModelNode::kMatrix, matrix, 16);
    wr32(node + SceneModelNode::kModel, model);
    const uint32_t x = rd32(matrix + 0x30), y = rd32(matrix + 0x34), z = rd32(matrix + 0x38);
    const uint32_t owner = rd32(rd32(model + kModelOwnerRecord));
    if (owner != 0 && (rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        const bool in_water = follow_water(owner, model, x, y, z);
        wr8(node + SceneModelNode::kReflected, in_water ? 1 : 0);
        wr32(node + SceneModelNode::kWaterHeight, rd32(owner + kOwnerWaterHeight));
    } else {
        wr8(node + SceneModelNode::kReflected, 0);
    }
    if (rd8(node + SceneModelNode::kReflected)) {
        vavodo_vcall(owner, kOwnerPosition, 0x000500F5);
        const uint32_t p = g_eax;
        const float limit = rdf(kRippleDistance);
        if (apart(rdf(p), rdf(matrix + 0x30), limit) || apart(rdf(p + 4), rdf(matrix + 0x34), limit))
            vavodo_call_cdecl(sub_0004A470, 0x000500F6, {x, y, kRippleStrength});
    }
    wr32(node + SceneModelNode::kRecordCount, scene_copy_pick(pick, node + SceneModelNode::kRecords));
    g_eax = node;
    vavodo_ret();
}

// (group) cdecl: the group's nodes and the group go back to their free
// lists; the group keeps its old node word.
void sub_00050090() {
    const uint32_t group = vavodo_arg(0);
    for (uint32_t node = rd32(group + SceneGroup::kNodes); node != 0;) {
        const uint32_t after = rd32(node + SceneGroupNode::kNext);
        scene_link(SceneLists::kGroupNodeFree, node, SceneGroupNode::kNext);
        scene_count_add(SceneLists::kGroupNodesInUse, -1);
        scene_count_add(group + SceneGroup::kCount, -1);
        node = after;
    }
    scene_link(SceneLists::kGroupFree, group, SceneGroup::kNext);
    scene_count_add(SceneLists::kGroupsInUse, -1);
    vavodo_ret();
}

// (key, element, b, c, d, matrix or 0, owner, e, words, pick, byte1, byte2)
// cdecl: eax a filled batch node, or 0 when none is free.
void sub_000502E0() {
    const uint32_t node = rd32(SceneLists::kBatchFree);
    if (node == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    wr32(SceneLists::kBatchFree, rd32(node + SceneBatchNode::kNext));
    const uint32_t matrix = vavodo_arg(5), words = vavodo_arg(8);
    wr32(node + SceneBatchNode::kElement, vavodo_arg(1));
    wr32(node + SceneBatchNode::kWordD, vavodo_arg(4));
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t identity = (i % 5 == 0) ? kOneBits : 0;
        wr32(node + SceneBatchNode::kMatrix + 4 * i, matrix != 0 ? rd32(matrix + 4 * i) : identity);
    }
    wr32(node + SceneBatchNode::kOwner, vavodo_arg(6));
    wr32(node + SceneBatchNode::kWordB, vavodo_arg(2));
    wr32(node + SceneBatchNode::kWordC, vavodo_arg(3));
    wr32(node + SceneBatchNode::kWordE, vavodo_arg(7));
    guest_copy_words(node + SceneBatchNode::kWords, words, 4);
    wr32(node + SceneBatchNode::kRecordCount, scene_copy_pick(vavodo_arg(9), node + SceneBatchNode::kRecords));
    wr8(node + SceneBatchNode::kByte1, vavodo_arg(10) & 0xFF);
    wr8(node + SceneBatchNode::kByte2, vavodo_arg(11) & 0xFF);
    g_eax = node;
    vavodo_ret();
}

namespace {

bool batch_pool_used_up() { return rd32(SceneLists::kBatchInUse) == SceneLists::kBatchNodeCount; }

// A batch node from sub_000502E0 at the head of the set's entry k.
uint32_t file_batch_node(uint32_t set, uint32_t k, std::initializer_list<uint32_t> fill, uint32_t return_address) {
    vavodo_call_cdecl(sub_000502E0, return_address, fill);
    const uint32_t node = g_eax;
    if (node != 0) {
        scene_link(set + 4 * k, node, SceneBatchNode::kNext);
        scene_count_add(SceneLists::kBatchInUse, 1);
    }
    return node;
}

uint32_t empty_pick(uint32_t return_address) {
    const uint32_t pick = vavodo_locals(kPickRoom, 4);
    g_ecx = pick;
    vavodo_call(sub_00022C80, return_address);
    return pick;
}

}  // namespace

// (element, owner, a3, matrix or 0, a5, words, material, a8, a9, second
// material, pick source, flags byte, byte1, byte2) cdecl: files the element
// under the material's batch key into the first (flag 1), second (flag 8)
// and third (flag 4, when the element asks for it) batch sets.
void sub_000503D0() {
    uint32_t a[14];
    for (uint32_t i = 0; i < 14; i++) a[i] = vavodo_arg(i);
    const uint32_t element = a[0], owner = a[1], material = a[6], second = a[9], source = a[10];
    const uint32_t flags = a[11] & 0xFF;
    const uint32_t mark = g_esp;
    const uint32_t pick = empty_pick(0x000503D1);
    if (rd32(owner + game_object::kHolder) == 0) {
        for (uint32_t e = rd32(source); e != 0; e = rd32(e)) {
            g_ecx = pick;
            vavodo_call_args(sub_00022CB0, 0x000503D2,
                             {rd32(owner + game_object::kPosition), rd32(owner + game_object::kPosition + 4),
                              rd32(owner + game_object::kPosition + 8), rd32(owner + game_object::kPosition + 12),
                              rd32(e + 4) + 0x30, 2});
        }
    }
    const uint32_t count = rd32(SceneLists::kBatchKeyCount);
    uint32_t k = 0;
    while (static_cast<int32_t>(k) < static_cast<int32_t>(count) && rd32(SceneLists::kBatchKeys + 4 * k) != material)
        k++;
    if (static_cast<int32_t>(k) >= static_cast<int32_t>(count)) {
        if (count == SceneLists::kKeys) {
            vavodo_locals_release(mark);
            vavodo_ret();
            return;
        }
        wr32(SceneLists::kBatchSecondKeys + 4 * count, second);
        wr32(SceneLists::kBatchKeys + 4 * count, material);
        k = count;
        wr32(SceneLists::kBatchKeyCount, count + 1);
    }
    const std::initializer_list<uint32_t> fill = {k, element, a[7], a[8], a[2], a[3], owner, a[4], a[5], pick,
                                                  a[12], a[13]};
    if (!batch_pool_used_up() && (flags & 1)) file_batch_node(SceneLists::kBatchSet1, k, fill, 0x000503D3);
    if (!batch_pool_used_up() && (flags & 8)) file_batch_node(SceneLists::kBatchSet2, k, fill, 0x000503D4);
    if (!batch_pool_used_up() && (flags & 4)) {
        g_ecx = element;
        vavodo_call(sub_0003D990, 0x000503D5);
        if (g_eax & 0xFF) file_batch_node(SceneLists::kBatchSet3, k, fill, 0x000503D6);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (element, owner, a3, matrix or 0, words, second material) cdecl: every
// call opens a batch key and files one node into the fourth set; eax the
// node, 0, or 36 when the key table is full.
void sub_000505F0() {
    const uint32_t element = vavodo_arg(0), owner = vavodo_arg(1), a3 = vavodo_arg(2), matrix = vavodo_arg(3);
    const uint32_t words = vavodo_arg(4), second = vavodo_arg(5);
    const uint32_t mark = g_esp;
    const uint32_t pick = empty_pick(0x000505F1);
    const uint32_t count = rd32(SceneLists::kBatchKeyCount);
    uint32_t node = SceneLists::kKeys;
    if (count != SceneLists::kKeys) {
        wr32(SceneLists::kBatchSecondKeys + 4 * count, second);
        wr32(SceneLists::kBatchKeys + 4 * count, 0);
        wr32(SceneLists::kBatchKeyCount, count + 1);
        node = 0;
        if (!batch_pool_used_up())
            node = file_batch_node(SceneLists::kBatchSet4, count,
                                   {count, element, 0, 0, a3, matrix, owner, kOneBits, words, pick, 1, 1}, 0x000505F2);
    }
    vavodo_locals_release(mark);
    g_eax = node;
    vavodo_ret();
}

// al = 1 while fewer than 30 batch nodes are free (signed); the upper bytes
// of eax keep the difference.
void sub_000505D0() {
    const uint32_t left = SceneLists::kBatchNodeCount - rd32(SceneLists::kBatchInUse);
    g_eax = (left & 0xFFFFFF00u) | (static_cast<int32_t>(left) < 30 ? 1u : 0u);
    vavodo_ret();
}

// (value) cdecl: the shadow switch = its low byte; eax the same.
void sub_000506A0() {
    const uint32_t value = vavodo_arg(0) & 0xFF;
    wr32(kSceneShadowsOn, value);
    g_eax = value;
    vavodo_ret();
}

void sub_0004FCB0() {
    scene_stat_add(SceneStats::kCharacters);
    vavodo_ret();
}

void sub_0004FCC0() {
    scene_stat_add(SceneStats::kWeapons);
    vavodo_ret();
}
