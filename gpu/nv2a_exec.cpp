/*
 * Executes the graphics methods taken from the pushbuffer. Block, inline, constant and raw entry
 * points decode runs of words and either copy them in bulk or hand them one by one to exec_method,
 * which sends the 3D object on subchannel 0 through track_change and then exec_3d, and other
 * subchannels to the blit code. Register values gather in s_gpu and s_3d until a begin/end, clear,
 * flip or blit method acts on them. track_change must run before exec_3d, because it compares the
 * new word with the stored one and flushes the pending batch while the old state is still in
 * place.
 */
#include "gpu/nv2a_exec.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "gpu/blit.h"
#include "gpu/capture.h"
#include "gpu/gpu_clear.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_mirrors.h"
#include "gpu/nv2a_state.h"
#include "gpu/pixel_reports.h"
#include "gpu/present.h"
#include "gpu/present_software.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/texture_cache.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/log_once.h"
#include "kernel/upper_hooks.h"
#include "window/frame_copy.h"

uint32_t g_nv2a_flips;
nv2a_gpu_state s_gpu;
nv2a_3d_state s_3d;
// Raw texture register words, indexed by (method - 0x1B00) / 4, with a flag per register telling a
// written zero from one that was never written.
uint32_t s_tex_reg[64];
uint8_t s_tex_set[64];
uint32_t s_zeta_offset, s_zeta_pitch;
uint32_t s_clip_max;
uint32_t s_dot_map, s_other_in;
uint32_t s_semaphore_dma, s_semaphore_offset;
// Two words left by methods 0x1D8C and 0x1D90; a following method 0x0100 with parameter 6 or 7
// queues them as a callback and its argument.
uint32_t s_cb_scratch[2];
uint32_t s_blit[6];
// Last value of each value-tracked method, indexed by method / 4, and one bit per method saying
// that the value is real. Without the bit, a first write of 0 would look unchanged. Method 0x0304
// is index 193, so its bit is bit 1 of s_mseen[6].
uint32_t s_mlast[2048];
uint32_t s_mseen[64];
// Change flags and group masks that gather between draws. The executor only adds bits to the first
// three, apart from the test reset; s_vpc_dirty is set to 0 whenever a constant takes a new value.
uint32_t s_chg, s_grp, s_grp_su, s_vpc_dirty;

uint64_t g_gpu_cmd_count;
void (*g_nv2a_exec_probe)(uint32_t, uint32_t, uint32_t);
uint64_t g_inline_dropped;

// False until the first method that reaches the bounds set-up in exec_method_watched; SLOW_BOUNDS
// in s_slow mirrors it.
static bool s_bounds_set;
// The DMA object that pixel-count report offsets are relative to.
static uint32_t s_report_dma;
static nv2a_unhandled s_unhandled[2048];
static int s_unhandled_n;
// Open-addressed hash from method to record: an entry holds the record's index plus one, so 0
// marks an empty slot and a zeroed table is an empty one.
static uint16_t s_unhandled_idx[4096];
// Ring of the last 32 texture register writes as method and value. s_tex_log_n counts every write
// and is reduced modulo 32 only when indexing.
static uint32_t s_tex_log[32][2];
static uint32_t s_tex_log_n;
static uint32_t s_verbose_counts[7];

static struct {
    bool verbose, sem_trace, method_hist, chg_hist, inline_log, no_fps_log, perfrt;
} s_opt;

// Why a method cannot take the short path: the switches are not read yet,
// the method histogram or the verbose lines are on, or the position bounds
// still wait for their first method. Rarely anything but zero, so one load
// replaces a check of each.
enum : uint32_t { SLOW_UNREAD = 1, SLOW_HIST = 2, SLOW_VERBOSE = 4, SLOW_BOUNDS = 8 };
// Starts with both set-up reasons pending, so the first method takes the watched path, which reads
// the switches and prepares the position bounds.
static std::atomic<uint32_t> s_slow{SLOW_UNREAD | SLOW_BOUNDS};

// Leaves SLOW_UNREAD out on purpose: storing this result is what marks the switches as read.
static uint32_t slow_reasons() {
    return (s_opt.method_hist ? SLOW_HIST : 0u) | (s_opt.verbose ? SLOW_VERBOSE : 0u) | (s_bounds_set ? 0u : SLOW_BOUNDS);
}

// Reads the switches into plain fields, so the hot paths never query the environment. For those
// tested against nullptr it is presence that counts, so a variable set to 0 still turns its switch
// on. The release store comes last and pairs with the acquire loads of s_slow: a thread that sees
// SLOW_UNREAD gone also sees the fields filled.
void nv2a_exec_settings_reload() {
    s_opt.verbose = vavodo_cgetenv("VAVODO_PB_EXEC_VERBOSE") != nullptr;
    s_opt.sem_trace = vavodo_cgetenv("VAVODO_SEM_TRACE") != nullptr;
    s_opt.method_hist = vavodo_cgetenv("VAVODO_METHOD_HIST") != nullptr;
    s_opt.chg_hist = vavodo_cgetenv("VAVODO_CHG_HIST") != nullptr;
    s_opt.inline_log = vavodo_cgetenv("VAVODO_INLINE_LOG") != nullptr;
    s_opt.no_fps_log = vavodo_cgetenv("VAVODO_NO_FPS_LOG") != nullptr;
    s_opt.perfrt = nv2a_perfrt_on();
    s_slow.store(slow_reasons(), std::memory_order_release);
}

static inline void settings() {
    if (s_slow.load(std::memory_order_acquire) & SLOW_UNREAD) nv2a_exec_settings_reload();
}

// Returns the executor to its start-up state. s_slow gets its two set-up bits back, so the next
// method reads the environment again and a test can change a switch between runs.
void nv2a_state_reset_for_tests() {
    memset(&s_gpu, 0, sizeof s_gpu);
    memset(&s_3d, 0, sizeof s_3d);
    memset(s_tex_reg, 0, sizeof s_tex_reg);
    memset(s_tex_set, 0, sizeof s_tex_set);
    s_zeta_offset = s_zeta_pitch = s_clip_max = s_dot_map = s_other_in = 0;
    s_semaphore_dma = s_semaphore_offset = s_report_dma = 0;
    pixel_reports_reset_for_tests();
    memset(s_cb_scratch, 0, sizeof s_cb_scratch);
    memset(s_blit, 0, sizeof s_blit);
    memset(s_mlast, 0, sizeof s_mlast);
    memset(s_mseen, 0, sizeof s_mseen);
    s_chg = s_grp = s_grp_su = s_vpc_dirty = 0;
    g_gpu_cmd_count = g_inline_dropped = 0;
    s_bounds_set = false;
    s_unhandled_n = 0;
    memset(s_unhandled_idx, 0, sizeof s_unhandled_idx);
    s_tex_log_n = 0;
    memset(s_verbose_counts, 0, sizeof s_verbose_counts);
    s_slow.store(SLOW_UNREAD | SLOW_BOUNDS);
    draw_entry_reset_for_tests();
}

// --- addresses -----------------------------------------------------------------

