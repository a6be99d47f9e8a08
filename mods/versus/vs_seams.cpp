// Pathmap wall opening: the game walls off each pathmap's edge cells and some
// narrow passages; in a match those walls stop heroes where the arena goes
// on, so once per level instance they are opened where ground continues.
// Cells are walked only inside the usable pathmaps' own cell arrays.
#include "mods/versus/vs_seams.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kLevelWord = 0x001BB2A4;
// The pathmap table holds 256 guest pointers of 4 bytes each, one per record; the override plane
// is read as one byte per cell.
constexpr uint32_t kPathmaps = 0x004204B0, kOverridePlane = 0x00418C00;
constexpr int kPathmapCount = 256;
constexpr uint32_t kPmMinX = 0x48, kPmMinY = 0x4C, kPmMaxX = 0x58, kPmMaxY = 0x5C, kPmCell = 0x68,
                   kPmCells = 0x6C, kPmW = 0x70, kPmH = 0x74, kPmBytes = 0x78;
// A cell's class sits in bits 2 and 3, so a byte of 0x0D is class 3, and masking it with 0xF3
// leaves 0x01, class 0 with the other bits kept. The blocked bit is set in classes 1 and 3, which
// is why open_class takes 0 and 2.
constexpr uint8_t kClassBits = 0x0C, kBlockedBit = 0x04, kOpenMask = 0xF3;
constexpr int kWalled = 3;
constexpr uint32_t kThinMaxCells = 0x40000;
// The reach counts from the walled cell to open ground on both sides. Walls up to three cells
// thick are opened whole; of four cells only the middle two qualify, of five only the middle one,
// and of six none.
constexpr int kThinReach = 3;
constexpr int kSeamOutLines = 20;
constexpr size_t kDumpRowChars = 590;
constexpr int32_t kCinderLevel = 0, kThinSkipLevel = 11;
// The pictures' shade per class, and the override plane's letters.
constexpr uint8_t kShade[4] = {255, 90, 170, 0};
constexpr char kOverride[4] = {0, 'B', 'C', 'D'};

// Starts at -1 so that the first level instance counts as new.
int32_t s_lv = -1;              // not per player: the level instance already opened
std::vector<uint8_t> s_mark;    // not per player: the thin-wall marks of the pathmap treated
// Only the test reset sets this back, so the cap on these lines holds across levels.
int s_out_lines;                // not per player: "[SEAM] out" lines written

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// A usable pathmap as read once from its record.
struct Map {
    // The geometry is a copy, but the cells stay in guest memory: cls() reads them live and open()
    // writes them even through a const Map, so each pass sees what the passes before it opened.
    uint32_t index, record, cells;
    int32_t w, h, size;
    float minx, miny, maxx, maxy;

    int cls(int c, int r) const { return (rd8(at(c, r)) & kClassBits) >> 2; }
    // Cells lie row after row and nothing is checked here, so callers must keep 0 <= c < w and 0
    // <= r < h.
    uint32_t at(int c, int r) const { return cells + static_cast<uint32_t>(r) * static_cast<uint32_t>(w) + static_cast<uint32_t>(c); }
    void open(int c, int r) const { wr8(at(c, r), static_cast<uint8_t>(rd8(at(c, r)) & kOpenMask)); }
    uint32_t count() const { return static_cast<uint32_t>(w) * static_cast<uint32_t>(h); }
};

Map read_map(int i) {
    // The record is read without any check; call this only for an index that vs_pm_usable accepts.
    const uint32_t r = rd32(kPathmaps + 4 * static_cast<uint32_t>(i));
    return {static_cast<uint32_t>(i), r, rd32(r + kPmCells), static_cast<int32_t>(rd32(r + kPmW)),
            static_cast<int32_t>(rd32(r + kPmH)), static_cast<int32_t>(rd32(r + kPmCell)), rdf(r + kPmMinX),
            rdf(r + kPmMinY), rdf(r + kPmMaxX), rdf(r + kPmMaxY)};
}

bool open_class(int cls) { return cls == 0 || cls == 2; }

// --- the pictures ---------------------------------------------------------------------

void dump_picture(const char* folder, const Map& m) {
    char name[600];
    std::snprintf(name, sizeof name, "%s/pm%03u_%d_%d_%d.pgm", folder, m.index, static_cast<int>(m.minx),
                  static_cast<int>(m.miny), m.size);
    char header[48];
    std::snprintf(header, sizeof header, "P5 %d %d 255\n", m.w, m.h);
    std::string data(header);
    data.reserve(data.size() + m.count());
    for (int r = 0; r < m.h; r++)
        for (int c = 0; c < m.w; c++) data.push_back(static_cast<char>(kShade[m.cls(c, r)]));
    plat_file_write_replace(name, data.data(), data.size());
}

