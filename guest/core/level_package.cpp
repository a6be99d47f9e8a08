// The level package load: a first pass over the package directory builds and
// registers the level's resources and loads the world, scripts, effects,
// fonts, targeting records and data tables; a second pass turns placement
// records into objects through their kinds' factories and attaches extra
// data to resources; then the player is chosen and every object started.
#include "guest/app/package_area.h"
#include "guest/core/database_walk.h"
#include "guest/script/script_state.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kFactory = 0x4B8328, kCamera = 0x43B164;
const uint32_t kRegistry = 0x2784, kCutsceneScene = 0x480C;
const uint32_t kCount = 128, kSlots = 132, kSlotCount = 2048, kSlotMask = 0x7FF;
const uint32_t kListA = 0x4105D0, kListB = 0x410A60, kTargetTable = 0x41F428, kActorRegistry = 0x43C5E8;
const uint32_t kSpecial905 = 0x4ACF94, kSpecialId = 15;

// Statistics words.
const uint32_t kStatWord4 = 0x8D248C, kStatEntries = 0x8D2490, kStatWorldSize = 0x8D2494;
const uint32_t kStat100 = 0x8D2498, kStat150 = 0x8D24A0, kStat200 = 0x8D24A8, kStat300 = 0x8D24B0,
               kStat750 = 0x8D24B8, kStat350 = 0x8D24C0, kStat950Size = 0x8D24C8, kStat500 = 0x8D24CC,
               kStat400Size = 0x8D24D4, kStatPoolTop = 0x8D24E0;

// Texts.
const uint32_t kStartText = 0x184A3C, kEndText = 0x184A30, kKindOutOfRange = 0x1849E0;

// Jump tables inside the guest code.
const uint32_t kKindTable = 0xF5DC4, kKinds = 33;
const uint32_t kChunkLabelIndex = 0xF6608, kChunkLabels = 0xF65EC;

const uint32_t kPass1Mask = 0xFFFFCFFF;

uint32_t rd_add(uint32_t a, uint32_t v) {
    wr32(a, rd32(a) + v);
    return rd32(a);
}

// A call whose stack arguments the callee may or may not remove: the stack
// is put back where it was before the pushes.
void call_balanced(vavodo_fn f, uint32_t ra, std::initializer_list<uint32_t> args) {
    const uint32_t before = g_esp;
    vavodo_call_args(f, ra, args);
    g_esp = before;
}

// Package directory accessors: (index, 0), the caller removes them.
uint32_t directory(vavodo_fn f, uint32_t index, uint32_t ra) {
    vavodo_call_cdecl(f, ra, {index, 0});
    return g_eax;
}

// A ResourceFactory method: eax the resource.
uint32_t factory_call(uint32_t slot, std::initializer_list<uint32_t> args, uint32_t ra) {
    const uint32_t factory = rd32(kFactory);
    const uint32_t before = g_esp;
    for (auto it = args.end(); it != args.begin();) vavodo_push32(*--it);
    vavodo_vcall(factory, 4 * slot, ra);
    g_esp = before;
    return g_eax;
}

// Links the resource at the head of a registry bucket through its link word,
// raises the count and files the link word's address in the id table. A full
// id table leaves the resource linked and counted but unfiled.
void register_resource(uint32_t record, uint32_t resource, uint32_t link_at, uint32_t id_at, uint32_t bucket,
                       uint32_t id, uint32_t ra) {
    const uint32_t registry = record + kRegistry;
    const uint32_t link = resource + link_at;
    wr32(resource + id_at, id);
    g_ecx = link;
    vavodo_call_args(sub_00097AD0, ra, {rd32(registry + 4 * bucket)});
    wr32(registry + 4 * bucket, link);
    wr16(registry + kCount, static_cast<uint16_t>(rd16(registry + kCount) + 1));
    uint32_t slot = id & kSlotMask;
    for (uint32_t n = 0; n < kSlotCount; n++, slot = (slot + 1) & kSlotMask) {
        if (rd32(registry + kSlots + 4 * slot) == 0) {
            wr32(registry + kSlots + 4 * slot, link);
            return;
        }
    }
    VAVODO_LOG_ONCE("[LEVEL] resource id table full: resource %u linked but not filed\n", id);
}

// A resource chunk whose factory built nothing has nothing to register.
bool built(uint32_t resource, uint32_t type, uint32_t id) {
    if (resource) return true;
    VAVODO_LOG_ONCE("[LEVEL] resource chunk of type %u (id %u) built nothing: skipped\n", type, id);
    return false;
}

