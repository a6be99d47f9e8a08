// The path-map loader: maps, portals, portal lists and the link matrix from
// the level's kind-950 block, and a portal's four triangles. The block is
// level data: at most 32 maps and 32 portals and 8 list entries per map are
// kept; a map or portal count past that room, or a list count past 32, ends
// the load there (what follows cannot be found without trusting the count);
// a block the pool cannot give is skipped with its slot left 0.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

constexpr uint32_t kFrameBytes = 0x1000;  // the 32 x 32 count matrix lives in it
constexpr uint32_t kMatrixAt = 0;        // from the frame's low end

void log_counts(int32_t maps, int32_t portals) {
    VAVODO_LOG_ONCE("[PATH] level data: %d maps, %d portals (32 each kept)\n", maps, portals);
}
void log_list(int32_t map, int32_t count) {
    VAVODO_LOG_ONCE("[PATH] level data: map %d lists %d portals (8 kept)\n", map, count);
}
void log_entry(int32_t map, int32_t portal) {
    VAVODO_LOG_ONCE("[PATH] level data: map %d lists portal %d, which was not loaded; left out\n", map, portal);
}
// One report per kind of record.
template <char Kind>
void log_pool() {
    constexpr const char* what = Kind == 'm' ? "map" : Kind == 'p' ? "portal" : "link";
    VAVODO_LOG_ONCE("[PATH] level data: the pool has no block for a %s; skipped\n", what);
}

uint32_t take(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E6B50, return_address, {bytes});
    return g_eax;
}

// A map record at p: the map made and filled (or only skipped when the pool
// had no block); answers the next record.
uint32_t load_map(uint32_t table, uint32_t k, uint32_t p) {
    const uint32_t map = take(Map::kBytes, 0x0005DC11);
    if (map != 0) {
        wr32(map + Map::kRoot, 0);
        wr32(map + Map::kOccupantCount, 0);
        wr32(map + Map::kBestCost, 100000);
        wr32(map + Map::kCellSize, 24);
        wr32(map + Map::kWidth, 32);
        wr32(map + Map::kHeight, 32);
        wr8(map + Map::kSearchFlag, 0);
    } else {
        log_pool<'m'>();
    }
    wr32(table + kMapSlots + 4 * k, map);
    vavodo_fpush(rdf(p));
    vavodo_call(sub_000FF7BC, 0x0005DC12);
    const uint32_t cell = g_eax;
    uint32_t next;
    if (cell != 0) {
        const uint32_t cells = rd32(p + 4) * rd32(p + 8);
        next = p + 36 + cells + ((4 - (cells & 3)) & 3);
        if (map != 0) {
            wr32(map + Map::kCellSize, cell);
            wr32(map + Map::kWidth, rd32(p + 4));
            wr32(map + Map::kHeight, rd32(p + 8));
            for (uint32_t i = 0; i < 3; i++) {
                wr32(map + Map::kMin + 4 * i, rd32(p + 12 + 4 * i));
                wr32(map + Map::kMax + 4 * i, rd32(p + 24 + 4 * i));
            }
            wr32(map + Map::kCells, p + 36);
        }
    } else {
        next = p + 28;
        if (map != 0) {
            wr32(map + Map::kCellSize, 0);
            for (uint32_t i = 0; i < 3; i++) {
                wr32(map + Map::kMin + 4 * i, rd32(p + 4 + 4 * i));
                wr32(map + Map::kMax + 4 * i, rd32(p + 16 + 4 * i));
            }
        }
    }
    if (map != 0) wr32(map + Map::kIndex, k);
    return next;
}

void load_portal(uint32_t table, uint32_t j, uint32_t p) {
    const uint32_t portal = take(Portal::kBytes, 0x0005DC13);
    wr32(table + kPortals + 4 * j, portal);
    if (portal == 0) {
        log_pool<'p'>();
        return;
    }
    constexpr uint32_t kTo[11] = {0x00, 0x04, 0x08, 0x10, 0x14, 0x18, 0x20, 0x24, 0x28, 0x30, 0x34};
    for (uint32_t w = 0; w < 11; w++) wr32(portal + kTo[w], rd32(p + 4 * w));
    const uint32_t saved_ecx = table;
    g_ecx = portal;
    vavodo_call(sub_0005C950, 0x0005DC14);
    g_ecx = saved_ecx;
}

bool fits(int32_t count, uint32_t room) { return count >= 0 && count <= static_cast<int32_t>(room); }

}  // namespace

