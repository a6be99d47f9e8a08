// The vertex-program cache and its lookup. The cache only grows: an entry is
// fully written before the count that publishes it (release), and its state
// word is written last by whoever compiles it; the method-executing thread
// uses an entry only once its state reads compiled.
#include "gpu/hwvp.h"

#include <cstring>
#include <memory>

#include "gpu/d3d_device.h"
#include "gpu/hw_compile_thread.h"
#include "gpu/hwps.h"
#include "gpu/nv2a_diag.h"
#include "gpu/shader_cache.h"
#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "runtime/env.h"

hwvp_entry* g_hwvp[HWVP_MAX];
std::atomic<uint32_t> g_hwvp_n;
plat_d3d_buffer* g_cb_vpc;
hs_object* g_hwvp_ev;
bool g_hwvp_on;
bool g_hwvp_user = true;
std::atomic<uint32_t> g_hwvp_compiled, g_hwvp_failed;

namespace {

// Set by the first attempt whatever its outcome, so that a failed start is not tried again:
// hwvp_enabled() repeats the first answer until the test reset.
bool s_enabled_tried;
bool s_enabled;
// The compiled entry returned last and the s_vpd_rev it was found at; while the revision is
// unchanged, hwvp_lookup() needs neither hash nor scan.
hwvp_entry* s_last_e;
uint32_t s_last_gen;
bool s_deny_read;
char s_deny[512];
int s_sync = -1;
uint32_t s_forced_key;
std::atomic<int> s_plain_fail_lines, s_ring_fail_lines;

const char* message_or_q(const std::string& m) { return m.empty() ? "?" : m.c_str(); }

// Makes the vertex shader (and, with inputs, its layout) from `code`.
uint32_t make_plain(hwvp_entry* e, const std::vector<uint8_t>& code) {
    plat_d3d_vertex_shader* vs = nullptr;
    uint32_t hr = g_dev->create_vertex_shader(code.data(), code.size(), &vs);
    if (hr) return hr;
    if (e->n_inputs) {
        static const char kSemantic[] = "TEXCOORD";
        // The semantic index is the place in e->inputs, not the register number: with inputs {0,
        // 3}, register 3 is TEXCOORD1 at byte offset 16, just as hwvp_translate() declares it.
        plat_d3d_input_element el[16];
        for (uint32_t k = 0; k < e->n_inputs; k++)
            el[k] = {kSemantic, k, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16 * k, 0, 0};
        plat_d3d_input_layout* il = nullptr;
        hr = g_dev->create_input_layout(el, e->n_inputs, code.data(), code.size(), &il);
        if (hr) {
            // e->il and e->vs are set only after both creations succeed, so a failed entry owns
            // neither.
            vs->release();
            return hr;
        }
        e->il = il;
    }
    e->vs = vs;
    return 0;
}

}  // namespace

// Mixes in whole 32-bit words, not bytes. Two programs can share a key, so hwvp_lookup() also
// compares the count and the microcode.
uint32_t hwvp_key(const uint32_t (*code)[4], uint32_t count) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t i = 0; i < count; i++)
        for (int w = 0; w < 4; w++) h = (h ^ code[i][w]) * 0x01000193u;
    return h ^ count;
}

bool hwvp_enabled() {
    if (s_enabled_tried) return s_enabled;
    s_enabled_tried = true;
    g_hwvp_on = true;
    bool ok = false;
    // Needs g_dev on the first call: without a device the answer settles on off. The compile
    // thread is started only when both the buffer and the event exist.
    if (g_dev) {
        const plat_d3d_buffer_desc desc{HWVP_CB_BYTES, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_CONSTANT_BUFFER, 0, 0, 0};
        if (g_dev->create_buffer(desc, nullptr, &g_cb_vpc) == 0) {
            g_hwvp_ev = hs_event_create(false, false);
            ok = g_hwvp_ev && hw_compile_thread_start();
        }
    }
    if (!ok) g_hwvp_on = false;
    s_enabled = ok;
    mk_dbg("  [HWVP] vertex programs on the GPU: %s\n", ok && g_hwvp_user ? "on" : "off");
    return ok;
}

// The plain variant alone decides the state: when it fails, the ring variant is not tried, and
// when only the ring variant fails, the entry still ends compiled with ring_bytecode empty. The
// texts stay filled here; clearing them is left to the caller.
void hwvp_compile_one(hwvp_entry* e) {
    std::vector<uint8_t> code;
    std::string errors;
    shader_made r = compile_and_make(e->text.data(), e->text.size(), "nv2a_vp", "vs_hw", "vs_5_0", 0, &code, &errors,
                                     [e](const std::vector<uint8_t>& c) { return make_plain(e, c); });
    // A set top bit means failure, as in an HRESULT; smaller nonzero values pass.
    if (r.compile >= 0x80000000u) {
        if (s_plain_fail_lines.fetch_add(1) < 3)
            mk_dbg("  [HWVP] program %08X did not compile: %s\n", e->key, message_or_q(errors));
        g_hwvp_failed.fetch_add(1);
        g_nv2a_hw.vp_failed.fetch_add(1, std::memory_order_relaxed);
        e->state.store(HWVP_FAILED, std::memory_order_release);
        return;
    }
    if (r.make) {
        e->state.store(HWVP_FAILED, std::memory_order_release);
        return;
    }
    e->bytecode = std::move(code);
    if (!e->ring_text.empty()) {
        std::vector<uint8_t> ring;
        r = compile_and_make(e->ring_text.data(), e->ring_text.size(), "nv2a_vp_ring", "vs_hw", "vs_5_0", 0, &ring,
                             &errors, [e](const std::vector<uint8_t>& c) {
                                 return g_dev->create_vertex_shader(c.data(), c.size(), &e->ring_vs);
                             });
        if (r.compile >= 0x80000000u) {
            if (s_ring_fail_lines.fetch_add(1) < 3)
                mk_dbg("  [HWVP] program %08X: ring-constant variant did not compile: %s\n", e->key,
                       message_or_q(errors));
        } else if (r.make == 0) {
            e->ring_bytecode = std::move(ring);
        }
    }
    g_hwvp_compiled.fetch_add(1);
    g_nv2a_hw.vp_compiled.fetch_add(1, std::memory_order_relaxed);
    e->state.store(HWVP_COMPILED, std::memory_order_release);
}

