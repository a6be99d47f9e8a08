// Upscaled fonts: the texture pack's picture of a rebuilt font, with the
// pack's upscaled letters drawn in, registered under the new font's key.
#include <lodepng.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "ultra_build/dds_writer.h"
#include "ultra_build/pack_files.h"
#include "ultra_build/signatures.h"

namespace {

constexpr uint32_t kA8Linear = 0x1F;  // the texture cache's linear twin of the fonts' format 0x19
constexpr int kInkThreshold = 96;
// glyphs4.bin may not inflate past this: a few dozen megabytes hold every
// upscaled letter of a large script, and a hostile stream must not take
// all memory.
constexpr size_t kInflateMax = size_t(256) << 20;

// glyphs4.bin looked for; its inflated bytes (the records point into them).
bool s_g4_tried;            // not per player
std::vector<uint8_t> s_g4;  // not per player
void (*s_pair)(uint32_t, const char*) = xbox_UltraAddPair;  // not per player: tests' seam

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | uint32_t(u16(p + 2)) << 16; }

// The texture key of an 8-bit coverage picture as the texture cache makes
// it: its own A8 decode, then its key.
uint32_t coverage_key(const uint8_t* px, uint32_t w, uint32_t h) {
    std::vector<uint32_t> texels(size_t(w) * h);
    for (size_t i = 0; i < texels.size(); i++) texc_conv(kA8Linear, px + i, &texels[i]);
    return texc_key(texels.data(), w, h);
}

// The length of the inflated record at `at` when all of it lies in the
// first `size` bytes; 0 when it does not. Kind 0: {u16 code, u8 kind, u8,
// u16 W, height x W}; any other kind: {u16 code, u8 kind, u8 N, N parts of
// {u8 op, s16 dx, s16 dy, u16 w, u16 h, w x h}}. Summed in 64 bits.
uint64_t record4_fits(const uint8_t* b, uint64_t size, uint64_t at, uint64_t height) {
    if (at + 4 > size) return 0;
    if (b[at + 2] == 0) {
        if (at + 6 > size) return 0;
        const uint64_t len = 6 + height * u16(b + at + 4);
        return at + len <= size ? len : 0;
    }
    uint64_t len = 4;
    for (uint32_t i = 0, n = b[at + 3]; i < n; i++) {
        const uint64_t part = at + len;
        if (part + 9 > size) return 0;
        len += 9 + uint64_t(u16(b + part + 5)) * u16(b + part + 7);
        if (at + len > size) return 0;
    }
    return len;
}

void read_sizes4() {
    const uint64_t size = s_g4.size();
    const uint8_t* const b = s_g4.data();
    const uint32_t sizes = std::min<uint32_t>(u32(b), kLangSizes);
    uint64_t at = 4;
    for (uint32_t k = 0; k < sizes && at + 8 <= size; k++) {
        glyph_size& gs = s_slot4[s_nslot4++];
        gs.height = u32(b + at);
        const uint32_t count = u32(b + at + 4);
        at += 8;
        for (uint32_t i = 0; i < count; i++) {
            const uint64_t len = record4_fits(b, size, at, gs.height);
            if (!len) {
                mk_dbg("[LANG] %s: glyphs4.bin cut after %u glyphs of size %u (truncated)\n", mk_lang_code(),
                       gs.count, gs.height);
                return;
            }
            const uint8_t* r = b + at;
            glyph_rec g{u16(r), r[2], 0, 0, 0, 0, nullptr};
            if (g.kind == 0) g.width = u16(r + 4), g.data = r + 6;
            else g.parts = r[3], g.data = r + 4;
            try {
                gs.recs.push_back(g);
            } catch (const std::bad_alloc&) {
                mk_dbg("[LANG] %s: out of memory after %d rows\n", "glyphs4.bin", int(gs.count));
                return;
            }
            gs.count++;
            at += len;
        }
    }
}

}  // namespace

uint32_t s_k4;                   // not per player
glyph_size s_slot4[kLangSizes];  // not per player
int s_nslot4;                    // not per player