// Load (table; block): pops 4, no result.
void sub_0005DC10() {
    const uint32_t table = g_ecx, block = vavodo_arg(0);
    const uint32_t entry_esp = g_esp;
    g_eax = kFrameBytes;
    vavodo_call(sub_000FF900, 0x0005DC15);
    const uint32_t frame = g_esp;
    uint32_t p = block;

    const int32_t n = static_cast<int32_t>(rd32(p));
    p += 4;
    const uint32_t maps = fits(n, kRoom) ? static_cast<uint32_t>(n) : (n < 0 ? 0 : kRoom);
    wr32(table + kMapCount, maps);
    for (uint32_t k = 0; k < maps; k++) p = load_map(table, k, p);
    bool whole = fits(n, kRoom);
    int32_t m = 0;
    if (whole) {
        m = static_cast<int32_t>(rd32(p));
        p += 4;
        const uint32_t portals = fits(m, kRoom) ? static_cast<uint32_t>(m) : (m < 0 ? 0 : kRoom);
        wr32(table + kPortalCount, portals);
        for (uint32_t j = 0; j < portals; j++, p += 44) load_portal(table, j, p);
        whole = fits(m, kRoom);
    }
    if (!whole) log_counts(n, m);

    // Portal-list counts, then each map's entries.
    if (whole) {
        const uint32_t counts = p;
        p += 4 * maps;
        for (uint32_t k = 0; k < maps && whole; k++) {
            const int32_t c = static_cast<int32_t>(rd32(counts + 4 * k));
            const uint32_t kept = fits(c, Map::kPortalListRoom) ? static_cast<uint32_t>(c) : (c < 0 ? 0 : Map::kPortalListRoom);
            const uint32_t map = rd32(table + kMapSlots + 4 * k);
            uint32_t listed = 0;
            for (uint32_t i = 0; i < kept; i++, p += 8) {
                if (map == 0) continue;
                // Callers index the portal slots by the entry: one past the
                // portals loaded is left out.
                if (rd32(p) >= rd32(table + kPortalCount)) {
                    log_entry(static_cast<int32_t>(k), static_cast<int32_t>(rd32(p)));
                    continue;
                }
                wr32(map + Map::kPortalList + 4 * listed, rd32(p));
                wr32(map + Map::kPortalListWord + 4 * listed, rd32(p + 4));
                listed++;
            }
            if (map != 0) wr32(map + Map::kPortalCount, listed);
            if (!fits(c, Map::kPortalListRoom)) {
                // Entries past 8 are skipped while the count could name
                // distinct portals; a larger one cannot be trusted to skip by.
                log_list(static_cast<int32_t>(k), c);
                if (fits(c, kRoom)) {
                    p += 8 * (static_cast<uint32_t>(c) - kept);
                } else {
                    whole = false;
                }
            }
        }
    }

    // The count matrix into the frame (row stride 32), the used heads cleared,
    // then the links, each made the head of its list.
    if (whole) {
        const uint32_t matrix = frame + kMatrixAt;
        for (uint32_t r = 0; r < maps; r++)
            for (uint32_t c = 0; c < maps; c++, p += 4) wr32(matrix + 4 * (kRoom * r + c), rd32(p));
        for (uint32_t r = 0; r < maps; r++)
            for (uint32_t c = 0; c < maps; c++) wr32(link_head(table, r, c), 0);
        for (uint32_t r = 0; r < maps; r++)
            for (uint32_t c = 0; c < maps; c++) {
                const int32_t links = static_cast<int32_t>(rd32(matrix + 4 * (kRoom * r + c)));
                for (int32_t l = 0; l < links; l++, p += 12) {
                    const uint32_t link = take(Link::kBytes, 0x0005DC16);
                    if (link == 0) {
                        log_pool<'l'>();
                        continue;
                    }
                    wr32(link + 0, 0xFFFFFFFF);
                    wr32(link + Link::kNext, 0);
                    for (uint32_t w = 0; w < 3; w++) wr32(link + 4 * w, rd32(p + 4 * w));
                    wr32(link + Link::kNext, rd32(link_head(table, r, c)));
                    wr32(link_head(table, r, c), link);
                }
            }
    }
    g_ecx = table;
    g_esp = entry_esp;
    vavodo_ret(4);
}

// A portal's four triangles (portal, corners set): P0 .. P3 on the stack,
// both faces of the vertical quad.
void sub_0005C950() {
    const uint32_t portal = g_ecx;
    g_esp -= 64;
    const uint32_t pts = g_esp;
    const float ax = rdf(portal + Portal::kA), ay = rdf(portal + Portal::kA + 4), az = rdf(portal + Portal::kA + 8);
    const float bx = rdf(portal + Portal::kB), by = rdf(portal + Portal::kB + 4), bz = rdf(portal + Portal::kB + 8);
    const float corner[4][3] = {{ax, ay, az}, {bx, by, az}, {bx, by, bz}, {ax, ay, bz}};
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t c = 0; c < 3; c++) wrf(pts + 16 * i + 4 * c, corner[i][c]);
        wrf(pts + 16 * i + 12, 1.0f);
    }
    const uint32_t p[4] = {pts, pts + 16, pts + 32, pts + 48};
    const uint32_t order[4][3] = {{0, 1, 2}, {0, 2, 1}, {0, 2, 3}, {0, 3, 2}};
    for (uint32_t t = 0; t < 4; t++) {
        g_ecx = portal + Portal::kTriangles[t];
        vavodo_call_args(sub_000410D0, 0x0005C951 + t, {p[order[t][0]], p[order[t][1]], p[order[t][2]]});
    }
    g_esp += 64;
    vavodo_ret();
}
