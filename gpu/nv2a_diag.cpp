/*
 * Gathers figures about the emulated graphics work and prints them to the log: about once a second
 * from the flips, every few seconds from the method histograms, and as a full report of the
 * executor's state when asked. Other code adds to the global counters and tick sums;
 * nv2a_frame_stats_on_flip() turns them into per-frame figures, differencing some against values
 * saved by second_begins() and clearing others as it reads them. The per-second state is not
 * atomic, so flips must come from one thread at a time. The texture-use table is published by its
 * count and can be reported while it grows.
 */
#include "gpu/nv2a_diag.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_mirrors.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "kernel/handles.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {
uint32_t s_sec_flips, s_buckets[4], s_reports;
uint64_t s_sec_start_ms, s_last_flip_pc, s_sec_start_pc, s_sec_start_stamp;
// Running totals as they stood when the second began; the report prints the difference, and the
// unsigned subtraction stays right across a wrap.
uint64_t s_prev_pb, s_prev_rt, s_prev_wait, s_prev_present, s_prev_cmd;
uint32_t s_prev_batches, s_prev_periods, s_prev_short, s_prev_held;
// Methods are byte addresses in steps of 4, so slot 0x600 stands for method 0x1800 and 2048 slots
// reach 0x1FFC.
uint32_t s_mhist[8][2048], s_chist[2048];
uint64_t s_mhist_ms, s_chist_ms;
uint64_t s_inline_ms;
uint32_t s_inline_batches, s_inline_lost;

struct texuse {
    uint32_t address, width, height, format, batches;
};
// As many as the software rasteriser notes.
constexpr int kTexUses = 64;
texuse s_texuse[kTexUses];
std::atomic<int> s_texuse_n;
// Repeated uses seen and periodic pictures taken (the noting thread only).
unsigned long s_texuse_repeats;
uint32_t s_texuse_periodic;
}  // namespace

nv2a_d3d_counters g_nv2a_d3d;
nv2a_hw_counters g_nv2a_hw;
std::atomic<uint32_t> g_nv2a_badtri;
std::atomic<uint64_t> g_perf_present_ticks;
std::atomic<uint64_t> g_nv2a_prof_ticks[PROF_TIMES];
std::atomic<uint32_t> g_nv2a_prof_counts[PROF_COUNTS];
nv2a_audio_source g_nv2a_audio;

// Unset, empty or starting with 0 means off; other values turn it on.
bool nv2a_perfrt_on() {
    const char* v = vavodo_cgetenv("VAVODO_PERFRT");
    return v && *v && *v != '0';
}

uint64_t nv2a_prof_stamp() {
    return mk_perf_counter();
}

// Returns 0 to 63 for the first use of an address and format, 1000 to 1039 for a periodic repeat,
// and -1 otherwise, also when the table is full. The size is not part of the match: an entry keeps
// the width and height of its first use. One thread at a time may note; the report can read
// alongside it.
int nv2a_note_texture_use(uint32_t address, uint32_t width, uint32_t height, uint32_t format) {
    int n = s_texuse_n.load(std::memory_order_relaxed);
    for (int i = 0; i < n; i++)
        if (s_texuse[i].address == address && s_texuse[i].format == format) {
            // Atomic although the field is plain, because the report loads it through snap() while
            // batches are still being noted.
            __atomic_fetch_add(&s_texuse[i].batches, 1u, __ATOMIC_RELAXED);
            // Every N-th repeated use across all entries, a limited number of times.
            const char* every = vavodo_cgetenv("VAVODO_TEX_DUMP_EVERY");
            const long period = every ? strtol(every, nullptr, 10) : 0;
            if (period <= 0) return -1;
            // With a period of 100, repeats 100, 200 and so on to 4000 return 1000 to 1039; after
            // those 40 the answer stays -1.
            if (++s_texuse_repeats % static_cast<unsigned long>(period) != 0 || s_texuse_periodic >= 40) return -1;
            return 1000 + static_cast<int>(s_texuse_periodic++);
        }
    if (n >= kTexUses) return -1;
    s_texuse[n] = {address, width, height, format, 1};
    s_texuse_n.store(n + 1, std::memory_order_release);  // the report reads up to the published count
    return n;
}

// The limits sit a few milliseconds above one, two and three vblanks at 60 Hz (16.7, 33.3 and 50
// ms), so a slightly late frame keeps its bucket: 35 ms still counts as two vblanks.
int nv2a_fps_bucket(double ms) {
    if (ms <= 20) return 0;
    if (ms <= 37) return 1;
    if (ms <= 54) return 2;
    return 3;
}