uint32_t dma_resolve(uint32_t offset) {
    // The allocator's cursors read in place (xbox_ContiguousAllocatedBytes and
    // xbox_ContiguousHighInUse without the calls).
    if (offset < g_contig_next.load(std::memory_order_acquire) - XBOX_CONTIG_VA) return offset + 0x80000000u;
    // The same translation for memory handed out from the upper end, measured from 64 MB. With
    // 0x2000 bytes in use there, offset 0x4001000 lies 0x1000 in and becomes 0x84001000.
    if (offset >= 0x4000000u && offset - 0x4000000u < g_contig_high_used.load()) return offset + 0x80000000u;
    // Offsets inside the loaded image also map to the 0x80000000 view. An offset that matches none
    // of the three tests is returned unchanged, so callers that go on to access memory must check
    // the result themselves.
    if (offset < 0x4000000u && offset >= g_xbox_image_lo && offset < g_xbox_image_hi) return offset + 0x80000000u;
    return offset;
}

// Finds a DMA object's base address by scanning the handle table in instance memory from start to
// end instead of hashing the handle. It returns 0 without device memory or without a match, which
// a caller cannot tell from an object whose base is 0.
uint32_t dma_object_base(uint32_t handle) {
    if (!g_nv2a_memory) return 0;
    const uint32_t instance = 0xFD700000u;
    uint32_t r = rd32(0xFD002210u);
    uint32_t base = instance + ((r << 8) & 0x1F000u);
    // The register gives both place and size of the table. For r = 0x03000100 the base is
    // 0xFD700000 + 0x10000 and the size 4096 bytes, which is 512 entries of 8 bytes. A register
    // still at 0 scans 64 KB from the start of instance memory.
    uint32_t size = r ? 4096u << ((r >> 16) & 3) : 0x10000u;
    for (uint32_t i = 0; i < size; i += 8) {
        uint32_t h = rd32(base + i), context = rd32(base + i + 4);
        // A zero context word marks an unused entry, so an empty slot cannot match even when the
        // handle looked for is 0.
        if (h != handle || !context) continue;
        uint32_t object = instance + (context & 0xFFFFu) * 16;
        // The address is split over the object: the top 12 bits of its first word are the offset
        // within a page, and the third word gives the page.
        return (rd32(object) >> 20) | (rd32(object + 8) & ~0xFFFu);
    }
    return 0;
}

// The end is computed in 64 bits, so a range near the top of the address space cannot wrap and
// miss the image. While no image is loaded (high not above low) nothing overlaps.
static bool overlaps_image(uint32_t start, uint32_t length) {
    uint64_t s = start, e = uint64_t{start} + length;
    return g_xbox_image_hi > g_xbox_image_lo && s < g_xbox_image_hi && e > g_xbox_image_lo;
}

// --- unhandled methods ---------------------------------------------------------

void note_unhandled(uint32_t method, uint32_t parameter) {
    // Counted before the look-up, so the total stays right even when the record table is full and
    // the method gets no record.
    s_gpu.unhandled_total++;
    // Multiplicative hash: the top 12 bits of the product pick one of 4096 slots, and linear
    // probing with wrap-around settles collisions. At most 2048 records exist, so the index is
    // never more than half full and a search ends at an empty slot.
    uint32_t slot = (method * 0x9E3779B1u) >> 20;
    for (int probes = 0; probes < 4096; probes++, slot = (slot + 1) & 4095) {
        uint16_t n = s_unhandled_idx[slot];
        if (n && s_unhandled[n - 1].method == method) {
            s_unhandled[n - 1].count++;
            s_unhandled[n - 1].last = parameter;
            return;
        }
        if (!n) {
            if (s_unhandled_n >= 2048) return;
            s_unhandled[s_unhandled_n] = {method, 1, parameter};
            s_unhandled_idx[slot] = static_cast<uint16_t>(++s_unhandled_n);
            return;
        }
    }
}

// Hands out the live table rather than a copy; later unhandled methods change the records behind
// the pointer. The count may be skipped by passing null.
const nv2a_unhandled* nv2a_unhandled_records(int* count) {
    if (count) *count = s_unhandled_n;
    return s_unhandled;
}

// Maps a method to its change group; 0 means that no group is marked. The order of the tests
// matters: 0x033C and 0x0340 lie inside 0x0304 to 0x03FF, which belongs to no group, and must be
// caught as combiner methods first. It is constexpr so that make_exec_ranges can store the result
// per method.
static constexpr uint32_t group_of(uint32_t m) {
    if (m >= 0x1B00 && m <= 0x1BFF) return GRP_TEXTURE;
    if ((m >= 0x09C0 && m <= 0x09CF) || (m >= 0x1E40 && m <= 0x1E7F) || (m >= 0x0260 && m <= 0x028F) ||
        (m >= 0x0A60 && m <= 0x0ADF) || m == 0x029C || m == 0x02A4 || m == 0x02A8 || m == 0x02F0 || m == 0x033C ||
        m == 0x0340)
        return GRP_COMBINER;
    if ((m >= 0x1E90 && m <= 0x1EA7) || (m >= 0x1720 && m <= 0x17BF) || (m >= 0x0B00 && m <= 0x0BFF)) return 0;
    if (m >= 0x0304 && m <= 0x03FF) return 0;
    return GRP_OTHER;
}

uint32_t grp_of(uint32_t m) {
    return group_of(m);
}

// --- texture registers -----------------------------------------------------------

// Swizzled colour formats of the guest's texture library, plus the compressed
// ones (12, 14, 15), which also take their size from the format word.
static bool swizzled_or_compressed(uint32_t f) {
    return texel_compressed(f) || d3d8_format_is_swizzled(f);
}

bool nv2a_tex_format_swizzled(uint32_t f) {
    // The format byte of a texture register through a table made once.
    struct table {
        bool of[256];
        table() {
            for (uint32_t i = 0; i < 256; i++) of[i] = swizzled_or_compressed(i);
        }
    };
    // Built on the first call; the language makes the initialisation of a local static
    // thread-safe. Values above 255 do not fit the table and are worked out directly.
    static const table formats;
    return f < 256 ? formats.of[f] : swizzled_or_compressed(f);
}

// Must be called after the tex0 fields are updated, because the validity flag is derived from them
// here. A linear texture needs a pitch to be valid; swizzled and compressed ones do not.
void record_tex_reg(uint32_t method, uint32_t value) {
    uint32_t i = ((method - 0x1B00) / 4) & 63;
    s_tex_reg[i] = value;
    s_tex_set[i] = 1;
    s_tex_log[s_tex_log_n % 32][0] = method;
    s_tex_log[s_tex_log_n % 32][1] = value;
    s_tex_log_n++;
    s_gpu.tex0_valid = s_gpu.tex0_addr && s_gpu.tex0_width && s_gpu.tex0_height &&
                       (s_gpu.tex0_pitch || nv2a_tex_format_swizzled(s_gpu.tex0_format));
}

