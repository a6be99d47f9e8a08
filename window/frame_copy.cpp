// Frame copy, GDI-path presentation, picture dumps and screenshot names.
#include "window/frame_copy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gpu/nv2a_exec.h"
#include "platform/host_files.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/display_modes.h"
#include "window/present_request.h"

// Turns guest frames into 640 x 480 host pictures, passes them from the render thread to the
// window thread without a lock, and writes them out as BMP files. On a flip the render thread
// fills a buffer that is neither published nor being read, then publishes its index. The window
// thread marks that index in s_reading, copies the pixels to s_rgb and clears the mark. Dumps read
// s_rgb, so they belong on the window thread, after a presentation step has filled it.
uint8_t g_xbox_gamma[768];
int g_xbox_gamma_set;
std::atomic<int> s_fb_running;

namespace {

constexpr uint32_t kPixels = FB_WIDTH * FB_HEIGHT;

std::atomic<uint32_t> s_fb_va;
std::atomic<uint32_t> s_fb_pitch;
std::atomic<int> s_fb_gpu;
// Three buffers: the one published, the one the window thread may be copying
// (an older one), and one to fill, so a frame is never rewritten under the copy.
std::atomic<uint32_t*> s_present[3];
// -1 until a first frame is published. This index and s_reading keep the default sequentially
// consistent order: each thread writes one and then reads the other, and with weaker ordering both
// could miss the other's write.
std::atomic<int> s_present_idx{-1};
std::atomic<int> s_reading{-1};  // the buffer the window thread is copying
uint32_t* s_rgb;
std::atomic<int> s_dump_flag{-1};
// -2 matches no index, not even the -1 of "nothing published", so the first frame is copied.
int s_last_copied = -2;
uint32_t s_flips_seen;
uint32_t s_loops, s_dump_no;
// Swapped on each failure, so an address that stays bad is logged once and not on every frame.
std::atomic<uint32_t> s_bad_reported;  // the last unmapped framebuffer logged
plat_local_time (*s_local_time)() = plat_local_date_time;

// A screenshot asked for while the window shows its own picture: written
// from that picture as soon as a new frame is in it (the Direct3D presenter
// serves the requests while it owns the window).
void serve_screenshot() {
    char name[260];
    if (!present_dump_take(name, sizeof name)) return;
    if (xbox_FramebufferDumpBmp(name) != 0) {
        // A failed write can leave a partial file behind; it is not kept.
        remove(name);
        mk_dbg("  [FBWIN] screenshot %s could not be written\n", name);
    }
}

// Reads the environment on the first call only; a later change of the variable goes unnoticed
// until the flag is back at -1.
bool dump_wanted() {
    int flag = s_dump_flag.load(std::memory_order_relaxed);
    if (flag < 0) {
        flag = mk_getenv("VAVODO_FB_DUMP") ? 1 : 0;
        s_dump_flag.store(flag, std::memory_order_relaxed);
    }
    return flag != 0;
}

// The frame's rows must lie in RAM or in the contiguous window; a wild
// address (VAVODO_FB_VA, a stale display mode) would otherwise fault here.
bool frame_mapped(uint32_t address, uint32_t pitch, uint32_t row_bytes) {
    uint64_t mapped = xbox_GetMappedSize();
    if (!mapped) return false;
    // Worked out in 64 bits so that a high address cannot wrap around and pass. The last row
    // counts only its pixels, not its full pitch: with pitch 2560 and 32-bit pixels the span is
    // 2560 * 479 + 2560 = 1228800 bytes.
    uint64_t end = uint64_t{address} + uint64_t{pitch} * (FB_HEIGHT - 1) + row_bytes;
    bool in_ram = address > 4095 && end <= mapped;
    bool in_window = address >= XBOX_CONTIG_VA && end <= uint64_t{XBOX_CONTIG_VA} + XBOX_CONTIG_BYTES;
    // The range tests come first: they ensure that end - 4 fits in 32 bits before it is cast. Only
    // the first and the last word are probed.
    return (in_ram || in_window) && xbox_IsMappedWord(address) && xbox_IsMappedWord(static_cast<uint32_t>(end - 4));
}

uint32_t* make_buffer() {
    // The trailing parentheses zero the pixels, so a new buffer is black. Null when memory is
    // short.
    return new (std::nothrow) uint32_t[kPixels]();
}

void apply_gamma(uint32_t* px) {
    const uint8_t* ramp = g_xbox_gamma;
    for (uint32_t i = 0; i < kPixels; i++) {
        uint32_t p = px[i];
        // Pixels are 0x00RRGGBB and the ramp holds red at 0, green at 256 and blue at 512. The top
        // byte comes out as 0.
        px[i] = uint32_t{ramp[512 + (p & 0xFF)]} | uint32_t{ramp[256 + ((p >> 8) & 0xFF)]} << 8 |
                uint32_t{ramp[(p >> 16) & 0xFF]} << 16;
    }
}

// Marks the published buffer as being copied. Only the render thread
// publishes, so once the mark is set and the buffer is still the published
// one, no later flip picks it to fill.
int claim_published() {
    for (;;) {
        int idx = s_present_idx.load();
        s_reading.store(idx);
        // A flip between the load and the mark makes the marked buffer stale, so the claim is
        // tried again. With nothing published this marks -1, which holds no buffer.
        if (s_present_idx.load() == idx) return idx;
    }
}

uint32_t* window_picture() {
    if (!s_rgb) s_rgb = make_buffer();
    return s_rgb;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    // put16 keeps the low 16 bits only, so v needs no mask. The bytes go out low first, as BMP
    // wants them.
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

void fb_convert(uint32_t address, uint32_t pitch, uint32_t* out) {
    // Whole division, so padded rows count too: pitches 2560 to 3199 give 4, 1280 to 1919 give 2.
    // Other results are shown black without a log line.
    uint32_t kind = pitch / FB_WIDTH;  // 4: 32-bit pixels, 2: 5:6:5
    uint32_t row_bytes = kind == 4 ? FB_WIDTH * 4 : FB_WIDTH * 2;
    if ((kind != 4 && kind != 2) || !frame_mapped(address, pitch, row_bytes)) {
        if ((kind == 4 || kind == 2) && s_bad_reported.exchange(address) != address)
            mk_dbg("  [FBWIN] framebuffer 0x%08X (pitch %u) is not mapped guest memory; showing black\n", address,
                   pitch);
        memset(out, 0, kPixels * 4);
        return;
    }
    for (uint32_t y = 0; y < FB_HEIGHT; y++) {
        // Cannot wrap: frame_mapped has checked the end of the last row.
        uint32_t row = address + y * pitch;
        uint32_t* dst = out + y * FB_WIDTH;
        if (kind == 4) {
            vavodo_copy_out(dst, row, FB_WIDTH * 4);
            continue;
        }
        for (uint32_t x = 0; x < FB_WIDTH; x++) {
            uint32_t p = rd16(row + 2 * x);
            // Scales each field to the full 0 to 255: red 31 gives 255, red 16 gives 16 * 255 / 31
            // = 131.
            uint32_t r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
            dst[x] = b | g << 8 | r << 16;
        }
    }
}

uint32_t fb_set_framebuffer(uint32_t address, uint32_t pitch) {
    uint32_t fixed = 0;
    if (const char* va = mk_getenv("VAVODO_FB_VA")) {
        // Base 0 takes decimal, 0x hexadecimal or octal with a leading 0.
        fixed = static_cast<uint32_t>(strtoul(va, nullptr, 0));
        address = fixed;
    }
    s_fb_va.store(address);
    if (pitch) s_fb_pitch.store(pitch);
    return fixed;
}

void xbox_FramebufferWindowPresent(uint32_t address, uint32_t pitch, fb_compose_fn compose, void* context) {
    // Stands before the early returns, so a waiting mode change is carried out even when no frame
    // is copied.
    xbox_FramebufferModeService();
    if (!pitch || !address || !s_fb_running.load()) return;
    bool dump = dump_wanted();
    // With the presenter drawing, the copy serves only the dumps.
    if (s_fb_gpu.load() && !dump) return;
    if (mk_getenv("VAVODO_FB_VA")) return;  // the window thread reads that address itself
    // At most two of the three indices are taken, so the search ends by 2: published 1 and reading
    // 0 give 2, published 0 and reading -1 give 1.
    int published = s_present_idx.load(), reading = s_reading.load();
    int target = 0;
    while (target == published || target == reading) target++;
    uint32_t* buffer = s_present[target].load(std::memory_order_relaxed);
    if (!buffer) {
        buffer = make_buffer();
        if (!buffer) return;
        // Relaxed is enough: the window thread reaches this pointer only through the index
        // published below.
        s_present[target].store(buffer, std::memory_order_relaxed);
    }
    fb_convert(address, pitch, buffer);
    if (compose) compose(buffer, context);  // graded with the frame, as the presenter's items are
    if (g_xbox_gamma_set) apply_gamma(buffer);
    // Must stay last: publishing makes the finished pixels visible to the window thread.
    s_present_idx.exchange(target);
}

void xbox_FramebufferSetGpuOwned(int owned) {
    s_fb_gpu.store(owned ? 1 : 0);
}

const uint32_t* fb_present_step() {
    uint32_t* rgb = window_picture();
    if (!rgb) return nullptr;
    // From here each path has to leave s_reading at -1, or the render thread would keep avoiding
    // that buffer.
    int idx = claim_published();
    if (!s_fb_gpu.load()) {
        if (idx >= 0) {
            memcpy(rgb, s_present[idx].load(std::memory_order_relaxed), kPixels * 4);
            // Released before the screenshot, which reads s_rgb, so the slow file write does not
            // hold a buffer.
            s_reading.store(-1);
            serve_screenshot();
            return rgb;
        }
        // Nothing was published, so the claim holds no buffer. This path also serves VAVODO_FB_VA,
        // for which the render thread publishes nothing.
        uint32_t va = s_fb_va.load(), pitch = s_fb_pitch.load();
        if (!va || !pitch) return nullptr;
        fb_convert(va, pitch, rgb);
        return rgb;
    }
    // The presenter draws; keep the copy current for the dumps.
    uint32_t flips = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
    // The index alone is not enough: two flips can go from 0 to 1 and back to 0 with a new
    // picture, and the flip count shows that.
    if (idx >= 0 && (idx != s_last_copied || flips != s_flips_seen)) {
        memcpy(rgb, s_present[idx].load(std::memory_order_relaxed), kPixels * 4);
        s_last_copied = idx;
        s_flips_seen = flips;
    }
    s_reading.store(-1);
    return nullptr;
}

void fb_dump_step() {
    s_loops++;
    const char* dump = mk_getenv("VAVODO_FB_DUMP");
    if (!dump) return;
    const char* every_text = mk_getenv("VAVODO_FB_WINDOW_DUMP_EVERY");
    long every = every_text ? strtol(every_text, nullptr, 10) : 0;
    // With 100, calls 100 and 200 write w0000 and w0001 behind the given prefix. Zero, negative or
    // unreadable text means one dump at call 600, with the variable as the whole file name.
    if (every > 0) {
        if (s_loops % static_cast<unsigned long>(every) == 0) {
            char name[600];
            snprintf(name, sizeof name, "%sw%04u.bmp", dump, s_dump_no++);
            xbox_FramebufferDumpBmp(name);
        }
    } else if (s_loops == 600) {
        xbox_FramebufferDumpBmp(dump);
    }
}

int xbox_FramebufferDumpBmp(const char* path) {
    uint32_t va = s_fb_va.load();
    if (!s_rgb || !va || !path) return -1;
    FILE* f = fopen(path, "wb");
    if (!f) return -1;
    uint8_t header[54] = {'B', 'M'};
    // 54 header bytes plus 640 * 480 * 3 pixel bytes, 921654 in all. A row is 1920 bytes, a
    // multiple of 4, so it needs no padding.
    put32(header + 2, 54 + kPixels * 3);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, FB_WIDTH);
    put32(header + 22, FB_HEIGHT);
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, kPixels * 3);
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;
    uint8_t row[FB_WIDTH * 3];
    // A positive height in the header means the rows are stored bottom up.
    for (int y = FB_HEIGHT - 1; ok && y >= 0; y--) {
        const uint32_t* src = s_rgb + y * FB_WIDTH;
        for (int x = 0; x < FB_WIDTH; x++) {
            row[3 * x] = static_cast<uint8_t>(src[x]);
            row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
        ok = fwrite(row, 1, sizeof row, f) == sizeof row;
    }
    // fclose stands first so the file is closed even after a failed write; its own result catches
    // buffered data that could not be written.
    ok = fclose(f) == 0 && ok;
    if (!ok) return -1;
    mk_dbg("  [FBWIN] wrote %s (%ux%u from 0x%08X)\n", path, FB_WIDTH, FB_HEIGHT, va);
    return 0;
}

bool fb_screenshot_path(const char* program_folder, const plat_local_time& when, char* out, int size) {
    char folder[260];
    const char* base = program_folder && *program_folder ? program_folder : ".";
    int n = snprintf(folder, sizeof folder, "%s\\Screenshots", base);
    if (n < 0 || n >= static_cast<int>(sizeof folder)) return false;
    int limit = size < 325 ? size : 325;
    n = snprintf(out, static_cast<size_t>(limit), "%s\\Marrowgate_%04d%02d%02d_%02d%02d%02d_%03d.bmp", folder,
                 when.year, when.month, when.day, when.hour, when.minute, when.second, when.millisecond);
    // A result of limit or more means the text was cut, and a cut path is refused.
    return n >= 0 && n < limit;
}

void fb_screenshot() {
    char path[325];
    if (!fb_screenshot_path(mk_exe_dir(), s_local_time(), path, sizeof path)) return;
    // The folder is the path up to its last separator.
    std::string folder(path, strrchr(path, '\\') - path);
    uint32_t error = 0;
    // The result is not looked at: the folder usually exists already, and a real failure shows
    // when the picture is written.
    plat_create_folder(plat_utf8_to_utf16(folder.c_str()).c_str(), &error);
    xbox_PresentDumpRequest(path);
    mk_dbg("  [FBWIN] screenshot: %s\n", path);
}

int fb_published_index() {
    return s_present_idx.load();
}

int fb_copy_begin_for_tests() {
    return claim_published();
}

void fb_copy_end_for_tests() {
    s_reading.store(-1);
}

const uint32_t* fb_buffer(int index) {
    return index >= 0 && index < 3 ? s_present[index].load() : nullptr;
}

// The pixel buffers, the window's picture, the gamma ramp and s_fb_running keep their state.
void fb_reset_for_tests() {
    s_present_idx.store(-1);
    s_reading.store(-1);
    s_fb_va.store(0);
    s_fb_pitch.store(0);
    s_fb_gpu.store(0);
    s_dump_flag.store(-1);
    s_last_copied = -2;
    s_flips_seen = 0;
    s_loops = s_dump_no = 0;
    s_bad_reported.store(0);
    s_local_time = plat_local_date_time;
}

void fb_set_local_time_for_tests(plat_local_time (*source)()) {
    s_local_time = source ? source : plat_local_date_time;
}