// The parts are measured separately and can add up to more than the whole: 16.7 - 5 - 13 would be
// -1.3 and is given as 0.
double nv2a_game_code_ms(double all, double walk, double wait) {
    const double rest = all - walk - wait;
    return rest > 0 ? rest : 0;
}

// A source that is not connected reads as 0, so the audio figures need no test at each use.
static uint32_t audio_value(uint32_t (*fn)()) {
    return fn ? fn() : 0;
}

// Takes the differenced values again: a new second begins.
static void second_begins(uint64_t now_ms, uint64_t pc) {
    s_prev_pb = g_perf_pb_ticks.load();
    s_prev_rt = g_perf_rt_ticks.load();
    s_prev_wait = xbox_perf_wait_ticks.load();
    s_prev_present = g_perf_present_ticks.load();
    s_prev_cmd = g_gpu_cmd_count;
    s_prev_batches = s_3d.batch_number;
    s_prev_periods = audio_value(g_nv2a_audio.periods);
    s_prev_short = audio_value(g_nv2a_audio.voices_short);
    s_prev_held = audio_value(g_nv2a_audio.frames_held);
    s_sec_flips = 0;
    memset(s_buckets, 0, sizeof s_buckets);
    s_sec_start_ms = now_ms;
    s_sec_start_pc = pc;
    // Taken in step with pc, so that report_perfrt() can set the stamps of the second against its
    // milliseconds.
    s_sec_start_stamp = nv2a_prof_stamp();
}

// Reads and clears in one step, so an increment from another thread lands in this period or the
// next and is not lost.
static uint32_t take(std::atomic<uint32_t>& counter) {
    return counter.exchange(0, std::memory_order_relaxed);
}

// Index 0 is the 2D list, 1 the 3D list and 2 the MP list; without a voice_lists source the line
// shows zeros for them.
static void report_apu_voices() {
    if (!mk_getenv("VAVODO_APUVOICELOG")) return;
    int count[3] = {0, 0, 0}, active[3] = {0, 0, 0};
    if (g_nv2a_audio.voice_lists) g_nv2a_audio.voice_lists(count, active);
    mk_dbg("  [APUVOICES] contig %u KB (%u KB free again) handles %d lists 2D %d (%d active) 3D %d (%d active) MP %d "
           "(%d active)\n",
           xbox_ContiguousAllocatedBytes() / 1024, xbox_ContiguousFreeBytes() / 1024,
           static_cast<int>(xbox_bridge_handles_used()), count[0], active[0], count[1], active[1], count[2],
           active[2]);
}

static void report_perfd3d(uint32_t flips, uint64_t commands) {
    uint32_t v[8] = {take(g_nv2a_d3d.vs_const_updates), take(g_nv2a_d3d.ps_const_updates),
                     take(g_nv2a_d3d.tex_rebinds),      take(g_nv2a_d3d.ps_changes),
                     take(g_nv2a_d3d.vs_changes),       take(g_nv2a_d3d.layout_changes),
                     take(g_nv2a_d3d.blend_depth_changes), take(g_nv2a_d3d.joined_draws)};
    // flips must not be 0; the caller has counted at least one. The division drops fractions, so
    // 59 updates over 60 frames print as 0.
    for (uint32_t& x : v) x /= flips;
    mk_dbg("  [PERFD3D] per frame: %u vertex-constant updates, %u pixel-constant updates, %u texture rebinds, %u pixel "
           "shader / %u vertex shader / %u layout changes, %u blend-depth changes, %u commands; %u draws joined across "
           "a constant change\n",
           v[0], v[1], v[2], v[3], v[4], v[5], v[6], static_cast<uint32_t>(commands / flips), v[7]);
}