void dump_cinder_text(const char* folder, const Map& m) {
    std::string text;
    for (int r = 0; r < m.h; r++) {
        size_t row = 0;
        for (int c = 0; c < m.w && row < kDumpRowChars; c++, row++) {
            // The index wraps at 0x10000, which keeps the read inside a 64 KiB plane however large
            // the map is.
            const uint32_t index = (static_cast<uint32_t>(r) * static_cast<uint32_t>(m.w) + static_cast<uint32_t>(c)) & 0xFFFFu;
            const int over = (rd8(kOverridePlane + index) & kClassBits) >> 2;
            // An override class other than 0 hides the map's own class: a letter means the plane
            // decides, a digit shows the cell.
            text.push_back(over ? kOverride[over] : static_cast<char>('0' + m.cls(c, r)));
        }
        text.push_back('\n');
    }
    const std::string name = std::string(folder) + "/cinder_after.txt";
    plat_file_write_replace(name.c_str(), text.data(), text.size());
}

// --- the list -------------------------------------------------------------------------

std::vector<Map> listed_maps() {
    std::vector<Map> maps;
    for (int i = 0; i < kPathmapCount; i++) {
        if (vs_pm_usable(i)) {
            maps.push_back(read_map(i));
            continue;
        }
        const uint32_t r = rd32(kPathmaps + 4 * static_cast<uint32_t>(i));
        // Both ends of the record are tested before its fields are read for the log line.
        if (r < 0x10000u || !fixes::readable(r) || !fixes::readable(r + kPmBytes - 1)) continue;
        const uint32_t cells = rd32(r + kPmCells);
        if (!cells) continue;
        mk_dbg("[VS] pathmap %u left alone: cells at %08X, %dx%d, cell size %d\n", static_cast<unsigned>(i), cells,
               static_cast<int32_t>(rd32(r + kPmW)), static_cast<int32_t>(rd32(r + kPmH)),
               static_cast<int32_t>(rd32(r + kPmCell)));
    }
    return maps;
}

// --- seams ----------------------------------------------------------------------------

// The cell coordinate of a map offset, any value a float may hold taken
// safely (-1 for what lies before the grid or is not a number).
int cell_of(float offset, int32_t size) {
    // Floor rather than a plain cast, which would turn an offset of -0.5 at cell size 1 into cell
    // 0 instead of -1.
    const float q = std::floor(offset / static_cast<float>(size));
    // Written as a negated comparison so that a NaN, which fails every ordered comparison, also
    // ends here.
    if (!(q >= -1.0f)) return -1;
    // The cap comes before the cast because converting a float too large for int is undefined.
    return q < 1e6f ? static_cast<int>(q) : 1000000;
}

// 1 when B's cell under the point is there and not blocked; the point lies in B's box.
bool open_under(const Map& b, float x, float y) {
    const int c = cell_of(x - b.minx, b.size), r = cell_of(y - b.miny, b.size);
    // The box test in open_seams includes the upper edges, so a point exactly on maxx can yield c
    // == w, one past the row.
    if (c < 0 || r < 0 || c >= b.w || r >= b.h) {
        if (on("MK_SEAMLOG") && s_out_lines < kSeamOutLines) {
            s_out_lines++;
            mk_dbg("[SEAM] out: pm %08X cell %d %d of %dx%d at %.2f %.2f (box %.1f..%.1f %.1f..%.1f) addr %08X\n",
                   b.record, c, r, b.w, b.h, double(x), double(y), double(b.minx), double(b.maxx), double(b.miny),
                   double(b.maxy), b.cells);
        }
        return false;
    }
    return (rd8(b.at(c, r)) & kBlockedBit) == 0;
}

int open_seams(const std::vector<Map>& maps) {
    int opened = 0;
    for (size_t a = 0; a < maps.size(); a++) {
        const Map& m = maps[a];
        for (int r = 0; r < m.h; r++)
            for (int c = 0; c < m.w; c++) {
                // Openings take effect at once: a cell opened here counts as open ground for the
                // maps treated later, so the order of the list can matter.
                if (m.cls(c, r) != kWalled) continue;
                // The cell's centre in world units: column 4 at cell size 2 with minx 10 gives 4.5
                // * 2 + 10 = 19.
                const float x = (static_cast<float>(c) + 0.5f) * static_cast<float>(m.size) + m.minx;
                const float y = (static_cast<float>(r) + 0.5f) * static_cast<float>(m.size) + m.miny;
                for (size_t b = 0; b < maps.size(); b++) {
                    const Map& o = maps[b];
                    if (b == a || x < o.minx || x > o.maxx || y < o.miny || y > o.maxy) continue;
                    if (open_under(o, x, y)) {
                        m.open(c, r);
                        opened++;
                        break;
                    }
                }
            }
    }
    return opened;
}

// --- thin walls -----------------------------------------------------------------------

