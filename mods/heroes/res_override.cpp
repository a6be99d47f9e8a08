// The extra heroes' own versions of level-pack resources: files in the skin
// folders, and the shield skins' model and stacked texture.
#include "mods/heroes/res_override.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/shield_mesh.h"
#include "runtime/env.h"

// Answers a request for a pack resource with a replacement buffer, or null when there is none.
// res_override looks for a file in the skin folders first, then compares the key with the shield
// rows: a model key leads to shield_mesh, a texture key to shield_texture_merge. The merge decodes
// two DXT1 textures, stacks them into one picture twice as high as wide and encodes it again with
// its smaller levels. The rows are shared state, and rows_fill must refresh their skin keys before
// they are compared or used.
ShieldRow s_shields[kShieldRows];  // not per player
uint8_t s_shv_sig[kShieldSigBytes];  // not per player
int s_shv_n, s_shv_level;            // not per player

namespace {

// Indexes into s_skins, one for each entry of s_shields in the same order.
constexpr int kShieldSkins[kShieldRows] = {0, 1, 12};
constexpr uint32_t kTextureType = 300;
constexpr uint32_t kDxt1 = 17, kTextureHeader = 128;
constexpr uint32_t kMinSide = 64, kMaxSide = 1024;

uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void wr16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The rows' skin keys as the skin table has them now (the shield's own keys
// and bones stay as set).
void rows_fill() {
    for (int i = 0; i < kShieldRows; i++) {
        const SkinRow& skin = s_skins[kShieldSkins[i]];
        s_shields[i].skin = static_cast<uint32_t>(kShieldSkins[i]);
        s_shields[i].model_key = skin.model_key;
        s_shields[i].tex_key = skin.texture_key;
        s_shields[i].anim_key = skin.anim_key;
    }
}

// RGBA pixels, w x h.
struct Picture {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    // No range check: callers clamp or bound the coordinates first.
    uint8_t* at(uint32_t x, uint32_t y) { return px.data() + 4 * (static_cast<size_t>(y) * w + x); }
    const uint8_t* at(uint32_t x, uint32_t y) const { return px.data() + 4 * (static_cast<size_t>(y) * w + x); }
};

// DXT1 stores 8 bytes for each 4 x 4 block and partial blocks count whole: 6 x 4 pixels take 16
// bytes, 1 x 1 still takes 8.
uint64_t level_bytes(uint32_t w, uint32_t h) { return static_cast<uint64_t>((w + 3) / 4) * ((h + 3) / 4) * 8; }

// A DXT1 texture of the pack whose data holds its header and top level.
bool texture(const uint8_t* pack, uint64_t length, uint32_t key, Picture* out) {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    // An empty resource is refused here, because the unsigned subtraction below would wrap if the
    // end lay under the offset.
    if (!res_find(pack, length, key, kTextureType, &offset, &end, &type) || end <= offset) return false;
    const uint64_t bytes = end - offset;
    if (bytes < kTextureHeader) return false;
    const uint8_t* t = pack + offset;
    const uint32_t w = rd32(t + 4), h = rd32(t + 8);
    if (t[12] != kDxt1 || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return false;
    // The blocks its header declares must be there.
    if (kTextureHeader + level_bytes(w, h) > bytes) return false;
    // The output is written only after the checks have passed, so a refused texture leaves the
    // picture as it was.
    out->w = w;
    out->h = h;
    out->px.assign(static_cast<size_t>(w) * h * 4, 0);
    dxt1a_decode(t + kTextureHeader, w, h, out->px.data());
    return true;
}

// Bilinear resample to s x s, alpha included, rounded.
Picture resample(const Picture& src, uint32_t s) {
    Picture out;
    out.w = out.h = s;
    out.px.assign(static_cast<size_t>(s) * s * 4, 0);
    for (uint32_t y = 0; y < s; y++) {
        // Pixel centres are matched: from 128 rows to 256, row 0 lands at -0.25, between rows -1
        // and 0. Both clamp to row 0, which is why the indexes are signed until clamped.
        const double fy = (y + 0.5) * src.h / s - 0.5;
        const double y0f = std::floor(fy), ty = fy - y0f;
        const int64_t y0 = static_cast<int64_t>(y0f);
        const uint32_t ya = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(y0, 0), src.h - 1));
        const uint32_t yb = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(y0 + 1, 0), src.h - 1));
        for (uint32_t x = 0; x < s; x++) {
            const double fx = (x + 0.5) * src.w / s - 0.5;
            const double x0f = std::floor(fx), tx = fx - x0f;
            const int64_t x0 = static_cast<int64_t>(x0f);
            const uint32_t xa = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(x0, 0), src.w - 1));
            const uint32_t xb = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(x0 + 1, 0), src.w - 1));
            for (int c = 0; c < 4; c++) {
                const double v = src.at(xa, ya)[c] * (1 - tx) * (1 - ty) + src.at(xb, ya)[c] * tx * (1 - ty) +
                                 src.at(xa, yb)[c] * (1 - tx) * ty + src.at(xb, yb)[c] * tx * ty + 0.5;
                out.at(x, y)[c] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v))));
            }
        }
    }
    return out;
}

