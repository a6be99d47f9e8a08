// The specialised-shader cache. Published as the vertex-program cache is: an
// entry is complete before the count that makes it visible, its state word
// is written last by whoever compiles it.
#include "gpu/hwps.h"

#include <cstring>
#include <new>

#include "gpu/d3d_device.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/shader_cache.h"
#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "runtime/env.h"

ps_key g_pskey;
psc_buffer g_psc;
hwps_entry* g_hwps[HWPS_MAX];
std::atomic<uint32_t> g_hwps_n;
plat_d3d_pixel_shader* g_ps;
std::atomic<uint32_t> g_hwps_stat_hw, g_hwps_stat_sw, g_hwps_compiled, g_hwps_failed;

namespace {

int s_on = -1;
int s_sync = -1;
// The entry found or made by the latest lookup; successive draws with an equal key skip the hash
// and the search.
hwps_entry* s_last;
std::atomic<int> s_fail_lines;

// FNV-1a's steps taken over whole words instead of bytes. The hash only narrows the search; memcmp
// decides. The key has no padding, so comparing its raw bytes is exact.
uint32_t key_hash(const ps_key& k) {
    uint32_t w[193];
    memcpy(w, &k, sizeof w);
    uint32_t h = 0x811C9DC5u;
    for (uint32_t v : w) h = (h ^ v) * 0x01000193u;
    return h;
}

plat_d3d_pixel_shader* answer(hwps_entry* e) {
    // Acquire pairs with the release store in hwps_compile_one: whoever sees HWPS_COMPILED also
    // sees e->ps. Waiting and failed entries get the generic shader.
    if (e->state.load(std::memory_order_acquire) == HWPS_COMPILED) {
        g_hwps_stat_hw.fetch_add(1, std::memory_order_relaxed);
        return e->ps;
    }
    g_hwps_stat_sw.fetch_add(1, std::memory_order_relaxed);
    return g_ps;
}

}  // namespace

// The caller must hold the entry's claim, as ps and state are written without a lock.
void hwps_compile_one(hwps_entry* e) {
    std::vector<uint8_t> code;
    std::string errors;
    shader_made r = compile_and_make(e->text.data(), e->text.size(), "nv2a_ps", "ps_spec", "ps_5_0", 0x8000, &code,
                                     &errors, [e](const std::vector<uint8_t>& c) {
                                         return g_dev->create_pixel_shader(c.data(), c.size(), &e->ps);
                                     });
    // An HRESULT with its top bit set is a failure.
    if (r.compile >= 0x80000000u) {
        if (s_fail_lines.fetch_add(1) < 3)
            mk_dbg("  [HWPS] combiner program %08X did not compile: %s\n", e->hash,
                   errors.empty() ? "?" : errors.c_str());
        g_hwps_failed.fetch_add(1);
        g_nv2a_hw.ps_failed.fetch_add(1, std::memory_order_relaxed);
        e->state.store(HWPS_FAILED, std::memory_order_release);
        return;
    }
    if (r.make) {
        e->state.store(HWPS_FAILED, std::memory_order_release);
        return;
    }
    g_hwps_compiled.fetch_add(1);
    g_nv2a_hw.ps_compiled.fetch_add(1, std::memory_order_relaxed);
    e->state.store(HWPS_COMPILED, std::memory_order_release);
}

plat_d3d_pixel_shader* hwps_lookup() {
    if (s_on < 0) {
        const char* v = vavodo_cgetenv("VAVODO_HW_PS");
        // Only a value beginning with '0' turns them off; unset means on.
        s_on = !(v && v[0] == '0');
        mk_dbg("  [HWPS] specialized pixel shaders: %s\n", s_on ? "on" : "off");
    }
    if (!s_on || !hwvp_enabled()) return g_ps;
    if (s_last && memcmp(&s_last->key, &g_pskey, sizeof g_pskey) == 0) return answer(s_last);
    const uint32_t h = key_hash(g_pskey);
    const uint32_t n = g_hwps_n.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; i++) {
        hwps_entry* e = g_hwps[i];
        if (e->hash != h || memcmp(&e->key, &g_pskey, sizeof g_pskey) != 0) continue;
        s_last = e;
        return answer(e);
    }
    g_hwps_stat_sw.fetch_add(1, std::memory_order_relaxed);
    // Entries are not evicted: once the table is full, new keys keep drawing with the generic
    // shader.
    if (n >= HWPS_MAX) return g_ps;
    auto* e = new hwps_entry{};
    e->key = g_pskey;
    e->hash = h;
    try {
        e->text = ps_spec(e->key);
    } catch (const std::bad_alloc&) {
        e->text.clear();
        // The failed entry is still published below, so the next lookup of this key finds it
        // instead of generating the text again.
        e->state.store(HWPS_FAILED, std::memory_order_release);
    }
    if (s_sync < 0) s_sync = vavodo_cgetenv("VAVODO_HW_PS_SYNC") != nullptr;
    if (s_sync && !e->text.empty()) {
        // Claimed before publication, so a pass of the compile thread skips it.
        e->claimed.store(1);
        hwps_compile_one(e);
        e->text.clear();
    }
    // Once published, the entry may be claimed by the compile thread, which
    // clears its text: decide on the wake-up before.
    const bool wake = !e->text.empty();
    // The pointer goes in before the count; a reader that acquires n + 1 finds a complete entry.
    // The count is stored, not incremented, so lookups must come from one thread.
    g_hwps[n] = e;
    g_hwps_n.store(n + 1, std::memory_order_release);
    g_nv2a_hw.ps_known.store(n + 1, std::memory_order_relaxed);
    s_last = e;
    if (wake) hs_event_set(g_hwvp_ev);
    return e->state.load(std::memory_order_acquire) == HWPS_COMPILED ? e->ps : g_ps;
}

// Deletes the entries, so the compile thread must be stopped first: it may still hold a pointer to
// one.
void hwps_reset_for_tests() {
    const uint32_t n = g_hwps_n.exchange(0);
    for (uint32_t i = 0; i < n; i++) {
        if (g_hwps[i]->ps) g_hwps[i]->ps->release();
        delete g_hwps[i];
        g_hwps[i] = nullptr;
    }
    g_pskey = ps_key{};
    g_psc = psc_buffer{};
    g_ps = nullptr;
    g_hwps_stat_hw = g_hwps_stat_sw = g_hwps_compiled = g_hwps_failed = 0;
    s_on = s_sync = -1;
    s_last = nullptr;
    s_fail_lines = 0;
}
