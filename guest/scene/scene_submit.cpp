// Filing into the scene lists during a frame: models (with their additive,
// third-list and shadow copies), weapon groups, the per-frame object table
// and its draw, and the reset that empties every list after a scene step.
#include "guest/render/render_records.h"
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kObjectTableHandler = 0x001080F8;
constexpr uint32_t kMarkBegin = 0x000E6080, kMarkPhase = 0x000E60B0, kMarkEnd = 0x000E6AC0;
constexpr uint32_t kPickRoom = 0x28;  // the pick's stack room

uint32_t key_count() { return rd32(SceneLists::kKeyCount); }

// The key index of (material, second), or -1 when it is not in the table.
int32_t find_key(uint32_t material, uint32_t second) {
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(key_count()); k++) {
        const uint32_t key = SceneLists::kKeyTable + SceneKey::kBytes * k;
        if (rd32(key + SceneKey::kMaterial) == material && rd32(key + SceneKey::kSecond) == second)
            return static_cast<int32_t>(k);
    }
    return -1;
}

// Appends a key; false (reported) when the table is full.
bool open_key(uint32_t material, uint32_t second, uint32_t* k) {
    const uint32_t count = key_count();
    if (count >= SceneLists::kKeys) {
        scene_list_full(FullList::Key);
        return false;
    }
    const uint32_t key = SceneLists::kKeyTable + SceneKey::kBytes * count;
    wr32(key + SceneKey::kMaterial, material);
    wr32(key + SceneKey::kSecond, second);
    wr32(SceneLists::kKeyCount, count + 1);
    *k = count;
    return true;
}

// Lists the object in the table unless it is there already, the table is
// full or the object excludes itself; a null matrix marks the slot.
void register_object(uint32_t matrix, uint32_t object) {
    const uint32_t count = rd32(SceneObjectTable::kCount);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(count); i++) {
        if (rd32(SceneObjectTable::kObjects + 4 * i) == object) {
            g_eax = i;
            return;
        }
    }
    if (static_cast<int32_t>(count) > 35 || rd8(object + SceneObjectTable::kExcluded) != 0) return;
    if (matrix != 0) {
        guest_copy_words(SceneObjectTable::kMatrices + 64 * count, matrix, 16);
    }
    wr8(SceneObjectTable::kNoMatrix + count, matrix == 0 ? 1 : 0);
    wr32(SceneObjectTable::kObjects + 4 * count, object);
    wr32(SceneObjectTable::kCount, count + 1);
}

// Takes a model node for the key and puts it at the head of `list`'s entry.
void file_model_node(uint32_t list, uint32_t k, uint32_t matrix, uint32_t model, uint32_t pick,
                     uint32_t return_address) {
    vavodo_call_cdecl(sub_000500F0, return_address, {k, matrix, model, pick});
    scene_link(list + 4 * k, g_eax, SceneModelNode::kNext);
    scene_count_add(SceneLists::kModelInUse, 1);
}

// Takes a group node off the free list, filled with the matrix and colour.
uint32_t take_group_node(uint32_t matrix, uint32_t colour) {
    const uint32_t node = rd32(SceneLists::kGroupNodeFree);
    wr32(SceneLists::kGroupNodeFree, rd32(node + SceneGroupNode::kNext));
    scene_count_add(SceneLists::kGroupNodesInUse, 1);
    wr32(node + SceneGroupNode::kNext, 0);
    guest_copy_words(node + SceneGroupNode::kMatrix, matrix, 16);
    guest_copy_words(node + SceneGroupNode::kColour, colour, 4);
    return node;
}

void empty_lists(uint32_t list, uint32_t count, uint32_t next, uint32_t free_head, uint32_t in_use) {
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(count); k++) {
        const uint32_t head = list + 4 * k;
        for (uint32_t node = rd32(head); node != 0;) {
            const uint32_t after = rd32(node + next);
            wr32(node + next, rd32(free_head));
            wr32(free_head, node);
            scene_count_add(in_use, -1);
            node = after;
        }
        wr32(head, 0);
    }
}

}  // namespace