// Next smaller level by averaging, each side halved but never below 1. The input must not be 1 x
// 1: the last branch would then read a second row that does not exist. The merge loop stops before
// that.
Picture half(const Picture& p) {
    Picture out;
    out.w = p.w > 1 ? p.w / 2 : 1;
    out.h = p.h > 1 ? p.h / 2 : 1;
    out.px.assign(static_cast<size_t>(out.w) * out.h * 4, 0);
    for (uint32_t y = 0; y < out.h; y++)
        for (uint32_t x = 0; x < out.w; x++)
            for (int c = 0; c < 4; c++) {
                uint32_t v;
                // Adding half the divisor rounds to nearest: 10, 11, 11, 11 sum to 43, and (43 +
                // 2) / 4 gives 11. Once one side is down to 1, only pairs along the other side are
                // averaged.
                if (p.w > 1 && p.h > 1)
                    v = (p.at(2 * x, 2 * y)[c] + p.at(2 * x + 1, 2 * y)[c] + p.at(2 * x, 2 * y + 1)[c] +
                         p.at(2 * x + 1, 2 * y + 1)[c] + 2) / 4;
                else if (p.w > 1)
                    v = (p.at(2 * x, y)[c] + p.at(2 * x + 1, y)[c] + 1) / 2;
                else
                    v = (p.at(x, 2 * y)[c] + p.at(x, 2 * y + 1)[c] + 1) / 2;
                out.at(x, y)[c] = static_cast<uint8_t>(v);
            }
    return out;
}

// Rounds each channel to the nearest 5- or 6-bit step: 128 becomes 16 of 31 for red and blue, 32
// of 63 for green.
uint32_t to565(const double rgb[3]) {
    auto q = [](double v, int top) {
        const double c = std::min(255.0, std::max(0.0, v));
        return static_cast<uint32_t>(std::floor(c * top / 255.0 + 0.5));
    };
    return q(rgb[0], 31) << 11 | q(rgb[1], 63) << 5 | q(rgb[2], 31);
}
// The top bits are repeated in the low ones so that the full range is reached: 31 gives 248 | 7 =
// 255, and 16 gives 132.
void from565(uint32_t c, int out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = r << 3 | r >> 2;
    out[1] = g << 2 | g >> 4;
    out[2] = b << 3 | b >> 2;
}

}  // namespace

