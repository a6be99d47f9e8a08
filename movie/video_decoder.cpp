/*
 * Plays one movie at a time: samples read from a platform video source become 4-byte B, G, R, A
 * rows in a heap frame, which is copied into a power-of-two texture and drawn across the whole
 * back buffer. Everything about the movie lives in g_vp, and no lock guards it, so calls must not
 * overlap. video_open starts the source if needed and replaces the previous movie; video_update
 * then advances the clock and reads pictures as they fall due, and video_render draws once one is
 * ready. video_close drops the movie, while video_shutdown also stops the source.
 */
#include "movie/video_decoder.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_device.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "platform/host_files.h"
#include "platform/video_source.h"
#include "runtime/env.h"

video_player_record g_vp;

namespace {

plat_video_source* s_source_override;

// Chosen anew on each call, so an override should be set before the source is started and kept
// until it is stopped; otherwise start and stop reach different sources.
plat_video_source* source() { return s_source_override ? s_source_override : plat_video_source_host(); }

// The console's linear A8R8G8B8, uploaded as B8G8R8A8.
constexpr uint32_t kTextureFormat = 18;
// Frame intervals outside this range come from a damaged rate: a picture
// held for minutes, or more pictures read per second than any screen shows.
constexpr float kMinInterval = 1.0f / 240.0f;
constexpr float kMaxInterval = 1.0f;

const d3d8_tex_vtbl* tex(d3d8_texture* t) { return static_cast<const d3d8_tex_vtbl*>(t->vtbl); }

// 640 gives 1024, 512 stays 512 and 0 gives 1. The argument must not exceed 2^31, where doubling
// would wrap to 0 and the loop would not end; video_open checks the sides against kVideoMaxSide
// first.
uint32_t next_pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The chroma terms of one U, V pair, shared by the pixels that use it.
struct chroma_terms {
    int r, g, b;
};
// Fixed-point factors over 256. U 128 and V 228 give r = 35100 >> 8 = 137, g = 17900 >> 8 = 69 and
// b = 0. The shift rounds negative products down, so V 127 gives r = -2.
inline chroma_terms terms_of(int u, int v) {
    u -= 128;
    v -= 128;
    return {(351 * v) >> 8, (86 * u + 179 * v) >> 8, (443 * u) >> 8};
}
// Adds the red and blue terms to the luma and subtracts the green one. Luma 200 with terms 137, 69
// and 0 is stored as the bytes 200, 131, 255, 255, red being clamped from 337.
inline void put_pixel(uint8_t* out, int y, const chroma_terms& c) {
    out[0] = clamp255(y + c.b);
    out[1] = clamp255(y - c.g);
    out[2] = clamp255(y + c.r);
    out[3] = 0xFF;
}

// Releases what a movie holds and clears the per-movie fields.
void release_movie() {
    // Each resource is tested or may be null, so a half-opened movie can be released too; the
    // failure paths of video_open depend on that. The started flag stays, so the next movie can
    // use the running source.
    if (g_vp.reader) {
        g_vp.reader->close();
        g_vp.reader = nullptr;
    }
    if (g_vp.texture) {
        g_vp.texture->vtbl->Release(g_vp.texture);
        g_vp.texture = nullptr;
    }
    std::free(g_vp.frame);
    g_vp.frame = nullptr;
    g_vp.frame_size = 0;
    g_vp.pitch = 0;
    g_vp.finished = 0;
    g_vp.ready = 0;
    g_vp.clock = 0.0f;
    g_vp.width = 0;
    g_vp.height = 0;
    g_vp.tex_width = 0;
    g_vp.tex_height = 0;
}

void convert_sample(const uint8_t* data, uint64_t length) {
    const uint32_t w = g_vp.width, h = g_vp.height;
    if (g_vp.format == VIDEO_OUT_NV12 || g_vp.format == VIDEO_OUT_YUY2) {
        // A planar or packed sample that is too short is dropped whole, since the converters do
        // not check lengths. The frame keeps its previous picture, and only the first such sample
        // of a movie is logged.
        const uint64_t need = video_source_bytes(g_vp.format, w, h);
        if (length < need) {
            if (!g_vp.short_noted) {
                g_vp.short_noted = 1;
                mk_dbg("  [VIDEO] sample of %llu bytes is short of %llu; skipped\n",
                       static_cast<unsigned long long>(length), static_cast<unsigned long long>(need));
            }
            return;
        }
        if (g_vp.format == VIDEO_OUT_NV12) {
            video_convert_nv12(data, w, h, g_vp.frame);
        } else {
            video_convert_yuy2(data, w, h, g_vp.frame);
        }
        g_vp.ready = 1;
        return;
    }
    const uint64_t pitch = g_vp.pitch;
    // Counts complete rows only, so a partial row at the end is dropped. When fewer rows than the
    // height arrive, the rest of the frame keeps its earlier contents.
    uint64_t rows = length / pitch;
    if (rows > h) rows = h;
    for (uint64_t i = 0; i < rows; ++i) {
        // Flips within the rows that arrived: with 480 of them, output row 0 comes from source row
        // 479.
        const uint64_t from = g_vp.bottom_up ? rows - 1 - i : i;
        std::memcpy(g_vp.frame + i * pitch, data + from * pitch, pitch);
    }
    g_vp.ready = 1;
}

}  // namespace