// Copies the log oldest first and returns the number of entries written. After 40 writes it covers
// writes 8 to 39. If max is smaller than what is held, the newest entries are the ones left out.
int nv2a_tex_reg_log(uint32_t (*out)[2], int max) {
    uint32_t n = s_tex_log_n < 32 ? s_tex_log_n : 32;
    int k = 0;
    for (uint32_t i = s_tex_log_n - n; i < s_tex_log_n && k < max; i++, k++) {
        out[k][0] = s_tex_log[i % 32][0];
        out[k][1] = s_tex_log[i % 32][1];
    }
    return k;
}

static __attribute__((noinline)) void texture_method(uint32_t m, uint32_t p) {
    switch (m) {
        case 0x1B00: s_gpu.tex0_addr = dma_resolve(p); break;
        case 0x1B04:
            s_gpu.tex0_format = (p >> 8) & 0xFF;
            // Swizzled and compressed formats carry their size as powers of two in this word. Top
            // bits of 0x078 give an exponent of 8 for the width and 7 for the height, so 256 by
            // 128. A linear format leaves the size for method 0x1B1C.
            if (nv2a_tex_format_swizzled(s_gpu.tex0_format)) {
                s_gpu.tex0_width = 1u << ((p >> 20) & 0xF);
                s_gpu.tex0_height = 1u << ((p >> 24) & 0xF);
            }
            break;
        case 0x1B08:
            s_gpu.tex0_wrap_u = p & 0xF;
            s_gpu.tex0_wrap_v = (p >> 8) & 0xF;
            break;
        case 0x1B10: s_gpu.tex0_pitch = p >> 16; break;
        case 0x1B1C:
            // The format in force when this word arrives decides whether it counts. For swizzled
            // and compressed formats the size from the format word stands and this one is only
            // recorded.
            if (!nv2a_tex_format_swizzled(s_gpu.tex0_format)) {
                s_gpu.tex0_width = p >> 16;
                s_gpu.tex0_height = p & 0xFFFF;
            }
            break;
        default: break;
    }
    record_tex_reg(m, p);
}

// --- immediate vertices ------------------------------------------------------------

static void imm_emit_vertex() {
    // Appends one vertex of seven words: position x, y, z, w, then the word at imm_vertex[4], then
    // two texture coordinates. The sources are not cleared, so an attribute that is not sent again
    // carries over to the next vertex. Outside begin/end, or when seven more words do not fit, the
    // vertex is dropped.
    if (!s_gpu.prim || 7 * s_gpu.imm_count + 7 > NV2A_BUF_MAX) return;
    uint32_t* w = &s_gpu.inline_words[7 * s_gpu.imm_count];
    memcpy(w, s_gpu.imm_vertex, 5 * 4);
    memcpy(w + 5, s_gpu.imm_texcoord, 2 * 4);
    s_gpu.imm_count++;
}

// Writing the fourth position component completes the vertex, so the other attributes must have
// been sent before it.
static void imm_set_position(uint32_t component, uint32_t p, bool emit_on_w) {
    s_gpu.imm_vertex[component] = p;
    if (component == 3 && emit_on_w) imm_emit_vertex();
}

// Immediate-vertex methods; 0 when the method is not one of them.
static __attribute__((noinline)) int imm_vertex_method(uint32_t m, uint32_t p) {
    // Three-component position: the third word completes the vertex, with w set to 1.0 first so
    // that none is left over from an earlier four-component position.
    if (m >= 0x1500 && m <= 0x1508) {
        s_gpu.imm_vertex[(m - 0x1500) / 4] = p;
        if (m == 0x1508) {
            const float one = 1.0f;
            memcpy(&s_gpu.imm_vertex[3], &one, 4);
            imm_emit_vertex();
        }
        return 1;
    }
    if (m >= 0x1518 && m <= 0x1524) {
        imm_set_position((m - 0x1518) / 4, p, true);
        return 1;
    }
    // Two words per attribute here, so 0x18C8 and 0x18CC belong to attribute 9. The rest of the
    // window is accepted without effect, and returning 1 keeps it out of the unhandled records.
    if (m >= 0x1880 && m <= 0x18FC) {
        if (m == 0x18C8) memcpy(&s_gpu.imm_texcoord[0], &p, 4);
        if (m == 0x18CC) memcpy(&s_gpu.imm_texcoord[1], &p, 4);
        return 1;
    }
    if (m >= 0x1940 && m <= 0x197C) {
        if (m == 0x194C) s_gpu.imm_vertex[4] = p;
        return 1;
    }
    if (m >= 0x1A00 && m <= 0x1AFC) {
        // Four words per attribute: method 0x1A94 gives attribute 9, component 1, which is the
        // second texture coordinate.
        uint32_t attr = (m - 0x1A00) / 16, component = (m / 4) & 3;
        if (attr == 0) imm_set_position(component, p, true);
        if (attr == 9 && component < 2) memcpy(&s_gpu.imm_texcoord[component], &p, 4);
        return 1;
    }
    return 0;
}

// --- the method executor ---------------------------------------------------------

static inline void flush_other() {
    // Marks state as changed without comparing any value. It serves commands and blits, where
    // repeating the same parameter is still a new action.
    s_chg |= CHG_STATE | CHG_COMMAND;
    s_grp |= GRP_OTHER;
    s_grp_su |= GRP_OTHER;
    gpu_mb_flush();
}

// The method ranges of the 3D object and how each method's write is
// tracked, found with one look-up of the method (m / 4) instead of a range
// check after another; the executor's single methods are its switch.
enum exec_range : uint8_t {
    RANGE_NONE,
    RANGE_ALPHA_ICW,
    RANGE_STENCIL,
    RANGE_COMPOSITE,
    RANGE_FOG,
    RANGE_FACTOR0,
    RANGE_FACTOR1,
    RANGE_ALPHA_OCW,
    RANGE_COLOR_ICW,
    RANGE_PROGRAM,
    RANGE_CONSTANTS,
    RANGE_ATTR_OFFSET,
    RANGE_ATTR_FORMAT,
    RANGE_TEXTURE,
    RANGE_COLOR_OCW,
    RANGE_COUNT,  // the single methods follow, numbered in kSingleMethods' order
};

// How a method's write is tracked for the draw's change flags.
enum change_kind : uint8_t {
    // Being 0, this is also the kind of each table entry that make_exec_ranges does not set, so
    // unlisted methods are tracked by value.
    CHANGE_VALUE,      // a state value: a change when it differs from the last one
    CHANGE_NONE,       // indices, vertex data, begin/end and the window cursors
    CHANGE_FLUSH,      // commands that end a batch
    CHANGE_PROGRAM,    // the transform program window
    CHANGE_CONSTANTS,  // the constant window
    CHANGE_IMMEDIATE,  // immediate vertex data
};

