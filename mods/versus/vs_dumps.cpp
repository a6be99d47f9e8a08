// The collision tree and world object dumps. The layouts are the world
// code's (guest/world/world_block.h); the data is the game's and may be
// stale or corrupt, so each count is bounded, each record's span checked
// before it is read, and the tree walk kept to a fixed depth and node count.
#include "mods/versus/vs_dumps.h"

#include <cstdint>
#include <cstdio>

#include "guest/world/world_block.h"
#include "mods/fixes/game_words.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

using world::CollisionLeafList;
using world::CollisionMesh;
using world::CollisionNode;
using world::CollisionTriangle;
using world::World;
using world::WorldArea;
using world::WorldPortal;

// A sector's box (minimum x, y, z, then maximum x, y, z) after its name.
constexpr uint32_t kSectorBoxMin = 0x10, kSectorBoxMax = 0x20, kSectorBoxEnd = 0x2C;
// A world may claim more than these caps. The dump then writes the first 64 sectors or 4096
// portals and says so in the log, while a sector's own portal list is cut at 64 with its full
// count still printed.
constexpr int32_t kMaxSectors = 64, kMaxSectorPortals = 64, kMaxPortals = 4096;
// The tree walk: at most this many nodes; each level holds at most 8
// children waiting, so the stack never holds more than depth x 8 + 1.
constexpr int kMaxNodes = 65536;
constexpr int kStackSize = CollisionNode::kMaxDepth * CollisionNode::kMaxChildren + 1;
// Lines of nodes, meshes and triangles per dump; the counts cover everything.
constexpr int kDetailLines = 4096;
// A span larger than this is no record of a level.
constexpr uint64_t kMaxSpan = 0x08000000u;

// One flag for each dump, so that either can be asked for alone. The flags outlive a level change:
// only vs_dumps_reset_for_tests clears them, so each dump is written once per process.
struct Done {
    bool coll, world;
};
Done s_done;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

// `count` records of `size` bytes from `p` lie in mapped guest RAM.
bool spans(uint32_t p, int64_t count, uint32_t size) {
    // Zero counts as unreadable here, so a caller for whom an empty list is valid has to test for
    // it first, as dump_leaves and world_dump do.
    if (count <= 0) return false;
    // The product is taken in 64 bits because a corrupt count could wrap in 32: 0x40000000 records
    // of 4 bytes would come out as 0 bytes and pass. The limit is tested before the narrowing cast
    // for the same reason.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    return bytes <= kMaxSpan && fixes::there(p, static_cast<uint32_t>(bytes));
}

// Counts are read as signed, so a corrupt word with its top bit set turns negative and fails the
// tests for counts above zero.
int32_t i32(uint32_t p) { return static_cast<int32_t>(rd32(p)); }
double f(uint32_t p) { return static_cast<double>(rdf(p)); }

// The current world object, 0 when there is none to read.
uint32_t world_object() {
    const uint32_t w = rd32(world::WorldGlobals::kWorld);
    return fixes::there(w, World::kHeaderBytes) ? w : 0;
}

// A record's printable name from its first byte, at most 15 characters.
void name_of(uint32_t r, char (&out)[16]) {
    size_t k = 0;
    // Stops at index 15 at the latest, which leaves room for the terminator. In a sector record
    // these bytes end before the box at 0x10, and dump_sector has checked the whole record before
    // calling.
    for (; k + 1 < sizeof out; k++) {
        const uint8_t c = rd8(r + static_cast<uint32_t>(k));
        if (c < 0x20 || c > 0x7E) break;
        out[k] = static_cast<char>(c);
    }
    out[k] = 0;
}

// The line budget of one tree walk, shared by nodes, leaves and triangles. Once it is spent, the
// first refused line writes the notice and later ones are dropped silently.
struct Lines {
    int left = kDetailLines;
    bool cut = false;
    bool take(const char* tag) {
        if (left > 0) return --left, true;
        if (!cut) mk_dbg("%s (further lines left out)\n", tag);
        cut = true;
        return false;
    }
};

// --- the collision tree -----------------------------------------------------------

struct TreeCounts {
    int nodes = 0, leaves = 0, triangles = 0;
};

// The caller must have checked the span of all count records, since nothing is checked here. It
// has also added count to the totals already, so returning early when the lines run out loses only
// detail.
void dump_triangles(uint32_t mesh, int32_t count, uint32_t first, Lines& lines) {
    for (int32_t t = 0; t < count; t++) {
        if (!lines.take("[COLL]")) return;
        const uint32_t r = first + CollisionTriangle::kBytes * static_cast<uint32_t>(t);
        mk_dbg("[COLL]   triangle %d of %08X: %.2f %.2f %.2f | %.2f %.2f %.2f | %.2f %.2f %.2f, category %02X\n", t,
               mesh, f(r + CollisionTriangle::kA), f(r + CollisionTriangle::kA + 4), f(r + CollisionTriangle::kA + 8),
               f(r + CollisionTriangle::kB), f(r + CollisionTriangle::kB + 4), f(r + CollisionTriangle::kB + 8),
               f(r + CollisionTriangle::kC), f(r + CollisionTriangle::kC + 4), f(r + CollisionTriangle::kC + 8),
               rd8(r + CollisionTriangle::kCategory));
    }
}