uint64_t video_source_bytes(uint32_t format, uint32_t width, uint32_t height) {
    // A zero height would wrap in the h - 1 below and ask for an enormous size.
    if (width == 0 || height == 0) return 0;
    const uint64_t w = width, h = height;
    if (format == VIDEO_OUT_NV12) {
        // The last pixel's V byte: chroma row (h - 1) / 2, pair at (w - 1) rounded down to even.
        return w * h + ((h - 1) / 2) * w + ((w - 1) & ~uint64_t{1}) + 2;
    }
    // Ends at the last byte the converter reads, not at a multiple of the row size. For 5 x 3 that
    // is 2 * 10 + 2 * 4 + 4 = 32 bytes: the last pair is read whole although only one of its
    // pixels is used.
    if (format == VIDEO_OUT_YUY2) return (h - 1) * w * 2 + ((w - 1) / 2) * 4 + 4;
    return w * h * 4;
}

void video_convert_nv12(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* out) {
    const uint64_t w = width;
    const uint8_t* chroma = source + w * height;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* luma = source + y * w;
        // Two picture rows share one chroma row, which is as many bytes long as a luma row.
        const uint8_t* uv = chroma + (y / 2) * w;
        uint8_t* row = out + y * w * 4;
        for (uint32_t x = 0; x < width; x += 2) {
            // x is even here, so it indexes the U byte of an interleaved pair and x + 1 the V
            // byte. Both pixels of the pair use the same terms.
            const chroma_terms c = terms_of(uv[x], uv[x + 1]);
            put_pixel(row + x * 4, luma[x], c);
            if (x + 1 < width) put_pixel(row + x * 4 + 4, luma[x + 1], c);
        }
    }
}

void video_convert_yuy2(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* out) {
    const uint64_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * w * 2;
        uint8_t* row = out + y * w * 4;
        for (uint32_t x = 0; x < width; x += 2) {
            const uint8_t* pair = in + x * 2;
            // A pair is four bytes: luma, U, luma, V. With an odd width the last pair supplies its
            // chroma but its second luma is not written.
            const chroma_terms c = terms_of(pair[1], pair[3]);
            put_pixel(row + x * 4, pair[0], c);
            if (x + 1 < width) put_pixel(row + x * 4 + 4, pair[2], c);
        }
    }
}

int video_init() {
    if (g_vp.started) return 0;
    const plat_video_start_result r = source()->start();
    if (r.stage == PLAT_VIDEO_STAGE_COM) return -1;  // the source said why
    if (r.stage != PLAT_VIDEO_STARTED) {
        mk_dbg("  [VIDEO] MFStartup failed: 0x%08lX\n", static_cast<unsigned long>(r.code));
        return -1;
    }
    // Set only on success, so a failed start can be tried again by the next call.
    g_vp.started = 1;
    mk_dbg("  [VIDEO] Media Foundation initialized\n");
    return 0;
}