// The executor's single methods, numbered after the ranges in this order:
// its switch jumps on the number rather than comparing the method with one
// value after another.
static constexpr uint16_t kSingleMethods[] = {
    0x0100u, 0x0120u, 0x0124u, 0x0128u, 0x012Cu, 0x0130u, 0x01A4u, 0x01A8u, 0x0200u, 0x0204u, 0x0208u, 0x020Cu, 0x0210u,
    0x0214u, 0x0288u, 0x028Cu, 0x029Cu, 0x02A4u, 0x02A8u, 0x0300u, 0x0304u, 0x0308u, 0x030Cu, 0x032Cu, 0x033Cu,
    0x0340u, 0x0344u, 0x0348u, 0x034Cu, 0x0350u, 0x0354u, 0x0358u, 0x035Cu, 0x0394u, 0x0398u, 0x039Cu, 0x03A0u,
    0x17C8u, 0x17CCu, 0x17D0u, 0x17FCu, 0x1800u, 0x1808u, 0x1810u, 0x1818u, 0x1D6Cu, 0x1D70u, 0x1D8Cu, 0x1D90u, 0x1D94u, 0x1E60u, 0x1E70u,
    0x1E74u, 0x1E78u, 0x1E94u, 0x1E98u, 0x1E9Cu, 0x1EA0u, 0x1EA4u
};
// Adding a method to the list is enough to number it, but exec_3d needs a matching case label too,
// or the method ends in the unhandled records.
constexpr uint32_t kSingleCount = sizeof kSingleMethods / sizeof kSingleMethods[0];
static_assert(RANGE_COUNT + kSingleCount < 256, "numbers fit in a byte");

// Not constants: a switch label naming a method missing from the list, or a
// single method inside a range, does not compile.
static uint8_t single_method_not_listed() {
    return 0;
}
static void single_method_in_a_range() {}

// Gives a method's switch number at compile time: 0x0100, the first in the list, is RANGE_COUNT,
// and 0x0120 is RANGE_COUNT + 1. The labels and the table both derive from the list's order and so
// cannot drift apart.
static constexpr uint8_t single(uint32_t m) {
    for (uint32_t i = 0; i < kSingleCount; i++)
        if (kSingleMethods[i] == m) return static_cast<uint8_t>(RANGE_COUNT + i);
    return single_method_not_listed();
}

// All a method's look-ups in one word: read once per method.
struct alignas(4) method_info {
    uint8_t range;   // exec_range, or the single method's number
    uint8_t change;  // change_kind
    uint8_t group;   // grp_of of the method
};

// One entry per word-aligned method from 0x0000 to 0x1FFC. The callers mask methods with 0x1FFC,
// so m / 4 stays within the 2048 entries.
struct exec_ranges {
    method_info of[2048];
};

// Builds the look-up table at compile time. The ranges are filled first and the single methods
// last, so that a single method falling inside a range finds a number already there and stops the
// build.
static constexpr exec_ranges make_exec_ranges() {
    exec_ranges r{};
    const struct {
        uint32_t first, last;
        exec_range range;
    } spans[] = {
        {0x0260, 0x027C, RANGE_ALPHA_ICW}, {0x0360, 0x0378, RANGE_STENCIL},     {0x0680, 0x06BC, RANGE_COMPOSITE},
        {0x09C0, 0x09C8, RANGE_FOG},       {0x0A60, 0x0A7C, RANGE_FACTOR0},     {0x0A80, 0x0A9C, RANGE_FACTOR1},
        {0x0AA0, 0x0ABC, RANGE_ALPHA_OCW}, {0x0AC0, 0x0ADC, RANGE_COLOR_ICW},   {0x0B00, 0x0B7C, RANGE_PROGRAM},
        {0x0B80, 0x0BFC, RANGE_CONSTANTS}, {0x1720, 0x175C, RANGE_ATTR_OFFSET}, {0x1760, 0x179C, RANGE_ATTR_FORMAT},
        {0x1B00, 0x1BFC, RANGE_TEXTURE},   {0x1E40, 0x1E5C, RANGE_COLOR_OCW},
    };
    for (const auto& span : spans)
        for (uint32_t m = span.first; m <= span.last; m += 4) r.of[m / 4].range = span.range;
    for (uint32_t m : {0x17FCu, 0x1800u, 0x1808u, 0x1810u, 0x1818u, 0x1E9Cu, 0x1EA4u}) r.of[m / 4].change = CHANGE_NONE;
    for (uint32_t m : {0x0100u, 0x0110u, 0x0120u, 0x0124u, 0x0128u, 0x012Cu, 0x0130u, 0x01A4u, 0x01A8u, 0x1710u,
                       0x1714u, 0x17C8u, 0x17CCu, 0x17D0u, 0x1D6Cu, 0x1D70u, 0x1D94u})
        r.of[m / 4].change = CHANGE_FLUSH;
    for (uint32_t m = 0x0B00; m <= 0x0B7C; m += 4) r.of[m / 4].change = CHANGE_PROGRAM;
    for (uint32_t m = 0x0B80; m <= 0x0BFC; m += 4) r.of[m / 4].change = CHANGE_CONSTANTS;
    for (uint32_t m = 0x1500; m <= 0x153C; m += 4) r.of[m / 4].change = CHANGE_IMMEDIATE;
    for (uint32_t m = 0x1880; m <= 0x1AFC; m += 4) r.of[m / 4].change = CHANGE_IMMEDIATE;
    for (uint32_t i = 0; i < 2048; i++) r.of[i].group = static_cast<uint8_t>(group_of(4 * i));
    for (uint32_t i = 0; i < kSingleCount; i++) {
        method_info& info = r.of[kSingleMethods[i] / 4];
        if (info.range != RANGE_NONE) single_method_in_a_range();
        info.range = static_cast<uint8_t>(RANGE_COUNT + i);
    }
    return r;
}

static constexpr exec_ranges kExecRanges = make_exec_ranges();

// Decides whether a write ends the pending batch and which flags it raises. Flushing here, before
// exec_3d stores the word, means that whatever the flush reads of this state is still the old
// value.
static inline __attribute__((always_inline)) void track_change(uint32_t m, uint32_t p, method_info info) {
    switch (info.change) {
        case CHANGE_NONE: return;
        case CHANGE_FLUSH: flush_other(); return;
        case CHANGE_PROGRAM:
            // The slot test comes first to keep the comparison inside the array. A cursor past the
            // end counts as a change, although window_store then drops the word.
            if (s_3d.program_load >= NV2A_PROGRAM_SLOTS || s_3d.program[s_3d.program_load][s_3d.program_word] != p) {
                s_chg |= CHG_STATE;
                gpu_mb_flush();
            }
            return;
        // Reached only while the method histogram or the capture is on, since constant words
        // otherwise go to constant_word. Neither way flushes: a constant change raises its own
        // flag and leaves the batch pending.
        case CHANGE_CONSTANTS:
            if (s_3d.constant_load >= NV2A_CONSTANT_SLOTS ||
                s_3d.constants[s_3d.constant_load][s_3d.constant_word] != p) {
                s_chg |= CHG_CONSTANTS;
                s_vpc_dirty = 0;
            }
            return;
        case CHANGE_IMMEDIATE:
            s_chg |= CHG_STATE;
            s_grp |= GRP_OTHER;
            s_grp_su |= GRP_OTHER;
            gpu_mb_flush();
            return;
        default: break;
    }
    uint32_t i = (m / 4) & 2047;
    bool seen = (s_mseen[i / 32] >> (i % 32)) & 1;
    // Rewriting a register with the value it already holds costs nothing here: no flag and no
    // flush, so a game that repeats its state does not break up its batches.
    if (seen && s_mlast[i] == p) return;
    s_mlast[i] = p;
    s_mseen[i / 32] |= 1u << (i % 32);
    s_chg |= CHG_STATE;
    const uint32_t g = info.group;
    s_grp |= g;
    s_grp_su |= g;
    if (s_opt.chg_hist) nv2a_hist_change(m);
    gpu_mb_flush();
}

