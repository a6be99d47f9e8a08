/*
 * Saves a stretch of GPU work to a file: the register state, three regions of guest memory, then
 * 12-byte command records up to the next flip. cap_on_flip drives it: a flip that is due opens the
 * file, and the flip after it adds an end record and closes it. Between the two, cap_record
 * appends; with no file open it does nothing. The file carries a temporary name until finish
 * renames it, so a failed capture never takes the final name. cap_state works in both directions,
 * and a read replaces the live state only after all of its input was read and checked.
 */
#include "gpu/capture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/dumps.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "platform/settings_files.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Kept in step with s_cap.file by start, finish and cap_reset_for_tests.
bool g_cap_open;
// Zero means no limit.
uint64_t g_cap_write_limit_for_tests;
static uint64_t s_cap_written;

static const char kMagic[4] = {'T', 'C', 'P', '1'};

// --- streams --------------------------------------------------------------------------

static size_t file_read(void* ctx, void* buffer, size_t n) {
    return fread(buffer, 1, n, static_cast<FILE*>(ctx));
}
static bool file_write(void* ctx, const void* buffer, size_t n) {
    // A write that would pass the limit is refused whole: with a limit of 100 and 96 bytes
    // written, a 12-byte record adds nothing to the file.
    if (g_cap_write_limit_for_tests && s_cap_written + n > g_cap_write_limit_for_tests) return false;
    s_cap_written += n;
    return fwrite(buffer, 1, n, static_cast<FILE*>(ctx)) == n;
}

cap_stream cap_stream_file(FILE* f) {
    // UINT64_MAX stands for an unknown length. It stays when the file can't be measured or its
    // position can't be put back.
    cap_stream s{file_read, file_write, f, UINT64_MAX};
    long here = ftell(f);
    if (here >= 0 && fseek(f, 0, SEEK_END) == 0) {
        long end = ftell(f);
        if (fseek(f, here, SEEK_SET) == 0 && end >= here) s.remaining = static_cast<uint64_t>(end - here);
    }
    return s;
}

static size_t memory_read(void* ctx, void* buffer, size_t n) {
    cap_memory& m = *static_cast<cap_memory*>(ctx);
    // Comparing with what is left, not with at + n, avoids an overflow for a huge n. With size 10
    // and position 8, a request for 4 bytes yields 2.
    size_t take = m.size - m.at < n ? m.size - m.at : n;
    if (take) memcpy(buffer, m.data + m.at, take);
    m.at += take;
    return take;
}

cap_stream cap_stream_memory(cap_memory* m) {
    // Without a write function, put returns false, so saving to a memory stream fails cleanly.
    return {memory_read, nullptr, m, m->size - m->at};
}

bool cap_read_all(cap_stream* s, void* buffer, size_t n) {
    // A read of zero bytes succeeds without calling the stream. A short read fails, yet what it
    // did take still comes off remaining.
    size_t got = n ? s->read(s->ctx, buffer, n) : 0;
    if (s->remaining != UINT64_MAX) s->remaining = got > s->remaining ? 0 : s->remaining - got;
    return got == n;
}

static bool put(cap_stream* s, const void* p, size_t n) {
    return s->write && s->write(s->ctx, p, n);
}
static bool put32(cap_stream* s, uint32_t v) {
    // Low byte first on any host. The state structures, in contrast, are written as raw memory, so
    // a file fits only a build with the same layout.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return put(s, b, 4);
}
static bool get32(cap_stream* s, uint32_t* v) {
    uint8_t b[4];
    if (!cap_read_all(s, b, 4)) return false;
    *v = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return true;
}

// --- state ------------------------------------------------------------------------------

// Every count or position in the records that the executor and the draw paths
// use to index fixed arrays, with the largest value the executor itself can
// produce; a file that holds more was not written by this build's executor.
static bool state_valid(const nv2a_gpu_state& g, const nv2a_3d_state& d) {
    if (g.index_count > NV2A_BUF_MAX || g.inline_count > NV2A_BUF_MAX || g.imm_count > NV2A_BUF_MAX / 7) return false;
    for (const nv2a_attr& a : g.attr)
        if (a.type > 0xF || a.size > 0xF || a.stride > 0xFF) return false;
    if (g.clip_x > 0xFFFF || g.clip_w > 0xFFFF || g.clip_y > 0xFFFF || g.clip_h > 0xFFFF) return false;
    if (g.color_pitch > 0xFFFF || g.tex0_pitch > 0xFFFF || g.tex0_format > 0xFF) return false;
    if (g.tex0_width > 0xFFFF || g.tex0_height > 0xFFFF || g.tex0_wrap_u > 0xF || g.tex0_wrap_v > 0xF) return false;
    // program_load may equal the slot count, the position after the last slot, but program_start
    // has to name an existing slot. constant_load follows the same rule as program_load.
    if (d.program_load > NV2A_PROGRAM_SLOTS || d.program_word > 3 || d.program_start >= NV2A_PROGRAM_SLOTS)
        return false;
    if (d.constant_load > NV2A_CONSTANT_SLOTS || d.constant_word > 3) return false;
    if (d.exec_mode > 3) return false;
    return true;
}