int video_open(const char* path) {
    if (!g_vp.started && video_init() != 0) return -1;
    // Happens before the path is looked at, so a failed open also ends the previous movie.
    release_movie();
    if (!path) path = "";

    // The file must exist as the host files resolve it; opened and closed again.
    const std::u16string wide = plat_utf8_to_utf16(path);
    uint32_t error = 0;
    plat_file* probe = plat_file_open(wide.c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!probe) {
        mk_dbg("  [VIDEO] File not found: %s\n", path);
        return -1;
    }
    plat_file_close(probe);

    plat_video_source* src = source();
    plat_video_info info{};
    const plat_video_open_result opened = src->open(path, &info);
    if (opened.stage != PLAT_VIDEO_OPENED) {
        if (opened.stage == PLAT_VIDEO_STAGE_READER) {
            mk_dbg("  [VIDEO] Failed to open: %s (hr=0x%08lX)\n", path, static_cast<unsigned long>(opened.code));
        } else if (opened.stage == PLAT_VIDEO_STAGE_STREAM) {
            mk_dbg("  [VIDEO] No video stream found (hr=0x%08lX)\n", static_cast<unsigned long>(opened.code));
        }
        // g_vp.reader is not set yet, so release_movie would not close the source; it has to be
        // done here.
        src->close();
        return -1;
    }
    // From here on release_movie closes the source, which is why the later failure paths call only
    // that.
    g_vp.reader = src;

    if (info.width == 0 || info.height == 0 || info.width > kVideoMaxSide || info.height > kVideoMaxSide) {
        mk_dbg("  [VIDEO] frame size %ux%u refused\n", info.width, info.height);
        release_movie();
        return -1;
    }
    g_vp.width = info.width;
    g_vp.height = info.height;

    float interval = 0.033333335f;
    if (info.rate_num != 0 && info.rate_den != 0) {
        interval = static_cast<float>(info.rate_den) / static_cast<float>(info.rate_num);
    }
    // A rate of 1/5 gives 5 seconds and is cut to 1; 1000/1 gives 0.001 and is raised to 1/240. A
    // positive interval also guarantees that the catch-up loop in video_update moves forward.
    if (!(interval >= kMinInterval) || interval > kMaxInterval) {
        const float clamped = interval > kMaxInterval ? kMaxInterval : kMinInterval;
        mk_dbg("  [VIDEO] frame rate %u/%u gives an interval of %.6fs; clamped to %.6fs\n", info.rate_num,
               info.rate_den, static_cast<double>(interval), static_cast<double>(clamped));
        interval = clamped;
    }
    g_vp.interval = interval;
    g_vp.duration =
        info.has_duration ? static_cast<float>(static_cast<double>(info.duration_100ns) / 10000000.0) : 60.0f;

    switch (info.format) {
    case PLAT_VIDEO_RGB32:
        g_vp.format = VIDEO_OUT_RGB32;
        mk_dbg("  [VIDEO] Output format: RGB32\n");
        break;
    case PLAT_VIDEO_NV12:
        g_vp.format = VIDEO_OUT_NV12;
        mk_dbg("  [VIDEO] Output format: NV12\n");
        break;
    case PLAT_VIDEO_YUY2:
        g_vp.format = VIDEO_OUT_YUY2;
        mk_dbg("  [VIDEO] Output format: YUY2\n");
        break;
    default:
        g_vp.format = VIDEO_OUT_NV12;
        mk_dbg("  [VIDEO] Output format: unknown GUID, assuming NV12\n");
        break;
    }
    // Without a stride the rows are taken as bottom-up. This affects only RGB32 copies, and the
    // first sample examined may overrule it.
    g_vp.bottom_up = info.has_default_stride ? (info.default_stride < 0 ? 1 : 0) : 1;

    const uint64_t pitch = uint64_t{g_vp.width} * 4;
    const uint64_t size = pitch * g_vp.height;
    // Zeroed, so rows that a short RGB32 sample does not reach are defined.
    g_vp.frame = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!g_vp.frame) {
        release_movie();
        return -1;
    }
    g_vp.pitch = static_cast<uint32_t>(pitch);
    g_vp.frame_size = static_cast<uint32_t>(size);

    g_vp.tex_width = next_pow2(g_vp.width);
    g_vp.tex_height = next_pow2(g_vp.height);
    d3d8_texture* texture = nullptr;
    const uint32_t hr = d3d8_CreateTextureImpl(g_vp.tex_width, g_vp.tex_height, 1, 0, kTextureFormat, &texture);
    if (hr != 0 || !texture) {
        mk_dbg("  [VIDEO] Failed to create texture %ux%u (hr=0x%08lX)\n", g_vp.tex_width, g_vp.tex_height,
               static_cast<unsigned long>(hr));
        if (texture) texture->vtbl->Release(texture);
        release_movie();
        return -1;
    }
    g_vp.texture = texture;

    // Clock and due time both start at 0, so the first update reads a picture even when no time
    // has passed.
    g_vp.clock = 0.0f;
    g_vp.next_frame = 0.0f;
    g_vp.finished = 0;
    g_vp.ready = 0;
    g_vp.short_noted = 0;
    mk_dbg("  [VIDEO] Opened: %s (%dx%d, %.1fs, %.1f fps)\n", path, static_cast<int>(g_vp.width),
           static_cast<int>(g_vp.height), static_cast<double>(g_vp.duration),
           static_cast<double>(1.0f / g_vp.interval));
    return 0;
}