namespace scene {

void scene_list_full(FullList list) {
    switch (list) {
    case FullList::Key: VAVODO_LOG_ONCE("[SCENE] %s list full\n", "key"); break;
    case FullList::ModelNode: VAVODO_LOG_ONCE("[SCENE] %s list full\n", "model node"); break;
    case FullList::Group: VAVODO_LOG_ONCE("[SCENE] %s list full\n", "group"); break;
    case FullList::GroupNode: VAVODO_LOG_ONCE("[SCENE] %s list full\n", "group node"); break;
    }
}

}  // namespace scene

// (model, matrix, material, second material, flags byte, pick source) cdecl:
// files the model into the first or second list (flag 2), the third list
// (flag 8) and, while shadows are on, the shadow list (flag 4), each copy a
// node of its own; at 64 nodes in use it returns at once, unregistered.
void sub_00052090() {
    const uint32_t model = vavodo_arg(0), matrix = vavodo_arg(1), material = vavodo_arg(2);
    const uint32_t second = vavodo_arg(3), flags = vavodo_arg(4) & 0xFF, source = vavodo_arg(5);
    const uint32_t mark = g_esp;
    const uint32_t pick = vavodo_locals(kPickRoom, 4);
    g_ecx = pick;
    vavodo_call(sub_00022C80, 0x00052091);
    const uint32_t x = rd32(matrix + 0x30), y = rd32(matrix + 0x34), z = rd32(matrix + 0x38);
    for (uint32_t e = rd32(source); e != 0; e = rd32(e)) {
        g_ecx = pick;
        vavodo_call_args(sub_00022CB0, 0x00052092, {x, y, z, kOneBits, rd32(e + 4) + 0x30, 3});
    }
    const int32_t found = find_key(material, second);
    uint32_t k = static_cast<uint32_t>(found);
    if (found < 0 && !open_key(material, second, &k)) {
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }
    const auto full = [] { return rd32(SceneLists::kModelInUse) == SceneLists::kModelNodeCount; };
    struct Copy {
        uint32_t flag, list;
        bool wanted;
    };
    const Copy copies[3] = {
        {2, second != 0 ? SceneLists::kTwoList : SceneLists::kSingleList, true},
        {8, SceneLists::kThirdList, true},
        {4, SceneLists::kShadowList, rd32(kSceneShadowsOn) != 0},
    };
    for (uint32_t c = 0; c < 3; c++) {
        if (!(flags & copies[c].flag) || !copies[c].wanted) continue;
        if (full()) {
            vavodo_locals_release(mark);
            vavodo_ret();
            return;
        }
        file_model_node(copies[c].list, k, matrix, model, pick, 0x00052093 + c);
    }
    vavodo_call_cdecl(sub_00051EA0, 0x00052096, {matrix, model});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (model, matrix, material) cdecl: every call opens a key of its own
// (no material, the argument as second) in the additive list.
void sub_00052230() {
    const uint32_t model = vavodo_arg(0), matrix = vavodo_arg(1), material = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t pick = vavodo_locals(kPickRoom, 4);
    g_ecx = pick;
    vavodo_call(sub_00022C80, 0x00052231);
    uint32_t k = 0;
    if (rd32(SceneLists::kModelFree) == 0) {
        scene_list_full(FullList::ModelNode);
    } else if (open_key(0, material, &k)) {
        file_model_node(SceneLists::kAdditiveList, k, matrix, model, pick, 0x00052232);
        vavodo_call_cdecl(sub_00051EA0, 0x00052233, {matrix, model});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (key, object, matrix, material, unread word, colour) cdecl: adds a node
// to the open group of the key, opening the group (and listing its object
// without a matrix) when there is none.
void sub_00051F20() {
    const uint32_t key = vavodo_arg(0), object = vavodo_arg(1), matrix = vavodo_arg(2);
    const uint32_t material = vavodo_arg(3), colour = vavodo_arg(5);
    uint32_t group = rd32(SceneLists::kOpenGroups);
    while (group != 0 && rd32(group + SceneGroup::kKey) != key) group = rd32(group + SceneGroup::kNext);
    if (rd32(SceneLists::kGroupNodeFree) == 0) {
        scene_list_full(FullList::GroupNode);
        vavodo_ret();
        return;
    }
    if (group == 0) {
        group = rd32(SceneLists::kGroupFree);
        if (group == 0) {
            scene_list_full(FullList::Group);
            vavodo_ret();
            return;
        }
        wr32(SceneLists::kGroupFree, rd32(group + SceneGroup::kNext));
        wr32(group + SceneGroup::kMaterial, material);
        wr32(group + SceneGroup::kCount, 0);
        scene_count_add(SceneLists::kGroupsInUse, 1);
        wr32(group + SceneGroup::kKey, key);
        wr32(group + SceneGroup::kObject, object);
        scene_link(SceneLists::kOpenGroups, group, SceneGroup::kNext);
        const uint32_t node = take_group_node(matrix, colour);
        wr32(group + SceneGroup::kNodes, node);
        wr32(group + SceneGroup::kCount, 1);
        register_object(0, object);
        vavodo_ret();
        return;
    }
    const uint32_t node = take_group_node(matrix, colour);
    scene_link(group + SceneGroup::kNodes, node, SceneGroupNode::kNext);
    scene_count_add(group + SceneGroup::kCount, 1);
    vavodo_ret();
}

// (matrix or 0, object) cdecl: lists the object once per frame; eax its
// index when it was listed already.
void sub_00051EA0() {
    register_object(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// Every listed object draws itself through its slot +0x24 with its matrix
// (0 for one listed without).
void sub_00051E10() {
    const uint32_t record = vavodo_seh_link(kObjectTableHandler, 0xFFFFFFFF);
    vavodo_icall(kMarkBegin, 0x00051E11);
    vavodo_icall_args(kMarkPhase, 0x00051E12, {14});
    vavodo_seh_state(record, 0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SceneObjectTable::kCount)); i++) {
        const uint32_t object = rd32(SceneObjectTable::kObjects + 4 * i);
        const uint32_t matrix = rd8(SceneObjectTable::kNoMatrix + i) ? 0 : SceneObjectTable::kMatrices + 64 * i;
        vavodo_vcall_args(object, SceneObjectTable::kDraw, 0x00051E13, {matrix});
    }
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_icall(kMarkEnd, 0x00051E14);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}

// Empties every model and batch list onto the free lists and clears the
// key counts and the object table; groups are the group pass's to free.
void sub_00051B20() {
    const uint32_t model_lists[5] = {SceneLists::kSingleList, SceneLists::kTwoList, SceneLists::kShadowList,
                                     SceneLists::kAdditiveList, SceneLists::kThirdList};
    for (uint32_t list : model_lists)
        empty_lists(list, key_count(), SceneModelNode::kNext, SceneLists::kModelFree, SceneLists::kModelInUse);
    const uint32_t batch_sets[4] = {SceneLists::kBatchSet1, SceneLists::kBatchSet2, SceneLists::kBatchSet3,
                                    SceneLists::kBatchSet4};
    for (uint32_t set : batch_sets)
        empty_lists(set, rd32(SceneLists::kBatchKeyCount), SceneBatchNode::kNext, SceneLists::kBatchFree,
                    SceneLists::kBatchInUse);
    wr32(SceneLists::kKeyCount, 0);
    wr32(SceneLists::kBatchKeyCount, 0);
    wr32(SceneObjectTable::kCount, 0);
    vavodo_ret();
}