// Transform program / constant windows: four words per slot.
static void window_store(uint32_t (*slots)[4], uint32_t limit, uint32_t* load, uint32_t* word, uint32_t p) {
    // Stores a word at the cursor and moves it on: with slot 5, word 3, the word lands in [5][3]
    // and the cursor becomes slot 6, word 0. Once the slot reaches the limit, words are dropped
    // and the cursor stays until a load method sets it again.
    if (*load >= limit) return;
    slots[*load][*word] = p;
    if (++*word == 4) {
        *word = 0;
        ++*load;
    }
}

static void append_index(uint32_t v) {
    if (s_gpu.index_count < NV2A_BUF_MAX) s_gpu.index[s_gpu.index_count++] = v;
}

static __attribute__((noinline)) void semaphore_release(uint32_t value) {
    uint32_t base = dma_object_base(s_semaphore_dma);
    uint32_t target = dma_resolve(base + s_semaphore_offset);
    if (s_opt.verbose || s_opt.sem_trace)
        mk_dbg("  [GPU] semaphore release 0x%08X -> 0x%08X (dma 0x%X base 0x%08X + 0x%08X)\n", value, target,
               s_semaphore_dma, base, s_semaphore_offset);
    // The guest library names valid targets; anything unmapped is dropped
    // rather than faulting the render thread.
    if (!target || overlaps_image(target, 4) || !nv2a_usable(target)) return;
    // Release order: guest code that reads the new value with acquire order also sees the memory
    // writes this thread made before it.
    __atomic_store_n(gptr<uint32_t>(target), value, __ATOMIC_RELEASE);
}

// A pixel-count report into the guest's slot: the low 24 bits are the offset
// in the report DMA object, the high byte the report's type.
static __attribute__((noinline)) void pixel_report(uint32_t value) {
    // Only the one known report type is written; others are logged once and leave guest memory
    // untouched.
    const uint32_t type = value >> 24;
    if (type != PIXEL_REPORT_PASSED) {
        VAVODO_LOG_ONCE("[GPU] pixel-count report of unknown type %u (0x%08X): nothing written\n", type, value);
        return;
    }
    const uint32_t target = dma_resolve(dma_object_base(s_report_dma) + (value & 0xFFFFFF));
    // The report takes 16 bytes. All of them must miss the loaded image, the address must be
    // aligned to a word, and both the first and the last word must be usable memory.
    if (!target || (target & 3) || overlaps_image(target, 16) || !nv2a_usable(target) || !nv2a_usable(target + 12)) {
        VAVODO_LOG_ONCE("[GPU] pixel-count report to 0x%08X (0x%08X): not writable guest memory, dropped\n", target,
                        value);
        return;
    }
    pixel_reports_write(target);
}

// Ends a frame. The capture and the pixel reports are told first, then the counters advance, and
// the picture is presented last. The read buffer simply catches up with the write buffer, so the
// flip never waits here.
static __attribute__((noinline)) void flip() {
    cap_on_flip();
    pixel_reports_on_flip();
    s_gpu.flip_read = s_gpu.flip_write;
    xbox_Nv2aFrameCounterFlip();
    __atomic_fetch_add(&g_nv2a_flips, 1u, __ATOMIC_RELAXED);
    if (!s_opt.no_fps_log) nv2a_frame_stats_on_flip();
    // Without a colour pitch no surface has been set up yet, so only the counters move and nothing
    // is shown. The drawn surface is preferred, and the colour offset stands in when none was
    // noted.
    if (s_gpu.color_pitch) {
        uint32_t surface = s_gpu.draw_surface_addr ? s_gpu.draw_surface_addr : s_gpu.color_offset;
        if (surface) {
            uint32_t va = dma_resolve(surface), pitch = s_gpu.color_pitch & 0xFFFF;
            const bool device = gpu_on() != 0;
            if (device)
                gpu_present(va, pitch);
            else
                gpu_present_software();
            xbox_FramebufferWindowSet(va, pitch);
            // The compositor is passed only without a device; with one, gpu_present has already
            // taken the surface.
            xbox_FramebufferWindowPresent(va, pitch, device ? nullptr : gpu_software_compose);
        }
    }
    if (s_opt.verbose && s_gpu.flips <= 8)
        mk_dbg("  [GPU] flip %u: read=%u write=%u\n", s_gpu.flips, s_gpu.flip_read, s_gpu.flip_write);
}

// A non-zero parameter opens a primitive and 0 closes it and draws. What was collected picks the
// draw: immediate vertices first, then inline words, otherwise the index list. The primitive type
// is cleared only after the draw call, and from then on index and vertex words are ignored until
// the next begin.
static __attribute__((noinline)) void begin_end(uint32_t p) {
    if (p) {
        sw3d_zeta_sync();
        s_gpu.index_count = 0;
        s_gpu.prim = p;
    } else {
        if (s_gpu.imm_count)
            draw_immediate();
        else if (s_gpu.inline_count)
            draw_inline_array();
        else
            draw_primitive();
        s_gpu.prim = 0;
    }
    s_gpu.inline_count = 0;
    s_gpu.imm_count = 0;
}