// The node's leaf list: each entry's mesh with its triangles.
void dump_leaves(uint32_t node, TreeCounts& n, Lines& lines) {
    const uint32_t list = rd32(node + CollisionNode::kLeafList);
    if (!list) return;
    if (!fixes::there(list, CollisionLeafList::kBytes)) {
        if (lines.take("[COLL]")) mk_dbg("[COLL]   leaf list %08X of node %08X: not readable\n", list, node);
        return;
    }
    const int32_t entries = i32(list + CollisionLeafList::kCount);
    const uint32_t at = rd32(list + CollisionLeafList::kEntries);
    if (entries <= 0) return;
    if (!spans(at, entries, CollisionLeafList::kEntryBytes)) {
        if (lines.take("[COLL]")) mk_dbg("[COLL]   leaf list %08X: %d entries at %08X not readable\n", list, entries, at);
        return;
    }
    for (int32_t j = 0; j < entries; j++) {
        const uint32_t e = at + CollisionLeafList::kEntryBytes * static_cast<uint32_t>(j);
        const uint32_t mesh = rd32(e + CollisionLeafList::kEntryMesh);
        // An entry whose mesh header can't be read is passed over without a line and is not
        // counted as a leaf.
        if (!fixes::there(mesh, CollisionMesh::kBytes)) continue;
        const int32_t count = i32(mesh + CollisionMesh::kCount);
        const uint32_t first = rd32(mesh + CollisionMesh::kTriangles);
        // An empty mesh is valid although spans refuses zero. A count of -1 fails both tests: the
        // leaf is still counted and logged as not readable, but adds no triangles.
        const bool readable = count == 0 || spans(first, count, CollisionTriangle::kBytes);
        n.leaves++;
        if (readable && count > 0) n.triangles += count;
        if (lines.take("[COLL]"))
            mk_dbg("[COLL]   leaf %08X tag %08X: %d triangles%s\n", mesh, rd32(e + CollisionLeafList::kEntryTag),
                   count, readable ? "" : ", not readable");
        if (readable) dump_triangles(mesh, count, first, lines);
    }
}

void coll_dump() {
    if (s_done.coll || !set("MK_COLLDUMP")) return;
    const uint32_t w = world_object();
    // Without a world the flag stays clear, so the next frame tries again.
    if (!w) return;
    // Set before the tree is examined, so that a world with an unreadable root is reported once
    // and not on every frame.
    s_done.coll = true;
    const uint32_t root = rd32(w + World::kTree);
    if (!fixes::there(root, CollisionNode::kBytes)) {
        mk_dbg("[COLL] no collision tree (root %08X)\n", root);
        return;
    }
    mk_dbg("[COLL] root %08X: %.1f %.1f %.1f .. %.1f %.1f %.1f\n", root, f(root + CollisionNode::kBoxMin),
           f(root + CollisionNode::kBoxMin + 4), f(root + CollisionNode::kBoxMin + 8), f(root + CollisionNode::kBoxMax),
           f(root + CollisionNode::kBoxMax + 4), f(root + CollisionNode::kBoxMax + 8));
    struct Entry {
        uint32_t node;
        int depth;
    };
    Entry stack[kStackSize];
    int top = 0;
    stack[top++] = {root, 0};
    TreeCounts n;
    Lines lines;
    bool cut = false;
    while (top > 0) {
        // The depth limit alone would not keep the walk short: links that lead back to an ancestor
        // could multiply by the number of children at each level. This cap ends such a walk.
        if (n.nodes >= kMaxNodes) {
            cut = true;
            break;
        }
        // Whatever is on the stack was checked as a readable node before it was pushed, so its
        // fields are read here without another test.
        const Entry e = stack[--top];
        n.nodes++;
        int32_t children = i32(e.node + CollisionNode::kChildCount);
        // A node with an impossible child count is still logged and its leaves are dumped; only
        // its children are left alone.
        const bool bad = children < 0 || children > CollisionNode::kMaxChildren;
        if (lines.take("[COLL]"))
            mk_dbg("[COLL] node %08X depth %d: %d children%s, box %.1f %.1f %.1f .. %.1f %.1f %.1f\n", e.node, e.depth,
                   children, bad ? " (not walked)" : "", f(e.node + CollisionNode::kBoxMin),
                   f(e.node + CollisionNode::kBoxMin + 4), f(e.node + CollisionNode::kBoxMin + 8),
                   f(e.node + CollisionNode::kBoxMax), f(e.node + CollisionNode::kBoxMax + 4),
                   f(e.node + CollisionNode::kBoxMax + 8));
        dump_leaves(e.node, n, lines);
        if (bad || e.depth >= CollisionNode::kMaxDepth) continue;
        // Last child first, so that the walk takes them in their order.
        for (int32_t k = children - 1; k >= 0; k--) {
            const uint32_t child = rd32(e.node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(k));
            // An unreadable child is dropped without a line, and its siblings are still walked.
            if (top < kStackSize && fixes::there(child, CollisionNode::kBytes)) stack[top++] = {child, e.depth + 1};
        }
    }
    mk_dbg("[COLL] %d nodes, %d leaves, %d triangles\n", n.nodes, n.leaves, n.triangles);
    if (cut) mk_dbg("[COLL] the walk stopped after %d nodes\n", kMaxNodes);
}