// Time-stamp ticks per millisecond from the second's performance-counter time.
static void report_perfrt(uint32_t flips, double second_ms) {
    // For example 3,000,000 stamps in 1000 ms make 3000 per ms, so a sum of 360,000 over 60 flips
    // prints as 2.00 ms. On the early return the sums are not cleared and run on into the next
    // report.
    uint64_t stamps = nv2a_prof_stamp() - s_sec_start_stamp;
    if (second_ms <= 0 || !stamps) return;
    const double per_ms = double(stamps) / second_ms;
    double t[PROF_TIMES];
    for (int i = 0; i < PROF_TIMES; i++)
        t[i] = double(g_nv2a_prof_ticks[i].exchange(0, std::memory_order_relaxed)) / per_ms / flips;
    uint32_t c[PROF_COUNTS];
    for (int i = 0; i < PROF_COUNTS; i++) c[i] = take(g_nv2a_prof_counts[i]) / flips;
    mk_dbg("  [PERFRT] per frame (ms): draws %.2f = setup %.2f + targets %.2f + vertices: indices %.2f, fetch %.2f, raw "
           "%.2f + program constants %.2f + combiners %.2f (textures %.2f) + Direct3D calls %.2f + other %.2f; raw "
           "draws %u, old draws %u; since the draw before: no change %u, constants only %u, more %u; textures and "
           "combiners kept %u, bound %u; gathered draws: sent %.2f ms, joined %u, Direct3D draws %u; outside draws: "
           "constants %.2f ms, inline vertices %.2f ms (with any draws they end), indices %.2f ms\n",
           t[PROF_DRAWS], t[PROF_SETUP], t[PROF_TARGETS], t[PROF_INDICES], t[PROF_FETCH], t[PROF_RAW],
           t[PROF_PROGRAM_CONSTANTS], t[PROF_COMBINERS], t[PROF_TEXTURES], t[PROF_D3D_CALLS], t[PROF_OTHER],
           c[PROF_RAW_DRAWS], c[PROF_OLD_DRAWS], c[PROF_NO_CHANGE], c[PROF_CONSTANTS_ONLY], c[PROF_MORE], c[PROF_KEPT],
           c[PROF_BOUND], t[PROF_GATHERED_SENT], c[PROF_JOINED], c[PROF_D3D_DRAWS], t[PROF_OUTSIDE_CONSTANTS],
           t[PROF_OUTSIDE_INLINE], t[PROF_OUTSIDE_INDICES]);
}

// The batch and bad-triangle counts are cleared as they are read, so they cover the time since
// they were last printed; compiled, failed and known are totals that keep growing.
static void report_tenth() {
    uint32_t bad = g_nv2a_badtri.exchange(0, std::memory_order_relaxed);
    if (bad) mk_dbg("  [BADTRI] %u triangles dropped (non-finite vertex)\n", bad);
    if (!g_nv2a_hw.on.load(std::memory_order_relaxed)) return;
    mk_dbg("  [HWVP] batches on GPU %u, on CPU %u; programs compiled %u, failed %u, known %d\n",
           take(g_nv2a_hw.vp_gpu_batches), take(g_nv2a_hw.vp_cpu_batches), g_nv2a_hw.vp_compiled.load(),
           g_nv2a_hw.vp_failed.load(), g_nv2a_hw.vp_known.load());
    mk_dbg("  [HWPS] batches with a specialized shader %u, general %u; compiled %u, failed %u, known %ld\n",
           take(g_nv2a_hw.ps_special_batches), take(g_nv2a_hw.ps_general_batches), g_nv2a_hw.ps_compiled.load(),
           g_nv2a_hw.ps_failed.load(), g_nv2a_hw.ps_known.load());
}