// Applies one word to the state. A case that returns has consumed the method; a break leads to the
// immediate-vertex check and, failing that, to the unhandled records. The info must be the table
// entry of the same m, because the array indices below rely on its range.
static inline __attribute__((always_inline)) void exec_3d(uint32_t m, uint32_t p, method_info info) {
    const bool flag = p != 0;
    switch (info.range) {
        case RANGE_NONE: break;
        case RANGE_ALPHA_ICW: s_3d.alpha_icw[(m - 0x0260) / 4] = p; s_3d.combiners_set = 1; return;
        case RANGE_STENCIL:
            switch (m) {
                case 0x0360: s_3d.stencil_write_mask = p & 0xFF; break;
                case 0x0364: s_3d.stencil_func = p; break;
                case 0x0368: s_3d.stencil_ref = p & 0xFF; break;
                case 0x036C: s_3d.stencil_func_mask = p & 0xFF; break;
                case 0x0370: s_3d.stencil_fail = p; break;
                case 0x0374: s_3d.stencil_zfail = p; break;
                case 0x0378: s_3d.stencil_zpass = p; break;
            }
            return;
        case RANGE_COMPOSITE: memcpy(&s_3d.composite[(m - 0x0680) / 4], &p, 4); return;
        case RANGE_FOG: memcpy(&s_3d.fog_params[(m - 0x09C0) / 4], &p, 4); return;
        case RANGE_FACTOR0: s_3d.factor0[(m - 0x0A60) / 4] = p; return;
        case RANGE_FACTOR1: s_3d.factor1[(m - 0x0A80) / 4] = p; return;
        case RANGE_ALPHA_OCW: s_3d.alpha_ocw[(m - 0x0AA0) / 4] = p; return;
        case RANGE_COLOR_ICW: s_3d.color_icw[(m - 0x0AC0) / 4] = p; s_3d.combiners_set = 1; return;
        case RANGE_PROGRAM:
            window_store(s_3d.program, NV2A_PROGRAM_SLOTS, &s_3d.program_load, &s_3d.program_word, p);
            return;
        case RANGE_CONSTANTS:
            window_store(s_3d.constants, NV2A_CONSTANT_SLOTS, &s_3d.constant_load, &s_3d.constant_word, p);
            return;
        // Resolved when written, so the stored address reflects the allocator's cursors at that
        // moment and is not worked out again at draw time.
        case RANGE_ATTR_OFFSET: s_gpu.attr[(m - 0x1720) / 4].offset = dma_resolve(p); return;
        case RANGE_ATTR_FORMAT: {
            nv2a_attr& a = s_gpu.attr[(m - 0x1760) / 4];
            // A format word of 0x1832 means type 2, size 3 and a stride of 24 bytes.
            a.type = p & 0xF;
            a.size = (p >> 4) & 0xF;
            a.stride = (p >> 8) & 0xFF;
            return;
        }
        case RANGE_TEXTURE: texture_method(m, p); return;
        case RANGE_COLOR_OCW: s_3d.color_ocw[(m - 0x1E40) / 4] = p; return;
        case single(0x0100):
            // Parameter 5 queues a marker handler of 0xFFFFFFFF. Parameters 6 and 7 queue the
            // callback in the scratch words, which must have been sent beforehand; a zero handler
            // queues nothing.
            if (p == 5) {
                bool queued = pb_cb_queue(0xFFFFFFFFu, 5);
                if (queued && s_opt.verbose) mk_dbg("  [GPU] NOP 5 (D3D idle trap) queued\n");
            } else if ((p == 6 || p == 7) && s_cb_scratch[0]) {
                bool queued = pb_cb_queue(s_cb_scratch[0], s_cb_scratch[1]);
                if (queued && s_opt.verbose)
                    mk_dbg("  [GPU] D3D callback 0x%08X(0x%08X) queued\n", s_cb_scratch[0], s_cb_scratch[1]);
            }
            return;
        case single(0x0120): s_gpu.flip_read = p; return;
        case single(0x0124): s_gpu.flip_write = p; return;
        case single(0x0128): s_gpu.flip_modulo = p; return;
        case single(0x012C):
            s_gpu.flip_write++;
            // The modulo is checked first because a remainder by 0 is undefined. With a modulo of
            // 2, the write index goes from 1 back to 0.
            if (s_gpu.flip_modulo) s_gpu.flip_write %= s_gpu.flip_modulo;
            s_gpu.flips++;
            return;
        case single(0x0130): flip(); return;
        case single(0x01A4): s_semaphore_dma = p; return;
        case single(0x01A8): s_report_dma = p; return;
        case single(0x0200): s_gpu.clip_x = p & 0xFFFF; s_gpu.clip_w = p >> 16; return;
        case single(0x0204): s_gpu.clip_y = p & 0xFFFF; s_gpu.clip_h = p >> 16; return;
        case single(0x0208): s_gpu.surface_format = p; return;
        case single(0x020C): s_gpu.color_pitch = p & 0xFFFF; s_zeta_pitch = p >> 16; return;
        case single(0x0210): s_gpu.color_offset = p; return;
        case single(0x0214): s_zeta_offset = p; return;
        case single(0x0288): s_3d.final_cw0 = p; return;
        case single(0x028C): s_3d.final_cw1 = p; return;
        case single(0x029C): s_3d.fog_mode = p; return;
        case single(0x02A4): s_3d.fog_enable = flag; return;
        case single(0x02A8): s_3d.fog_color = p; return;
        case single(0x0300): s_3d.alpha_test = flag; return;
        case single(0x0304): s_gpu.blend_enable = p; return;
        case single(0x0308): s_3d.cull_enable = flag; return;
        case single(0x030C): s_3d.depth_test = flag; return;
        case single(0x032C): s_3d.stencil_test = flag; return;
        case single(0x033C): s_3d.alpha_func = p; return;
        case single(0x0340): s_3d.alpha_ref = p & 0xFF; return;
        case single(0x0344): s_gpu.blend_src = p; return;
        case single(0x0348): s_gpu.blend_dst = p; return;
        case single(0x034C): s_3d.blend_color = p; return;
        case single(0x0350): s_3d.blend_eq = p; return;
        case single(0x0354): s_3d.depth_func = p; return;
        case single(0x0358): s_3d.color_mask = p; return;
        case single(0x035C): s_3d.depth_write = flag; return;
        // Accepted without effect, like 0x1E98 below; returning here keeps them out of the
        // unhandled records.
        case single(0x0394): return;
        case single(0x0398): s_clip_max = p; return;
        case single(0x039C): s_3d.cull_face = p; return;
        case single(0x03A0): s_3d.front_face = p; return;
        case single(0x17C8):
            if (p == PIXEL_REPORT_PASSED)
                pixel_reports_clear();
            else
                VAVODO_LOG_ONCE("[GPU] clear of a pixel-count report of unknown type 0x%08X: ignored\n", p);
            return;
        case single(0x17CC): pixel_reports_count(flag); return;
        case single(0x17D0): pixel_report(p); return;
        case single(0x17FC): begin_end(p); return;
        case single(0x1800):
            // Two 16-bit indices per word, low half first: 0x00050004 appends 4, then 5. Both must
            // fit, so a pair is never split at the buffer's end.
            if (s_gpu.prim && s_gpu.index_count + 2 <= NV2A_BUF_MAX) {
                s_gpu.index[s_gpu.index_count++] = p & 0xFFFF;
                s_gpu.index[s_gpu.index_count++] = p >> 16;
            }
            return;
        case single(0x1808):
            if (s_gpu.prim) append_index(p);
            return;
        case single(0x1810):
            // A run of consecutive indices: the low 24 bits are the first one and the high byte is
            // the count less one, so 0x02000010 appends 16, 17 and 18.
            if (s_gpu.prim)
                for (uint32_t k = 0, first = p & 0xFFFFFF; k <= (p >> 24) && s_gpu.index_count < NV2A_BUF_MAX; k++)
                    append_index(first + k);
            return;
        case single(0x1818):
            if (!s_gpu.prim) return;
            if (s_gpu.inline_count < NV2A_BUF_MAX)
                s_gpu.inline_words[s_gpu.inline_count++] = p;
            else
                g_inline_dropped++;
            return;
        case single(0x1D6C):
            if (s_opt.sem_trace && p != s_semaphore_offset) mk_dbg("  [GPU] semaphore offset 0x%08X\n", p);
            s_semaphore_offset = p;
            return;
        case single(0x1D70): semaphore_release(p); return;
        case single(0x1D8C): s_cb_scratch[0] = p; return;
        // One register with two uses: the clear colour, and the argument of a callback queued by
        // method 0x0100.
        case single(0x1D90): s_gpu.clear_color = p; s_cb_scratch[1] = p; return;
        case single(0x1D94):
            // Without a device, the depth (bit 0) and stencil (bit 1) buffers of the software
            // rasteriser are cleared separately, and clear_surface gets the whole parameter.
            if (gpu_on()) {
                gpu_clear(p);
            } else {
                if (p & 1) sw3d_zbuf_clear();
                if (p & 2) sw3d_sbuf_clear();
                clear_surface(p);
            }
            return;
        case single(0x1E60): s_3d.combiner_control = p; return;
        case single(0x1E70): s_3d.stage_program = p; return;
        case single(0x1E74): s_dot_map = p; return;
        case single(0x1E78): s_other_in = p; return;
        case single(0x1E94): s_3d.exec_mode = p & 3; return;
        case single(0x1E98): return;
        // Setting the slot also returns to its first word, so a partly sent slot before it cannot
        // shift the upload. Method 0x1EA4 does the same for constants.
        case single(0x1E9C): s_3d.program_load = p; s_3d.program_word = 0; return;
        case single(0x1EA0): s_3d.program_start = p; return;
        case single(0x1EA4): s_3d.constant_load = p; s_3d.constant_word = 0; return;
        default: break;
    }
    if (!imm_vertex_method(m, p)) note_unhandled(m, p);
}

