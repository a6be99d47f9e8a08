// Software triangles: the per-batch vertex cache, near-plane clipping, the
// job list, banded rasterisation with the depth, stencil and alpha tests and
// perspective-correct interpolation, and the raster workers.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "gpu/pixel_pipeline.h"
#include "gpu/pixel_reports.h"
#include "gpu/raster_sample.h"
#include "gpu/sw3d.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/lookup_tables.h"
#include "runtime/runtime_threads.h"
#include "runtime/service_threads.h"

int s_rt_n = -1;
double s_rt_min_area = 500.0;
uint64_t s_st_bbox, s_st_inside, s_st_shaded, s_st_flat, s_st_span, s_st_skipped;

namespace {

constexpr float kNear = SW_NEAR_W;

struct vtag {
    uint32_t gen, index;
};
// The vertex cache of a batch: one entry per low 16 bits of the index.
inline uint32_t vcache_entry(uint32_t index) {
    return index & 0xFFFF;
}
sw_vert* s_vcache;
// How the vertices are fetched: the batch's plan while sw3d_batch emits it,
// otherwise every vertex checked on its own.
const fetch_plan* s_vplan;
vtag* s_vtag;
uint8_t* s_vok;
bool s_vcache_failed;
// Set while the batch's vertices were transformed up front: sw3d_vertex
// only tags and counts them. s_vlisted marks the entries the batch's list
// holds (by generation), s_vlist is that list.
bool s_vpre;
uint32_t* s_vlisted;
uint32_t* s_vlist;
// One place more than the most entries a list can hold: the de-duplication
// writes each index at the list's end before it knows whether it is new.
constexpr uint32_t kListSize = 65536 + 1;
// Both in one block, the list 256 bytes further on than a page multiple:
// list place n and mark n never share their address's low 12 bits, which
// would make each mark's load wait for the list store before it.
constexpr uint32_t kListAt = 65536 + 64, kListBlock = kListAt + kListSize;
// The up-front transform's list length, whether every vertex of it is
// drawable, and each entry's x / w and y / w (the area sum's corners).
uint32_t s_vlist_n;
uint32_t s_vlist_answer;
float (*s_vproj)[2];
// Which stand-ins each entry's outputs after the position hold (vertex_out's
// rest_id; 0: unknown), and the id of the last list's.
uint32_t* s_vrest_id;
uint32_t s_rest_now;

// A triangle to draw: its vertices where they stay put until the dispatch
// (the vertex cache of a batch transformed up front), or copies of them.
// A copy is found by its bit in `own` rather than by a pointer into the job,
// since the job list moves when it grows.
struct job {
    const sw_vert* at[3];
    uint32_t own;
    sw_vert copy[3];
    const sw_vert& v(int k) const { return own >> k & 1 ? copy[k] : *at[k]; }
};
job* s_jobs;
uint32_t s_jobs_n, s_jobs_cap;
double s_jobs_area;
bool s_rt_collect;

constexpr int kMaxWorkers = 8;
int s_rt_started;
uint64_t s_rt_mask;
hs_object* s_rt_wake[kMaxWorkers];
std::atomic<int> s_rt_sleeping[kMaxWorkers];
uint32_t s_rt_seen0[kMaxWorkers];
runtime_thread s_rt_thread[kMaxWorkers];
// Set when the runtime stops the workers (shutdown, a test's layout ending);
// the next dispatch starts them again.
std::atomic<bool> s_rt_quit;
// Dispatch word: a generation in the high bits and, in the low 4, the number
// of workers that take part in it. A worker that notices a dispatch late
// still sees who was asked, even when the count has changed since.
std::atomic<uint32_t> s_rt_gen;
constexpr uint32_t kGenStep = 16, kGenCount = 15;
static_assert(kMaxWorkers <= static_cast<int>(kGenCount), "the worker count fits the dispatch word");
// The bands of the dispatch: their number in the high half, the next band to
// take in the low half. Set (release) after the jobs are written; whoever
// takes a band, the caller or a worker, draws every job into it, so a worker
// that is not running when the dispatch comes costs nothing.
std::atomic<uint32_t> s_rt_cursor;
// Bands drawn in full.
std::atomic<int> s_rt_done;
bool s_cull_flip, s_cull_flip_read;
uint32_t s_bigtri_seen;
bool s_flat_off;

// Big boxes late in a run, with the state that drew them: the first 12 of
// every 4000 are logged.
void bigtri_log(const sw_vert* const v[3], const double x[3], const double y[3], const double z[3]) {
    if (s_bigtri_seen++ % 4000 >= 12) return;
    const uint32_t f = (s_tex_reg[1] >> 8) & 0xFF;
    const int en = (s_tex_reg[3] >> 30) & 1;
    const float* d0 = &v[0]->f[4];
    mk_dbg("  [BIGTRI] batch %u prim %u n %u (%.0f,%.0f z%.0f w%.3f)(%.0f,%.0f z%.0f w%.3f)(%.0f,%.0f z%.0f w%.3f) "
           "blend %u %X/%X eq %X cmask %08X z %u/%X/%u st %u comb %08X cw0 %08X t0 %08X fmt %02X en %d D0 %.2f %.2f "
           "%.2f %.2f stf %X ref %X m %X wm %X ops %X/%X/%X at %u %X/%u\n",
           s_3d.batch_number, s_gpu.prim, s_gpu.index_count, x[0], y[0], z[0], v[0]->f[3], x[1], y[1], z[1],
           v[1]->f[3], x[2], y[2], z[2], v[2]->f[3], s_gpu.blend_enable, s_gpu.blend_src, s_gpu.blend_dst,
           s_3d.blend_eq, s_3d.color_mask, s_3d.depth_test, s_3d.depth_func, s_3d.depth_write, s_3d.stencil_test,
           s_3d.color_icw[0], s_3d.final_cw0, s_tex_reg[0], f, en, d0[0], d0[1], d0[2], d0[3], s_3d.stencil_func,
           s_3d.stencil_ref, s_3d.stencil_func_mask, s_3d.stencil_write_mask, s_3d.stencil_fail, s_3d.stencil_zfail,
           s_3d.stencil_zpass, s_3d.alpha_test, s_3d.alpha_func, s_3d.alpha_ref);
}

void rt_request_stop(void* arg) {
    s_rt_quit.store(true, std::memory_order_release);
    if (hs_object* wake = s_rt_wake[reinterpret_cast<intptr_t>(arg)]) hs_event_set(wake);
}

// Takes bands of the current dispatch until none is left.
void rt_draw_bands() {
    for (;;) {
        const uint32_t cursor = s_rt_cursor.fetch_add(1, std::memory_order_acquire);
        const int bands = static_cast<int>(cursor >> 16), band = static_cast<int>(cursor & 0xFFFF);
        if (band >= bands) return;
        for (uint32_t j = 0; j < s_jobs_n; j++)
            sw3d_tri_raster(s_jobs[j].v(0), s_jobs[j].v(1), s_jobs[j].v(2), bands, band);
        s_rt_done.fetch_add(1, std::memory_order_release);
    }
}

void rt_thread(void* arg) {
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    if (s_rt_mask) plat_set_thread_affinity(s_rt_mask);
    uint32_t seen = s_rt_seen0[i];  // the generation when the thread was made
    for (;;) {
        uint32_t now = seen;
        for (int spin = 0; spin < 49999; spin++) {
            now = s_rt_gen.load(std::memory_order_acquire);
            if (now != seen) break;
            hs_cpu_pause();
        }
        if (now == seen) {
            if (s_rt_quit.load(std::memory_order_acquire)) return;  // only between dispatches
            s_rt_sleeping[i].store(1, std::memory_order_seq_cst);
            if (s_rt_gen.load(std::memory_order_seq_cst) == seen) hs_wait(s_rt_wake[i], 50, false);
            s_rt_sleeping[i].store(0, std::memory_order_relaxed);
            continue;
        }
        seen = now;
        const int n = static_cast<int>(now & kGenCount);
        if (i >= n) continue;  // left out of this dispatch
        rt_draw_bands();
    }
}

void start_threads(int n) {
    for (; s_rt_started < n; s_rt_started++) {
        int i = s_rt_started;
        s_rt_wake[i] = hs_event_create(false, false);
        if (!s_rt_wake[i]) break;
        s_rt_seen0[i] = s_rt_gen.load(std::memory_order_relaxed);
        if (!runtime_thread_start(s_rt_thread[i], "raster worker", rt_thread,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(i)), rt_request_stop)) {
            hs_close(s_rt_wake[i]);
            s_rt_wake[i] = nullptr;
            break;
        }
        hs_thread_set_priority(s_rt_thread[i].host, 1);
    }
}