// Used only when it is at least 12 bytes, begins with "MKG4" and inflates
// to at least 4 bytes.
void lang_glyphs4_load() {
    if (s_g4_tried) return;
    s_g4_tried = true;
    std::vector<uint8_t> file;
    if (!lang_read_all((std::string(lang_pack()) + "/glyphs4.bin").c_str(), file)) return;
    const size_t size = file.size() - 1;  // lang_read_all's appended 0
    if (size < 12 || std::memcmp(file.data(), "MKG4", 4) != 0) {
        mk_dbg("[LANG] %s: glyphs4.bin ignored (%s)\n", mk_lang_code(), "not MKG4");
        return;
    }
    if (!mk_ul_inflate(file.data() + 12, size - 12, s_g4) || s_g4.size() < 4) {
        mk_dbg("[LANG] %s: glyphs4.bin ignored (%s)\n", mk_lang_code(), "does not inflate");
        std::vector<uint8_t>().swap(s_g4);
        return;
    }
    s_g4.shrink_to_fit();  // kept for the process: no spare capacity
    s_k4 = u32(file.data() + 4);
    read_sizes4();
}

namespace {

// The font's record of character `code` (the last range that holds it), or
// null. The font rebuild has checked that the range table and every
// range's records lie in the chunk. A record is four signed 32-bit
// coordinates (left, top, right, bottom), then the advance and height.
const uint8_t* font_record(const uint8_t* source, uint32_t chunk, const uint8_t* ranges, int nranges,
                           uint32_t code) {
    const uint8_t* found = nullptr;
    for (int i = 0; i < nranges; i++) {
        const uint8_t* r = ranges + 12 * i;
        const uint32_t count = u32(r), first = u32(r + 4);
        if (code >= first && uint64_t(code) - first < count)
            found = source + chunk + u32(r + 8) + 20 * uint64_t(code - first);
    }
    return found;
}

// One glyph's coverage in upscaled pixels: sw x sh bytes.
struct Scratch {
    int64_t w, h;
    std::vector<uint8_t> px;
    void max_at(int64_t x, int64_t y, uint8_t v) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t& p = px[size_t(y * w + x)];
        p = std::max(p, v);
    }
};

// A composed letter at the scale s: the base character's pixels from the
// upscaled font picture, then the parts placed around its ink as the font
// rebuild places them (16-bit offsets; operation 4 does not widen).
void draw_composed(Scratch& sc, const glyph_rec& letter, const uint8_t* base, const ultra_build::Img& pic,
                   int64_t s) {
    const int64_t left = int64_t(int32_t(u32(base))) * s, top = int64_t(int32_t(u32(base + 4))) * s;
    const int64_t right = int64_t(int32_t(u32(base + 8))) * s;
    const int64_t bw = std::clamp<int64_t>(right - left + s, 0, sc.w);
    for (int64_t y = 0; y < sc.h; y++)
        for (int64_t x = 0; x < bw; x++) {
            const int64_t px = left + x, py = top + y;
            if (px >= 0 && py >= 0 && px < pic.width && py < pic.height)
                sc.px[size_t(y * sc.w + x)] = pic.rgba[size_t(py * pic.width + px) * 4 + 3];
        }
    int64_t it = sc.h, ib = -1, il = bw, ir = -1;
    for (int64_t y = 0; y < sc.h; y++)
        for (int64_t x = 0; x < bw; x++)
            if (sc.px[size_t(y * sc.w + x)] > kInkThreshold)
                it = std::min(it, y), ib = std::max(ib, y), il = std::min(il, x), ir = std::max(ir, x);
    if (ib < 0) it = sc.h / 3, ib = sc.h * 3 / 4, il = 0, ir = bw - 1;
    const int64_t centre = (il + ir + 1) / 2;
    int64_t stack = it;  // operation-0 parts climb from the ink top
    const uint8_t* p = letter.data;
    for (uint32_t i = 0; i < letter.parts; i++) {
        const uint8_t op = p[0];
        const int64_t dx = int16_t(u16(p + 1)), dy = int16_t(u16(p + 3)), w = u16(p + 5), h = u16(p + 7);
        const uint8_t* cov = p + 9;
        p += 9 + w * h;
        int64_t row, col;
        switch (op) {
        case 0: row = stack = std::max<int64_t>(0, stack + dy - h), col = centre - w / 2 + dx; break;
        case 1: row = ib + 1 + dy, col = centre - w / 2 + dx; break;
        case 2: row = ib + 1 + dy, col = ir + 1 - w + dx; break;
        case 3: row = it + dy, col = il + dx; break;
        case 5:
            for (int64_t y = 0; y < std::min(dy, sc.h); y++) std::fill_n(&sc.px[size_t(y * sc.w)], bw, 0);
            continue;
        default: row = it + dy, col = ir + 1 + dx; break;
        }
        for (int64_t y = 0; y < h; y++)
            for (int64_t x = 0; x < w; x++) sc.max_at(col + x, row + y, cov[y * w + x]);
    }
}

}  // namespace