static const uint16_t kVerboseMethods[7] = {0x0200, 0x0204, 0x0208, 0x020C, 0x0210, 0x1D90, 0x1D94};

// A word of the constant window, outside the method histogram and the capture.
static inline void constant_word(uint32_t parameter) {
    // Does the work of track_change and window_store in one step, with a single comparison. The
    // slot depends on the cursor alone and not on which method of the window was used. Past the
    // last slot the word is dropped but still flagged as a change.
    if (s_3d.constant_load >= NV2A_CONSTANT_SLOTS) {
        s_chg |= CHG_CONSTANTS;
        return;
    }
    uint32_t& slot = s_3d.constants[s_3d.constant_load][s_3d.constant_word];
    if (slot != parameter) {
        slot = parameter;
        s_chg |= CHG_CONSTANTS;
        s_vpc_dirty = 0;
    }
    if (++s_3d.constant_word == 4) {
        s_3d.constant_word = 0;
        s_3d.constant_load++;
    }
}

// The blit objects' subchannels.
static void exec_other(uint32_t subchannel, uint32_t m, uint32_t parameter) {
    // Flushed first, so that drawing sent before a blit is submitted before the blit runs.
    flush_other();
    // Subchannel 3 fills s_blit[0] to [3] and subchannel 2 fills [4] and [5]. Method 0x0308 on
    // subchannel 2 starts the blit, so the other words must have arrived by then.
    if (subchannel == 3 && m >= 0x0300 && m <= 0x030C) {
        s_blit[(m - 0x0300) / 4] = parameter;
    } else if (subchannel == 2 && (m == 0x0300 || m == 0x0304)) {
        s_blit[4 + (m - 0x0300) / 4] = parameter;
    } else if (subchannel == 2 && m == 0x0308) {
        gpu_blit(parameter);
    } else {
        note_unhandled(m, parameter);
    }
}

// A method while a probe, the capture, the histogram, the verbose lines or
// the first method's bounds set-up wants to see it.
static void __attribute__((noinline)) exec_method_watched(uint32_t subchannel, uint32_t method, uint32_t parameter) {
    // Does its own counting, because exec_method passes control here before it counts.
    settings();
    g_gpu_cmd_count++;
    if (g_nv2a_exec_probe) g_nv2a_exec_probe(subchannel, method, parameter);
    const uint32_t m = method & 0x1FFC;
    if (subchannel == 0 && m >= 0x0B80 && m <= 0x0BFC && !s_opt.method_hist && !g_cap_open) {
        constant_word(parameter);
        return;
    }
    if (s_opt.method_hist) nv2a_hist_method(subchannel, m);
    // Recorded before the method runs, so the capture holds it ahead of its effects.
    if (g_cap_open) cap_record(subchannel, m, parameter);
    if (!s_bounds_set) {
        s_bounds_set = true;
        // The bounds start inside out, minimum above maximum, so the first position compared
        // replaces both.
        s_gpu.pos_min_x = s_gpu.pos_min_y = 1e30f;
        s_gpu.pos_max_x = s_gpu.pos_max_y = -1e30f;
        s_slow.fetch_and(~uint32_t{SLOW_BOUNDS}, std::memory_order_relaxed);
    }
    if (s_opt.verbose) {
        for (int i = 0; i < 7; i++)
            if (kVerboseMethods[i] == m && s_verbose_counts[i]++ < 4)
                mk_dbg("  [GPU] subch %u method 0x%04X param 0x%08X\n", subchannel, m, parameter);
    }
    if (subchannel != 0) {
        exec_other(subchannel, m, parameter);
        return;
    }
    const method_info info = kExecRanges.of[m / 4];
    track_change(m, parameter, info);
    exec_3d(m, parameter, info);
}

static inline __attribute__((always_inline)) void exec_method(uint32_t subchannel, uint32_t method,
                                                               uint32_t parameter) {
    // One combined test covers the unread switches, the histogram, the verbose lines, the bounds,
    // the capture and the probe. In the usual case a method pays for this single branch.
    if (__builtin_expect((s_slow.load(std::memory_order_acquire) | static_cast<uint32_t>(g_cap_open)) != 0 ||
                             g_nv2a_exec_probe != nullptr,
                         0)) {
        exec_method_watched(subchannel, method, parameter);
        return;
    }
    g_gpu_cmd_count++;
    const uint32_t m = method & 0x1FFC;
    if (__builtin_expect(subchannel != 0, 0)) {
        exec_other(subchannel, m, parameter);
        return;
    }
    // Constant uploads leave before the table look-up, since constant_word does both their
    // tracking and their storing.
    if (m >= 0x0B80 && m <= 0x0BFC) {
        constant_word(parameter);
        return;
    }
    const method_info info = kExecRanges.of[m / 4];
    track_change(m, parameter, info);
    exec_3d(m, parameter, info);
}

void nv2a_pb_exec_method(uint32_t subchannel, uint32_t method, uint32_t parameter) {
    exec_method(subchannel, method, parameter);
}

// --- block executors ---------------------------------------------------------------

// Adds a bulk path's time to the draw-path profile (VAVODO_PERFRT).
class prof_scope {
public:
    // Takes a time stamp only when the profile is on; the destructor adds the time spent in the
    // scope, early returns included.
    explicit prof_scope(nv2a_prof_time field) : field_(field), t0_(s_opt.perfrt ? nv2a_prof_stamp() : 0) {}
    ~prof_scope() {
        if (s_opt.perfrt) g_nv2a_prof_ticks[field_].fetch_add(nv2a_prof_stamp() - t0_, std::memory_order_relaxed);
    }

private:
    nv2a_prof_time field_;
    uint64_t t0_;
};

