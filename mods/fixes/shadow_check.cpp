// The shadow-volume check after the game's builder. The volume's counts are
// guest words: each is held to the room of the array it counts, so a wrong
// count reads nothing beyond its array. The pairing counts by sorted keys
// rather than edge against edge; the counts are the same.
#include "mods/fixes/shadow_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "mods/fixes/game_words.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Runs the game's builder, then reads the finished volume back and logs how far its triangles and
// side quads close up. sub_00030360 limits the rate, check gathers the counts, and collect turns
// caps and sides into directed edges in one host buffer. Sorted copies of that buffer let an edge
// be looked up by vertex index and by position. shvol_check carries the time, the buffer and the
// log budget from one check to the next.
constexpr uint32_t kRecord = 0x5F8;  // the model's shadow record
constexpr uint32_t kVertexCount = 0x00, kFaceCount = 0x08, kEdgeCount = 0x10, kEdgeOffset = 0x14;
constexpr uint32_t kModelEdges = 20000, kEdgeBytes = 8;
constexpr uint32_t kLitCount = 0x00210A18, kLitCap = 0x00207A18;
constexpr uint32_t kDarkCount = 0x00210A1C, kDarkCap = 0x0020C218;
constexpr uint32_t kSideCount = 0x00203210, kSides = 0x00203218;
// The rooms agree with the addresses: 3072 triangles of 6 bytes are 0x4800 bytes, the distance
// from kLitCap to kDarkCap, and 4608 pairs of 4 bytes fill the same 0x4800 from kSides to kLitCap.
constexpr uint32_t kCapRoom = 3072, kPairRoom = 4608;  // triangles of each cap, side pairs
constexpr uint32_t kLitVertices = 0x002A5658, kDarkVertices = 0x002A1650, kVertexBytes = 16;
constexpr uint32_t kLight = 0x0021162C;
constexpr uint32_t kDark = 0x10000;  // the key of dark vertex n is n + 0x10000
constexpr uint32_t kRangeVertices = 4096, kEdgeLines = 30;
constexpr uint64_t kCheckMs = 1000;
// Full arrays give 3 * (3072 + 3072) + 4 * 4608 = 36864 edges, well within this room.
constexpr uint32_t kEdgeRoom = 262144;

struct Directed {
    uint32_t p, q;
};
struct ShadowCheck {
    uint64_t lt;
    Directed* de;  // allocated once
    uint32_t cap;
    uint32_t nl;
};
ShadowCheck shvol_check = {0, nullptr, 1, 0};

// A count held to its array's room, with a line when it was beyond it.
uint32_t held(const char* what, uint32_t count, uint32_t room) {
    if (count <= room) return count;
    mk_dbg("[SHVOL]   %s count %u beyond the array's %u; %u checked\n", what, count, room, room);
    return room;
}

struct Position {
    uint32_t x, y, z;
    bool operator<(const Position& o) const {
        return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
    }
    bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};
// Turns a key back into a vertex address: 5 reads lit vertex 5 at kLitVertices + 0x50, 0x10005
// reads dark vertex 5 at kDarkVertices + 0x50. Indices are 16-bit words, so a lit key stays below
// kDark.
Position position(uint32_t key) {
    const uint32_t v = key >= kDark ? kDarkVertices + kVertexBytes * (key - kDark) : kLitVertices + kVertexBytes * key;
    return {rd32(v), rd32(v + 4), rd32(v + 8)};
}
struct PositionEdge {
    Position from, to;
    bool operator<(const PositionEdge& o) const {
        return from < o.from || (from == o.from && to < o.to);
    }
};
template <class T>
uint32_t how_many(const std::vector<T>& sorted, const T& value) {
    const auto range = std::equal_range(sorted.begin(), sorted.end(), value);
    return static_cast<uint32_t>(range.second - range.first);
}
bool directed_less(const Directed& a, const Directed& b) { return a.p != b.p ? a.p < b.p : a.q < b.q; }

// The directed edges of the caps and sides, in order, while the buffer has room.
uint32_t collect(uint32_t lit, uint32_t dark, uint32_t pairs) {
    uint32_t n = 0;
    auto add = [&n](uint32_t p, uint32_t q) {
        if (n < kEdgeRoom * shvol_check.cap) shvol_check.de[n++] = {p, q};
    };
    // Triangle a, b, c gives a->b, b->c and c->a. Two neighbours wound the same way run through
    // their shared edge in opposite directions, which is what the pairing looks for.
    for (const auto& [at, count, base] : {std::tuple{kLitCap, lit, 0u}, std::tuple{kDarkCap, dark, kDark}})
        for (uint32_t t = 0; t < count; t++) {
            const uint32_t a = base + rd16(at + 6 * t), b = base + rd16(at + 6 * t + 2), c = base + rd16(at + 6 * t + 4);
            add(a, b), add(b, c), add(c, a);
        }
    // A pair o, t stands for the quad between the caps: 3 and 7 give 3->7, 7->0x10007,
    // 0x10007->0x10003 and 0x10003->3.
    for (uint32_t s = 0; s < pairs; s++) {
        const uint32_t o = rd16(kSides + 4 * s), t = rd16(kSides + 4 * s + 2);
        add(o, t), add(t, t + kDark), add(t + kDark, o + kDark), add(o + kDark, o);
    }
    return n;
}