// The bytes a script image chunk may span: the directory's size when it
// gives one, else (as always in this game, whose size answer is 0) the rest
// of the package from the chunk's data.
uint32_t script_chunk_bytes(uint32_t data, uint32_t size) {
    uint32_t rest = 0;
    if (size == 0 && !app::in_level_package(data, rest)) return 0;
    return size != 0 ? size : rest;
}

// One chunk of the first pass.
void first_pass_chunk(uint32_t record, uint32_t type, uint32_t data, uint32_t id, uint32_t size) {
    auto counted = [&](uint32_t count_at) {
        rd_add(count_at, 1);
        rd_add(count_at + 4, size);
    };
    auto simple_resource = [&](uint32_t slot, uint32_t bucket, uint32_t count_at, uint32_t ra) {
        const uint32_t r = factory_call(slot, {data}, ra);
        if (!built(r, type, id)) return;
        register_resource(record, r, 0, 4, bucket, id, ra + 1);
        counted(count_at);
    };
    auto node_at_4_resource = [&](uint32_t ra) -> uint32_t {
        const uint32_t r = factory_call(11, {data, id, 0}, ra);
        if (!built(r, type, id)) return 0;
        register_resource(record, r, 4, 8, 0, id, ra + 1);
        counted(kStat300);
        return r;
    };
    switch (type) {
    case 0:
        call_balanced(sub_000447E0, 0x000F5E60, {data});
        vavodo_call(sub_00042AB0, 0x000F5E61);
        vavodo_call(sub_00042600, 0x000F5E62);
        vavodo_call(sub_0004DF10, 0x000F5E63);
        wr32(kStatWorldSize, size);
        break;
    case 100: simple_resource(5, 2, kStat100, 0x000F5E64); break;
    case 150: simple_resource(6, 3, kStat150, 0x000F5E66); break;
    case 200: simple_resource(7, 1, kStat200, 0x000F5E68); break;
    case 300: node_at_4_resource(0x000F5E6A); break;
    case 350:
    case 351:
    case 352: counted(kStat350); break;
    case 400:
        script::script_image_extent(data, script_chunk_bytes(data, size));
        vavodo_call_cdecl(sub_0009F1A0, 0x000F5E6C, {data});
        rd_add(kStat400Size, size);
        break;
    case 700: vavodo_call_cdecl(sub_00036740, 0x000F5E6D, {data}); break;
    case 750: simple_resource(8, 6, kStat750, 0x000F5E6E); break;
    case 800: vavodo_call_cdecl(sub_0003F180, 0x000F5E70, {id, data, 0}); break;
    case 905: {
        const uint32_t r = factory_call(9, {data}, 0x000F5E71);
        if (!built(r, type, id)) break;
        wr32(r + 4, id);
        if (id == kSpecialId) wr32(kSpecial905, r);
        else register_resource(record, r, 0, 4, 7, id, 0x000F5E72);
        break;
    }
    case 950:
        g_ecx = kTargetTable;
        vavodo_call_args(sub_0005DC10, 0x000F5E73, {data});
        rd_add(kStat950Size, size);
        break;
    case 960:
        call_balanced(sub_0006D220, 0x000F5E74, {});
        call_balanced(sub_0006D2A0, 0x000F5E75, {data});
        break;
    case 970:
        call_balanced(sub_0006D480, 0x000F5E76, {});
        call_balanced(sub_0006D490, 0x000F5E77, {data});
        break;
    case 980:
        call_balanced(sub_0006D730, 0x000F5E78, {});
        call_balanced(sub_0006D7B0, 0x000F5E79, {data});
        break;
    case 1400: {
        const uint32_t r = node_at_4_resource(0x000F5E7A);
        if (r) vavodo_call_cdecl(sub_0004DF40, 0x000F5E7C, {id, rd32(r + 0x10)});
        break;
    }
    default:
        if (type >= 906 && type <= 940) {
            const uint32_t label = rd32(kChunkLabels + 4 * rd8(kChunkLabelIndex + (type - 906)));
            auto data_table = [&](vavodo_fn clear, vavodo_fn load, uint32_t ra) {
                call_balanced(clear, ra, {});
                call_balanced(load, ra + 1, {data});
            };
            auto labelled_resource = [&](uint32_t bucket, uint32_t ra) {
                if (id == kSpecialId) return;
                const uint32_t r = factory_call(9, {data}, ra);
                if (!built(r, type, id)) return;
                register_resource(record, r, 0, 4, bucket, id, ra + 1);
            };
            switch (label) {
            case 0xF6219: labelled_resource(8, 0x000F5E7D); break;
            case 0xF625E: labelled_resource(9, 0x000F5E7F); break;
            case 0xF62A3: data_table(sub_0006C1F0, sub_0006C270, 0x000F5E81); break;
            case 0xF62B6: data_table(sub_0006D970, sub_0006D9F0, 0x000F5E83); break;
            case 0xF62C9: data_table(sub_0006BE20, sub_0006BF00, 0x000F5E85); break;
            case 0xF62DC: data_table(sub_0006CD50, sub_0006CE30, 0x000F5E87); break;
            case 0xF63CD: break;
            default: vavodo_icall(label, 0x000F5E89); break;
            }
        }
        break;
    }
}

}  // namespace

