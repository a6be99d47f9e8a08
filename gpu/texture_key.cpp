// What follows a decode: the texture key that names the texture to the rest
// of the system, the observer hook, the recolour table and texture dumps.
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "gpu/dumps.h"
#include "gpu/texture_cache.h"
#include "runtime/env.h"

void (*xbox_tex_observer)(uint32_t key, uint32_t* texels, uint32_t width, uint32_t height);
// Only the first s_texrec_n pairs count, and each key appears once because setting it again
// overwrites its mode.
texrec_pair s_texrec[64];
uint32_t s_texrec_n, s_texrec_on;

namespace {
std::unordered_set<uint32_t> s_dumped;
constexpr size_t kMaxDumpKeys = 8192;
constexpr uint64_t kDumpTexelLimit = 0x38000;
}  // namespace

// texc_get calls this before the observer and the recolouring, so the key names the texture as
// decoded. The size is mixed in so that equal texels laid out as 4 x 2 and 2 x 4 get different
// keys.
uint32_t texc_key(const uint32_t* texels, uint32_t width, uint32_t height) {
    uint32_t h = 0x811C9DC5u;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; i++) h = (h ^ texels[i]) * 0x01000193u;
    return h ^ ((width << 16) | height);
}

// Returns the number of pairs, not an index. With 64 pairs held, a new key is dropped and 64 comes
// back.
int xbox_TexRecolorSet(uint32_t key, uint32_t mode) {
    for (uint32_t i = 0; i < s_texrec_n; i++)
        if (s_texrec[i].key == key) {
            s_texrec[i].mode = mode;
            return static_cast<int>(s_texrec_n);
        }
    if (s_texrec_n < 64) s_texrec[s_texrec_n++] = {key, mode};
    return static_cast<int>(s_texrec_n);
}

// Textures already decoded keep their colours until texc_get decodes them again.
void xbox_TexRecolorEnable(int on) {
    s_texrec_on = on ? 1 : 0;
}

uint32_t texc_recolor_texel(uint32_t c) {
    const float r = ((c >> 16) & 255) / 255.0f, g = ((c >> 8) & 255) / 255.0f, b = (c & 255) / 255.0f;
    const float v = std::fmax(r, std::fmax(g, b)), d = v - std::fmin(r, std::fmin(g, b));
    // Black and near-grey texels stay as they are; this also keeps the divisions by d and v below
    // away from zero.
    if (v == 0.0f || d < 0.02f) return c;
    float hue;
    if (v == r)
        hue = 60.0f * (g - b) / d;
    else if (v == g)
        hue = 60.0f * (b - r) / d + 120.0f;
    else
        hue = 60.0f * (r - g) / d + 240.0f;
    if (hue < 0.0f) hue += 360.0f;
    if (hue < 60.0f || hue > 185.0f) return c;
    const float s = std::fmin(1.2f * d / v, 1.0f);
    // Squeezes hues 60..185 into about 36.8..51.8 degrees. That lies between red and yellow, so
    // red takes the full value, f sets green and blue is lowest. Pure green, 0xFF00FF00, becomes
    // 0xFFFFBB00.
    const float p = ((hue - 120.0f) * 0.12f + 44.0f) / 60.0f, f = p - std::floor(p);
    auto byte = [](float x) { return static_cast<uint32_t>(x * 255.0f + 0.5f); };
    return (c & 0xFF000000u) | byte(v) << 16 | byte((1.0f - (1.0f - f) * s) * v) << 8 | byte((1.0f - s) * v);
}

bool texc_recolor(uint32_t key, uint32_t* texels, uint32_t width, uint32_t height) {
    if (!s_texrec_on) return false;
    for (uint32_t i = 0; i < s_texrec_n; i++) {
        if (s_texrec[i].key != key) continue;
        if (s_texrec[i].mode != 1) return false;
        const size_t n = size_t(width) * height;
        for (size_t k = 0; k < n; k++) texels[k] = texc_recolor_texel(texels[k]);
        // True even if no texel had a hue in range; texc_get then treats the texture as changed
        // and does not pair it.
        return true;
    }
    return false;
}

int texc_dump(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height, uint32_t format,
              uint32_t address) {
    const char* folder = mk_getenv("VAVODO_TEX_DUMP");
    if (!folder) return 0;
    const uint64_t n = uint64_t{width} * height;
    // A 512 x 448 texture has exactly 0x38000 texels and is already left out.
    if (n >= kDumpTexelLimit && !mk_getenv("VAVODO_TEX_DUMP_ALL")) return 0;
    // The key is noted before the file is written, so a failed write is not tried again until the
    // reset.
    if (s_dumped.size() >= kMaxDumpKeys || !s_dumped.insert(key).second) return 0;
    const uint64_t bytes = 4 * n;
    // The buffer starts zeroed, so header fields not set below stay 0. The 54 bytes are the
    // 14-byte file header and the 40-byte info header.
    std::vector<uint8_t> file(static_cast<size_t>(54 + bytes));
    uint8_t* p = file.data();
    auto put = [](uint8_t* at, uint32_t v, int size) {
        for (int i = 0; i < size; i++) at[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    p[0] = 'B';
    p[1] = 'M';
    put(p + 2, static_cast<uint32_t>(54 + bytes), 4);
    put(p + 10, 54, 4);
    put(p + 14, 40, 4);
    put(p + 18, width, 4);
    put(p + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)), 4);  // top row first
    put(p + 26, 1, 2);
    put(p + 28, 32, 2);
    put(p + 34, static_cast<uint32_t>(bytes), 4);
    // Low byte first gives blue, green, red, alpha, the order of a 32-bit BMP, whose rows need no
    // padding.
    for (uint64_t i = 0; i < n; i++) put(p + 54 + 4 * i, texels[i], 4);
    char name[700];
    snprintf(name, sizeof name, "%s/%08X_%ux%u_f%02X.bmp", folder, key, width, height, format);
    if (!dump_file_write(name, file)) return 0;
    mk_dbg("  [TEXDUMP] %08X %ux%u fmt %02X at %08X\n", key, width, height, format, address);
    return 1;
}

void texc_key_reset_for_tests() {
    xbox_tex_observer = nullptr;
    // The old pairs stay in the table, but a count of 0 hides them.
    s_texrec_n = s_texrec_on = 0;
    s_dumped.clear();
}
