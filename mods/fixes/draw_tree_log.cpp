// The draw-tree walk's logs. The counters live in the per-player section
// (each co-op slot keeps its own), but for players 3 and 4's list counts,
// which the live slot cannot tell apart from its own.
#include "mods/fixes/draw_tree_log.h"

#include <cstdint>

#include "guest/spawning/game_object.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kTopCall = 0x000430D9;  // the frame's call of the walk from the world draw
constexpr uint32_t kMovingList = 0x003C3474;
constexpr uint32_t kCamera = 0x0043B164, kCameraEye = 0x50;
constexpr uint32_t kWorld = 0x003C35A0, kWorldRoot = 0x44;
constexpr uint32_t kChildren = 0x20, kChildCount = 0x44, kObjects = 0x4C, kWord58 = 0x58, kWord5C = 0x5C;
// The entry and pop caps bound the walks, so a list that loops back on itself ends after 500
// entries and a looping tree after 5000 pops. Eight children of four bytes fill +20 to +3F, short
// of the count at +44.
constexpr uint32_t kListEntries = 500, kStackNodes = 512, kDumpPops = 5000, kMaxChildren = 8;
constexpr uint64_t kCountMs = 2001, kDumpMs = 3001;

// `fr` and `fv` serve the frame visits log, `n` to `d2` the list counts since the last report, and
// `tl` and `dump` hold the ticks of the last report and the last tree dump.
struct DrawTreeCounts {
    uint32_t fr, fv, lroot;
    uint32_t n, s1, s2, d1, d2;
    uint64_t tl, dump;
};
COOP_PP(DrawTreeCounts, s_dt, {});
uint32_t dt_s3, dt_s4;

// Values under 0x10000, null among them, are treated as no object and never followed.
bool pointer(uint32_t p) { return p >= 0x10000u; }
uint32_t word_or_0(uint32_t object, uint32_t offset) { return pointer(object) ? rd32(object + offset) : 0; }

struct Players {
    uint32_t p1, p2, p3, p4;
};
// Players 3 and 4 are slots 1 and 2's, live or saved.
Players players() { return {coop_first_char, coop_p2, coop_slot_actor(1), coop_slot_actor(2)}; }

// The zero test keeps an absent player from matching a list entry whose object word is 0.
bool holds(uint32_t object, uint32_t character) { return character != 0 && object == character; }

// Counts the visits between two top calls. A nested visit only adds one; a top call closes the
// previous frame's count.
void frame_visits(bool top, uint32_t node, uint32_t a2, uint32_t a3, uint64_t now) {
    if (!top) {
        s_dt.fv++;
        return;
    }
    // Logged on top calls 0, 10, 20 and so on. The visit count is the finished frame's, while the
    // root, arguments and camera belong to the walk now starting, so the first line shows 0
    // visits.
    if (s_dt.fr++ % 10 == 0) {
        const uint32_t cam = rd32(kCamera);
        double eye[3] = {0, 0, 0};
        if (pointer(cam))
            for (uint32_t k = 0; k < 3; k++) eye[k] = rdf(cam + kCameraEye + 4 * k);
        mk_dbg("[DT2] t %u frame visits %u root %08X arg2 %08X arg3 %08X | cam %08X eye %.1f %.1f %.1f\n",
               static_cast<uint32_t>(now), s_dt.fv, node, a2, a3, cam, eye[0], eye[1], eye[2]);
    }
    // Starts at 1 because the root's own visit is this call.
    s_dt.fv = 1;
    s_dt.lroot = node;
}

uint32_t tree_root() {
    const uint32_t world = rd32(kWorld);
    return pointer(world) ? rd32(world + kWorldRoot) : 0;
}