// After a stop: the same number of workers again, fresh.
void restart_if_stopped() {
    if (!s_rt_quit.load(std::memory_order_acquire)) return;
    int n = 0;
    while (n < s_rt_started && runtime_thread_stop(s_rt_thread[n])) {
        hs_close(s_rt_wake[n]);
        s_rt_wake[n] = nullptr;
        n++;
    }
    if (n < s_rt_started) {
        // One did not stop; it keeps its slot, so no dispatch waits for it.
        s_rt_n = 0;
        return;
    }
    s_rt_started = 0;
    s_rt_quit.store(false, std::memory_order_release);
    start_threads(n);
    if (s_rt_n > s_rt_started) s_rt_n = s_rt_started;
}

}  // namespace

void sw3d_rt_start() {
    if (s_rt_n >= 0) return;
    uint64_t process = 0, system = 0;
    int n = 0;
    if (plat_process_affinity(&process, &system)) {
        s_rt_mask = process & ~xbox_MainThreadMask(process);
        n = std::popcount(s_rt_mask);
        if (n > 3) n = 3;
        if (const char* e = vavodo_cgetenv("VAVODO_RASTER_THREADS")) {
            n = atoi(e);
            n = n < 0 ? 0 : n > kMaxWorkers ? kMaxWorkers : n;
        }
        start_threads(n);
        n = s_rt_started;
    }
    if (const char* e = vavodo_cgetenv("VAVODO_RASTER_MIN")) s_rt_min_area = atof(e);
    s_rt_n = n;
    mk_dbg("  [GPU3D] %d raster thread(s) besides the caller\n", s_rt_n);
}