// Sorts the time since the flip before into a bucket, and once at least 1000 ms have passed prints
// averages over the flips counted and starts the next second. No timer drives it, so a long stall
// gives one late report covering the whole stretch, with its real length in the first line.
void nv2a_frame_stats_on_flip() {
    uint64_t pc = mk_perf_counter(), f = mk_perf_frequency();
    if (!f) f = 1;
    uint64_t now = mk_tick_ms();
    // Zero means that no second is running, so a clock reading of 0 is stored as 1; otherwise the
    // next flip would start over.
    if (!s_sec_start_ms) {
        // The first flip starts the first second; flips are counted after it.
        second_begins(now ? now : 1, pc);
        s_last_flip_pc = pc;
        return;
    }
    if (s_last_flip_pc) s_buckets[nv2a_fps_bucket(double(pc - s_last_flip_pc) * 1000.0 / double(f))]++;
    s_last_flip_pc = pc;
    s_sec_flips++;
    uint64_t ms = now - s_sec_start_ms;
    if (ms < 1000) return;
    const uint32_t flips = s_sec_flips;
    uint32_t periods = audio_value(g_nv2a_audio.periods), vshort = audio_value(g_nv2a_audio.voices_short),
             held = audio_value(g_nv2a_audio.frames_held);
    mk_dbg("  [FPS] %u flips, apu %u periods in %lu ms (frames 1/2/3/4+ vblanks: %u %u %u %u); sound voices short of "
           "data %u; sound frames held %u\n",
           flips, periods - s_prev_periods, static_cast<unsigned long>(ms), s_buckets[0], s_buckets[1], s_buckets[2],
           s_buckets[3], vshort - s_prev_short, held - s_prev_held);
    // Comes with the 1st, 61st and 121st report, while report_tenth() below comes with the 10th,
    // 20th and so on.
    if (s_reports % 60 == 0) report_apu_voices();
    // per turns a tick difference into milliseconds per frame: at 10,000,000 ticks a second and 50
    // flips it is 0.000002, so 2,500,000 ticks make 5 ms.
    double t = double(ms) / flips, per = 1000.0 / double(f) / flips;
    uint64_t pb = g_perf_pb_ticks.load(), rt = g_perf_rt_ticks.load();
    uint64_t wait = xbox_perf_wait_ticks.load(), present = g_perf_present_ticks.load();
    double walk_ms = double(pb - s_prev_pb) * per, wait_ms = double(wait - s_prev_wait) * per;
    double present_ms = double(present - s_prev_present) * per;
    uint32_t draws = (s_3d.batch_number - s_prev_batches) / flips;
    // With a render thread the pb ticks stand for reading the commands and the rt ticks for
    // turning them into Direct3D; without one the pb ticks stand for the whole, so the rt ticks
    // are not printed.
    const bool render_thread = pb_ring_mode() == 1;
    if (!render_thread)
        mk_dbg("  [PERF] per frame: %.2f ms in all, %.2f ms turning GPU commands into Direct3D (%.2f of it in Present), "
               "%.2f ms waiting on the GPU or the frame clock, %.2f ms the game's code; %u draws\n",
               t, walk_ms, present_ms, wait_ms, nv2a_game_code_ms(t, walk_ms, wait_ms), draws);
    else
        mk_dbg("  [PERF] per frame: %.2f ms in all; game thread: %.2f ms reading GPU commands, %.2f ms waiting on the "
               "GPU or the frame clock, %.2f ms the game's code; render thread: %.2f ms turning them into Direct3D "
               "(%.2f of it in Present); %u draws\n",
               t, walk_ms, wait_ms, nv2a_game_code_ms(t, walk_ms, wait_ms), double(rt - s_prev_rt) * per, present_ms,
               draws);
    if (render_thread) report_perfd3d(flips, g_gpu_cmd_count - s_prev_cmd);
    if (nv2a_perfrt_on()) report_perfrt(flips, double(pc - s_sec_start_pc) * 1000.0 / double(f));
    if ((s_reports + 1) % 10 == 0) report_tenth();
    s_reports++;
    second_begins(now, pc);
}

// Counts each call and, once more than 5 seconds have passed since the last print, lists the 16
// most frequent methods. The first call only starts the clock, and printing waits for a call:
// nothing appears while no methods arrive.
void nv2a_hist_method(uint32_t subchannel, uint32_t method) {
    s_mhist[subchannel & 7][(method / 4) & 2047]++;
    uint64_t now = mk_tick_ms();
    if (!s_mhist_ms) s_mhist_ms = now;
    if (now - s_mhist_ms <= 5000) return;
    s_mhist_ms = now;
    for (int k = 0; k < 16; k++) {
        // Finds the largest count afresh on each round and clears it once printed, so that the
        // next round finds the runner-up. On a tie the lower subchannel, then the lower method,
        // comes first.
        uint32_t best = 0, bs = 0, bm = 0;
        for (uint32_t s = 0; s < 8; s++)
            for (uint32_t m = 0; m < 2048; m++)
                if (s_mhist[s][m] > best) best = s_mhist[s][m], bs = s, bm = m;
        if (!best) break;
        mk_dbg("  [MHIST] %u:%04X %u\n", bs, bm * 4, best);
        s_mhist[bs][bm] = 0;
    }
    // Drops the counts below the top 16 as well, so each listing covers its own stretch of time
    // only.
    memset(s_mhist, 0, sizeof s_mhist);
}