// Runs on each node visit and adds to the totals until a report is due.
void list_counts(uint32_t node, uint64_t now) {
    const Players p = players();
    s_dt.n++;
    if (pointer(node) && pointer(rd32(node + kObjects))) {
        uint32_t e = rd32(node + kObjects);
        // A node's list keeps the object at +0 and the next entry at +4; the moving list below has
        // the two the other way round.
        for (uint32_t k = 0; k < kListEntries && pointer(e); k++, e = rd32(e + 4)) {
            const uint32_t o = rd32(e);
            s_dt.s1 += holds(o, p.p1);
            s_dt.s2 += holds(o, p.p2);
            dt_s3 += holds(o, p.p3);
            dt_s4 += holds(o, p.p4);
        }
    }
    // The whole moving list is walked again on each node visit, so a player who stays in it
    // through 100 visits adds 100, not 1. Compare these totals with the visit count.
    uint32_t e = rd32(kMovingList);
    for (uint32_t k = 0; k < kListEntries && pointer(e); k++, e = rd32(e)) {
        const uint32_t o = rd32(e + 4);
        s_dt.d1 += holds(o, p.p1);
        s_dt.d2 += holds(o, p.p2);
    }
    if (now - s_dt.tl < kCountMs) return;
    s_dt.tl = now;
    // A player without a character is shown at 0 0.
    auto at = [](uint32_t c, uint32_t k) {
        return pointer(c) ? static_cast<double>(rdf(c + game_object::kPosition + 4 * k)) : 0.0;
    };
    mk_dbg("[DRAWTREE] P3 %u P4 %u (at %.0f %.0f / %.0f %.0f)\n", dt_s3, dt_s4, at(p.p3, 0), at(p.p3, 1),
           at(p.p4, 0), at(p.p4, 1));
    // These two are shared by the slots while the timer is per slot, so whichever slot reports
    // clears them for the others.
    dt_s3 = dt_s4 = 0;
    const uint32_t player = rd32(fixes::kPlayer);
    mk_dbg(
        "[DRAWTREE] %u node visits: P1 in a node's list %u, P2 %u | in the moving list P1 %u P2 %u | P1 +118 %08X "
        "P2 +118 %08X player %08X +118 %08X | root %08X\n",
        s_dt.n, s_dt.s1, s_dt.s2, s_dt.d1, s_dt.d2, word_or_0(p.p1, game_object::kWorldRecord),
        word_or_0(p.p2, game_object::kWorldRecord), player, word_or_0(player, game_object::kWorldRecord), tree_root());
    s_dt.n = s_dt.s1 = s_dt.s2 = s_dt.d1 = s_dt.d2 = 0;
}

// Walks the tree from the world's root with its own stack, independent of the game's walk, and
// logs the nodes whose lists hold player 1 or 2.
void tree_dump(uint64_t now) {
    if (now - s_dt.dump < kDumpMs) return;
    s_dt.dump = now;
    const Players p = players();
    const uint32_t root = tree_root();
    uint32_t stack[kStackNodes];
    uint32_t depth = 0, pops = 0;
    stack[depth++] = root;
    while (depth > 0 && pops < kDumpPops) {
        const uint32_t node = stack[--depth];
        pops++;
        // Already counted as a pop, so null children are in the final total; with no world the
        // dump ends as root 00000000 with 1 node.
        if (!pointer(node)) continue;
        uint32_t e = rd32(node + kObjects);
        for (uint32_t k = 0; k < kListEntries && pointer(e); k++, e = rd32(e + 4)) {
            const uint32_t o = rd32(e);
            if (!holds(o, p.p1) && !holds(o, p.p2)) continue;
            double box[6], pos[3];
            for (uint32_t j = 0; j < 3; j++) {
                box[j] = rdf(node + 4 * j);
                box[3 + j] = rdf(node + 0x10 + 4 * j);
                pos[j] = rdf(o + game_object::kPosition + 4 * j);
            }
            mk_dbg("[DRAWTREE] P%d in node %08X box %.1f %.1f %.1f - %.1f %.1f %.1f (58 %d 5C %d 44 %d) | he is at %.1f "
                   "%.1f %.1f\n",
                   holds(o, p.p2) ? 2 : 1, node, box[0], box[1], box[2], box[3], box[4], box[5],
                   static_cast<int32_t>(rd32(node + kWord58)), static_cast<int32_t>(rd32(node + kWord5C)),
                   static_cast<int32_t>(rd32(node + kChildCount)), pos[0], pos[1], pos[2]);
        }
        // Read as signed, so a negative count gives no children. Children that find the stack full
        // are dropped, which leaves their subtrees out of the dump.
        const int32_t count = static_cast<int32_t>(rd32(node + kChildCount));
        for (int32_t k = 0; k < count && k < static_cast<int32_t>(kMaxChildren); k++)
            if (depth < kStackNodes) stack[depth++] = rd32(node + kChildren + 4 * static_cast<uint32_t>(k));
    }
    mk_dbg("[DRAWTREE] root %08X: %d nodes\n", root, static_cast<int32_t>(pops));
}

}  // namespace

void draw_tree_log_reset() {
    // Clears the live slot's counters only; the pair on the next line is common to all slots.
    s_dt = {};
    dt_s3 = dt_s4 = 0;
}

// (node, D, V, inside, L): the walk of one node, cdecl; the logs first,
// then the game's walk.
void sub_00042AF0() {
    const bool visits = mk_getenv("MK_DRAWTREE2") != nullptr, lists = mk_getenv("MK_DRAWTREE") != nullptr;
    if (visits || lists) {
        // The return address tells the frame's first call from the other visits. It and the
        // arguments are read before the game's body runs.
        const bool top = vavodo_caller_ra() == kTopCall;
        const uint32_t node = vavodo_arg(0);
        const uint64_t now = mk_sim_tick();
        if (visits) frame_visits(top, node, vavodo_arg(1), vavodo_arg(2), now);
        if (lists) {
            list_counts(node, now);
            // Dumped from the top call only, since one dump already covers the tree from its root.
            if (top) tree_dump(now);
        }
    }
    sub_00042AF0_gen();
}