void sw3d_rt_set_workers_for_tests(int n, double min_area) {
    if (s_rt_n < 0) sw3d_rt_start();
    restart_if_stopped();
    n = n < 0 ? 0 : n > kMaxWorkers ? kMaxWorkers : n;
    start_threads(n);
    s_rt_n = n < s_rt_started ? n : s_rt_started;
    s_rt_min_area = min_area;
}

static bool vcache_ready() {
    if (s_vcache) return true;
    if (s_vcache_failed) return false;
    s_vcache = static_cast<sw_vert*>(lookup_table_alloc(65536 * sizeof(sw_vert)));
    s_vtag = static_cast<vtag*>(lookup_table_alloc(65536 * sizeof(vtag)));
    s_vok = static_cast<uint8_t*>(lookup_table_alloc(65536));
    s_vlisted = static_cast<uint32_t*>(lookup_table_alloc(kListBlock * sizeof(uint32_t)));
    s_vlist = s_vlisted ? s_vlisted + kListAt : nullptr;
    s_vproj = static_cast<float(*)[2]>(lookup_table_alloc(65536 * sizeof *s_vproj));
    s_vrest_id = static_cast<uint32_t*>(lookup_table_alloc(65536 * sizeof(uint32_t)));
    if (!s_vcache || !s_vtag || !s_vok || !s_vlisted || !s_vlist || !s_vproj || !s_vrest_id) {
        lookup_table_free(s_vcache, 65536 * sizeof(sw_vert));
        lookup_table_free(s_vtag, 65536 * sizeof(vtag));
        lookup_table_free(s_vok, 65536);
        lookup_table_free(s_vlisted, kListBlock * sizeof(uint32_t));
        lookup_table_free(s_vproj, 65536 * sizeof *s_vproj);
        lookup_table_free(s_vrest_id, 65536 * sizeof(uint32_t));
        s_vcache = nullptr;
        s_vcache_failed = true;
        return false;
    }
    return true;
}

const sw_vert* sw3d_vertex(uint32_t index) {
    if (!s_vcache && !vcache_ready()) return nullptr;
    const uint32_t e = vcache_entry(index);
    if (s_vtag[e].gen != s_vgen || s_vtag[e].index != index) {
        s_vtag[e] = {s_vgen, index};
        s_3d.vertices_transformed++;
        if (!s_vpre) {
            s_vrest_id[e] = 0;
            s_vok[e] = static_cast<uint8_t>(s_vplan ? sw3d_transform_planned(*s_vplan, index, &s_vcache[e])
                                                    : sw3d_transform(index, &s_vcache[e]));
            if (s_vcache[e].f[3] == 0.0f) s_vcache[e].f[3] = 1e-30f;
        }
    }
    return s_vok[e] ? &s_vcache[e] : nullptr;
}

void sw3d_vertex_plan(const fetch_plan* plan) {
    s_vplan = plan;
    s_vpre = false;
}

// What a list leaves in the outputs after the position besides its fetched
// values: the stand-ins, which inputs are fetched in which format, and the
// clamping. Equal keys get the same id in turn, so an entry written under
// the last key keeps its stand-ins. The key is two words: the stand-ins'
// kind, the clamping and the number of fetched inputs, then each fetched
// input's number, operation, type and width in 13 bits.
static uint32_t rest_id_for(const fetch_plan& plan) {
    static uint64_t last[2];
    uint64_t key[2] = {(plan.ff_rest_kind & 3u) | (plan.ff_clamp & 1u) << 2 | (plan.ff_fetch_n & 7u) << 3, 0};
    for (uint32_t j = 0; j < plan.ff_fetch_n && j < 7; j++) {
        const uint32_t k = plan.ff_fetch[j] & 15;
        const uint64_t input = k | (plan.op[k] & 7u) << 4 | (plan.type[k] & 7u) << 7 | (plan.n[k] & 7u) << 10;
        if (j < 4)
            key[0] |= input << (6 + 13 * j);
        else
            key[1] |= input << (13 * (j - 4));
    }
    if (s_rest_now && key[0] == last[0] && key[1] == last[1]) return s_rest_now;
    last[0] = key[0], last[1] = key[1];
    if (++s_rest_now == 0) {
        memset(s_vrest_id, 0, 65536 * sizeof(uint32_t));
        s_rest_now = 1;
    }
    return s_rest_now;
}

void sw3d_vertex_pretransform(const uint32_t* indices, uint32_t count) {
    s_vpre = false;
    if (!s_vplan || !count || !sw3d_transform_many_ready(*s_vplan) || !vcache_ready()) return;
    // Only when no two different indices share an entry (the plan's span
    // of the indices is at most 65536), so that no vertex of the batch takes
    // over another's; then each entry once, in the order the indices first
    // name it.
    if (s_vplan->lo > s_vplan->hi || s_vplan->hi - s_vplan->lo > 0xFFFF) return;
    uint32_t n = 0;
    const uint32_t gen = s_vgen;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t index = indices[i], e = vcache_entry(index);
        s_vlist[n] = index;
        n += s_vlisted[e] != gen;
        s_vlisted[e] = gen;
    }
    // The fixed function never leaves w at 0, so the cache's 1e-30 stand-in
    // for it is never needed here.
    s_vlist_answer = sw3d_transform_many(*s_vplan, s_vlist, n,
                                         {s_vcache, s_vok, s_vproj, s_vrest_id, rest_id_for(*s_vplan)});
    s_vlist_n = n;
    s_vpre = true;
}

