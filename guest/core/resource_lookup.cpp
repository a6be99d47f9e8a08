// Finding a level resource by id in the resource registry, the character
// spawner that fits a character with three resources, and three placement
// kinds: the marker object, a group of characters, and a kind handed on to
// the emitter code.
#include "runtime/vavodo.h"

namespace {

const uint32_t kRegistry = 0x2784, kCount = 128;
const uint32_t kMarkerBlock = 0x1D8000, kMarkerObject = 0x8D2488;
const uint32_t kCharacterBytes = 1344, kMarkerBytes = 416;
const uint32_t kSpawnedRole = 28;

// Walks the registry buckets of `mask` through an iterator in guest locals
// (registry, current, bucket index, mask), starting as the start routine
// does; `match` sees each link with its successor already fetched. Answers
// the first link `match` accepts, or 0.
template <typename Match>
uint32_t registry_walk(uint32_t record, uint32_t mask, uint32_t ra, Match match) {
    const uint32_t registry = record + kRegistry;
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4);
    wr32(it, registry);
    wr32(it + 4, 0);
    wr32(it + 8, 0);
    g_ecx = it;
    vavodo_call_args(sub_000F2B10, ra, {mask});
    uint32_t found = 0;
    for (uint32_t link = rd32(it + 4); link;) {
        g_ecx = registry;
        vavodo_call_args(sub_000F2730, ra + 1, {link, mask, it + 8});
        const uint32_t next = g_eax;
        if (match(link)) {
            found = link;
            break;
        }
        link = next;
    }
    vavodo_locals_release(mark);
    return found;
}

uint32_t find_by_id(uint32_t record, uint32_t mask, uint32_t id, uint32_t ra) {
    return registry_walk(record, mask, ra, [id](uint32_t link) { return rd32(link + 4) == id; });
}

uint32_t pool_take(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

uint32_t body_of(uint32_t placement) {
    return placement + 8 + rd32(placement + 4);
}

}  // namespace

// ecx the record; (mask, id): eax the first registry link, by bucket and
// then list order, whose id word equals id, else 0; pops 8.
void sub_000F5530_gen() {
    const uint32_t record = g_ecx, mask = vavodo_arg(0), id = vavodo_arg(1);
    g_eax = find_by_id(record, mask, id, 0x000F5531);
    vavodo_ret(8);
}

