// The texture cache: 2048 decoded textures found through an 8192-slot index,
// validated once per check epoch by a fingerprint of guest memory, replaced
// least recently used first (kept in order, so no miss scans the entries).
#include "gpu/texture_cache.h"

#include <bit>
#include <cstring>
#include <new>

#include "gpu/pb_front.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

uint32_t s_texc_last_ver, s_texc_last_hash;
int32_t s_texc_last_uidx = -1;
uint32_t s_texc_frame;
uint8_t s_tex_dyn[16384];

uint32_t g_slow_dec_n;
uint64_t g_slow_dec_t;
uint32_t g_slow_big_px, g_slow_big_w, g_slow_big_h, g_slow_big_fmt, g_slow_big_off, g_slow_big_why;

namespace {

constexpr uint32_t kEntries = 2048, kSlots = 8192, kMaxSide = 2048;

struct texc_entry {
    uint32_t address, format, width, height, pitch;
    uint32_t fingerprint, gen, version, key;
    uint32_t* texels;
    uint64_t stamp;
    uint32_t epoch, rev;
    int32_t uidx, redec;
    uint32_t dec_time, retry;
};

texc_entry s_texc[kEntries];
uint32_t vc;  // version counter
uint64_t s_texc_clock;

// The lookup: entries whose textures share a slot are chained (entry + 1,
// 0 ends a chain), so a texture is found without a scan of all entries.
uint16_t slot_head[kSlots], chain_next[kEntries];
// The live entries, least recently used first (entry + 1, 0 none): every
// stamp moves its entry to the back, so the front is the smallest stamp.
uint16_t lru_prev[kEntries], lru_next[kEntries], lru_front, lru_back;
// Live entries, one bit each, and one bit per word of them that is full:
// the first free entry (the lowest index) in two steps.
uint64_t live_bits[kEntries / 64];
uint32_t full_words;
static_assert(kEntries / 64 == 32, "one summary bit per word of entries");

inline uint32_t h13(uint32_t address, uint32_t width, uint32_t height, uint32_t format) {
    return ((height << 7) ^ (width * 8) ^ (address >> 17) ^ (address >> 6) ^ (format * 0x1E37u)) & 0x1FFF;
}
inline uint32_t h13(const tex_record& t) { return h13(t.address, t.width, t.height, t.format); }

inline bool same_texture(const texc_entry& e, const tex_record& t) {
    return e.texels && e.address == t.address && e.format == t.format && e.width == t.width &&
           e.height == t.height && e.pitch == t.pitch;
}

inline bool blocky(uint32_t f) {
    return d3d8_format_is_swizzled(f) || f == 0x0C || f == 0x0E || f == 0x0F;
}

uint64_t now_us() {
    return mk_perf_counter() * 1000000 / mk_perf_frequency();
}

inline uint16_t number(const texc_entry& e) {
    return static_cast<uint16_t>(&e - s_texc + 1);
}

void lru_unlink(uint16_t n) {
    const uint16_t p = lru_prev[n - 1], q = lru_next[n - 1];
    (p ? lru_next[p - 1] : lru_front) = q;
    (q ? lru_prev[q - 1] : lru_back) = p;
    lru_prev[n - 1] = lru_next[n - 1] = 0;
}

void lru_push_back(uint16_t n) {
    lru_prev[n - 1] = lru_back;
    lru_next[n - 1] = 0;
    (lru_back ? lru_next[lru_back - 1] : lru_front) = n;
    lru_back = n;
}

// Stamps `e` as used now: the back of the order.
void touch(texc_entry& e) {
    e.stamp = s_texc_clock;
    const uint16_t n = number(e);
    if (lru_back == n) return;
    lru_unlink(n);
    lru_push_back(n);
}

void set_live(uint16_t n, bool live) {
    const uint32_t w = (n - 1u) / 64;
    const uint64_t bit = uint64_t{1} << ((n - 1u) % 64);
    live_bits[w] = live ? live_bits[w] | bit : live_bits[w] & ~bit;
    full_words = ~live_bits[w] ? full_words & ~(1u << w) : full_words | (1u << w);
}

// Takes a live entry out of the lookup and the order; it is free afterwards.
void release(texc_entry& e) {
    const uint16_t n = number(e);
    uint16_t* link = &slot_head[h13(e.address, e.width, e.height, e.format)];
    while (*link != n) link = &chain_next[*link - 1];
    *link = chain_next[n - 1];
    chain_next[n - 1] = 0;
    lru_unlink(n);
    set_live(n, false);
}

void adopt(texc_entry& e) {
    const uint16_t n = number(e);
    const uint32_t slot = h13(e.address, e.width, e.height, e.format);
    chain_next[n - 1] = slot_head[slot];
    slot_head[slot] = n;
    set_live(n, true);
    lru_push_back(n);
}

// The texture's entry, or (fresh) the entry to use for it: the first free
// one, else the least recently used.
texc_entry* find_entry(const tex_record& t, bool* fresh) {
    for (uint16_t n = slot_head[h13(t)]; n; n = chain_next[n - 1]) {
        if (same_texture(s_texc[n - 1], t)) {
            *fresh = false;
            return &s_texc[n - 1];
        }
    }
    *fresh = true;
    if (full_words != ~0u) {
        const uint32_t w = static_cast<uint32_t>(std::countr_zero(~full_words));
        return &s_texc[w * 64 + static_cast<uint32_t>(std::countr_zero(~live_bits[w]))];
    }
    return &s_texc[lru_front - 1];
}

void pair(texc_entry& e) {
    e.uidx = ultra_lookup(e.key, e.texels, e.width, e.height);
    if (e.uidx >= 0) ultra_request(e.uidx);
}

}  // namespace