// ecx the record: builds the level from the loaded package; eax what the
// debug-value publish answered; pops 0.
void sub_000F5E50_gen() {
    const uint32_t record = g_ecx;
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi, saved_ebp = g_ebp;
    vavodo_call(sub_000E6DB0, 0x000F5E51);
    wr32(kStatPoolTop, g_eax);
    vavodo_call_cdecl(sub_000E3CA0, 0x000F5E52, {kStartText});

    const uint32_t mark = g_esp;
    const uint32_t near_value = vavodo_locals(12, 4), far_value = near_value + 4, index = near_value + 8;
    vavodo_call_cdecl(sub_000D2520, 0x000F5E53, {near_value, far_value});
    call_balanced(sub_00043120, 0x000F5E54, {rd32(far_value)});
    wr32(kStatWord4, directory(sub_000D3A40, 0, 0x000F5E55));
    wr32(kStatEntries, directory(sub_000D3A10, 0, 0x000F5E56));

    for (uint32_t pass = 0; pass < 2; pass++) {
        for (uint32_t i = 0; i < directory(sub_000D3A10, 0, 0x000F5E57); i++) {
            const uint32_t data = directory(sub_000D3BB0, i, 0x000F5E58);
            const uint32_t id = directory(sub_000D3B00, i, 0x000F5E59);
            const uint32_t size = directory(sub_000D3BA0, i, 0x000F5E5A);
            const uint32_t type = directory(sub_000D3B50, i, 0x000F5E5B);
            if (pass == 0) {
                first_pass_chunk(record, type, data, id, size);
            } else if (type == 500) {
                g_ecx = record;
                vavodo_call_args(sub_000F5BC0, 0x000F5E5C, {data, id});
                rd_add(kStat500, 1);
                rd_add(kStat500 + 4, size);
            } else if (type == 906 || type == 907) {
                const uint32_t slot = type == 906 ? 1 : 2;
                uint32_t target;
                if (id == kSpecialId) {
                    target = rd32(kSpecial905);
                } else {
                    g_ecx = record;
                    vavodo_call_args(sub_000F5530, 0x000F5E5D, {0x80, id});
                    target = g_eax;
                }
                // No resource of that id (or no id-15 resource): nothing to attach to.
                if (target) {
                    g_ecx = target;
                    vavodo_call_args(sub_000DB940, 0x000F5E5E, {data, slot});
                } else {
                    VAVODO_LOG_ONCE("[LEVEL] chunk of type %u for missing resource %u skipped\n", type, id);
                }
            }
        }
    }

    vavodo_call_cdecl(sub_000E3CA0, 0x000F5E8A, {kEndText});
    if (!rd8(record + kCutsceneScene)) {
        g_ecx = kListA;
        vavodo_call(sub_00052E90, 0x000F5E8B);
        g_ecx = kListB;
        vavodo_call(sub_00052E90, 0x000F5E8C);
    }

    // Start every object but those of buckets 12 and 13; the first of role 1
    // becomes the player.
    bool player_found = false;
    const BucketCursor cursor{sub_000196D0, record, kPass1Mask, index};
    uint32_t object = cursor.first(0, 0x000F5E8D);
    while (object) {
        const uint32_t next = cursor.next(object, 0x000F5E8E);
        if (!player_found && rd32(object + 0x114) == 1) {
            player_found = true;
            wr32(object + 0x49C, (rd32(object + 0x49C) & ~7u) | 1);
            vavodo_vcall(object, 0, 0x000F5E8F);
            vavodo_call_args(sub_00099000, 0x000F5E90, {object});
        } else {
            vavodo_vcall(object, 0, 0x000F5E91);
        }
        g_ecx = kActorRegistry;
        vavodo_call_args(sub_000C5E20, 0x000F5E92, {object});
        object = next;
    }
    vavodo_locals_release(mark);

    if (rd8(record + kCutsceneScene)) {
        g_ecx = rd32(kCamera);
        vavodo_call(sub_00068920, 0x000F5E93);
    }
    g_ecx = record;
    vavodo_call(sub_000F2160, 0x000F5E94);
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    g_ebp = saved_ebp;
    vavodo_ret();
}