// One thread at a time may run this, because it appends with a separate load and store of the
// count. A new program is translated and published here and the call usually returns null; a later
// draw finds the entry once the compile thread has finished it.
hwvp_entry* hwvp_lookup() {
    if (!g_hwvp_user || !hwvp_enabled() || !s_vpd_len || s_3d.exec_mode != 2 || vavodo_cgetenv("VAVODO_VP_SLOW"))
        return nullptr;
    if (s_last_e && s_last_gen == s_vpd_rev && s_last_e->state.load(std::memory_order_acquire) == HWVP_COMPILED)
        return s_last_e;
    const uint32_t count = s_vpd_len;
    const uint32_t key = s_forced_key ? s_forced_key : hwvp_key(s_vpd_src, count);
    if (!s_deny_read) {
        s_deny_read = true;
        const char* d = vavodo_cgetenv("VAVODO_HWVP_DENY");
        snprintf(s_deny, sizeof s_deny, "%s", d ? d : "");
    }
    // A key matches anywhere in the list as eight upper-case digits, so 1A2B must be listed as
    // 00001A2B; the list is cut after 511 characters.
    if (s_deny[0]) {
        char hex[9];
        snprintf(hex, sizeof hex, "%08X", key);
        if (strstr(s_deny, hex)) return nullptr;
    }
    const uint32_t n = g_hwvp_n.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; i++) {
        hwvp_entry* e = g_hwvp[i];
        if (e->key != key || e->count != count || memcmp(e->code, s_vpd_src, 16 * count) != 0) continue;
        // An entry still waiting or failed ends the search here, so its program is neither
        // translated nor added a second time.
        if (e->state.load(std::memory_order_acquire) != HWVP_COMPILED) return nullptr;
        s_last_e = e;
        s_last_gen = s_vpd_rev;
        return e;
    }
    if (n >= HWVP_MAX) return nullptr;
    // The braces zero the entry: state starts as HWVP_WAITING, claimed as 0, and the shader
    // pointers as null, which the test reset relies on before releasing.
    auto* e = new hwvp_entry{};
    e->key = key;
    e->count = count;
    memcpy(e->code, s_vpd_src, 16 * count);
    mk_dbg("  [HWVP] program %08X (%u instructions)\n", key, count);
    hwvp_translate(s_vpd, count, e);
    if (s_sync < 0) s_sync = vavodo_cgetenv("VAVODO_HW_VP_SYNC") != nullptr;
    // Compiled on this thread before the entry is published, so the first draw can already use it;
    // the emptied text then keeps wake false.
    if (s_sync && !e->text.empty()) {
        e->claimed.store(1);
        hwvp_compile_one(e);
        e->text.clear();
        e->ring_text.clear();
    }
    // Once published, the entry may be claimed by the compile thread, which
    // clears its text: decide on the wake-up before.
    const bool wake = !e->text.empty();
    g_hwvp[n] = e;
    g_hwvp_n.store(n + 1, std::memory_order_release);
    g_nv2a_hw.vp_known.store(static_cast<int>(n + 1), std::memory_order_relaxed);
    if (wake) hs_event_set(g_hwvp_ev);
    if (e->state.load(std::memory_order_acquire) != HWVP_COMPILED) return nullptr;
    s_last_e = e;
    s_last_gen = s_vpd_rev;
    return e;
}

void hwvp_force_key_for_tests(uint32_t key) { s_forced_key = key; }

void hwvp_reset_for_tests() {
    // The thread has to be gone first, since the entries it may be compiling are deleted below.
    hw_compile_thread_stop_for_tests();
    hwps_reset_for_tests();
    const uint32_t n = g_hwvp_n.exchange(0);
    for (uint32_t i = 0; i < n; i++) {
        hwvp_entry* e = g_hwvp[i];
        if (e->vs) e->vs->release();
        if (e->il) e->il->release();
        if (e->ring_vs) e->ring_vs->release();
        for (hwvp_layout_cache* c : {&e->layouts, &e->ring_layouts})
            for (uint32_t s = 0; s < c->fill && s < 8; s++)
                if (c->layout[s]) c->layout[s]->release();
        delete e;
        g_hwvp[i] = nullptr;
    }
    if (g_cb_vpc) g_cb_vpc->release();
    g_cb_vpc = nullptr;
    if (g_hwvp_ev) hs_close(g_hwvp_ev);
    g_hwvp_ev = nullptr;
    g_hwvp_on = false;
    g_hwvp_user = true;
    g_hwvp_compiled = g_hwvp_failed = 0;
    s_enabled_tried = s_enabled = false;
    s_last_e = nullptr;
    s_last_gen = 0;
    s_deny_read = false;
    s_deny[0] = 0;
    s_sync = -1;
    s_forced_key = 0;
    s_plain_fail_lines = s_ring_fail_lines = 0;
}