// --- the world object -----------------------------------------------------------

void dump_sector(int32_t i, uint32_t a, int32_t portals) {
    if (!fixes::there(a, WorldArea::kBytes)) {
        mk_dbg("[SECTOR] %d at %08X: not readable\n", i, a);
        return;
    }
    char name[16];
    name_of(a, name);
    // Its portal indices, as many as are readable and at most 64.
    char list[kMaxSectorPortals * 7 + 1];
    size_t used = 0;
    list[0] = 0;
    int32_t count = i32(a + WorldArea::kPortalCount);
    const uint32_t at = rd32(a + WorldArea::kPortalList);
    const int32_t shown = count > kMaxSectorPortals ? kMaxSectorPortals : count;
    // A count of zero or less fails here as well, and the line then ends with an empty list.
    if (spans(at, shown, 4))
        for (int32_t k = 0; k < shown && used + 8 < sizeof list; k++) {
            const int32_t p = i32(at + 4 * static_cast<uint32_t>(k));
            // An index outside the world's portal table is marked with a question mark: with 12
            // portals, 11 prints as 11 and 12 as ?12.
            const bool known = p >= 0 && p < portals;
            // snprintf returns the length it wanted, so a long corrupt index near the end can push
            // used past the buffer. The loop condition then stops before the remaining size is
            // computed again, which would wrap.
            used += static_cast<size_t>(std::snprintf(list + used, sizeof list - used, known ? " %d" : " ?%d", p));
        }
    mk_dbg("[SECTOR] %d '%s' %.0f..%.0f %.0f..%.0f %.0f..%.0f, %d portals:%s\n", i, name, f(a + kSectorBoxMin),
           f(a + kSectorBoxMax), f(a + kSectorBoxMin + 4), f(a + kSectorBoxMax + 4), f(a + kSectorBoxMin + 8),
           f(a + kSectorBoxMax + 8), count, list);
    static_assert(kSectorBoxEnd <= WorldArea::kBytes, "the box lies in the sector record");
}

void world_dump() {
    if (s_done.world || !set("MK_WORLDDUMP")) return;
    const uint32_t w = world_object();
    if (!w) return;
    s_done.world = true;
    const int32_t sectors = i32(w + World::kAreaCount), portals = i32(w + World::kPortalCount);
    const uint32_t list = rd32(w + World::kAreas), table = rd32(w + World::kPortals);
    mk_dbg("[WORLD] %08X version %u: %d sectors at %08X, %d portals at %08X, tree %08X\n", w,
           rd32(w + World::kVersion), sectors, list, portals, table, rd32(w + World::kTree));
    // A negative count passes through unchanged; it skips the span test and the loop runs zero
    // times.
    const int32_t n = sectors > kMaxSectors ? kMaxSectors : sectors;
    if (n > 0 && !spans(list, n, 4)) {
        // Only the sectors are given up; the portals have their own table and are still written.
        mk_dbg("[WORLD] the sector list is not readable\n");
    } else {
        if (sectors > n) mk_dbg("[WORLD] the first %d sectors\n", n);
        for (int32_t i = 0; i < n; i++) dump_sector(i, rd32(list + 4 * static_cast<uint32_t>(i)), portals);
    }
    const int32_t m = portals > kMaxPortals ? kMaxPortals : portals;
    if (m > 0 && !spans(table, m, WorldPortal::kBytes)) {
        mk_dbg("[WORLD] the portal table is not readable\n");
        return;
    }
    if (portals > m) mk_dbg("[WORLD] the first %d portals\n", m);
    for (int32_t i = 0; i < m; i++) {
        // Portal records lie one after another in the table, so the single span test covers them
        // all. The sector list holds pointers instead, and dump_sector checks each one.
        const uint32_t p = table + WorldPortal::kBytes * static_cast<uint32_t>(i);
        const bool open = (rd32(p + WorldPortal::kFlags) & WorldPortal::kOpen) != 0;
        mk_dbg("[PORTAL] %d: sectors %d - %d, depths %d %d, %s\n", i, i32(p + WorldPortal::kSide0),
               i32(p + WorldPortal::kSide1), i32(p + WorldPortal::kDepth0), i32(p + WorldPortal::kDepth1),
               open ? "open" : "closed");
    }
}

}  // namespace

void vs_dumps_frame() {
    coll_dump();
    world_dump();
}

void vs_dumps_reset_for_tests() { s_done = {}; }