void check(uint32_t model) {
    const uint32_t record = model + kRecord;
    const uint32_t nv = rd32(record + kVertexCount), nf = rd32(record + kFaceCount), ne = rd32(record + kEdgeCount);
    // 1. The model's own edges.
    uint32_t one_faced = 0, no_face = 0;
    const uint32_t model_edges = std::min(ne, kModelEdges);
    // The offset counts from its own word: a value of 0x100 puts the table at record + 0x114.
    const uint32_t table = record + kEdgeOffset + rd32(record + kEdgeOffset);
    if (model_edges && !(fixes::readable(table) && fixes::readable(table + kEdgeBytes * model_edges - 1))) {
        VAVODO_LOG_ONCE("[SHVOL] edge table %08X of model %08X outside guest memory; its edges not counted\n", table,
                        model);
    } else {
        for (uint32_t k = 0; k < model_edges; k++) {
            const uint32_t a = rd16(table + kEdgeBytes * k), b = rd16(table + kEdgeBytes * k + 2);
            one_faced += a == b;
            no_face += a >= nf || b >= nf;
        }
    }
    // 2. The volume's directed edges.
    if (!shvol_check.de) {
        shvol_check.de = new (std::nothrow) Directed[kEdgeRoom * shvol_check.cap];
        if (!shvol_check.de) return;
    }
    const uint32_t lit = held("lit cap", rd32(kLitCount), kCapRoom);
    const uint32_t dark = held("dark cap", rd32(kDarkCount), kCapRoom);
    const uint32_t side_count = rd32(kSideCount);
    const uint32_t pairs = held("side pair", side_count / 4, kPairRoom);
    // The side word counts 4 to a pair. A word of 20000 means 5000 pairs, held to 4608, and the
    // summary then shows 18432; a word within the room is shown as it stands.
    const uint32_t sides = pairs < side_count / 4 ? 4 * pairs : side_count;
    const uint32_t n = collect(lit, dark, pairs);
    // 3. Each edge against all of them, by index and by position.
    std::vector<Directed> by_index(shvol_check.de, shvol_check.de + n);
    std::sort(by_index.begin(), by_index.end(), directed_less);
    std::vector<PositionEdge> by_position(n);
    for (uint32_t k = 0; k < n; k++) by_position[k] = {position(shvol_check.de[k].p), position(shvol_check.de[k].q)};
    // Sorted as a copy, because by_position[k] must go on describing the same edge as de[k] in the
    // loop below.
    std::vector<PositionEdge> sorted = by_position;
    std::sort(sorted.begin(), sorted.end());
    uint32_t unpaired = 0, alone = 0, unmatched = 0;
    for (uint32_t k = 0; k < n; k++) {
        const Directed e = shvol_check.de[k];
        const Directed back = {e.q, e.p};
        const auto range = std::equal_range(by_index.begin(), by_index.end(), back, directed_less);
        const uint32_t index_count = static_cast<uint32_t>(range.second - range.first);
        // Vertices with different indices can share a place, so the position test compares totals:
        // 2 one way and 2 the other is paired, 1 against 0 is unpaired and alone. same_way
        // includes the edge itself and is at least 1.
        const uint32_t opposite = how_many(sorted, PositionEdge{by_position[k].to, by_position[k].from});
        const uint32_t same_way = how_many(sorted, by_position[k]);
        unmatched += index_count != 1;
        if (opposite == same_way) continue;
        unpaired++;
        alone += opposite == 0;
        // nl runs on from check to check, so the 30 lines are one budget until the reset, not a
        // budget per volume.
        if (mk_getenv("MK_SHVOL2") && shvol_check.nl < kEdgeLines) {
            shvol_check.nl++;
            mk_dbg("[SHVOL]   edge %X->%X: %d opposite, %d same way (by index %d)\n", e.p, e.q,
                   static_cast<int32_t>(opposite), static_cast<int32_t>(same_way), static_cast<int32_t>(index_count));
        }
    }
    // 4 to 6. The summary.
    mk_dbg("[SHVOL]   by position: %u edges not paired (%u with none the other way)\n", unpaired, alone);
    double z_lo = 1e9, z_hi = -1e9, x_lo = 1e9, x_hi = -1e9;
    for (uint32_t v = 0; v < std::min(nv, kRangeVertices); v++) {
        const double x = rdf(kLitVertices + kVertexBytes * v), z = rdf(kLitVertices + kVertexBytes * v + 8);
        z_lo = std::min(z_lo, z), z_hi = std::max(z_hi, z);
        x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
    }
    mk_dbg("[SHVOL]   z %.2f..%.2f, x %.2f..%.2f, w0 %.2f, ext0 %.2f %.2f %.2f %.2f\n", z_lo, z_hi, x_lo, x_hi,
           rdf(kLitVertices + 12), rdf(kDarkVertices), rdf(kDarkVertices + 4), rdf(kDarkVertices + 8),
           rdf(kDarkVertices + 12));
    // unmatched comes from the index test, so it can be above 0 on a volume whose positions all
    // pair.
    mk_dbg("[SHVOL] %08X: %u verts, %u faces, %u edges (%u one-faced, %u to no face); light %.1f %.1f %.1f; lit cap %u, "
           "dark cap %u, sides %u; %u of %u edges unmatched\n",
           record, nv, nf, ne, one_faced, no_face, rdf(kLight), rdf(kLight + 4), rdf(kLight + 8), lit, dark, sides,
           unmatched, n);
}

}  // namespace

void shadow_check_reset() {
    shvol_check.lt = 0;
    shvol_check.nl = 0;
}

// (model, ...): the game's builder, then the check. cdecl.
void sub_00030360() {
    // Taken before the builder runs, while the guest stack still holds this call's arguments.
    const uint32_t model = vavodo_arg(0);
    sub_00030360_gen();
    if (!mk_getenv("MK_SHVOL") || model < 0x10000) return;
    const uint64_t now = mk_tick_ms();
    if (now - shvol_check.lt < kCheckMs) return;
    // Stored before the check, so one that ends early also waits out the second.
    shvol_check.lt = now;
    check(model);
}