// Works like nv2a_hist_method(), but with one table for all subchannels and the top 24 listed.
void nv2a_hist_change(uint32_t method) {
    s_chist[(method / 4) & 2047]++;
    uint64_t now = mk_tick_ms();
    if (!s_chist_ms) s_chist_ms = now;
    if (now - s_chist_ms <= 5000) return;
    s_chist_ms = now;
    for (int k = 0; k < 24; k++) {
        uint32_t best = 0, bm = 0;
        for (uint32_t m = 0; m < 2048; m++)
            if (s_chist[m] > best) best = s_chist[m], bm = m;
        if (!best) break;
        mk_dbg("  [CHGHIST] %04X %u\n", bm * 4, best);
        s_chist[bm] = 0;
    }
    memset(s_chist, 0, sizeof s_chist);
}

// The first call prints at once; after that there is at most one line a second, and losses in
// between are added up and printed by the first call after the second has passed.
void nv2a_inline_loss_note(uint32_t lost) {
    s_inline_batches++;
    s_inline_lost += lost;
    uint64_t now = mk_tick_ms();
    if (s_inline_ms && now - s_inline_ms < 1000) return;
    s_inline_ms = now ? now : 1;
    mk_dbg("  [INLINE] %u batches past %u dwords: %u dwords lost\n", s_inline_batches, NV2A_BUF_MAX, s_inline_lost);
    s_inline_batches = s_inline_lost = 0;
}

// --- reports ------------------------------------------------------------------------------

static const struct {
    uint16_t method;
    const char* name;
} kNames[] = {
    {0x0000, "SET_OBJECT"}, {0x0100, "NO_OPERATION"}, {0x0104, "SET_WARNING_ENABLE"}, {0x0130, "SET_FLIP_READ"},
    {0x0200, "SET_SURFACE_CLIP_HORIZONTAL"}, {0x0204, "SET_SURFACE_CLIP_VERTICAL"}, {0x0208, "SET_SURFACE_FORMAT"},
    {0x020C, "SET_SURFACE_PITCH"}, {0x0210, "SET_SURFACE_COLOR_OFFSET"}, {0x0214, "SET_SURFACE_ZETA_OFFSET"},
    {0x0300, "SET_ALPHA_TEST_ENABLE"}, {0x0304, "SET_BLEND_ENABLE"}, {0x030C, "SET_DEPTH_TEST_ENABLE"},
    {0x0310, "SET_DITHER_ENABLE"}, {0x0314, "SET_LIGHTING_ENABLE"}, {0x0B00, "SET_TRANSFORM_PROGRAM"},
    {0x0B80, "SET_TRANSFORM_CONSTANT"}, {0x1720, "SET_VERTEX_DATA_ARRAY_OFFSET"},
    {0x1760, "SET_VERTEX_DATA_ARRAY_FORMAT"}, {0x17FC, "SET_BEGIN_END"}, {0x1800, "ARRAY_ELEMENT16"},
    {0x1810, "DRAW_ARRAYS"}, {0x1B00, "SET_TEXTURE_OFFSET"}, {0x1B04, "SET_TEXTURE_FORMAT"},
    {0x1B08, "SET_TEXTURE_ADDRESS"}, {0x1B0C, "SET_TEXTURE_CONTROL0"}, {0x1D8C, "SET_CLEAR_DEPTH"},
    {0x1D90, "SET_COLOR_CLEAR_VALUE"}, {0x1D94, "CLEAR_SURFACE"},
};

// Matches the exact address only: 0x0B80 has a name, 0x0B84 has none. The answer is then an empty
// string, not null, so it can go straight to a %s.
const char* nv2a_method_name(uint32_t method) {
    for (const auto& n : kNames)
        if (n.method == method) return n.name;
    return "";
}

// Whether a four-byte read at a stays inside guest memory and the first 64 MB, leaving out the
// lowest 0x1000 bytes. The sum is made in 64 bits because 0xFFFFFFFE + 4 would wrap to 2 in 32 and
// pass.
static bool peek_pointer(uint32_t a) {
    return a >= 0x1000 && uint64_t{a} + 4 <= 0x4000000u && uint64_t{a} + 4 <= g_memory_size;
}