// One 4 x 4 block as DXT1 with one-bit alpha (pixels RGBA, 16 of them).
void dxt1a_encode_block(const uint8_t pixels[64], uint8_t out[8]) {
    // Fits a line through the opaque pixels' colours: mean, covariance, main axis, then the two
    // extremes along it as end colours. Pixels with alpha below 128 count as transparent and have
    // no influence on the colours.
    int opaque = 0;
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++)
        if (pixels[4 * i + 3] >= 128) {
            opaque++;
            for (int c = 0; c < 3; c++) mean[c] += pixels[4 * i + c];
        }
    // Without opaque pixels the mean would divide by zero. The first colour below the second
    // selects the mode with a transparent entry, and all index bits set choose that entry for all
    // 16 pixels.
    if (opaque == 0) {
        wr16(out, 0x0000);
        wr16(out + 2, 0xFFFF);
        wr32(out + 4, 0xFFFFFFFFu);
        return;
    }
    for (double& m : mean) m /= opaque;
    double cov[3][3] = {};
    for (int i = 0; i < 16; i++) {
        if (pixels[4 * i + 3] < 128) continue;
        double d[3];
        for (int c = 0; c < 3; c++) d[c] = pixels[4 * i + c] - mean[c];
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) cov[a][b] += d[a] * d[b];
    }
    double axis[3] = {1, 1, 1};
    // Repeated multiplication by the covariance turns the axis towards the direction of greatest
    // spread; dividing by the largest component keeps the numbers bounded. A block of one colour
    // has no spread and leaves at once, with the starting axis harmless because its projections
    // are all zero.
    for (int step = 0; step < 6; step++) {
        double v[3];
        for (int a = 0; a < 3; a++) v[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
        const double m = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
        if (m < 0.000001) break;
        for (int a = 0; a < 3; a++) axis[a] = v[a] / m;
    }
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 16; i++) {
        if (pixels[4 * i + 3] < 128) continue;
        double t = 0;
        for (int c = 0; c < 3; c++) t += (pixels[4 * i + c] - mean[c]) * axis[c];
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    double e0[3], e1[3];
    for (int c = 0; c < 3; c++) {
        e0[c] = mean[c] + lo * axis[c];
        e1[c] = mean[c] + hi * axis[c];
    }
    uint32_t a = to565(e0), b = to565(e1);
    // A DXT1 decoder picks the mode from the order of the two colours: first above second means
    // four colours, otherwise three and a transparent index 3. The end colours are therefore
    // sorted by whether the block has a transparent pixel.
    const bool three = opaque < 16;
    uint32_t c0, c1;
    if (three) {
        c0 = std::min(a, b);
        c1 = std::max(a, b);
    } else {
        c0 = std::max(a, b);
        c1 = std::min(a, b);
    }
    int pal[4][3];
    // The palette is built from the rounded 565 colours, not the exact ends, so that distances are
    // measured against what the stored block can show.
    from565(c0, pal[0]);
    from565(c1, pal[1]);
    int colours = 4;
    for (int c = 0; c < 3; c++) {
        if (three) {
            pal[2][c] = (pal[0][c] + pal[1][c]) / 2;
        } else {
            pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
            pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
        }
    }
    // Entry 3 is transparent in this mode and its palette slot is never set, so the search must
    // stop before it.
    if (three) colours = 3;
    uint32_t indices = 0;
    for (int i = 0; i < 16; i++) {
        uint32_t index = 3;
        if (pixels[4 * i + 3] >= 128) {
            // Equal end colours make a decoder use the three-colour mode even for a fully opaque
            // block, where index 3 would be a hole; index 0 is the one colour and stays opaque.
            if (!three && c0 == c1) {
                index = 0;
            } else {
                int64_t best = INT64_MAX;
                for (int k = 0; k < colours; k++) {
                    int64_t d = 0;
                    for (int c = 0; c < 3; c++) {
                        const int64_t e = pixels[4 * i + c] - pal[k][c];
                        d += e * e;
                    }
                    if (d < best) {
                        best = d;
                        index = static_cast<uint32_t>(k);
                    }
                }
            }
        }
        // Two bits a pixel, the first pixel lowest.
        indices |= index << (2 * i);
    }
    wr16(out, c0);
    wr16(out + 2, c1);
    wr32(out + 4, indices);
}

// Builds the stacked texture in a C-heap buffer that the caller frees. The hero's texture must be
// square, 64 to 1024 a side; the shield's may have another size and is resampled to match. Null
// when either texture is unusable or the result does not fit, with the length then left alone.
uint8_t* shield_texture_merge(const ShieldRow& row, const uint8_t* pack, uint64_t length, uint32_t* out_length) {
    Picture hero, shield;
    if (!texture(pack, length, row.tex_key, &hero) || !texture(pack, length, row.shield_tex_key, &shield))
        return nullptr;
    const uint32_t s = hero.w;
    if (hero.h != s || s < kMinSide || s > kMaxSide) return nullptr;
    const Picture under = resample(shield, s);
    Picture level;
    level.w = s;
    level.h = 2 * s;
    // Rows are stored top first, so appending puts the shield directly below the hero: its first
    // row becomes row s.
    level.px = hero.px;
    level.px.insert(level.px.end(), under.px.begin(), under.px.end());

    const uint64_t room = (2ull * s * s + 12414) / 4096 * 4096;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, room));
    if (!out) return nullptr;
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    // The same lookup already succeeded inside texture, so its result is not tested again. The
    // hero's header serves as the template, and only the fields that change are patched at the
    // end.
    res_find(pack, length, row.tex_key, kTextureType, &offset, &end, &type);
    std::memcpy(out, pack + offset, kTextureHeader);
    uint64_t at = kTextureHeader;
    uint32_t levels = 0;
    for (;;) {
        // Tested before a level is written, so no block can land beyond the buffer.
        if (at + level_bytes(level.w, level.h) > room) {
            std::free(out);
            return nullptr;
        }
        for (uint32_t by = 0; by < level.h; by += 4)
            for (uint32_t bx = 0; bx < level.w; bx += 4) {
                uint8_t block[64];
                for (uint32_t i = 0; i < 16; i++) {
                    // Levels with a side under 4 still fill a whole block by repeating their last
                    // column or row: at width 2, columns 2 and 3 read column 1.
                    const uint32_t x = std::min(bx + i % 4, level.w - 1), y = std::min(by + i / 4, level.h - 1);
                    std::memcpy(block + 4 * i, level.at(x, y), 4);
                }
                dxt1a_encode_block(block, out + at);
                at += 8;
            }
        levels++;
        // The width reaches 1 one step before the height. For s = 64 the levels run from 64 x 128
        // through 1 x 2 to 1 x 1, eight in all.
        if (level.w == 1 && level.h == 1) break;
        level = half(level);
    }
    // Rounded up to whole 4096-byte units: s = 64 gives 128 + 5480 = 5608 bytes and a total of
    // 8192. The tail is zero because the buffer came from calloc.
    const uint64_t total = (at + 4095) / 4096 * 4096;
    if (total > room) {
        std::free(out);
        return nullptr;
    }
    auto log2u = [](uint32_t v) {
        uint32_t n = 0;
        while (v > 1) {
            v >>= 1;
            n++;
        }
        return n;
    };
    wr32(out + 8, 2 * s);
    wr32(out + 24, levels);
    const uint32_t word = rd32(out + 56);
    // Replaces bits 16 to 27 and keeps the rest: level count, log2 of the width, log2 of the
    // height, four bits each. For s = 256 these are 10, 8 and 9, so the new bits are 0x098A0000.
    // The largest side gives 12, 10 and 11, which still fit.
    wr32(out + 56, (word & 0xF000FFFFu) | (levels & 15) << 16 | (log2u(s) & 15) << 20 | (log2u(2 * s) & 15) << 24);
    mk_dbg("[HEROES] his texture with his shield's: %dx%d, %d levels\n", static_cast<int>(s), static_cast<int>(2 * s),
           static_cast<int>(levels));
    *out_length = static_cast<uint32_t>(total);
    return out;
}