// Runs inside the font rebuild of the package being translated, under the
// redirect chain's one lock: the upscaled letters and the pair list are
// only touched there.
void ultra_font(const uint8_t* source, uint32_t chunk, const uint8_t* ranges, int nranges, int size_index,
                const uint8_t* font_px, uint32_t font_w, uint32_t font_h, const uint8_t* atlas, uint32_t atlas_w,
                uint32_t atlas_h, const placed_glyph* placed, int nplaced) {
    if (!mk_lang_on() || size_index < 0 || size_index >= s_nslot || !font_w || !font_h) return;
    const uint32_t key_a = coverage_key(font_px, font_w, font_h);
    const uint32_t key_b = coverage_key(atlas, atlas_w, atlas_h);
    const glyph_size& size = s_slot[size_index];
    const int y_px = int(size.height);
    if (mk_getenv("MK_LANG_NOULTRA")) return;

    char rel[300], path[1000];
    std::snprintf(rel, sizeof rel, "lang_cache/%s/ultra/%08X.dds", mk_lang_code(), key_b);
    std::snprintf(path, sizeof path, "%s/%s", lang_dir(), rel);
    if (plat_file_exists(path)) {
        ul_note(key_b, rel);
        return;
    }
    char picture[800];
    std::snprintf(picture, sizeof picture, "%s/textures_ultra/ui/%08X.dds", lang_dir(), key_a);
    if (!plat_file_exists(picture)) {
        mk_dbg("[LANG] font %08X (%ux%u, %d high): no upscaled picture\n", key_a, font_w, font_h, y_px);
        return;
    }

    lang_glyphs4_load();
    int k4 = -1;
    for (int i = 0; i < s_nslot4; i++)
        if (uint64_t(s_slot4[i].height) == uint64_t(s_k4) * size.height) k4 = i;
    ultra_build::Img pic;
    if (k4 < 0 || !mk_ul_read_dds(picture, pic.rgba, &pic.width, &pic.height)) {
        mk_dbg("[LANG] font %08X (%d high): no upscaled letters (%d)\n", key_a, y_px, k4);
        return;
    }
    // The scale, and the new picture's sides in 64 bits: a hostile scale
    // must not wrap them to a small buffer; above the DDS reader's limit it
    // could not be read back anyway.
    const uint64_t s = pic.width / font_w;
    const uint64_t out_w = uint64_t(atlas_w) * s, out_h = uint64_t(atlas_h) * s;
    if (s != s_k4 || uint64_t(pic.width) != s * font_w || uint64_t(pic.height) != s * font_h ||
        out_w > ultra_build::kDdsMaxSide || out_h > ultra_build::kDdsMaxSide) {
        mk_dbg("[LANG] font %08X: upscaled %dx%d, not %d times %ux%u\n", key_a, int(pic.width), int(pic.height),
               int(s_k4), font_w, font_h);
        return;
    }

    std::vector<uint8_t> out(size_t(out_w * out_h * 4), 0xFF);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 0;  // white, transparent
    const uint64_t copy_w = std::min<uint64_t>(pic.width, out_w), copy_h = std::min<uint64_t>(pic.height, out_h);
    for (uint64_t y = 0; y < copy_h; y++)
        std::memcpy(&out[size_t(y * out_w * 4)], &pic.rgba[size_t(y * pic.width * 4)], size_t(copy_w * 4));

    const glyph_size& letters = s_slot4[k4];
    for (int g = 0; g < nplaced; g++) {
        const placed_glyph& at = placed[g];
        if (at.index < 0 || uint32_t(at.index) >= size.count || at.width < 1) continue;
        const glyph_rec& rec = size.recs[size_t(at.index)];
        const auto letter = std::find_if(letters.recs.begin(), letters.recs.begin() + letters.count,
                                         [&](const glyph_rec& r) { return r.code == rec.code; });
        if (letter == letters.recs.begin() + letters.count) continue;  // its place stays transparent
        Scratch sc{int64_t(at.width) * int64_t(s), int64_t(size.height) * int64_t(s), {}};
        if (sc.w > int64_t(out_w) || sc.h > int64_t(out_h)) continue;
        sc.px.assign(size_t(sc.w * sc.h), 0);
        if (letter->kind == 0) {
            const int64_t cols = std::min<int64_t>(letter->width, sc.w);
            for (int64_t y = 0; y < sc.h; y++)
                std::memcpy(&sc.px[size_t(y * sc.w)], letter->data + y * letter->width, size_t(cols));
        } else {
            // A letter without its base character in the font stays transparent.
            const uint8_t* base = font_record(source, chunk, ranges, nranges, rec.base);
            if (!base) continue;
            draw_composed(sc, *letter, base, pic, int64_t(s));
        }
        const int64_t ox = int64_t(at.left) * int64_t(s), oy = int64_t(at.top) * int64_t(s);
        for (int64_t y = 0; y < sc.h; y++)
            for (int64_t x = 0; x < sc.w; x++) {
                const int64_t px = ox + x, py = oy + y;
                if (px >= 0 && py >= 0 && px < int64_t(out_w) && py < int64_t(out_h))
                    out[size_t(py * int64_t(out_w) + px) * 4 + 3] = sc.px[size_t(y * sc.w + x)];
            }
    }

    if (!mk_ul_write_dds(path, out.data(), uint32_t(out_w), uint32_t(out_h))) return;
    mk_dbg("[LANG] the upscaled font: %s (%ux%u)\n", rel, uint32_t(out_w), uint32_t(out_h));
    ul_note(key_b, rel);
}