// Returns -1 without a movie or once it has ended, 0 while no picture has been converted yet, and
// 1 otherwise.
int video_update(float elapsed) {
    if (!g_vp.reader || g_vp.finished) return -1;
    g_vp.clock += elapsed;
    // Catches up by reading each picture that is due: with an interval of 0.04 and a first step of
    // 0.1 it reads those for 0, 0.04 and 0.08. Each conversion overwrites the frame, so only the
    // last is uploaded.
    while (g_vp.clock >= g_vp.next_frame && !g_vp.finished) {
        plat_video_sample sample{};
        const bool examine = !g_vp.first_examined;
        const int got = g_vp.reader->read(&sample, examine);
        if (got == PLAT_VIDEO_END || got == PLAT_VIDEO_ERROR) {
            g_vp.finished = 1;
            g_vp.reader->release_sample();
            return -1;
        }
        if (got == PLAT_VIDEO_SAMPLE) {
            if (examine) {
                g_vp.first_examined = 1;
                if (sample.has_pitch) g_vp.bottom_up = sample.pitch_negative ? 1 : 0;
                mk_dbg("  [VIDEO] source rows are %s\n", g_vp.bottom_up ? "bottom-up" : "top-down");
            }
            // The sample's bytes have to be converted before release_sample, which ends the use of
            // them.
            if (sample.data && sample.length != 0) convert_sample(sample.data, sample.length);
            g_vp.reader->release_sample();
        }
        // Advances by the interval and not from the clock, so late calls do not shift the
        // schedule. A read that delivers no picture uses up its interval as well.
        g_vp.next_frame += g_vp.interval;
    }
    if (!g_vp.ready) return 0;
    if (g_vp.texture && g_vp.frame) {
        d3d8_locked_rect lr{};
        if (tex(g_vp.texture)->LockRect(g_vp.texture, 0, &lr, nullptr, 0) == 0 && lr.pBits) {
            uint8_t* to = static_cast<uint8_t*>(lr.pBits);
            // Copied row by row because the texture is usually wider than the picture and has its
            // own pitch. Only the top left picture area is written.
            for (uint32_t y = 0; y < g_vp.height; ++y) {
                std::memcpy(to + int64_t{lr.Pitch} * y, g_vp.frame + uint64_t{g_vp.pitch} * y, g_vp.pitch);
            }
            tex(g_vp.texture)->UnlockRect(g_vp.texture, 0);
        }
    }
    return 1;
}