// A block of one method header's words, the header decoded; the switches read.
static void __attribute__((noinline)) exec_run(uint32_t sub, uint32_t method, bool non_increasing,
                                               const uint32_t* words, uint32_t count, uint32_t done) {
    // Bulk path for index words repeated on one method. Such words raise no change flags, so
    // track_change can be skipped, but the histogram and the capture need each word and turn this
    // path off.
    if (sub == 0 && non_increasing && method == 0x1800 && !s_opt.method_hist && !g_cap_open) {
        g_gpu_cmd_count += count;
        if (!s_gpu.prim) return;
        prof_scope prof(PROF_OUTSIDE_INDICES);
        // The words while two more indices fit; the count kept in a local.
        const uint32_t at = s_gpu.index_count;
        // Room is counted in words of two indices: with three places left it is 1, and the last
        // place stays empty, just as in the single-word case of exec_3d. Words beyond the room are
        // dropped.
        const uint32_t room = at < NV2A_BUF_MAX ? (NV2A_BUF_MAX - at) / 2 : 0;
        const uint32_t n = count < room ? count : room;
        uint32_t* out = s_gpu.index + at;
        // Four words at a time: their eight halves widened in place, low half first.
        typedef uint16_t v8h __attribute__((vector_size(16)));
        const v8h zero = {};
        uint32_t i = 0;
#pragma GCC unroll 2
        for (; i + 4 <= n; i += 4) {
            v8h w;
            memcpy(&w, words + i, 16);
            // Interleaving with zeros widens each 16-bit half to 32 bits on a little-endian host:
            // the word 0x00020001 has halves 1, 2, which become 1, 0, 2, 0 and read as the indices
            // 1 and 2. The copies through memcpy allow unaligned input.
            const v8h a = __builtin_shufflevector(w, zero, 0, 8, 1, 9, 2, 10, 3, 11);
            const v8h b = __builtin_shufflevector(w, zero, 4, 12, 5, 13, 6, 14, 7, 15);
            memcpy(out + 2 * i, &a, 16);
            memcpy(out + 2 * i + 4, &b, 16);
        }
        // The up to three words left over from the groups of four.
        for (; i < n; i++) {
            out[2 * i] = words[i] & 0xFFFF;
            out[2 * i + 1] = words[i] >> 16;
        }
        s_gpu.index_count = at + 2 * n;
        return;
    }
    // Each word as a method of its own, the executor's body in this loop.
    for (uint32_t i = 0; i < count; i++) exec_method(sub, non_increasing ? method : method + 4 * (done + i), words[i]);
}

// The code holds the method in its low 16 bits, the subchannel in bits 16 to 18 and the
// non-increasing flag in bit 19. A header's words may come in several blocks, with done counting
// those already executed: for method 0x0A60 and done = 3, the second word of this block goes to
// 0x0A60 + 16 = 0x0A70.
void nv2a_pb_exec_block(uint32_t code, const uint32_t* words, uint32_t count, uint32_t done) {
    settings();
    exec_run((code >> 16) & 7, code & 0xFFFF, (code >> 19) & 1, words, count, done);
}

void nv2a_pb_exec_inline(const uint32_t* words, uint32_t count) {
    settings();
    // The histogram and the capture need each word as a method of its own, so the bulk copy is
    // given up while either is on.
    if (s_opt.method_hist || g_cap_open) {
        for (uint32_t i = 0; i < count; i++) nv2a_pb_exec_method(0, 0x1818, words[i]);
        return;
    }
    g_gpu_cmd_count += count;
    if (!s_gpu.prim) return;
    prof_scope prof(PROF_OUTSIDE_INLINE);
    // Cannot wrap below zero: the count is only raised here and in exec_3d, and both stop at
    // NV2A_BUF_MAX. Words that do not fit are dropped from the end and added to g_inline_dropped.
    uint32_t room = NV2A_BUF_MAX - s_gpu.inline_count;
    uint32_t n = count < room ? count : room;
    memcpy(&s_gpu.inline_words[s_gpu.inline_count], words, n * 4);
    s_gpu.inline_count += n;
    if (n < count) {
        g_inline_dropped += count - n;
        if (s_opt.inline_log) nv2a_inline_loss_note(count - n);
    }
}

void nv2a_pb_exec_consts(const uint32_t* words, uint32_t count) {
    settings();
    if (s_opt.method_hist || g_cap_open) {
        for (uint32_t i = 0; i < count; i++) nv2a_pb_exec_method(0, 0x0B80, words[i]);
        return;
    }
    g_gpu_cmd_count += count;
    if (s_3d.constant_load >= NV2A_CONSTANT_SLOTS) return;
    prof_scope prof(PROF_OUTSIDE_CONSTANTS);
    // The slots lie one after another, so the cursor becomes a flat word position. Slot 10, word 2
    // is position 42; six words later it is 48, which turns back into slot 12, word 0.
    uint32_t at = 4 * s_3d.constant_load + s_3d.constant_word;
    uint32_t room = 4 * NV2A_CONSTANT_SLOTS - at;
    uint32_t n = count < room ? count : room;
    uint32_t* dst = &s_3d.constants[0][0] + at;
    // Compared as a whole, so uploading identical constants again raises no flag. One differing
    // word is enough to copy the block and mark the change.
    if (memcmp(dst, words, n * 4) != 0) {
        memcpy(dst, words, n * 4);
        s_chg |= CHG_CONSTANTS;
        s_vpc_dirty = 0;
    }
    // A block that runs past the window leaves the cursor at the slot limit, word 0, so further
    // constants are dropped until method 0x1EA4 sets a new slot.
    at += n;
    s_3d.constant_load = at / 4;
    s_3d.constant_word = at % 4;
}

// Walks a list of headers, each followed by its data. The header 0x40401818 has a count of 16,
// subchannel 0, method 0x1818 and the non-increasing form, so the next 16 words are inline vertex
// data.
void nv2a_pb_exec_raw(const uint32_t* words, uint32_t count) {
    settings();
    uint32_t i = 0;
    while (i < count) {
        uint32_t h = words[i++];
        uint32_t n = (h >> 18) & 0x7FF, sub = (h >> 13) & 7, method = h & 0x1FFC;
        bool ni = (h & 0xE0000000u) == 0x40000000u;
        uint32_t left = count - i;
        // A header promising more words than remain is cut to what is there, so the reads stay
        // inside the list. A count of 0 consumes only the header.
        if (n > left) n = left;
        if (n == 0) continue;
        const uint32_t* data = words + i;
        // Picks the cheapest way for the run. An increasing run counts as constants only if it
        // ends within the window: 32 words from 0x0B80 end exactly at 0x0C00 and qualify, while a
        // 33rd would belong to another method, so that run goes through exec_run word by word.
        if (n == 1)
            nv2a_pb_exec_method(sub, method, data[0]);
        else if (sub == 0 && ni && method == 0x1818)
            nv2a_pb_exec_inline(data, n);
        else if (sub == 0 && (method & 0x1F80) == 0x0B80 && (ni || method + 4 * n <= 0xC00))
            nv2a_pb_exec_consts(data, n);
        else
            exec_run(sub, method, ni, data, n, 0);
        i += n;
    }
}