// ecx the record; (id2, id3, id0): a spawned character fitted with its three
// resources; eax the character, or 0 (nothing else done) when the pool gave
// no memory. Pops 12.
void sub_000F5310_gen() {
    const uint32_t record = g_ecx, id2 = vavodo_arg(0), id3 = vavodo_arg(1), id0 = vavodo_arg(2);
    const uint32_t character = pool_take(kCharacterBytes, 0x000F5311);
    if (!character) {
        VAVODO_LOG_ONCE("[LEVEL] no pool memory for a spawned character\n");
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    g_ecx = character;
    vavodo_call(sub_00082C10, 0x000F5312);
    wr32(character + 0x450, find_by_id(record, 0x04, id2, 0x000F5313));
    wr32(character + 0x44C, find_by_id(record, 0x08, id3, 0x000F5315));
    const uint32_t node = find_by_id(record, 0x01, id0, 0x000F5317);
    wr32(character + 0x454, node ? node - 4 : 0);
    wr32(character + 0x114, kSpawnedRole);
    {
        const uint32_t after = g_esp;
        vavodo_push32(1);
        vavodo_vcall(character, 0xD0, 0x000F5319);
        g_esp = after;
    }
    g_eax = character;
    vavodo_ret(12);
}

// (placement record, key), ecx the record: the marker kind; eax the object,
// or 0 (nothing else done) when the pool gave no memory. Pops 8.
void sub_000F5810() {
    const uint32_t record = g_ecx, placement = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = body_of(placement);
    const uint32_t object = pool_take(kMarkerBytes, 0x000F5811);
    if (!object) {
        VAVODO_LOG_ONCE("[LEVEL] no pool memory for a marker object\n");
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    g_ecx = object;
    vavodo_call(sub_00089260, 0x000F5812);
    wr32(object + 0x18, placement + 8);
    wr32(object + 0x14, key);
    wr32(object + 0x114, rd32(placement));
    const bool marker = rd32(body) != 0;
    if (marker) {
        const uint32_t flags = (rd32(kMarkerBlock) & ~6u) | ((rd32(body + 0x20) & 1) << 2);
        wr32(kMarkerBlock, flags);
        wr32(kMarkerBlock + 0x08, body + 0x08);
        wr32(kMarkerBlock + 0x0C, body + 0x14);
        wr32(kMarkerBlock + 0x10, rd32(body + 0x10));
        wr32(kMarkerBlock + 0x14, rd32(body + 0x1C));
    }
    const uint32_t resource = find_by_id(record, 0x40, rd32(body + 0x28), 0x000F5813);
    g_ecx = object;
    vavodo_call_args(sub_000892E0, 0x000F5815, {resource, body + 0x3C, rd32(body + 0x38)});
    for (uint32_t j = 0; j < 3; j++) {
        const uint32_t id = rd32(body + 0x2C + 4 * j);
        if (!id) continue;
        g_ecx = record;
        vavodo_call_args(sub_000F5530, 0x000F5816 + 2 * j, {0x80u << j, id});
        if (g_eax) {
            const uint32_t r = g_eax;
            g_ecx = object;
            vavodo_call_args(sub_00089310, 0x000F5817 + 2 * j, {r, j});
        }
    }
    if (marker) {
        vavodo_call(sub_000D24E0, 0x000F581C);
        // No checkpoint record yet: nothing to match.
        if (g_eax && rd32(g_eax) == rd32(body + 0x04)) wr32(kMarkerObject, object);
    }
    g_eax = object;
    vavodo_ret(8);
}

// (placement record, key), ecx the record: a group of spawned characters
// sharing a particle slot; each is added to the database under the kind
// (below 33). eax 0; pops 8.
void sub_000F5A70() {
    const uint32_t record = g_ecx, placement = vavodo_arg(0);
    const uint32_t body = body_of(placement);
    const uint32_t kind = rd32(placement);
    const uint32_t mark = g_esp;
    const uint32_t first = vavodo_locals(32, 4), second = first + 16;
    for (uint32_t k = 0; k < 3; k++) {
        wr32(first + 4 * k, rd32(body + 0x18 + 4 * k));
        wr32(second + 4 * k, rd32(body + 0x24 + 4 * k));
    }
    const int32_t count = static_cast<int32_t>(rd32(body + 0x34));
    vavodo_call_cdecl(sub_00089CB0, 0x000F5A71, {rd32(body + 0x30), static_cast<uint32_t>(count), first, second});
    const uint32_t slot = g_eax;
    for (int32_t n = 0; n < count; n++) {
        g_ecx = record;
        vavodo_call_args(sub_000F5310, 0x000F5A72, {rd32(body + 0x0C), rd32(body + 0x10), rd32(body + 0x14)});
        const uint32_t c = g_eax;
        if (!c) continue;
        vavodo_call_cdecl(sub_00089D50, 0x000F5A73, {slot, c});
        if (kind < 33) {
            const uint32_t head = rd32(record + 4 * kind);
            g_ecx = c + 16;
            vavodo_call_args(sub_00097AD0, 0x000F5A74, {head ? head + 16 : 0});
            wr32(record + 4 * kind, c);
            wr16(record + kCount, static_cast<uint16_t>(rd16(record + kCount) + 1));
            g_ecx = record;
            vavodo_call_args(sub_00019770, 0x000F5A75, {c});
        }
    }
    vavodo_locals_release(mark);
    g_eax = 0;
    vavodo_ret(8);
}

// (placement record, key): hands the body on to the emitter code when its
// first word is 0. eax 0; pops 8.
void sub_000F5B90() {
    const uint32_t body = body_of(vavodo_arg(0));
    if (rd32(body) == 0) vavodo_call_args(sub_000F4FA0, 0x000F5B91, {body + 4});
    g_eax = 0;
    vavodo_ret(8);
}