uint8_t* res_override(const uint8_t* pack, uint64_t length, uint32_t key, uint32_t* out_length) {
    if (!out_length || mk_getenv("MK_NORESOVR")) return nullptr;
    paths();
    // A file in any skin's folder, in table order, whatever skin is built.
    for (int i = 0; i < kSkinRows; i++) {
        if (!s_skins[i].key) continue;
        char path[kDirChars + 64];
        // The key is written as eight upper-case hex digits, so 0x1A2B looks for res_00001A2B.bin.
        // The first file that can be read wins over later folders and over the shield.
        std::snprintf(path, sizeof path, "%s/heroes/%s/res_%08X.bin", s_dir, s_skins[i].key, key);
        uint64_t bytes = 0;
        uint8_t* file = read_all(path, &bytes);
        if (!file) continue;
        if (bytes > UINT32_MAX) {
            std::free(file);
            continue;
        }
        *out_length = static_cast<uint32_t>(bytes);
        return file;
    }
    // Files above work without a pack, but the shield pieces are made from its contents.
    if (mk_getenv("MK_NOSHIELD") || !pack) return nullptr;
    rows_fill();
    for (const ShieldRow& row : s_shields) {
        if (key == row.model_key) {
            uint32_t bytes = 0;
            uint8_t* model = shield_mesh(&row, pack, length, &bytes);
            // The length is stored only with a buffer, so a caller's value survives a null result.
            if (model) *out_length = bytes;
            return model;
        }
        if (key == row.tex_key) {
            // The model and the texture are replaced together: no stacked
            // texture while the model cannot take the shield.
            uint32_t bytes = 0;
            uint8_t* model = shield_mesh(&row, pack, length, &bytes);
            if (!model) return nullptr;
            std::free(model);
            return shield_texture_merge(row, pack, length, out_length);
        }
    }
    return nullptr;
}

// Runs shield_mesh once on the game's own pack of the skin keyed "orc" and throws the model away,
// so only what that call leaves in shared state remains. It gives up silently if the path, the
// file or the row is missing.
void shield_sig_fill() {
    rows_fill();
    for (const ShieldRow& row : s_shields) {
        // row.skin is a valid index here only because rows_fill has just set it.
        const SkinRow& skin = s_skins[row.skin];
        if (!skin.key || std::strcmp(skin.key, "orc") != 0) continue;
        if (!skin.path) return;
        char host[kPackPathChars];
        if (!mk_host_path(skin.path, host, sizeof host)) return;
        uint64_t bytes = 0;
        uint8_t* pack = read_all(host, &bytes);
        if (!pack) return;
        uint32_t model_length = 0;
        // The pack must outlive this call, since the mesh is built from it. A null model is fine
        // to free.
        std::free(shield_mesh(&row, pack, bytes, &model_length));
        std::free(pack);
        return;
    }
}

void res_override_reset_for_tests() {
    // This also clears the shields' own keys and bones, which rows_fill does not restore; they
    // have to be set again before a shield can be built.
    std::memset(s_shields, 0, sizeof s_shields);
    std::memset(s_shv_sig, 0, sizeof s_shv_sig);
    s_shv_n = s_shv_level = 0;
}