template <uint32_t stay>
[[gnu::always_inline]] static inline void tri_add(const sw_vert& a, const sw_vert& b, const sw_vert& c,
                                                  const uint32_t* e);
template <uint32_t stay>
[[gnu::always_inline]] static inline void emit_vertices(const sw_vert* const v[3], const uint32_t* e);
static void emit_clipped(const sw_vert* const v[3]);
static bool jobs_grow();

// The area one triangle adds to the batch's sum (from its projected corners).
[[gnu::always_inline]] static inline void add_area(double& sum, double x0, double y0, double x1, double y1, double x2,
                                                   double y2) {
    const double area = std::fabs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / 2;
    if (std::isfinite(area)) sum += area < 400000 ? area : 400000;
}

// The triangles of an up-front draw whose vertices all passed, all lie in
// front of the near plane and are each named, collected for the workers:
// tri_add<7>'s steps, with room for every job made first and the counts
// kept aside until the end. False (nothing done) when the triangles are not
// collected or the room cannot be had.
static bool emit_collected(uint32_t prim, const uint32_t* indices, uint32_t count) {
    const uint32_t triangles = prim_triangle_count(prim, count);
    if (!s_rt_collect || triangles > 0xFFFFFFFFu - s_jobs_n) return false;
    while (s_jobs_cap - s_jobs_n < triangles)
        if (!jobs_grow()) return false;
    const sw_vert* const cache = s_vcache;
    const float(*const proj)[2] = s_vproj;
    job* const jobs = s_jobs;
    uint32_t n = s_jobs_n;
    double sum = s_jobs_area;
    const double minimum = s_rt_min_area;
    prim_triangles(prim, count, true, [&](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t e0 = vcache_entry(indices[a]), e1 = vcache_entry(indices[b]), e2 = vcache_entry(indices[c]);
        job& added = jobs[n++];
        added.at[0] = &cache[e0], added.at[1] = &cache[e1], added.at[2] = &cache[e2];
        added.own = 0;
        if (sum < minimum) add_area(sum, proj[e0][0], proj[e0][1], proj[e1][0], proj[e1][1], proj[e2][0], proj[e2][1]);
    });
    s_3d.triangles_in += triangles;
    s_jobs_n = n;
    s_jobs_area = sum;
    return true;
}

void sw3d_emit_draw(uint32_t prim, const uint32_t* indices, uint32_t count) {
    if (!s_vpre) {
        prim_triangles(prim, count, true,
                       [indices](uint32_t a, uint32_t b, uint32_t c) { sw3d_emit(indices[a], indices[b], indices[c]); });
        return;
    }
    if ((s_vlist_answer & MANY_ALL_PASS) && prim_uses_every_index(prim, count)) {
        // Every vertex drawable and named by a triangle: the triangles would
        // count each listed vertex once, so that is done here. Their tags
        // are not written: nothing looks a vertex up again in this batch.
        s_3d.vertices_transformed += s_vlist_n;
        if ((s_vlist_answer & MANY_ALL_IN_FRONT) && emit_collected(prim, indices, count)) return;
        prim_triangles(prim, count, true, [indices](uint32_t a, uint32_t b, uint32_t c) {
            const uint32_t e[3] = {vcache_entry(indices[a]), vcache_entry(indices[b]), vcache_entry(indices[c])};
            const sw_vert* v[3] = {&s_vcache[e[0]], &s_vcache[e[1]], &s_vcache[e[2]]};
            emit_vertices<7>(v, e);
        });
        return;
    }
    // sw3d_emit's steps with the vertices already in the cache: each is only
    // tagged and counted the first time a triangle names it. No vertex of
    // the batch takes over another's entry, so the triangles' vertices stay
    // in the cache until the dispatch and their jobs point at them.
    prim_triangles(prim, count, true, [indices](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t idx[3] = {indices[a], indices[b], indices[c]};
        uint32_t e[3];
        const sw_vert* v[3];
        for (int k = 0; k < 3; k++) {
            e[k] = vcache_entry(idx[k]);
            vtag& tag = s_vtag[e[k]];
            if (tag.gen != s_vgen || tag.index != idx[k]) {
                tag = {s_vgen, idx[k]};
                s_3d.vertices_transformed++;
            }
            if (!s_vok[e[k]]) return;
            v[k] = &s_vcache[e[k]];
        }
        emit_vertices<7>(v, e);
    });
}

void sw3d_emit(uint32_t i0, uint32_t i1, uint32_t i2) {
    // The triangle reads its vertices in the cache; only one whose entry a
    // later vertex of the triangle takes over (another index with the same
    // low 16 bits) is copied out first.
    const sw_vert* v[3];
    sw_vert kept[2];
    const uint32_t idx[3] = {i0, i1, i2};
    // Three different entries (the usual case): none takes over another's.
    const bool apart = vcache_entry(i0) != vcache_entry(i1) && vcache_entry(i0) != vcache_entry(i2) &&
                       vcache_entry(i1) != vcache_entry(i2);
    for (int k = 0; k < 3; k++) {
        v[k] = sw3d_vertex(idx[k]);
        if (!v[k]) return;
        if (apart) continue;
        for (int j = k + 1; j < 3; j++)
            if (idx[j] != idx[k] && vcache_entry(idx[j]) == vcache_entry(idx[k])) {
                kept[k] = *v[k];
                v[k] = &kept[k];
                break;
            }
    }
    emit_vertices<0>(v, nullptr);
}