uint32_t texc_epoch(uint32_t address, uint32_t format) {
    const uint32_t runs = g_pb_runs.load(std::memory_order_relaxed);
    if (!blocky(format) || mk_getenv("VAVODO_TEX_CHECK_KICK") || !s_texc_frame) return runs;
    if (!s_tex_dyn[(address >> 12) & 0x3FFF]) return ((((address >> 12) & 3) + s_texc_frame) >> 2) | 0x40000000u;
    return s_texc_frame | 0x80000000u;
}

const uint32_t* texc_get(const tex_record& stage) {
    s_texc_last_uidx = -1;
    const tex_record t = stage;
    if (!t.valid || t.width > kMaxSide || t.height > kMaxSide) return nullptr;
    const int uon = ultra_on();
    // Pairing only when the card draws: nothing else frees a loaded picture.
    const bool may_pair = uon && ultra_pairing_allowed();

    const uint64_t size = texc_byte_size(t.format, t.width, t.height, t.pitch);
    // Never read outside mapped guest memory: such a texture is not decodable.
    if (size && !gpu_span_mapped(t.address, size)) return nullptr;
    const uint32_t g = gpu_written_generation(t.address, static_cast<uint32_t>(size));
    s_texc_clock++;

    bool fresh;
    texc_entry* e = find_entry(t, &fresh);
    const uint32_t epoch = texc_epoch(t.address, t.format);
    const uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    auto hit = [&] {
        touch(*e);
        s_texc_last_ver = e->version;
        s_texc_last_hash = e->key;
        s_texc_last_uidx = e->uidx;
        return e->texels;
    };

    if (!fresh) {
        if (e->retry && e->gen == 0 && g == 0 && e->rev == xbox_tex_rev && now - e->dec_time > 399 &&
            g_ultra_on == 1) {
            e->retry = 0;
            e->redec = 0;
            if (may_pair) {
                pair(*e);
                if (g_ultra_log) mk_dbg("  [ULTRA] %08X: paired again once it stood still (%d)\n", e->key, e->uidx);
            }
        }
        if (e->epoch == epoch && e->gen == g && e->rev == xbox_tex_rev) return hit();
    }

    const bool dense = !t.pitch || blocky(t.format);
    const uint32_t fp = texc_fingerprint(t.address, size, dense);
    if (!fresh && e->fingerprint == fp && e->gen == g && e->rev == xbox_tex_rev) {
        e->epoch = epoch;
        return hit();
    }

    // Decode.
    const uint64_t started = now_us();
    const uint32_t why = fresh ? 0 : e->rev != xbox_tex_rev ? 3 : e->gen != g ? 2 : 1;
    const uint64_t texels = uint64_t{t.width} * t.height;
    if (!fresh && e->rev == xbox_tex_rev) {
        if (now - e->dec_time > 1500 && !mk_getenv("VAVODO_TEX_REDEC_KEEP"))
            e->redec = 0;
        else
            e->redec++;
        if (e->gen == g && e->fingerprint != fp && e->redec > 1) s_tex_dyn[(t.address >> 12) & 0x3FFF] = 1;
    }
    if (fresh) {
        if (e->texels) release(*e);
        delete[] e->texels;
        *e = {};
        e->texels = new (std::nothrow) uint32_t[texels ? texels : 1];
        if (!e->texels) return nullptr;
        e->address = t.address;
        e->format = t.format;
        e->width = t.width;
        e->height = t.height;
        e->pitch = t.pitch;
        adopt(*e);
    }
    e->fingerprint = fp;
    e->gen = g;
    e->rev = xbox_tex_rev;
    e->dec_time = now;
    e->epoch = epoch;
    e->version = ++vc;
    s_texc_last_ver = e->version;
    touch(*e);

    texc_decode(t, e->texels);
    const uint32_t key = texc_key(e->texels, t.width, t.height);
    texc_dump(key, e->texels, t.width, t.height, t.format, t.address);
    bool changed = false;
    if (auto observer = vavodo_hook_get(xbox_tex_observer)) {
        observer(key, e->texels, t.width, t.height);
        changed = texc_key(e->texels, t.width, t.height) != key;
    }
    if (texc_recolor(key, e->texels, t.width, t.height)) changed = true;

    e->key = key;
    s_texc_last_hash = key;
    e->uidx = -1;
    e->retry = !changed && g == 0 && e->redec > 1 && g_ultra_on == 1 && !mk_getenv("VAVODO_ULTRA_NORETRY");
    if (g == 0 && !changed && e->redec <= 1 && g_ultra_on == 1 && may_pair) {
        pair(*e);
    } else if (e->retry && may_pair) {
        const int32_t known = ultra_known(key);
        if (known >= 0) {
            e->uidx = known;
            e->retry = 0;
            ultra_request(known);
        }
    }

    g_slow_dec_n++;
    g_slow_dec_t += now_us() - started;
    if (texels > g_slow_big_px) {
        g_slow_big_px = static_cast<uint32_t>(texels);
        g_slow_big_w = t.width;
        g_slow_big_h = t.height;
        g_slow_big_fmt = t.format;
        g_slow_big_off = t.address;
        g_slow_big_why = why;
    }
    s_texc_last_uidx = e->uidx;
    return e->texels;
}

void texc_reset_for_tests() {
    for (texc_entry& e : s_texc) {
        delete[] e.texels;
        e = {};
    }
    std::memset(slot_head, 0, sizeof slot_head);
    std::memset(chain_next, 0, sizeof chain_next);
    std::memset(lru_prev, 0, sizeof lru_prev);
    std::memset(lru_next, 0, sizeof lru_next);
    std::memset(live_bits, 0, sizeof live_bits);
    lru_front = lru_back = 0;
    full_words = 0;
    std::memset(s_tex_dyn, 0, sizeof s_tex_dyn);
    vc = 0;
    s_texc_clock = 0;
    s_texc_frame = 0;
    s_texc_last_ver = s_texc_last_hash = 0;
    s_texc_last_uidx = -1;
    g_slow_dec_n = 0;
    g_slow_dec_t = 0;
    g_slow_big_px = g_slow_big_w = g_slow_big_h = g_slow_big_fmt = g_slow_big_off = g_slow_big_why = 0;
    texc_decode_reset_for_tests();
    texc_key_reset_for_tests();
}
