/*
 * Loads a captured GPU state with its memory and method records, runs the records again and
 * reports counters, timings and optional pictures. nv2a_replay opens the file and
 * nv2a_replay_stream does the work: load, apply the overrides, run the timed repeats if asked for,
 * then make one final pass that can be traced or stopped early. The state is not reloaded between
 * passes, so each one starts from what the one before left behind. Failures return 1 and success
 * 0.
 */
#include "gpu/replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/dumps.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hw_compile_thread.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "platform/d3d11_host.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

replay_hooks g_replay_hooks;

namespace {

const uint32_t kFlip = 0x0130;

int bad_file() {
    mk_dbg("replay: bad file\n");
    return 1;
}

// The three regions a capture holds, with the most each may carry here.
bool region_allowed(uint32_t address, uint32_t length, bool seen[3]) {
    int i;
    uint64_t most;
    if (address == 0) {
        i = 0;
        most = g_memory_size > 0xFFFFFFFFull ? 0xFFFFFFFFull : g_memory_size;
    } else if (address == XBOX_CONTIG_VA) {
        i = 1;
        most = g_contig_memory ? 0x04000000u : 0;
    } else if (address == XBOX_NV2A_VA) {
        i = 2;
        most = g_nv2a_memory ? 0x01000000u : 0;
    } else {
        return false;
    }
    // Each region may appear once, and a region whose memory is absent has a limit of 0, so only
    // an empty one passes. This must be settled before the caller reads file bytes straight into
    // that memory.
    if (seen[i] || length > most) return false;
    seen[i] = true;
    return length == 0 || gpu_span_mapped(address, length);
}

uint32_t env_number(const char* value) {
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 is 8. An unset variable
    // gives 0.
    return value ? static_cast<uint32_t>(strtoul(value, nullptr, 0)) : 0;
}

replay_counters counters() {
    replay_counters c{};
    // The hook is optional; without it the fields it would fill stay zero.
    if (g_replay_hooks.counters) g_replay_hooks.counters(&c);
    hw_shader_counters(&c);
    c.bbox = s_st_bbox;
    c.inside = s_st_inside;
    c.shaded = s_st_shaded;
    c.tris = s_3d.triangles_out;
    return c;
}

void execute(const replay_record& r) {
    nv2a_pb_exec_method(r.subchannel, r.method, r.parameter);
}

void write_pgm(const char* path, uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes) {
    // Only the pointer is handed on, so bytes must hold at least w * h entries.
    dump_file_write(path, pgm8_build(w, h, bytes.data()));
}

}  // namespace

// Reads in file order: magic, state, region count, regions, records. State and memory are
// overwritten as they are read, so a failure part way leaves them partly replaced. Records are
// appended to *out, which is not cleared first.
int nv2a_replay_load(cap_stream* s, std::vector<replay_record>* out) {
    char magic[4];
    if (!cap_read_all(s, magic, 4) || memcmp(magic, "TCP1", 4) != 0) return bad_file();
    if (!cap_state(s, 0)) return bad_file();
    uint32_t count = 0;
    if (!cap_read_all(s, &count, 4) || count != CAP_REGIONS) return bad_file();
    bool seen[3] = {};
    for (uint32_t i = 0; i < count; i++) {
        uint32_t head[2];
        if (!cap_read_all(s, head, 8)) return 1;
        if (!region_allowed(head[0], head[1], seen)) return bad_file();
        if (!cap_read_all(s, vavodo_host(head[0]), head[1])) {
            mk_dbg("replay: short region\n");
            return 1;
        }
    }

    // The method records, up to the end marker or the end of the file.
    for (;;) {
        uint32_t w[3];
        // A missing end marker or a cut-off last record ends the list without an error.
        if (!cap_read_all(s, w, 12) || w[0] == CAP_END_MARKER) break;
        // Subchannels run from 0 to 7 and methods are multiples of four up to 0x1FFC; one record
        // outside this rejects the whole file.
        if (w[0] > 7 || w[1] > 0x1FFC || (w[1] & 3)) return bad_file();
        out->push_back({w[0], w[1], w[2]});
    }
    return 0;
}