// ecx the record; (placement record, key): the kind's factory builds the
// object, which is added to the main database under the kind (or handed to
// the cutscene code); pops 8. Keeps ebx, esi and edi.
void sub_000F5BC0_gen() {
    const uint32_t self = g_ecx, placement = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t kind = rd32(placement);
    g_ebx = kind;
    g_esi = self;
    auto finish = [&] {
        g_ebx = saved_ebx;
        g_esi = saved_esi;
        g_edi = saved_edi;
        vavodo_ret(8);
    };
    auto out_of_range = [&] {
        vavodo_call_cdecl(sub_000E3CA0, 0x000F5BC1, {kKindOutOfRange});
        finish();
    };
    if (kind >= kKinds) {
        out_of_range();
        return;
    }
    auto factory = [&](vavodo_fn f, uint32_t ra) {
        vavodo_call_args(f, ra, {placement, key});
        return g_eax;
    };
    const uint32_t target = rd32(kKindTable + 4 * kind);
    uint32_t object = 0, list = 0;
    switch (target) {
    case 0xF5BDB: object = factory(sub_000F3430, 0x000F5BC2); break;
    case 0xF5C18: object = factory(sub_000F1470, 0x000F5BC3); break;
    case 0xF5C27:
        vavodo_call_args(sub_000F3AC0, 0x000F5BC4, {placement, key, kind});
        object = g_eax;
        break;
    case 0xF5C37: object = factory(sub_000F1990, 0x000F5BC5); break;
    case 0xF5C46: object = factory(sub_000F2810, 0x000F5BC6); break;
    case 0xF5C55: object = factory(sub_000F1880, 0x000F5BC7); break;
    case 0xF5C64: object = factory(sub_000F5810, 0x000F5BC8); break;
    case 0xF5C76: object = factory(sub_000F1B00, 0x000F5BC9); break;
    case 0xF5C88: object = factory(sub_000F1D80, 0x000F5BCA); break;
    case 0xF5C9A: object = factory(sub_000F1E90, 0x000F5BCB); break;
    case 0xF5CAC:
        object = factory(sub_000F1C60, 0x000F5BCC);
        list = kListA;
        break;
    case 0xF5CCB:
        object = factory(sub_000F1CA0, 0x000F5BCD);
        list = kListB;
        break;
    case 0xF5CEA:
        factory(sub_000F4380, 0x000F5BCE);
        finish();
        return;
    case 0xF5CFD:
        factory(sub_000F4800, 0x000F5BCF);
        finish();
        return;
    case 0xF5D10: object = factory(sub_000F1BB0, 0x000F5BD0); break;
    case 0xF5D22: object = factory(sub_000F1CE0, 0x000F5BD1); break;
    case 0xF5D34: object = factory(sub_000F4BA0, 0x000F5BD2); break;
    case 0xF5D46: object = factory(sub_000F4DD0, 0x000F5BD3); break;
    case 0xF5D58:
        factory(sub_000F5A70, 0x000F5BD4);
        finish();
        return;
    case 0xF5D6B: object = factory(sub_000F5B90, 0x000F5BD5); break;
    case 0xF5D7D: object = factory(sub_000F1F40, 0x000F5BD6); break;
    case 0xF5D8F: object = factory(sub_000F1FF0, 0x000F5BD7); break;
    case 0xF5DA1: out_of_range(); return;
    case 0xF5DBD:
        g_eax = placement;
        finish();
        return;
    default:
        // A target the table should not hold: continue there as the guest would.
        vavodo_ijump(target);
        return;
    }
    g_edi = object;
    if (list) {
        g_ecx = list;
        vavodo_call_args(sub_00055B60, 0x000F5BD8, {object});
    }
    if (!object) {
        g_eax = 0;
        finish();
        return;
    }
    const uint8_t scene = rd8(self + kCutsceneScene);
    vavodo_set_al(scene);
    if (scene && kind == 2) {
        vavodo_call_cdecl(sub_000188C0, 0x000F5BD9, {object});
    } else {
        g_ecx = self;
        vavodo_call_args(sub_00019880, 0x000F5BDA, {object, kind});
    }
    finish();
}