// Returns 1 on success and 0 on failure. The order of the fields is the file format, so a change
// in the write branch needs the same change in the read branch.
int cap_state(cap_stream* s, int write) {
    if (write) {
        const float* depth = s_zbuf;
        const uint8_t* stencil = s_sbuf;
        uint32_t w = s_zbuf_w, h = s_zbuf_h;
        // A size of zero tells the reader that no pixels follow; it then leaves the live depth and
        // stencil buffers alone.
        if (!depth || !stencil) w = h = 0;
        bool ok = put32(s, sizeof s_gpu) && put32(s, sizeof s_3d) && put(s, &s_gpu, sizeof s_gpu) &&
                  put(s, &s_3d, sizeof s_3d) && put(s, s_tex_reg, sizeof s_tex_reg) &&
                  put(s, s_tex_set, sizeof s_tex_set) && put(s, s_cb_scratch, sizeof s_cb_scratch) &&
                  put32(s, s_semaphore_offset) && put32(s, s_semaphore_dma) &&
                  put32(s, xbox_ContiguousAllocatedBytes()) && put32(s, w) && put32(s, h);
        if (ok && w && h)
            ok = put(s, depth, size_t{w} * h * sizeof(float)) && put(s, stencil, size_t{w} * h);
        return ok ? 1 : 0;
    }

    uint32_t gpu_size = 0, d3_size = 0;
    // The stored sizes catch a file whose structures differ in size from this build's, before any
    // of their bytes are read.
    if (!get32(s, &gpu_size) || !get32(s, &d3_size) || gpu_size != sizeof s_gpu || d3_size != sizeof s_3d) return 0;
    std::unique_ptr<nv2a_gpu_state> g(new nv2a_gpu_state);
    std::unique_ptr<nv2a_3d_state> d(new nv2a_3d_state);
    uint32_t tex_reg[64], cb[2], sem_offset, sem_dma, contig, w, h;
    uint8_t tex_set[64];
    if (!cap_read_all(s, g.get(), sizeof *g) || !cap_read_all(s, d.get(), sizeof *d) ||
        !cap_read_all(s, tex_reg, sizeof tex_reg) || !cap_read_all(s, tex_set, sizeof tex_set) ||
        !cap_read_all(s, cb, sizeof cb) || !get32(s, &sem_offset) || !get32(s, &sem_dma) || !get32(s, &contig) ||
        !get32(s, &w) || !get32(s, &h))
        return 0;
    if (!state_valid(*g, *d) || contig > XBOX_CONTIG_BYTES) return 0;
    for (uint8_t b : tex_set)
        if (b > 1) return 0;
    std::vector<float> depth;
    std::vector<uint8_t> stencil;
    if (w && h) {
        if (w > CAP_ZBUF_MAX || h > CAP_ZBUF_MAX) return 0;
        const uint64_t pixels = uint64_t{w} * h;
        // Never allocate more than the file can still hold.
        if (s->remaining != UINT64_MAX && s->remaining < pixels * 5) return 0;
        depth.resize(static_cast<size_t>(pixels));
        stencil.resize(static_cast<size_t>(pixels));
        if (!cap_read_all(s, depth.data(), depth.size() * sizeof(float)) ||
            !cap_read_all(s, stencil.data(), stencil.size()))
            return 0;
    }

    memcpy(&s_gpu, g.get(), sizeof s_gpu);
    memcpy(&s_3d, d.get(), sizeof s_3d);
    memcpy(s_tex_reg, tex_reg, sizeof s_tex_reg);
    memcpy(s_tex_set, tex_set, sizeof s_tex_set);
    memcpy(s_cb_scratch, cb, sizeof s_cb_scratch);
    s_semaphore_offset = sem_offset;
    s_semaphore_dma = sem_dma;
    xbox_ContiguousSetAllocatedBytes(contig);
    if (!depth.empty()) {
        float* z = static_cast<float*>(malloc(depth.size() * sizeof(float)));
        uint8_t* st = static_cast<uint8_t*>(malloc(stencil.size()));
        // Both new buffers must exist before either old one is freed, so that depth, stencil and
        // their shared size always change together.
        if (z && st) {
            free(s_zbuf);
            free(s_sbuf);
            memcpy(z, depth.data(), depth.size() * sizeof(float));
            memcpy(st, stencil.data(), stencil.size());
            s_zbuf = z;
            s_sbuf = st;
            s_zbuf_w = w;
            s_zbuf_h = h;
        } else {
            free(z);
            free(st);
        }
    }
    sample_texture_use_stage0();
    return 1;
}

// --- capture control ----------------------------------------------------------------------

