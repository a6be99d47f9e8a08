/*
 * Turns environment switches into debug-log text about draws: a blend-state histogram, state dumps
 * of chosen draws, a line per batch and the screen shapes of transformed vertices. The sw3d_
 * functions read their switches once and keep them, while the shape functions look theirs up on
 * each call. sw3d_diag runs before its draw gets a batch number and also asks the pixel code for
 * dumps through s_diag_px; sw3d_batch_line reads the pixel sums gathered for a draw and then
 * clears them. Static counters and small tables limit the dumps and shape lines, and
 * draw_diag_reset_for_tests starts them afresh.
 */
#include "gpu/draw_diag.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/card_prims.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "runtime/env.h"

namespace {

// --- blend histogram ---------------------------------------------------------------

struct blend_entry {
    uint32_t key, count;
};
// The first s_blend_n entries are in use, each with a different key.
blend_entry s_blend[64];
uint32_t s_blend_n, s_blend_draws;

// --- switches --------------------------------------------------------------------------

// The switches of the software road's every draw, read on its first draw
// rather than looked up each time (the tests' reset reads them again).
struct draw_switches {
    // read marks the other three as filled in; clearing the record makes the next draw look them
    // up again.
    bool read, blend_stats, vp_dump, batch_log;
};
draw_switches s_switches;

// A switch counts as on when the variable exists, whatever its value, so setting it to 0 still
// turns it on.
const draw_switches& switches() {
    if (!s_switches.read) {
        s_switches.blend_stats = mk_getenv("VAVODO_BLEND_STATS") != nullptr;
        s_switches.vp_dump = mk_getenv("VAVODO_VP_DUMP") != nullptr;
        s_switches.batch_log = mk_getenv("VAVODO_BATCHLOG") != nullptr;
        s_switches.read = true;
    }
    return s_switches;
}

// --- dumps ---------------------------------------------------------------------------

int s_diag_list_read;  // VAVODO_DIAG_BATCH parsed
uint32_t s_diag_list[64];
uint32_t s_diag_list_n;
// Dumps made and qualifying draws met under VAVODO_VP_DUMP; draws picked by number touch neither.
uint32_t s_vp_dumps, s_vp_seen;

// --- shape checks --------------------------------------------------------------------

uint32_t s_shape_lines;
// Keys of the big-triangle draws already reported, so each is logged once.
uint32_t s_big_keys[256];
uint32_t s_big_nkeys;
// Volume draws counted so far, and the largest vertex count since the last [VOL] line.
uint32_t s_vol_draws, s_vol_max;
uint32_t s_shadowin_seen;

void dbg_line(const std::string& s) {
    mk_dbg("%s", s.c_str());
}

// Parses up to 64 batch numbers separated by commas or spaces. Base 0 accepts hexadecimal too:
// "12, 0x20" gives 12 and 32.
void read_diag_list() {
    if (s_diag_list_read) return;
    s_diag_list_read = 1;
    const char* v = mk_getenv("VAVODO_DIAG_BATCH");
    while (v && *v && s_diag_list_n < 64) {
        char* end = nullptr;
        const unsigned long n = strtoul(v, &end, 0);
        // No digits were consumed: stopping here avoids an endless loop and keeps the numbers read
        // so far.
        if (end == v) break;
        s_diag_list[s_diag_list_n++] = static_cast<uint32_t>(n);
        v = end;
        while (*v == ',' || *v == ' ') v++;
    }
}

bool listed(uint32_t batch) {
    for (uint32_t i = 0; i < s_diag_list_n; i++)
        if (s_diag_list[i] == batch) return true;
    return false;
}

// Leaves out draws whose vertex program has three instructions or fewer, so they do not use up the
// limited dumps.
bool qualifies_for_vp_dump() {
    return s_3d.exec_mode != 2 || diag_program_length() > 3;
}

void dump_program() {
    // diag_program_length stops at the end of the program table, so start + i stays inside it.
    const uint32_t start = s_3d.program_start;
    const uint32_t len = diag_program_length();
    mk_dbg("  [3DDIAG] program (%u instr):\n", len);
    for (uint32_t i = 0; i < len; i++) {
        const uint32_t* w = s_3d.program[start + i];
        vpd_instr d;
        vpd_decode(w, &d);
        mk_dbg("  [3DDIAG]  %3u mac%u ilu%u v%u c%u a(%u,%u%s) b(%u,%u) c(%u,%u) R%u m%X im%X -> %s%u om%X %s\n",
               start + i, d.mac, d.ilu, (w[1] >> 9) & 0xF, (w[1] >> 13) & 0xFF, d.op[0].kind, d.op[0].reg,
               d.op[0].neg ? "-" : "", d.op[1].kind, d.op[1].reg, d.op[2].kind, d.op[2].reg, d.out_reg, d.mac_mask,
               d.ilu_mask, d.out_bank ? "o" : "c", d.out_addr, d.out_mask, d.out_ilu ? "ilu" : "mac");
    }
}

// Logs the current draw's state, its first vertices and the inputs and outputs of its first
// vertex; with_program adds the instruction listing. It transforms vertices itself, so it works
// before the draw has run.
void dump_draw(bool with_program) {
    if (s_3d.exec_mode == 2 && with_program) dump_program();
    mk_dbg("  [3DDIAG] mode %u prim %u n %u blend %u %X/%X eq %X cmask %08X ztest %u zfunc %X zmask %u atest %u %X/%u "
           "cull %u %X/%X stencil %u\n",
           s_3d.exec_mode, s_gpu.prim, s_gpu.index_count, s_gpu.blend_enable, s_gpu.blend_src, s_gpu.blend_dst,
           s_3d.blend_eq, s_3d.color_mask, s_3d.depth_test, s_3d.depth_func, s_3d.depth_write, s_3d.alpha_test,
           s_3d.alpha_func, s_3d.alpha_ref, s_3d.cull_enable, s_3d.cull_face, s_3d.front_face, s_3d.stencil_test);
    mk_dbg("  [3DDIAG]   comb ctl %08X shprog %08X fog %u/%X col %08X par %g %g  cw0 %08X cw1 %08X\n",
           s_3d.combiner_control, s_3d.stage_program, s_3d.fog_enable, s_3d.fog_mode, s_3d.fog_color,
           static_cast<double>(s_3d.fog_params[0]), static_cast<double>(s_3d.fog_params[1]), s_3d.final_cw0,
           s_3d.final_cw1);
    // The low byte holds the stage count, cut to the eight entries the stage arrays have.
    const uint32_t stages = (s_3d.combiner_control & 0xFF) < 8 ? (s_3d.combiner_control & 0xFF) : 8;
    for (uint32_t i = 0; i < stages; i++)
        mk_dbg("  [3DDIAG]   stage%d cICW %08X cOCW %08X aICW %08X aOCW %08X f0 %08X f1 %08X\n", static_cast<int>(i),
               s_3d.color_icw[i], s_3d.color_ocw[i], s_3d.alpha_icw[i], s_3d.alpha_ocw[i], s_3d.factor0[i],
               s_3d.factor1[i]);
    // Refreshes s_stage from the current registers, since the dump may come before the draw does
    // this itself.
    sw3d_setup_stages();
    for (int i = 0; i < 4; i++) {
        const sw_stage& st = s_stage[i];
        mk_dbg("  [3DDIAG]   stage%d mode %u en %d norm %d %ux%u off %08X fmt %02X valid %d\n", i, st.mode,
               static_cast<int>(st.enabled), static_cast<int>(st.normalised), st.tex.width, st.tex.height,
               st.tex.address, st.tex.format, static_cast<int>(st.tex.valid));
    }
    uint32_t writes[32][2];
    const int n_writes = nv2a_tex_reg_log(writes, 32);
    std::string line = "  [3DDIAG]   last tex writes:";
    for (int i = n_writes - 1; i >= 0; i--) {
        // The longest text is 18 characters and the terminator, for two full eight-digit numbers.
        char part[24];
        snprintf(part, sizeof part, " %04X=%08X", writes[i][0], writes[i][1]);
        line += part;
    }
    dbg_line(line + "\n");
    for (int i = 0; i < 4; i++) {
        const uint32_t* r = &s_tex_reg[16 * i];
        mk_dbg("  [3DDIAG]   tex%d off %08X fmt %08X addr %08X ctl0 %08X ctl1 %08X filt %08X rect %08X\n", i, r[0],
               r[1], r[2], r[3], r[4], r[5], r[7]);
    }
    for (uint32_t a = 0; a < 16; a++) {
        const nv2a_attr& at = s_gpu.attr[a];
        if (at.size) mk_dbg("  [3DDIAG]   v%u type %u size %u stride %u off %08X\n", a, at.type, at.size, at.stride, at.offset);
    }
    // Eight vertices at most, to keep the dump short.
    const uint32_t n = s_gpu.index_count < 8 ? s_gpu.index_count : 8;
    for (uint32_t i = 0; i < n; i++) {
        sw_vert v{};
        sw3d_transform(s_gpu.index[i], &v);
        // The transformed position is still multiplied by w, so window x, y and z are divided by
        // it for printing.
        const float w = v.f[3];
        mk_dbg("  [3DDIAG]   vtx %u: idx %u win %.1f %.1f z %.0f w %.3f\n", i, s_gpu.index[i],
               static_cast<double>(v.f[0] / w), static_cast<double>(v.f[1] / w), static_cast<double>(v.f[2] / w),
               static_cast<double>(w));
    }
    if (!s_gpu.index_count) return;
    vp_regs io{};
    for (uint32_t a = 0; a < 16; a++) {
        // An attribute that is not fetched reads as 0, 0, 0, 1.
        io.v[a][3] = 1.0f;
        const nv2a_attr& at = s_gpu.attr[a];
        if (!at.size) continue;
        // With stride 0 nothing is fetched and the default above is what gets printed and fed to
        // the program.
        if (at.stride) fetch_attr(at, s_gpu.index[0], io.v[a]);
        mk_dbg("  [3DDIAG]   in v%u = %g %g %g %g\n", a, static_cast<double>(io.v[a][0]), static_cast<double>(io.v[a][1]),
               static_cast<double>(io.v[a][2]), static_cast<double>(io.v[a][3]));
    }
    // Runs the program on the first index's attributes to show its raw outputs. The save buffer is
    // static, so two threads must not dump at once.
    if (s_3d.exec_mode == 2) {
        // A program may write its constants: the dump leaves them as they were.
        static uint32_t saved[NV2A_CONSTANT_SLOTS][4];
        memcpy(saved, s_3d.constants, sizeof saved);
        vp_run(&io);
        memcpy(s_3d.constants, saved, sizeof saved);
        for (uint32_t o : {0u, 3u, 4u, 5u, 9u, 10u, 11u, 12u})
            mk_dbg("  [3DDIAG]   o%u = %g %g %g %g\n", o, static_cast<double>(io.o[o][0]), static_cast<double>(io.o[o][1]),
                   static_cast<double>(io.o[o][2]), static_cast<double>(io.o[o][3]));
    }
}

// The screen box of the valid transformed vertices.
struct screen_box {
    // Starts inside out, so the first point sets both ends; a box without points prints as
    // inf..-inf. A NaN fails the comparisons and changes nothing.
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    void add(float x, float y) {
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
};

// Each vertex takes 32 floats and starts with x, y, z and w. Widening slot first keeps the product
// from wrapping at 32 bits.
const float* vert(uint32_t slot) {
    return g_verts + size_t{slot} * 32;
}

// A triangle wider or taller than 1200 pixels on screen, or with a vertex at
// or behind the eye.
bool has_big_triangle() {
    // Walks the index list in threes; the bound skips an incomplete triangle at the end.
    for (uint32_t t = 0; t + 2 < g_nidx; t += 3) {
        screen_box b;
        bool behind = false;
        for (uint32_t k = 0; k < 3; k++) {
            const float* v = vert(g_idx[t + k]);
            // Negated so that a NaN w counts as behind too.
            if (!(v[3] > 0)) behind = true;
            b.add(v[0] / v[3], v[1] / v[3]);
        }
        // The flag is tested first because coordinates divided by a zero or negative w mean
        // nothing. In front of the eye, x from -100 to 1150 spans 1250 and counts as big.
        if (behind || b.x1 - b.x0 > 1200 || b.y1 - b.y0 > 1200) return true;
    }
    return false;
}

// Draws of a 13-instruction program whose attribute 0 starts its vertex:
// the game's shadow volumes.
bool volume_draw() {
    return s_3d.exec_mode == 2 && s_vpd_len == 13 && s_gpu.attr[0].offset == 0;
}

}  // namespace

// Counts instructions from the start slot up to and including the one with bit 0 of its last word
// set: start 10 with the bit in slot 12 gives 3. A start outside the table gives 0, and a program
// without the bit runs to the table's end.
uint32_t diag_program_length() {
    const uint32_t start = s_3d.program_start;
    if (start >= NV2A_PROGRAM_SLOTS) return 0;
    uint32_t n = 0;
    while (start + n < NV2A_PROGRAM_SLOTS) {
        const bool last = s_3d.program[start + n][3] & 1;
        n++;
        if (last) break;
    }
    return n;
}

// Adds the current draw to the histogram under a key of its blend, mask and test state.
void sw3d_blend_stats() {
    if (!switches().blend_stats) return;
    // From the top: blend enable (bit 31), source factor (16-27), destination factor (4-15), alpha
    // mask, stencil test, alpha test, red mask. Blending 302/303 with both masks on and no tests
    // gives 0x83023039, printed as 1:302/303:1001.
    const uint32_t key = (s_gpu.blend_enable ? 1u : 0u) << 31 | (s_gpu.blend_src & 0xFFF) << 16 |
                         (s_gpu.blend_dst & 0xFFF) << 4 | ((s_3d.color_mask >> 24) & 1) << 3 |
                         (s_3d.stencil_test ? 1u : 0u) << 2 | (s_3d.alpha_test ? 1u : 0u) << 1 | (s_3d.color_mask & 1);
    uint32_t i = 0;
    while (i < s_blend_n && s_blend[i].key != key) i++;
    if (i < s_blend_n) {
        s_blend[i].count++;
    } else if (s_blend_n < 64) {
        // Once 64 states are known a new one is left out, though its draw still counts towards the
        // next print.
        s_blend[s_blend_n++] = {key, 1};
    }
    // Prints at every 20000th draw; the counts run on from one print to the next.
    if (++s_blend_draws % 20000 != 0) return;
    std::string line = "  [BLEND] blend sf/df amask st at rmask:";
    for (uint32_t k = 0; k < s_blend_n; k++) {
        const uint32_t b = s_blend[k].key;
        char part[64];
        snprintf(part, sizeof part, " %u:%03X/%03X:%u%u%u%u x%u", b >> 31, (b >> 16) & 0xFFF, (b >> 4) & 0xFFF,
                 (b >> 3) & 1, (b >> 2) & 1, (b >> 1) & 1, b & 1, s_blend[k].count);
        line += part;
    }
    dbg_line(line + "\n");
}

// Decides whether the coming draw is dumped: by its number in VAVODO_DIAG_BATCH, or as one of the
// samples VAVODO_VP_DUMP takes.
void sw3d_diag() {
    read_diag_list();
    const bool vp_dump = switches().vp_dump;
    if (!s_diag_list_n && !vp_dump) return;
    const uint32_t batch = s_3d.batch_number + 1;  // the number this draw is given
    // A listed draw gets the full dump and returns early, so it is neither filtered by program
    // length nor counted against the 60 sampled dumps.
    if (listed(batch)) {
        dump_draw(true);
        s_diag_px.store(3);
        return;
    }
    if (!vp_dump || s_vp_dumps >= 60 || !qualifies_for_vp_dump()) return;
    // Takes the first six qualifying draws, then those whose batch - 1 is a multiple of 3001, such
    // as batch 3002. The sample spreads over a long run.
    const bool pick = s_vp_seen++ < 6 || (batch - 1) % 3001 == 0;
    if (!pick) return;
    const uint32_t k = s_vp_dumps++;
    // The long program listing goes with dumps 0, 1 and 2 and then with every eighth: 8, 16, 24.
    dump_draw(k < 3 || k % 8 == 0);
    s_diag_px.store(3);
}

void sw3d_batch_line() {
    // The destructor clears the pixel count and sums on each way out, including the early return
    // when logging is off; otherwise one draw's pixels would leak into the next average.
    struct reset {
        ~reset() {
            s_bl_px = 0;
            for (double& v : s_bl_sum) v = 0;
        }
    } next_draw_starts_afresh;
    if (!switches().batch_log) return;
    const uint32_t px = s_bl_px;
    double avg[4] = {0, 0, 0, 0};
    // The px test avoids dividing by zero: a draw that shaded no pixel shows averages of 0.
    for (int i = 0; i < 4 && px; i++) avg[i] = s_bl_sum[i] / px;
    char head[512];
    snprintf(head, sizeof head,
             "B %u prim %u n %u px %llu avg %.3f %.3f %.3f %.3f | md %u prog@%u len %d bl %u %X/%X eq %X cm %08X z "
             "%u/%X/%u st %u at %u %X/%X | sp %08X ctl %08X fc %08X %08X",
             s_3d.batch_number, s_gpu.prim, s_gpu.index_count, static_cast<unsigned long long>(px), avg[0], avg[1],
             avg[2], avg[3], s_3d.exec_mode, s_3d.program_start, static_cast<int>(diag_program_length()),
             s_gpu.blend_enable, s_gpu.blend_src, s_gpu.blend_dst, s_3d.blend_eq, s_3d.color_mask, s_3d.depth_test,
             s_3d.depth_func, s_3d.depth_write, s_3d.stencil_test, s_3d.alpha_test, s_3d.alpha_func, s_3d.alpha_ref,
             s_3d.stage_program, s_3d.combiner_control, s_3d.final_cw0, s_3d.final_cw1);
    std::string line = head;
    for (int i = 0; i < 4; i++) {
        const sw_stage& st = s_stage[i];
        if (!st.enabled) continue;
        char part[64];
        snprintf(part, sizeof part, " t%d %08X %ux%u f%02X", i, st.tex.address, st.tex.width, st.tex.height,
                 st.tex.format);
        line += part;
    }
    dbg_line(line + "\n");
}

// Logs the screen box of the draw's vertices, for one frame in 300 (150, 450, 750 and so on) and
// at most 20000 lines.
void draw_shape_lines(uint32_t count) {
    if (!mk_getenv("VAVODO_BATCH_SHAPES") || g_present_n % 300 != 150 || s_shape_lines >= 20000) return;
    s_shape_lines++;
    // Must come before the box, which reads the transformed vertices and their g_vok flags.
    gpu_transform_all(count);
    screen_box b;
    // Vertices whose transform failed are left out; dividing by their w could spoil the box.
    for (uint32_t i = 0; i < count; i++)
        if (g_vok[i]) b.add(vert(i)[0] / vert(i)[3], vert(i)[1] / vert(i)[3]);
    const uint32_t sw = g_cur_rt ? g_cur_rt->gw : 0, sh = g_cur_rt ? g_cur_rt->gh : 0;
    mk_dbg("  [SHAPE] surf %ux%u clip %u,%u %ux%u   [SHAPE] batch %u mode %u len %u verts %u x %.0f..%.0f y %.0f..%.0f "
           "w0 %.3f\n",
           sw, sh, s_gpu.clip_x, s_gpu.clip_y, s_gpu.clip_w, s_gpu.clip_h, s_3d.batch_number, s_3d.exec_mode,
           s_vpd_len, count, static_cast<double>(b.x0), static_cast<double>(b.x1), static_cast<double>(b.y0),
           static_cast<double>(b.y1), count ? static_cast<double>(vert(0)[3]) : 0.0);
}

// VAVODO_BIGTRI picks the check: 1 logs draws with big triangles, 2 also returns true for them, 3
// logs statistics of volume draws, 4 returns true for those, 5 logs their input bounds. Other
// values, including text that atoi reads as 0, return false.
bool draw_shape_checks(uint32_t count) {
    const char* v = mk_getenv("VAVODO_BIGTRI");
    if (!v) return false;
    const int k = atoi(v);
    if (k == 1 || k == 2) {
        // The cheap state tests come first, so the walk over the triangles is done only for
        // program-driven triangle draws.
        if (s_3d.exec_mode != 2 || card_prim_vertices(s_gpu.prim) != 3 || s_gpu.index_count < 3 ||
            !has_big_triangle())
            return false;
        // Mixes vertex count, program length and attribute offset into a rough identity. Two
        // different draws with equal keys share one line.
        const uint32_t key = (count << 20) ^ s_vpd_len ^ (s_gpu.attr[0].offset | 0x80000000u);
        bool known = false;
        for (uint32_t i = 0; i < s_big_nkeys && !known; i++) known = s_big_keys[i] == key;
        // With 256 keys stored, further draws are no longer logged, but mode 2 still returns true
        // for them.
        if (!known && s_big_nkeys < 256) {
            s_big_keys[s_big_nkeys++] = key;
            mk_dbg("  [BIGTRI] attr0 %08X stride %u verts %u idx %u vplen %u tex0 %08X frame %u\n",
                   s_gpu.attr[0].offset, s_gpu.attr[0].stride, count, s_gpu.index_count, s_vpd_len, s_tex_reg[0],
                   g_present_n);
        }
        return k == 2;
    }
    if (!volume_draw()) return false;
    if (k == 3) {
        s_vol_draws++;
        if (count > s_vol_max) s_vol_max = count;
        // One line per 256 volume draws; the maximum then starts again, so it describes the latest
        // 256.
        if (s_vol_draws % 256 == 0) {
            mk_dbg("  [VOL] %u draws, max verts %u, now %u idx %u\n", s_vol_draws, s_vol_max, count, s_gpu.index_count);
            s_vol_max = 0;
        }
        return false;
    }
    if (k == 4) return true;
    // The counter moves only in mode 5 and stops at 400, which with every fourth draw logged makes
    // at most 100 lines.
    if (k == 5 && s_shadowin_seen < 400 && s_shadowin_seen++ % 4 == 0) {
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t i = 0; i < count; i++) {
            float p[4] = {0, 0, 0, 1};
            // A vertex that cannot be fetched is skipped, so the default 0, 0, 0 does not stretch
            // the bounds.
            if (!fetch_attr(s_gpu.attr[0], g_vidx[i], p)) continue;
            for (int c = 0; c < 3; c++) {
                lo[c] = p[c] < lo[c] ? p[c] : lo[c];
                hi[c] = p[c] > hi[c] ? p[c] : hi[c];
            }
        }
        mk_dbg("  [SHADOWIN] n %u x %.1f..%.1f y %.1f..%.1f z %.1f..%.1f\n", count, static_cast<double>(lo[0]),
               static_cast<double>(hi[0]), static_cast<double>(lo[1]), static_cast<double>(hi[1]),
               static_cast<double>(lo[2]), static_cast<double>(hi[2]));
    }
    return false;
}

// Clearing s_switches and s_diag_list_read makes the next draw read the environment again. Old
// entries of the number and key lists may stay, since their zeroed counts hide them.
void draw_diag_reset_for_tests() {
    s_switches = {};
    memset(s_blend, 0, sizeof s_blend);
    s_blend_n = s_blend_draws = 0;
    s_diag_list_read = 0;
    s_diag_list_n = 0;
    s_vp_dumps = s_vp_seen = 0;
    s_shape_lines = 0;
    s_big_nkeys = 0;
    s_vol_draws = s_vol_max = 0;
    s_shadowin_seen = 0;
}