void video_render() {
    if (!g_vp.texture || !g_vp.ready) return;
    d3d8_device_object* dev = d3d8_GetDevice();
    if (!dev) return;
    const float w = static_cast<float>(d3d8_GetBackbufferWidth());
    const float h = static_cast<float>(d3d8_GetBackbufferHeight());
    // The part of the texture that holds the picture: 640 x 480 in 1024 x 512 gives 0.625 and
    // 0.9375. Coordinates up to 1 would show the unused border.
    const float umax = static_cast<float>(g_vp.width) / static_cast<float>(g_vp.tex_width);
    const float vmax = static_cast<float>(g_vp.height) / static_cast<float>(g_vp.tex_height);
    // Six floats a corner: x, y, z, w, then u and v, which makes the 24-byte stride passed to the
    // draw. The half-pixel shift lines texels up with Direct3D 8 pixel centres. The picture is
    // stretched to the back buffer whatever its proportions.
    const float quad[4][6] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
        {w - 0.5f, -0.5f, 0.0f, 1.0f, umax, 0.0f},
        {-0.5f, h - 0.5f, 0.0f, 1.0f, 0.0f, vmax},
        {w - 0.5f, h - 0.5f, 0.0f, 1.0f, umax, vmax},
    };
    dev_SetTexture(dev, 0, g_vp.texture);
    // These states are not put back afterwards, so whatever is drawn next has to set its own.
    dev_SetRenderState(dev, 137, 0);  // lighting
    dev_SetRenderState(dev, 7, 0);    // depth test
    dev_SetRenderState(dev, 27, 0);   // alpha blending
    dev_SetTextureStageState(dev, 0, 1, 2);  // colour: select argument 1
    dev_SetTextureStageState(dev, 0, 2, 2);  // colour argument 1: the texture
    dev_SetTextureStageState(dev, 0, 4, 2);  // alpha: select argument 1
    dev_SetTextureStageState(dev, 0, 5, 2);  // alpha argument 1: the texture
    dev_SetTextureStageState(dev, 1, 1, 1);  // stage 1 off
    dev_SetVertexShader(dev, 0x104);         // pre-transformed position, one coordinate pair
    dev_DrawPrimitiveUP(dev, 5, 2, quad, 24);
    dev_SetTexture(dev, 0, nullptr);
}

int video_is_finished() { return static_cast<int>(g_vp.finished); }

void video_close() { release_movie(); }

void video_shutdown() {
    // The reader is closed before the source it belongs to is stopped.
    video_close();
    if (g_vp.started) source()->stop();
    g_vp.started = 0;
}

int video_dump_frame_bmp(const char* path) {
    if (!path || g_vp.width == 0 || g_vp.height == 0 || !g_vp.frame || !g_vp.ready) return -1;
    const uint32_t w = g_vp.width, h = g_vp.height;
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    const uint32_t row = (w * 3 + 3) & ~3u;
    const uint32_t image = row * h;
    const uint32_t file_size = image + 54;

    uint8_t header[54] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, file_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height means rows are stored bottom-up, which is why the loop below starts with
    // the last frame row.
    put32(22, h);
    header[26] = 1;   // planes
    header[28] = 24;  // bits per pixel
    put32(34, image);

    std::vector<uint8_t> line;
    try {
        // Allocated before the file is created, so running out of memory leaves no empty file
        // behind.
        line.assign(row, 0);
    } catch (...) {
        return -1;
    }
    const std::u16string wide = plat_utf8_to_utf16(path);
    uint32_t error = 0;
    plat_file* f = plat_file_open(wide.c_str(), 0x40000000u, 0, PLAT_CREATE_ALWAYS, 0, &error);
    if (!f) return -1;
    bool ok = plat_file_pwrite(f, header, sizeof header, 0, &error) == static_cast<int64_t>(sizeof header);
    for (uint32_t i = 0; ok && i < h; ++i) {
        const uint8_t* src = g_vp.frame + uint64_t{g_vp.pitch} * (h - 1 - i);
        // The frame is already in the B, G, R order of a 24-bit BMP, so dropping the fourth byte
        // is enough.
        for (uint32_t x = 0; x < w; ++x) std::memcpy(&line[x * 3], src + x * 4, 3);
        ok = plat_file_pwrite(f, line.data(), row, 54 + uint64_t{row} * i, &error) == static_cast<int64_t>(row);
    }
    plat_file_close(f);
    // A short write counts as failure too, and the incomplete file is deleted.
    if (!ok) {
        plat_delete_file(wide.c_str(), &error);
        return -1;
    }
    mk_dbg("  [VIDEO] wrote %s (%ux%u)\n", path, w, h);
    return 0;
}

void video_set_source_for_tests(plat_video_source* source) { s_source_override = source; }

void video_reset_for_tests() {
    // Must come before the record is cleared, or the pointers to the reader, texture and frame
    // would be lost. Clearing also resets the started flag without calling stop on the source.
    release_movie();
    g_vp = video_player_record{};
}