// Takes a comma-separated list of addresses; base 0 lets them be hexadecimal with 0x, octal with a
// leading 0, or decimal. Addresses that fail peek_pointer() are passed over without a line.
static void report_peek() {
    const char* list = mk_getenv("VAVODO_PEEK");
    for (const char* p = list; p && *p;) {
        char* end = nullptr;
        unsigned long a = strtoul(p, &end, 0);
        // No digits were read, so p would not move on and the loop would not end.
        if (end == p) break;
        if (a <= 0xFFFFFFFFul && peek_pointer(static_cast<uint32_t>(a))) {
            uint32_t w = rd32(static_cast<uint32_t>(a));
            float fv;
            memcpy(&fv, &w, 4);
            mk_dbg("  [PEEK] 0x%08X = %08X  (%g)\n", static_cast<uint32_t>(a), w, static_cast<double>(fv));
        }
        p = *end == ',' ? end + 1 : end;
    }
}

// Follows a start address through a list of offsets. With "0x10000,0x8,0x4" it reads the word at
// 0x10008, adds 4 to that word and reads there; the last word read is then tried as a pointer
// itself.
static void report_chain() {
    const char* chain = mk_getenv("VAVODO_PEEK_CHAIN");
    if (!chain || !*chain) return;
    char* end = nullptr;
    uint32_t value = static_cast<uint32_t>(strtoul(chain, &end, 0));
    mk_dbg("  [CHAIN] start 0x%08X\n", value);
    int step = 0;
    for (const char* p = end; p && *p == ',';) {
        uint32_t off = static_cast<uint32_t>(strtoul(p + 1, &end, 0));
        if (end == p + 1) break;
        p = end;
        step++;
        // The base is tested as well as the sum: a null pointer plus an offset of 0x2000 would
        // pass the second test alone.
        if (!peek_pointer(value)) {
            mk_dbg("  [CHAIN] step %d: 0x%08X is not a guest pointer -- chain ends\n", step, value);
            return;
        }
        // Wraps in 32 bits, so an offset given as -4 steps back by four bytes.
        uint32_t at = value + off;
        if (!peek_pointer(at)) {
            mk_dbg("  [CHAIN] step %d: 0x%08X is not a guest pointer -- chain ends\n", step, at);
            return;
        }
        value = rd32(at);
        mk_dbg("  [CHAIN] step %d: deref +0x%X -> 0x%08X\n", step, off, value);
    }
    if (peek_pointer(value)) mk_dbg("  [CHAIN] final value at 0x%08X = 0x%08X\n", value, rd32(value));
}

// The executor's records belong to the executing thread; this report reads a
// snapshot word by word (figures may be a write behind).
template <class T>
static T snap(const T& v) {
    T out;
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}

// The smaller of the guest memory size and 64 MB, rounded down to a multiple of 4, so that the
// searches read whole words only.
static uint32_t ram_words_end() {
    uint64_t end = g_memory_size < (64u << 20) ? g_memory_size : (64u << 20);
    return static_cast<uint32_t>(end & ~3ull);
}

// Lists up to 10 places where three words in a row are exactly 0xFFC00000, with the 16 words from
// there. NaNs with other bit patterns are not found. The loop stops 64 bytes before the end so
// that all 16 can be read.
static void report_nan_matrices() {
    if (!mk_getenv("VAVODO_FIND_NAN")) return;
    mk_dbg("[GPU] searching guest RAM for NaN matrices...\n");
    int found = 0;
    const uint32_t end = ram_words_end();
    for (uint32_t a = 0x1000; a + 64 <= end && found < 10; a += 4) {
        if (rd32(a) != 0xFFC00000u || rd32(a + 4) != 0xFFC00000u || rd32(a + 8) != 0xFFC00000u) continue;
        char line[256];
        int n = snprintf(line, sizeof line, "  [GPU]   0x%08X:", a);
        // The start takes 21 characters and each word 9, 165 in all, so n stays below the size of
        // line and the remaining size cannot go negative. A longer format needs a larger buffer.
        for (int i = 0; i < 16; i++) n += snprintf(line + n, sizeof line - n, " %08X", rd32(a + 4 * i));
        mk_dbg("%s\n", line);
        found++;
        a += 60;  // past the 16 words printed
    }
    if (!found) mk_dbg("  [GPU]   none in RAM -- the NaNs are computed into registers, not stored\n");
}