// The nearest non-walled cell within reach along (dc, dr) is there and open.
bool open_within(const Map& m, int c, int r, int dc, int dr) {
    for (int k = 1; k <= kThinReach; k++) {
        const int x = c + k * dc, y = r + k * dr;
        if (x < 0 || y < 0 || x >= m.w || y >= m.h) return false;
        const int cls = m.cls(x, y);
        // The first cell that is not walled decides: class 1 there ends the search with false,
        // even if open ground follows within reach.
        if (cls != kWalled) return open_class(cls);
    }
    return false;
}

int open_thin(const Map& m) {
    if (m.count() > kThinMaxCells) return 0;
    // Marks are gathered first and cells opened afterwards. Opening during the scan would turn
    // each opened cell into open ground for its neighbours, and a five-cell wall would lose more
    // than its middle cell.
    s_mark.assign(m.count(), 0);
    for (int r = 0; r < m.h; r++)
        for (int c = 0; c < m.w; c++) {
            if (m.cls(c, r) != kWalled) continue;
            const bool row = c >= 1 && open_within(m, c, r, -1, 0) && open_within(m, c, r, 1, 0);
            const bool column = open_within(m, c, r, 0, -1) && open_within(m, c, r, 0, 1);
            if (row || column) s_mark[static_cast<size_t>(r) * static_cast<size_t>(m.w) + static_cast<size_t>(c)] = 1;
        }
    int opened = 0;
    for (int r = 0; r < m.h; r++)
        for (int c = 0; c < m.w; c++)
            if (s_mark[static_cast<size_t>(r) * static_cast<size_t>(m.w) + static_cast<size_t>(c)]) {
                m.open(c, r);
                opened++;
            }
    return opened;
}

// --- the volcano ----------------------------------------------------------------------

// The walled run from (c, r) along (dc, dr) ends on a non-walled cell of the map.
bool run_ends_inside(const Map& m, int c, int r, int dc, int dr) {
    for (int x = c + dc, y = r + dr; x >= 0 && y >= 0 && x < m.w && y < m.h; x += dc, y += dr)
        if (m.cls(x, y) != kWalled) return true;
    return false;
}

int open_volcano(const Map& m) {
    // Border cells are left walled, so a map needs at least three cells each way to have an inner
    // one.
    if (m.w < 3 || m.h < 3) return 0;
    int opened = 0;
    for (int r = 1; r < m.h - 1; r++)
        for (int c = 1; c < m.w - 1; c++) {
            if (m.cls(c, r) != kWalled) continue;
            const bool row = run_ends_inside(m, c, r, -1, 0) && run_ends_inside(m, c, r, 1, 0);
            const bool column = run_ends_inside(m, c, r, 0, -1) && run_ends_inside(m, c, r, 0, 1);
            if (row || column) {
                // Opened during the scan, so a cell opened because of its column can then end the
                // row run of a later cell.
                m.open(c, r);
                opened++;
            }
        }
    return opened;
}

}  // namespace

void vs_open_seams() {
    if (!(vs_have & 1) || s_lv == static_cast<int32_t>(coop_level_n) || on("MK_VS_KEEPSEAMS")) return;
    // Noted before the work, so a level without usable pathmaps is not tried again on the next
    // call.
    s_lv = static_cast<int32_t>(coop_level_n);
    const char* dump = mk_getenv("MK_VS_PMDUMP");
    const std::vector<Map> maps = listed_maps();
    // The pictures are written before any cell is opened and show the walls as the game set them,
    // while the volcano's text dump comes after all passes.
    if (dump)
        for (const Map& m : maps) dump_picture(dump, m);

    const int32_t level = static_cast<int32_t>(rd32(kLevelWord));
    // Seams come first, so the thin-wall pass already counts the cells opened here as open ground.
    const int seams = open_seams(maps);
    int thin = 0;
    if (!on("MK_VS_KEEPTHIN") && (level != kThinSkipLevel || on("MK_VS_THIN11")))
        for (const Map& m : maps) thin += open_thin(m);
    mk_dbg("[VS] pathmap walls: %d walled cells opened where another pathmap goes on, %d in thin walls (%d pathmaps)\n",
           seams, thin, static_cast<int>(maps.size()));

    if (level != kCinderLevel || on("MK_VS_CINDERKEEP")) return;
    int volcano = 0;
    for (const Map& m : maps) volcano += open_volcano(m);
    mk_dbg("[VS] Mount Cinder: %d walled cells opened, the lava's far side in reach\n", volcano);
    if (dump && !maps.empty()) dump_cinder_text(dump, maps.front());
}

void vs_seams_reset_for_tests() {
    // Back to -1, so the next call opens the walls again even for the same level number.
    s_lv = -1;
    s_mark.clear();
    s_out_lines = 0;
}