// A triangle whose three vertices are found: counted, then drawn whole,
// clipped at the near plane or dropped. `stay` and `e` as tri_add's.
template <uint32_t stay>
static inline void emit_vertices(const sw_vert* const v[3], const uint32_t* e) {
    s_3d.triangles_in++;
    const bool in[3] = {v[0]->f[3] > kNear, v[1]->f[3] > kNear, v[2]->f[3] > kNear};
    if (in[0] && in[1] && in[2]) {
        tri_add<stay>(*v[0], *v[1], *v[2], e);
        return;
    }
    if (!in[0] && !in[1] && !in[2]) return;
    emit_clipped(v);
}

// A triangle with one or two vertices behind the near plane: the part in
// front, as one triangle or two.
static void emit_clipped(const sw_vert* const v[3]) {
    s_3d.triangles_clipped++;
    sw_vert poly[4];
    int n = 0;
    for (int k = 0; k < 3; k++) {
        const sw_vert& a = *v[k];
        const sw_vert& b = *v[(k + 1) % 3];
        const bool ai = a.f[3] > kNear, bi = b.f[3] > kNear;
        if (ai) poly[n++] = a;
        if (ai != bi) {
            const float t = (kNear - a.f[3]) / (b.f[3] - a.f[3]);
            sw_vert& p = poly[n++];
            for (int i = 0; i < SW_VERT_FLOATS; i++) p.f[i] = a.f[i] + t * (b.f[i] - a.f[i]);
        }
    }
    if (n < 3) return;
    sw3d_tri(poly[0], poly[1], poly[2]);
    if (n == 4) sw3d_tri(poly[0], poly[2], poly[3]);
}

// `stay` has bit k set when vertex k stays where it is until the dispatch;
// the others are copied into the job. With all three staying, `e` holds
// their cache entries, whose projected corners the up-front transform kept.
template <uint32_t stay>
static inline void tri_add(const sw_vert& a, const sw_vert& b, const sw_vert& c, const uint32_t* e) {
    if (!s_rt_collect) {
        sw3d_tri_raster(a, b, c, 1, 0);
        return;
    }
    if (s_jobs_n == s_jobs_cap && !jobs_grow()) {
        sw3d_tri_raster(a, b, c, 1, 0);
        return;
    }
    // Into the job's place directly: a job built aside would be copied twice.
    job& added = s_jobs[s_jobs_n++];
    const sw_vert* v[3] = {&a, &b, &c};
    added.own = 7 & ~stay;
    for (int k = 0; k < 3; k++) {
        added.at[k] = v[k];
        if (!(stay >> k & 1)) added.copy[k] = *v[k];
    }
    // The summed area only decides whether the workers take the batch, and
    // it never falls: once it reaches the minimum the answer is known.
    if (!(s_jobs_area < s_rt_min_area)) return;
    double x0, y0, x1, y1, x2, y2;
    if constexpr (stay == 7) {
        x0 = s_vproj[e[0]][0], y0 = s_vproj[e[0]][1], x1 = s_vproj[e[1]][0], y1 = s_vproj[e[1]][1];
        x2 = s_vproj[e[2]][0], y2 = s_vproj[e[2]][1];
    } else {
        x0 = a.f[0] / a.f[3], y0 = a.f[1] / a.f[3], x1 = b.f[0] / b.f[3], y1 = b.f[1] / b.f[3];
        x2 = c.f[0] / c.f[3], y2 = c.f[1] / c.f[3];
    }
    add_area(s_jobs_area, x0, y0, x1, y1, x2, y2);
}

// Room for more jobs; false when there is none.
static bool jobs_grow() {
    const uint32_t cap = s_jobs_cap ? s_jobs_cap * 2 : 1024;
    job* p = cap > s_jobs_cap ? static_cast<job*>(realloc(s_jobs, size_t{cap} * sizeof(job))) : nullptr;
    if (!p) return false;
    s_jobs = p;
    s_jobs_cap = cap;
    return true;
}

void sw3d_tri(const sw_vert& a, const sw_vert& b, const sw_vert& c) {
    tri_add<0>(a, b, c, nullptr);
}

static void read_cull_flip() {
    if (!s_cull_flip_read) {
        s_cull_flip = vavodo_cgetenv("VAVODO_CULL_FLIP") != nullptr;
        s_cull_flip_read = true;
    }
}

void sw3d_jobs_begin() {
    read_cull_flip();  // before any worker reads it
    restart_if_stopped();
    s_rt_collect = s_rt_n > 0;
    s_jobs_n = 0;
    s_jobs_area = 0;
}

uint32_t sw3d_jobs_count() {
    return s_jobs_n;
}