void ul_note(uint32_t key, const char* rel_path) {
    if (!rel_path) return;
    char line[400];
    const int n = std::snprintf(line, sizeof line, "%08X %s\n", key, rel_path);
    if (n > 0 && size_t(n) < sizeof line && s_ulist_n + n <= kLangUlist - 1) {
        std::memcpy(s_ulist + s_ulist_n, line, size_t(n) + 1);
        s_ulist_n += n;
    }
    s_pair(key, rel_path);
}

int mk_ul_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    LodePNGDecompressSettings settings = lodepng_default_decompress_settings;
    settings.max_output_size = kInflateMax;
    if (data && lodepng::decompress(out, data, size, settings) == 0) return 1;
    std::vector<uint8_t>().swap(out);
    return 0;
}

int mk_ul_read_dds(const char* path, std::vector<uint8_t>& rgba, uint32_t* width, uint32_t* height) {
    std::vector<uint8_t> file;
    if (!path || !ultra_build::read_file(ultra_build::utf8_path(path), file)) return 0;
    ultra_build::Dds d;
    uint32_t mips = 0;
    if (!ultra_build::bc7_dds_header(file.data(), file.size(), d.width, d.height, mips)) return 0;
    d.levels = std::max<uint32_t>(1, mips);
    d.offset = ultra_build::kDdsHeaderBytes;
    ultra_build::Img img;
    if (!ultra_build::dds_level(file, d, 0, img)) return 0;
    rgba = std::move(img.rgba);
    *width = img.width;
    *height = img.height;
    return 1;
}

int mk_ul_write_dds(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height) {
    if (!path || !rgba) return 0;
    std::string folder(path);
    const size_t cut = folder.find_last_of("/\\");
    if (cut != std::string::npos && cut > 0) {
        folder.resize(cut);
        uint32_t error = 0;
        if (!plat_create_folders(plat_utf8_to_utf16(folder.c_str()).c_str(), &error)) return 0;
    }
    ultra_build::Img img;
    img.width = width;
    img.height = height;
    img.rgba.assign(rgba, rgba + uint64_t(width) * height * 4);
    const int hardware = int(std::thread::hardware_concurrency());
    const int workers = hardware < 3 ? 1 : hardware - 1;
    return ultra_build::bc7_write(ultra_build::utf8_path(path), std::move(img), workers, nullptr) ? 1 : 0;
}

void ul_pair_hook_for_tests(void (*pair)(uint32_t key, const char* rel_path)) {
    s_pair = pair ? pair : xbox_UltraAddPair;
}

void lang_ultra_reset_for_tests() {
    s_g4_tried = false;
    s_k4 = 0;
    std::vector<uint8_t>().swap(s_g4);
    for (glyph_size& g : s_slot4) g = glyph_size{};
    s_nslot4 = 0;
    s_pair = xbox_UltraAddPair;
}