// Searches once in the life of the process, on the first report with the variable set, unlike the
// NaN search, which runs with each report.
static void report_quads() {
    static bool done;
    if (done || !mk_getenv("VAVODO_FIND_QUAD")) return;
    done = true;
    mk_dbg("[GPU] searching guest RAM for 640.0f/480.0f pairs...\n");
    int found = 0;
    const uint32_t end = ram_words_end();
    for (uint32_t a = 0x1000; a + 32 <= end && found < 12; a += 4) {
        uint32_t w = rd32(a);
        // The window of eight words has to start on one of the two values and hold both. It moves
        // on by one word after a hit, so one quad can be listed several times and use up several
        // of the 12 lines.
        if (w != 0x44200000u && w != 0x43F00000u) continue;
        bool w640 = false, h480 = false;
        for (int i = 0; i < 8; i++) {
            uint32_t v = rd32(a + 4 * i);
            w640 |= v == 0x44200000u;
            h480 |= v == 0x43F00000u;
        }
        if (!w640 || !h480) continue;
        char line[160];
        int n = snprintf(line, sizeof line, "  [GPU]   0x%08X:", a);
        for (int i = 0; i < 8; i++) n += snprintf(line + n, sizeof line - n, " %08X", rd32(a + 4 * i));
        mk_dbg("%s\n", line);
        found++;
    }
    if (!found) mk_dbg("  [GPU]   none found -- the quad is not in RAM in that form\n");
}

// Runs the searches asked for by environment variables first, then prints the executor's figures.
// Each figure is loaded on its own, so numbers on one line may come from slightly different
// moments while the executor is running.
void nv2a_pb_exec_report() {
    report_peek();
    report_chain();
    report_nan_matrices();
    report_quads();
    int distinct = 0;
    const nv2a_unhandled* records = nv2a_unhandled_records(&distinct);
    mk_dbg("[GPU] surface 0x%08X pitch %u clip %ux%u+%u+%u clears %u | %u unhandled methods (%d distinct)\n",
           snap(s_gpu.color_offset), snap(s_gpu.color_pitch), snap(s_gpu.clip_w), snap(s_gpu.clip_h),
           snap(s_gpu.clip_x), snap(s_gpu.clip_y), snap(s_gpu.clears), snap(s_gpu.unhandled_total), distinct);
    mk_dbg("[GPU] draws %u (%u with coordinates), %u indices; x %.1f..%.1f  y %.1f..%.1f\n", snap(s_gpu.draws),
           snap(s_gpu.draws_with_position), snap(s_gpu.draw_indices), double(snap(s_gpu.pos_min_x)),
           double(snap(s_gpu.pos_max_x)), double(snap(s_gpu.pos_min_y)), double(snap(s_gpu.pos_max_y)));
    mk_dbg("[GPU] brightest pixel written 0x%08X\n", snap(s_gpu.brightest_pixel));
    uint32_t draw = snap(s_gpu.draw_surface_addr), clear = snap(s_gpu.clear_surface_addr);
    mk_dbg("[GPU] %llu pixels written; draw surface 0x%08X -> 0x%08X, clear surface 0x%08X -> 0x%08X\n",
           static_cast<unsigned long long>(snap(s_gpu.pixels_written)), draw, dma_resolve(draw), clear,
           dma_resolve(clear));
    mk_dbg("[GPU] rasterised %u triangles; %u batches skipped as not screen-space, %u triangles fully off-surface\n",
           snap(s_gpu.triangles), snap(s_gpu.batches_not_screen_space), snap(s_gpu.triangles_off_surface));
    mk_dbg("[GPU] batches: %u textured, %u with no texcoords, %u with texcoords but no usable stage\n",
           snap(s_gpu.batches_textured), snap(s_gpu.batches_untextured), snap(s_gpu.batches_no_stage));
    // Pairs with the release store in nv2a_note_texture_use(): entries below this count are fully
    // written, and only batches still changes, which is why it alone goes through snap().
    const int uses = s_texuse_n.load(std::memory_order_acquire);
    for (int i = 0; i < uses; i++) {
        const texuse& u = s_texuse[i];
        const char* kind = u.format == 12 || u.format == 14 || u.format == 15 ? " dxt"
                           : nv2a_tex_format_swizzled(u.format)                  ? " swz"
                                                                                 : " lin";
        mk_dbg("  [TEXUSE] 0x%08X %ux%u fmt 0x%02X%s: %u batches\n", u.address, u.width, u.height, u.format, kind,
               snap(u.batches));
    }
    // Entry i is the register at 0x1B00 + 4 * i, so the 64 entries run to 0x1BFC; those not marked
    // as set are left out.
    if (mk_getenv("VAVODO_TEX_STATE"))
        for (int i = 0; i < 64; i++)
            if (snap(s_tex_set[i])) mk_dbg("  [TEX] 0x%04X = 0x%08X\n", 0x1B00 + 4 * i, snap(s_tex_reg[i]));
    if (distinct) {
        // Sorts indices, not the records, because the records belong to the executing thread. The
        // array has room for 2048, so distinct must not exceed that.
        int order[2048];
        for (int i = 0; i < distinct; i++) order[i] = i;
        std::stable_sort(order, order + distinct, [records](int a, int b) {
            return snap(records[a].count) > snap(records[b].count);
        });
        int shown = mk_getenv("VAVODO_PB_UNHANDLED_ALL") ? distinct : std::min(distinct, 10);
        for (int i = 0; i < shown; i++) {
            const nv2a_unhandled& r = records[order[i]];
            uint32_t last = snap(r.last);
            float fv;
            // The same 32 bits are shown as a float too, as a method may carry either: 0x3F800000
            // prints as 1.0000.
            memcpy(&fv, &last, 4);
            mk_dbg("  [GPU]   0x%04X x%-8u last=0x%08X (%.4f)\n", snap(r.method), snap(r.count), last,
                   static_cast<double>(fv));
        }
    }
    fflush(stderr);
}