void sw3d_jobs_dispatch() {
    if (!s_rt_collect) return;
    s_rt_collect = false;
    if (s_jobs_area < s_rt_min_area) {
        // Without a drawable surface every triangle stops at its first step.
        if (surface_pixel_size())
            for (uint32_t j = 0; j < s_jobs_n; j++)
                sw3d_tri_raster(s_jobs[j].v(0), s_jobs[j].v(1), s_jobs[j].v(2), 1, 0);
    } else {
        const int n = s_rt_n;
        s_rt_done.store(0, std::memory_order_relaxed);
        s_rt_cursor.store(static_cast<uint32_t>(n + 1) << 16, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const uint32_t gen = s_rt_gen.load(std::memory_order_relaxed);
        s_rt_gen.store(((gen & ~kGenCount) + kGenStep) | static_cast<uint32_t>(n), std::memory_order_seq_cst);
        for (int i = 0; i < n; i++)
            if (s_rt_sleeping[i].load(std::memory_order_seq_cst)) hs_event_set(s_rt_wake[i]);
        rt_draw_bands();
        while (s_rt_done.load(std::memory_order_acquire) < n + 1) hs_cpu_pause();
        s_3d.triangles_out += s_jobs_n;
        s_gpu.triangles += s_jobs_n;
        s_gpu.draw_surface_addr = s_gpu.color_offset;
    }
    s_jobs_n = 0;
    s_jobs_area = 0;
}

// The covered columns of [x0, x1) in one row, cut down to [*from, *to).
// Each edge function is monotonic along a row (every step of it rounds
// monotonically), so the covered columns are one run: it ends at the first
// and last covered column.
template <class Covers>
static void covered_run(int x0, int x1, Covers&& covers, int* from, int* to) {
    double e[4];
    while (x0 < x1 && !covers(x0, e)) x0++;
    while (x1 > x0 && !covers(x1 - 1, e)) x1--;
    *from = x0;
    *to = x1;
}

void sw3d_tri_raster(const sw_vert& va, const sw_vert& vb, const sw_vert& vc, int bands, int band) {
    const uint32_t size = surface_pixel_size();
    if (!size) return;
    const sw_vert* v[3] = {&va, &vb, &vc};
    double x[3], y[3], z[3];
    for (int k = 0; k < 3; k++) {
        x[k] = static_cast<double>(v[k]->f[0]) / v[k]->f[3];
        y[k] = static_cast<double>(v[k]->f[1]) / v[k]->f[3];
        z[k] = static_cast<double>(v[k]->f[2]) / v[k]->f[3];
    }
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || !std::isfinite(area)) return;
    const bool single = bands == 1;
    if (s_3d.cull_enable) {
        if (single) read_cull_flip();  // the render thread alone
        bool back = (s_3d.front_face != 0x900) == (area > 0);
        if (s_cull_flip) back = !back;
        const uint32_t cf = s_3d.cull_face;
        if ((cf == 0x404 && !back) || (cf == 0x405 && back) || cf == 0x408) {
            if (single) s_3d.triangles_culled++;
            return;
        }
    }
    if (!s_surface_ok) return;
    sw_box box;
    if (!sw_surface_box(x, y, size, &box)) {
        if (single) s_gpu.triangles_off_surface++;
        return;
    }
    const double bx0 = box.x0, by0 = box.y0, bx1 = box.x1, by1 = box.y1;
    // Band 0 is the render thread's: each triangle is seen once, by one thread.
    if (band == 0 && (bx1 - bx0) * (by1 - by0) > 120000 && s_3d.batch_number >= 20001 &&
        vavodo_cgetenv("VAVODO_BIGTRI"))
        bigtri_log(v, x, y, z);
    const int ix1 = static_cast<int>(bx1), iy0 = static_cast<int>(by0),
              iy1 = static_cast<int>(by1);
    const bool ztest = s_3d.depth_test != 0, stest = s_3d.stencil_test != 0;
    if ((ztest || stest) && (!s_zbuf || !s_sbuf || uint32_t(ix1) > s_zbuf_w || uint32_t(iy1) > s_zbuf_h)) return;

    // Positive orientation: vertex order (0, o1, o2) with area > 0.
    const int o1 = area > 0 ? 1 : 2, o2 = area > 0 ? 2 : 1;
    const int ord[3] = {0, o1, o2};
    double X[3], Y[3], Z[3], iw[3];
    for (int k = 0; k < 3; k++) {
        X[k] = x[ord[k]];
        Y[k] = y[ord[k]];
        Z[k] = z[ord[k]];
        iw[k] = 1.0 / v[ord[k]]->f[3];
    }
    const double A = std::fabs(area);
    const bool own[3] = {sw_edge_owns(X[1], Y[1], X[2], Y[2]), sw_edge_owns(X[2], Y[2], X[0], Y[0]),
                         sw_edge_owns(X[0], Y[0], X[1], Y[1])};
    // Components the pixel pipeline reads, premultiplied by 1/w.
    int need[SW_PIX_FLOATS];
    int nn = 0;
    for (int k = 0; k < SW_PIX_FLOATS; k++)
        if (s_attr_need[k]) need[nn++] = k;
    // One array per vertex, padded with zeros to an even count: the pixel
    // loop works out two components at a time, which the compiler turns into
    // paired divisions.
    const int lanes = (nn + 1) & ~1;
    double kw[3][SW_PIX_FLOATS + 1] = {};
    for (int j = 0; j < nn; j++)
        for (int k = 0; k < 3; k++) kw[k][j] = static_cast<float>(v[ord[k]]->f[4 + need[j]] * iw[k]);

    // Inputs that are the same at every pixel: each component the colour
    // depends on has one value, finite, at all three corners, and every
    // 1 / w is 1. The
    // perspective division then sums like-signed multiples of that value and
    // divides by the sum of the same weights, which rounds back to it in
    // single precision; so the colour is worked out once, not per pixel
    // (unless pixel dumps are wanted: those count the pixels coloured).
    // The coordinates of a stage the colour does not sample, or whose sample
    // does not depend on them, may differ.
    bool flat = !s_flat_off && iw[0] == 1.0 && iw[1] == 1.0 && iw[2] == 1.0 &&
                s_diag_px.load(std::memory_order_relaxed) == 0;
    bool coord_read[4];
    for (int t = 0; t < 4; t++) coord_read[t] = flat && s_tex_used[t] && sw3d_sample_reads_coord(t);
    for (int j = 0; j < nn && flat; j++) {
        if (need[j] >= 9 && !coord_read[(need[j] - 9) / 4]) continue;
        flat = std::isfinite(kw[0][j]) && std::bit_cast<uint64_t>(kw[0][j]) == std::bit_cast<uint64_t>(kw[1][j]) &&
               std::bit_cast<uint64_t>(kw[0][j]) == std::bit_cast<uint64_t>(kw[2][j]);
    }
    sw_flat_colour flat_colour{};
    bool flat_alpha_passes = false, span_road = false;
    if (flat) {
        if (single) s_st_flat++;
        float in[SW_PIX_FLOATS] = {};
        for (int j = 0; j < nn; j++) in[need[j]] = static_cast<float>(kw[0][j]);
        sw3d_combine(in, flat_colour.colour);
        flat_alpha_passes = sw_alpha_passes(flat_colour.colour);
        // No sample reads or writes the stencil or the depth: a depth test
        // that passes everything, without writes, reads nothing.
        span_road = !stest && (!ztest || ((s_3d.depth_func & 0xF) == 7 && !s_3d.depth_write));
    }

    // The edge functions, sw_edge's terms apart: edge k runs from (ex, ey)
    // by (dx, dy). Lanes padded to four so that each step is a loop the
    // compiler pairs; the values are sw_edge's, operation for operation.
    double ex[4] = {X[1], X[2], X[0], 0}, ey[4] = {Y[1], Y[2], Y[0], 0};
    double dx[4] = {X[2] - X[1], X[0] - X[2], X[1] - X[0], 0}, dy[4] = {Y[2] - Y[1], Y[0] - Y[2], Y[1] - Y[0], 0};
    const uint32_t zw = s_zbuf_w;
    // Samples past the depth, stencil and alpha tests, for a visibility test.
    const bool counting = pixel_reports_counting();
    uint32_t passed = 0;
    // A sample that fails the stencil test where that failure leaves its
    // stencil byte as it is changes nothing, covered or not: it is dropped on
    // its stencil byte alone, before its edges, inputs and depth are worked out.
    sw_stencil_table early;
    const bool stencil_early = stest && sw_stencil_table_make(&early);
    // Eight such samples in a row on the first such byte (0 for a cleared
    // stencil, where the test passes not-equal to 0 only) are dropped at
    // once on their eight bytes.
    int skip_byte = 0;
    while (stencil_early && skip_byte < 256 && early.live[skip_byte]) skip_byte++;
    const bool skip_runs = stencil_early && skip_byte < 256;
    const uint64_t skip_word = 0x0101010101010101u * static_cast<uint64_t>(skip_byte & 0xFF);
    // The rows, with the colour worked out per pixel or once (flat_road).
    auto rows = [&](auto flat_road) {
        for (int py = iy0; py < iy1; py++) {
            if (bands > 1 && (py / 8) % bands != band) continue;
            const double cy = py + 0.5;
            // Span: where each edge function (affine in x) can be non-negative.
            double lo = bx0, hi = bx1;
            for (int k = 0; k < 3; k++) {
                const int a = (k + 1) % 3, b = (k + 2) % 3;
                const double slope = -(Y[b] - Y[a]);
                const double c0 = (X[b] - X[a]) * (cy - Y[a]) + (Y[b] - Y[a]) * X[a];
                if (std::fabs(slope) < 1e-12) continue;
                const double lim = -c0 / slope - 0.5;  // in pixel index units
                if (!std::isfinite(lim)) continue;
                if (slope > 0)
                    lo = std::fmax(lo, lim);
                else
                    hi = std::fmin(hi, lim);
            }
            int sx0 = static_cast<int>(std::fmax(bx0, std::ceil(lo) - 1));
            int sx1 = static_cast<int>(std::fmin(bx1, std::floor(hi) + 2));
            if (single) s_st_bbox += sx1 > sx0 ? uint64_t(sx1 - sx0) : 0;
            double row[4];
            for (int k = 0; k < 4; k++) row[k] = dx[k] * (cy - ey[k]);
            // Whether the pixel centre at column px lies inside, edge k's value in e[k].
            auto covers = [&](int px, double e[4]) {
                const double cx = px + 0.5;
                for (int k = 0; k < 4; k++) e[k] = row[k] - dy[k] * (cx - ex[k]);
                return (e[0] > 0 || (e[0] == 0 && own[0])) && (e[1] > 0 || (e[1] == 0 && own[1])) &&
                       (e[2] > 0 || (e[2] == 0 && own[2]));
            };
            if (single && stencil_early) {
                int from, to;
                covered_run(sx0, sx1, covers, &from, &to);
                s_st_inside += static_cast<uint64_t>(to - from);
            }
            if constexpr (decltype(flat_road)::value) {
                // Without a test per sample the covered run is written whole,
                // unless a sample of it has every weight 0 (the perspective
                // division's drop). Each weight is monotonic along the run
                // and the sum of weights is at least each of them, so one
                // weight above 0 at both ends keeps every sample.
                int from, to;
                if (span_road) covered_run(sx0, sx1, covers, &from, &to);
                if (span_road && from < to) {
                    double e0[4], e1[4];
                    covers(from, e0);
                    covers(to - 1, e1);
                    bool kept = false;
                    for (int k = 0; k < 3; k++) kept = kept || (e0[k] / A > 0 && e1[k] / A > 0);
                    if (kept) {
                        const uint32_t n = static_cast<uint32_t>(to - from);
                        if (single) s_st_inside += n, s_st_shaded += n, s_st_span += n;
                        if (!flat_alpha_passes) continue;
                        if (s_3d.color_mask) {
                            put_span3d_flat(size, from, to, py, flat_colour, single);
                            if (single) s_3d.pixels_written += n;
                        }
                        if (counting) passed += n;
                        continue;
                    }
                }
                if (span_road && from >= to) continue;
            }
            for (int px = sx0; px < sx1; px++) {
                size_t at = size_t(py) * zw + size_t(px);
                if (stencil_early) {
                    if (skip_runs) {
                        uint64_t word;
                        const int run_from = px;
                        while (px + 8 <= sx1 && (memcpy(&word, &s_sbuf[at], 8), word == skip_word)) px += 8, at += 8;
                        if (single) s_st_skipped += static_cast<uint64_t>(px - run_from);
                        if (px >= sx1) break;
                    }
                    if (!early.live[s_sbuf[at]]) continue;
                }
                double e[4];
                if (!covers(px, e)) continue;
                if (single && !stencil_early) s_st_inside++;
                double b[4];
                for (int k = 0; k < 4; k++) b[k] = e[k] / A;
                float zv = 0.0f;
                if (ztest) zv = static_cast<float>(b[0] * Z[0] + b[1] * Z[1] + b[2] * Z[2]);
                bool pass;
                if constexpr (decltype(flat_road)::value) {
                    pass = sw_sample_shaded(
                        zv, at, ztest, stest, single,
                        [&](float colour[4]) {
                            const double q = b[0] * iw[0] + b[1] * iw[1] + b[2] * iw[2];
                            if (q == 0) return false;
                            memcpy(colour, flat_colour.colour, sizeof flat_colour.colour);
                            return true;
                        },
                        [&](const float*) { put_pixel3d_flat(size, px, py, flat_colour, single); });
                } else {
                    pass = sw_sample(size, px, py, zv, at, ztest, stest, single, [&](float in[SW_PIX_FLOATS]) {
                        const double q = b[0] * iw[0] + b[1] * iw[1] + b[2] * iw[2];
                        if (q == 0) return false;
                        double comp[SW_PIX_FLOATS + 1];
                        for (int j = 0; j < lanes; j += 2) {
                            comp[j] = (b[0] * kw[0][j] + b[1] * kw[1][j] + b[2] * kw[2][j]) / q;
                            comp[j + 1] = (b[0] * kw[0][j + 1] + b[1] * kw[1][j + 1] + b[2] * kw[2][j + 1]) / q;
                        }
                        for (int j = 0; j < nn; j++) in[need[j]] = static_cast<float>(comp[j]);
                        return true;
                    });
                }
                passed += pass && counting;
            }
        }
    };
    if (flat)
        rows(std::true_type{});
    else
        rows(std::false_type{});
    if (passed) pixel_reports_add(passed);
    if (single) s_3d.triangles_out++;
}

void sw3d_flat_shading_for_tests(bool on) {
    s_flat_off = !on;
}

void raster_tri_reset_for_tests() {
    s_flat_off = false;
    s_jobs_n = 0;
    s_jobs_area = 0;
    s_rt_collect = false;
    s_st_bbox = s_st_inside = s_st_shaded = s_st_flat = s_st_span = s_st_skipped = 0;
    s_cull_flip_read = false;
    s_bigtri_seen = 0;
    if (s_vtag) memset(s_vtag, 0, 65536 * sizeof(vtag));
    if (s_vlisted) memset(s_vlisted, 0, 65536 * sizeof(uint32_t));
    if (s_vrest_id) memset(s_vrest_id, 0, 65536 * sizeof(uint32_t));
    s_rest_now = 0;
    s_vpre = false;
}