int nv2a_replay_stream(cap_stream* s) {
    const uint32_t stop = env_number(mk_getenv("VAVODO_REPLAY_STOP"));
    std::vector<replay_record> records;
    if (nv2a_replay_load(s, &records)) return 1;

    const uint32_t before = s_3d.batch_number;
    // Applied after the load, so that the override replaces whatever offset is in place by then.
    if (const char* z = mk_getenv("VAVODO_REPLAY_ZETA")) s_zeta_offset = env_number(z);
    if (mk_getenv("VAVODO_REPLAY_CLEARZ") && s_zbuf) {
        // The low eight bits are dropped: 0x00FFFF00 fills the depth buffer with 65535.
        float value = static_cast<float>(s_cb_scratch[0] >> 8);
        for (size_t i = 0, n = size_t{s_zbuf_w} * s_zbuf_h; i < n; i++) s_zbuf[i] = value;
    }
    mk_dbg("replay: state loaded, %u batches before\n", before);

    const uint32_t repeats = env_number(mk_getenv("VAVODO_REPLAY_REPEAT"));
    // The signed test skips the repeats for 0, an unset variable and values such as -1, which
    // arrives as 0xFFFFFFFF. It also guards the divisions by repeats below.
    if (static_cast<int32_t>(repeats) > 0) {
        replay_counters c0 = counters();
        uint64_t t0 = mk_perf_counter();
        for (uint32_t run = 0; run < repeats; run++)
            for (const replay_record& r : records)
                if (r.method != kFlip) execute(r);
        double ms = double(mk_perf_counter() - t0) * 1000.0 / double(mk_perf_frequency());
        replay_counters c1 = counters();
        // Counter differences are averaged over the runs. The whole-number ones round down: 10
        // batches in 4 runs print as 2.
        mk_dbg("replay: batches %u dispatched %u own %.1f ms wait %.1f ms\n", (c1.batches - c0.batches) / repeats,
               (c1.dispatched - c0.dispatched) / repeats, (c1.own_ms - c0.own_ms) / repeats,
               (c1.wait_ms - c0.wait_ms) / repeats);
        mk_dbg("replay: bbox %llu inside %llu shaded %llu tris %u\n",
               static_cast<unsigned long long>((c1.bbox - c0.bbox) / repeats),
               static_cast<unsigned long long>((c1.inside - c0.inside) / repeats),
               static_cast<unsigned long long>((c1.shaded - c0.shaded) / repeats), (c1.tris - c0.tris) / repeats);
        mk_dbg("replay: %d repeats, %.1f ms per frame\n", static_cast<int>(repeats), ms / repeats);
    }
    replay_counters c = counters();
    mk_dbg("replay: hwvp gpu %u cpu %u compiled %u failed %u\n", c.hwvp_gpu, c.hwvp_cpu, c.hwvp_compiled,
           c.hwvp_failed);
    mk_dbg("replay: hwps specialised %u general %u compiled %u failed %u\n", c.hwps_specialised, c.hwps_general, c.hwps_compiled,
           c.hwps_failed);

    uint32_t lo = 1, hi = 0;
    if (const char* t = mk_getenv("VAVODO_REPLAY_TRACE")) {
        // lo above hi is an empty range, so nothing is traced. Both are reset on a bad parse
        // because sscanf may already have stored the first number: a lone 0 would otherwise leave
        // 0,0 and trace method 0.
        if (sscanf(t, "%x,%x", &lo, &hi) != 2) lo = 1, hi = 0;
    }
    const uint32_t final_before = s_3d.batch_number;
    uint64_t executed = 0;
    for (const replay_record& r : records) {
        // Checked before each record, so with a stop of 5 the record that brings the count to 5 is
        // still executed and the next is not. Batches are counted from the start of this pass, and
        // 0 means no limit.
        if (stop && s_3d.batch_number - final_before >= stop) break;
        if (r.method == kFlip) continue;
        if (r.method >= lo && r.method <= hi)
            mk_dbg("M %u %u %04X %08X\n", s_3d.batch_number - final_before, r.subchannel, r.method, r.parameter);
        execute(r);
        executed++;
    }

    const char* zbmp = mk_getenv("VAVODO_REPLAY_ZBMP");
    if (gpu_on()) {
        // The address last drawn to is preferred; color_offset stands in while that is 0. A failed
        // readback is only logged, and the report goes on.
        uint32_t surface = s_gpu.draw_surface_addr ? s_gpu.draw_surface_addr : s_gpu.color_offset;
        const uint32_t address = dma_resolve(surface);
        if (!gpu_readback(address, s_gpu.color_pitch))
            mk_dbg("replay: no colour surface at %08X to read back\n", address);
        if (zbmp) {
            std::vector<uint8_t> bytes;
            uint32_t w = 0, h = 0, base = 0;
            if (gpu_depth_bytes(&bytes, &w, &h, &base)) {
                write_pgm(zbmp, w, h, bytes);
                mk_dbg("replay: depth surface base %08X dumped\n", base);
            }
            if (g_ctx) g_ctx->flush();
        }
    }
    c = counters();
    mk_dbg("replay: %llu methods, %u batches; surface 0x%08X drawn 0x%08X clip %ux%u pitch %u\n",
           static_cast<unsigned long long>(executed), s_3d.batch_number - final_before, s_gpu.color_offset,
           s_gpu.draw_surface_addr, s_gpu.clip_w, s_gpu.clip_h, s_gpu.color_pitch);
    mk_dbg("replay: after -- hwvp gpu %u cpu %u; hwps specialised %u general %u compiled %u failed %u\n", c.hwvp_gpu,
           c.hwvp_cpu, c.hwps_specialised, c.hwps_general, c.hwps_compiled, c.hwps_failed);

    const float* depth = s_zbuf;
    const uint8_t* stencil = s_sbuf;
    const uint32_t zw = s_zbuf_w, zh = s_zbuf_h;
    if (stencil) {
        const size_t n = size_t{zw} * zh;
        std::vector<size_t> histogram(256, 0);
        for (size_t i = 0; i < n; i++) histogram[stencil[i]]++;
        std::string line = "replay: stencil " + std::to_string(zw) + "x" + std::to_string(zh) + ":";
        for (int v = 0; v < 256; v++)
            if (histogram[v]) line += " " + std::to_string(v) + ":" + std::to_string(histogram[v]);
        mk_dbg("%s  nonzero %zu\n", line.c_str(), n - histogram[0]);
        // Covers the case where the card is off, so the picture comes from the processor's depth
        // buffer and does not overwrite the one written above.
        if (!gpu_on() && zbmp && depth) {
            std::vector<uint8_t> bytes(n);
            for (size_t i = 0; i < n; i++) {
                float d = depth[i];
                // The negated test sends NaN as well as negative depths to 0, and the upper clamp
                // keeps the cast within range. The picture keeps the top 8 of 24 bits, so depth
                // 8388608 becomes 128.
                uint32_t v = !(d > 0) ? 0 : d >= 16777215.0f ? 16777215u : static_cast<uint32_t>(d);
                bytes[i] = static_cast<uint8_t>(v >> 16);
            }
            write_pgm(zbmp, zw, zh, bytes);
        }
        if (const char* sbmp = mk_getenv("VAVODO_REPLAY_SBMP")) {
            std::vector<uint8_t> bytes(n);
            // Spreads small stencil values over visible greys, with the cast keeping the low eight
            // bits: 1 becomes 144, 2 becomes 160 and 9 becomes 16.
            for (size_t i = 0; i < n; i++) bytes[i] = stencil[i] ? static_cast<uint8_t>(16 * stencil[i] - 128) : 0;
            write_pgm(sbmp, zw, zh, bytes);
        }
    }
    dump_surface_bmp();
    return 0;
}

int nv2a_replay(const char* path) {
    FILE* f = path ? plat_fopen_read(path) : nullptr;
    if (!f) {
        mk_dbg("replay: cannot open %s\n", path ? path : "");
        return 1;
    }
    cap_stream s = cap_stream_file(f);
    int result = nv2a_replay_stream(&s);
    // The file opened here is closed here whether or not the replay succeeded.
    fclose(f);
    return result;
}