void nv2a_pb_scan_report() {
    // Comes before the test for pairs, so the executor's report is printed even when the inventory
    // is empty.
    if (vavodo_cgetenv("VAVODO_PB_EXEC")) nv2a_pb_exec_report();
    int pairs = 0;
    const pb_seen* seen = nv2a_pb_inventory(&pairs);
    if (!pairs || !vavodo_cgetenv("VAVODO_PB_SCAN")) return;
    mk_dbg("[PB] %u segments, %u words, %u jumps, %u unrecognised -- %d distinct (subchannel, method) pairs\n",
           s_tot_segments, s_tot_words, s_tot_jumps, s_tot_unknown, pairs);
    for (int i = 0; i < pairs; i++)
        mk_dbg("  [PB]   subch %u  method 0x%04X  x%-6u %s\n", seen[i].subchannel, seen[i].method, seen[i].count,
               nv2a_method_name(seen[i].method));
    fflush(stderr);
}

void nv2a_diag_reset_for_tests() {
    s_sec_flips = s_reports = 0;
    memset(s_buckets, 0, sizeof s_buckets);
    // With s_sec_start_ms at zero the next flip starts a fresh second and prints nothing.
    s_sec_start_ms = s_last_flip_pc = s_sec_start_pc = s_sec_start_stamp = 0;
    s_prev_pb = s_prev_rt = s_prev_wait = s_prev_present = s_prev_cmd = 0;
    s_prev_batches = s_prev_periods = s_prev_short = s_prev_held = 0;
    // Clearing the count is enough for the table: entries past it are not read, and a new use
    // overwrites its whole slot.
    s_texuse_n.store(0);
    s_texuse_repeats = 0;
    s_texuse_periodic = 0;
    for (auto& c : g_nv2a_prof_ticks) c.store(0);
    for (auto& c : g_nv2a_prof_counts) c.store(0);
    for (auto* c : {&g_nv2a_d3d.vs_const_updates, &g_nv2a_d3d.ps_const_updates, &g_nv2a_d3d.tex_rebinds,
                    &g_nv2a_d3d.ps_changes, &g_nv2a_d3d.vs_changes, &g_nv2a_d3d.layout_changes,
                    &g_nv2a_d3d.blend_depth_changes, &g_nv2a_d3d.joined_draws, &g_nv2a_hw.vp_gpu_batches,
                    &g_nv2a_hw.vp_cpu_batches, &g_nv2a_hw.vp_compiled, &g_nv2a_hw.vp_failed,
                    &g_nv2a_hw.ps_special_batches, &g_nv2a_hw.ps_general_batches, &g_nv2a_hw.ps_compiled,
                    &g_nv2a_hw.ps_failed, &g_nv2a_badtri})
        c->store(0);
    g_nv2a_hw.on.store(0);
    g_nv2a_hw.vp_known.store(0);
    g_nv2a_hw.ps_known.store(0);
    g_perf_present_ticks.store(0);
    // Disconnects the audio callbacks, so a test that wants audio figures has to set them again
    // after this.
    g_nv2a_audio = {};
    memset(s_mhist, 0, sizeof s_mhist);
    memset(s_chist, 0, sizeof s_chist);
    s_mhist_ms = s_chist_ms = s_inline_ms = 0;
    s_inline_batches = s_inline_lost = 0;
}