namespace {
struct capture_control {
    bool read;
    uint32_t first, every;  // VAVODO_CAPTURE = first[,every]
    uint32_t flips;         // flips counted (closing flips are not)
    // Counts files opened, failed captures included. It numbers the next file name and ends the
    // repeats at six.
    int started;
    FILE* file;
    char path[600], temp[640];
} s_cap;

// Zero means that the region is absent, or for region 0 that its size doesn't fit in 32 bits. The
// indices match kRegionBase.
uint32_t region_size(int i) {
    switch (i) {
        case 0: return static_cast<uint32_t>(g_memory_size > 0xFFFFFFFFull ? 0 : g_memory_size);
        case 1: return g_contig_memory ? XBOX_CONTIG_BYTES : 0;
        default: return g_nv2a_memory ? 0x01000000u : 0;
    }
}
const uint32_t kRegionBase[CAP_REGIONS] = {0, XBOX_CONTIG_VA, XBOX_NV2A_VA};

// Closes the file; keeps it (moved to its name) only when everything was written.
void finish(bool ok) {
    if (!s_cap.file) return;
    // fclose writes out what is still buffered, so its failure spoils the capture even when each
    // fwrite succeeded. It therefore has to come before the rename.
    if (fclose(s_cap.file) != 0) ok = false;
    s_cap.file = nullptr;
    g_cap_open = false;
    if (ok && !plat_file_rename_replace(s_cap.temp, s_cap.path)) ok = false;
    if (!ok) {
        remove(s_cap.temp);
        mk_dbg("[CAPTURE] writing %s failed; the file was deleted\n", s_cap.path);
        return;
    }
    mk_dbg("[CAPTURE] frame written\n");
}

void start(uint32_t flip) {
    const char* base = mk_getenv("VAVODO_CAPTURE_FILE");
    snprintf(s_cap.path, sizeof s_cap.path, "%s_%d.bin", base ? base : "capture", s_cap.started);
    if (!plat_temp_name_beside(s_cap.path, s_cap.temp, sizeof s_cap.temp)) return;
    FILE* f = fopen(s_cap.temp, "wb");
    if (!f) return;
    // Counted only once the file is open, so a failed open leaves the number free for the next
    // try.
    s_cap.started++;
    s_cap.file = f;
    s_cap_written = 0;
    g_cap_open = true;
    cap_stream st = cap_stream_file(f);
    bool ok = put(&st, kMagic, 4) && cap_state(&st, 1) && put32(&st, CAP_REGIONS);
    for (uint32_t i = 0; ok && i < CAP_REGIONS; i++) {
        uint32_t n = region_size(static_cast<int>(i));
        // An absent region still writes its base and a size of 0, so the file holds CAP_REGIONS
        // entries in any case.
        ok = put32(&st, kRegionBase[i]) && put32(&st, n) && (!n || put(&st, vavodo_host(kRegionBase[i]), n));
    }
    if (!ok) {
        finish(false);
        return;
    }
    mk_dbg("[CAPTURE] started at flip %d\n", static_cast<int>(flip));
}
}  // namespace

void cap_record(uint32_t subchannel, uint32_t method, uint32_t parameter) {
    if (!s_cap.file) return;
    uint8_t b[12];
    const uint32_t v[3] = {subchannel, method, parameter};
    // Three words, low byte first: subchannel 3, method 0x0304, parameter 1 become 03 00 00 00 04
    // 03 00 00 01 00 00 00.
    for (int i = 0; i < 12; i++) b[i] = static_cast<uint8_t>(v[i / 4] >> (8 * (i % 4)));
    // After a failed write the file is gone, and later records are ignored until another capture
    // starts.
    if (!file_write(s_cap.file, b, 12)) finish(false);
}

void cap_on_flip() {
    if (s_cap.file) {
        uint8_t end[12];
        // The end record is as long as a command, so a reader can go on in steps of 12 bytes and
        // stop at a subchannel of 0xFFFFFFFF.
        memset(end, 0xFF, sizeof end);
        finish(file_write(s_cap.file, end, 12));
        dump_surface_bmp();
        // The closing flip returns before the count below, so it can't start a capture itself.
        return;
    }
    if (!s_cap.read) {
        s_cap.read = true;
        if (const char* v = mk_getenv("VAVODO_CAPTURE")) {
            char* rest = nullptr;
            // "5,10" gives first 5 and every 10; "5" alone captures once. Text that isn't a number
            // gives 0, which leaves capturing off.
            s_cap.first = static_cast<uint32_t>(strtoul(v, &rest, 10));
            if (rest && *rest == ',') s_cap.every = static_cast<uint32_t>(strtoul(rest + 1, nullptr, 10));
        }
    }
    if (!s_cap.first) return;
    uint32_t k = ++s_cap.flips;
    if (k < s_cap.first) return;
    // With "5,10" captures start at counts 5, 15, 25 and so on. As closing flips aren't counted,
    // count 15 is the 16th flip.
    bool due = k == s_cap.first ||
               (s_cap.every && (k - s_cap.first) % s_cap.every == 0 && s_cap.started < 6);
    if (due) start(k);
}

void cap_reset_for_tests() {
    if (s_cap.file) {
        fclose(s_cap.file);
        remove(s_cap.temp);
    }
    // Clearing read as well makes the next flip look at VAVODO_CAPTURE again.
    s_cap = {};
    g_cap_open = false;
}
