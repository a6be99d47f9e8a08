// The movie player end to end on the host's own Direct3D 11 and movie
// decoding (Windows tier with a display): the committed test movie played
// in the player's own window, on the player's own thread and device. The
// movie clock is driven by the presents (10 ms a frame), so the pictures
// come at known frames whatever the machine's speed. After a few frames
// the window is captured through the platform layer and each colour block
// must be as light or dark as in the picture the decoder holds; then a ramp
// with its red table all 0 is set on the player's device and the next
// captures show no red, while the back buffer keeps the uncorrected red
// after each present. The finished line must appear.
//
// As in the textured-quad test, a first child process plays with the
// product's fixed-function texts; when the installed compiler refuses one,
// a second child plays with substitutes given through the fixed-function
// texts' test seam (said in the output). A compiler that refuses the gamma
// pass's text makes only the gamma check skip, quoting the compiler; a host
// whose movie decoding cannot open the movie skips with the decoder's line
// and its HRESULT. Hosts without Direct3D 11 or a window system skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gpu/shader_cache.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/ff_shaders.h"
#include "movie/gamma_pass.h"
#include "movie/video_decoder.h"
#include "movie/video_player.h"
#include "platform/d3d11_library.h"
#include "platform/d3d11_movie.h"
#include "platform/system.h"
#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/child_folder.h"
#include "support/test_data.h"
#include "support/test_files.h"
#include "support/window_shown.h"
#include "substitute_child.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

constexpr const char* kDirVar = "VAVODO_MOVIE_PLAYER_DIR";

constexpr int kWidth = 640, kHeight = 480;  // the player's window and back buffer
constexpr uint32_t kPlainFrame = 6;         // captured as decoded
constexpr uint32_t kRampFrame = 9;          // captured through the red-less ramp

// --- what the movie thread sees (the child's only) ---------------------------

uintptr_t s_window;
uint64_t s_now_ms;
uint32_t s_presented;
std::string s_gamma = "gamma not reached";
std::string s_wrong;

uint64_t movie_clock() { return s_now_ms; }

uintptr_t make_window() {
    s_window = plat_native_window_create_classed("KelvaneVideo", "Kelvane - Video", kWidth, kHeight, vp_wndproc);
    // Read back from the screen: no other program's window may lie over it.
    if (s_window) plat_native_window_keep_in_view(s_window);
    return s_window;
}

struct Rgb {
    int r, g, b;
};

// The eight blocks of the test movie (4 across, 2 down; block b light for
// bit b of the frame number), probed at their centres: in a picture of
// `width` x `height` top-down BGRA words.
std::vector<Rgb> block_probes(const uint32_t* pixels, uint32_t width, uint32_t height) {
    std::vector<Rgb> out;
    const uint32_t bw = width / 4, bh = height / 2;
    for (uint32_t b = 0; b < 8; ++b) {
        const uint32_t x = bw * (b % 4) + bw / 2, y = bh * (b / 4) + bh / 2;
        const uint32_t w = pixels[size_t{y} * width + x];
        out.push_back({static_cast<int>(w >> 16 & 0xFF), static_cast<int>(w >> 8 & 0xFF),
                       static_cast<int>(w & 0xFF)});
    }
    return out;
}

// A block's bit from its green (the channel the ramp keeps): 1 light, 0
// dark, -1 neither within the codec's tolerance.
int bit_of(const Rgb& c) { return c.g > 200 ? 1 : c.g < 60 ? 0 : -1; }

std::string describe(const std::vector<Rgb>& probes) {
    std::string s;
    char text[24];
    for (const Rgb& c : probes) {
        std::snprintf(text, sizeof text, " %02X%02X%02X", c.r, c.g, c.b);
        s += text;
    }
    return s;
}

// The decoder's current picture's bits.
std::vector<int> held_bits() {
    std::vector<int> bits;
    for (const Rgb& c : block_probes(reinterpret_cast<const uint32_t*>(g_vp.frame), g_vp.width, g_vp.height))
        bits.push_back(bit_of(c));
    return bits;
}

// What the window shows now, as block probes; empty when it cannot be captured.
std::vector<Rgb> capture_window() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!plat_native_window_capture(s_window, &pixels, &w, &h) || w != kWidth || h != kHeight) return {};
    return block_probes(pixels.data(), kWidth, kHeight);
}

// The back buffer copied to a staging texture, as block probes.
std::vector<Rgb> read_back_buffer() {
    plat_d3d_texture* back = nullptr;
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    plat_d3d_device* device = d3d8_GetD3D11Device();
    if (!ops || !device || !d3d8_GetSwapChain() || d3d8_GetSwapChain()->back_buffer(&back) != 0 || !back) return {};
    plat_d3d_texture_desc d{};
    bool ok = ops->describe(back, &d) && d.width == uint32_t{kWidth} && d.height == uint32_t{kHeight};
    const bool bgra = d.format == PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
    plat_d3d_texture_desc sd{d.width, d.height, 1, 1, d.format, 1, 0, PLAT_D3D_USAGE_STAGING, 0,
                             PLAT_D3D_CPU_ACCESS_READ, 0};
    plat_d3d_texture* staging = nullptr;
    std::vector<uint32_t> words;
    ok = ok && device->create_texture(sd, nullptr, &staging) == 0 && staging;
    if (ok) {
        ops->copy_subresource_region(staging, 0, 0, 0, back, 0, nullptr);
        uint8_t* bytes = nullptr;
        uint32_t pitch = 0;
        ok = ops->map_staging(staging, false, &bytes, &pitch) == 0;
        if (ok) {
            words.assign(size_t{d.width} * d.height, 0);
            for (uint32_t y = 0; y < d.height; y++)
                for (uint32_t x = 0; x < d.width; x++) {
                    const uint8_t* p = bytes + size_t{y} * pitch + size_t{x} * 4;
                    const uint32_t r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
                    words[size_t{y} * d.width + x] = r << 16 | uint32_t{p[1]} << 8 | b;
                }
            ops->unmap_staging(staging);
        }
        staging->release();
    }
    back->release();
    return ok ? block_probes(words.data(), kWidth, kHeight) : std::vector<Rgb>{};
}

// Whether the probes show the held picture's blocks: grey (or, through the
// ramp, grey without red) with the held bits.
bool shows(const std::vector<Rgb>& probes, const std::vector<int>& bits, bool red_removed) {
    if (probes.size() != 8) return false;
    for (size_t b = 0; b < 8; ++b) {
        const Rgb& c = probes[b];
        if (bit_of(c) != bits[b] || c.b - c.g > 20 || c.g - c.b > 20) return false;
        if (red_removed ? c.r > 8 : (c.r - c.g > 20 || c.g - c.r > 20)) return false;
    }
    return true;
}

// Captures until the window shows what is expected (the host may put a
// present on the screen late; no present comes while this waits).
void check_window(const char* what, const std::vector<int>& bits, bool red_removed) {
    std::vector<Rgb> got;
    if (vavodo_test::until_window_shows([&] {
            got = capture_window();
            return shows(got, bits, red_removed);
        }))
        return;
    std::string want;
    for (int b : bits) want += b == 1 ? " light" : b == 0 ? " dark" : " unclear";
    s_wrong += std::string(what) + ": the window shows" + (got.empty() ? " nothing capturable" : describe(got)) +
               ", expected" + want + (red_removed ? " without red" : " grey") + "\n";
}

// The compiler's word on the gamma pass's text; empty when it compiles.
std::string gamma_refusal() {
    std::vector<uint8_t> code;
    std::string errors;
    const char* text = d3d8_gamma_shader_text();
    uint32_t why = mk_D3DCompile(text, std::strlen(text), nullptr, "vs", "vs_4_0", 0, &code, &errors);
    if (why < 0x80000000u) why = mk_D3DCompile(text, std::strlen(text), nullptr, "ps", "ps_4_0", 0, &code, &errors);
    if (why < 0x80000000u) return "";
    char head[80];
    std::snprintf(head, sizeof head, "the compiler refuses the gamma pass's text (0x%08X): ", why);
    // One line: the result file keeps one line for the gamma check.
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    for (char& c : errors)
        if (c == '\n' || c == '\r') c = ' ';
    return head + errors;
}

// The player's sleep after each present: the clock moves 10 ms, and at the
// chosen frames the window (and the back buffer) are checked.
void after_present(uint32_t) {
    s_now_ms += 10;
    ++s_presented;
    if (s_presented == kPlainFrame) {
        const std::vector<int> bits = held_bits();
        for (int b : bits)
            if (b < 0) s_wrong += "the decoder's picture has a block neither light nor dark\n";
        check_window("as decoded", bits, false);
        std::vector<uint16_t> ramp(D3D8_GAMMA_ENTRIES);
        for (uint32_t i = 0; i < 256; ++i) {
            ramp[i] = 0;
            ramp[256 + i] = ramp[512 + i] = static_cast<uint16_t>(i * 257);
        }
        dev_SetGammaRamp(d3d8_GetDevice(), 0, ramp.data());
    } else if (s_presented == kRampFrame) {
        const std::string refused = gamma_refusal();
        if (!refused.empty()) {
            s_gamma = "gamma refused " + refused;
            return;
        }
        s_gamma = "gamma checked";
        const std::vector<int> bits = held_bits();
        check_window("through the ramp", bits, true);
        const std::vector<Rgb> back = read_back_buffer();
        if (!shows(back, bits, false))
            s_wrong += "the back buffer after the present:" + (back.empty() ? std::string(" not read") : describe(back)) +
                       ", expected the uncorrected grey blocks\n";
    }
}

// Writes "result" in the folder: a status line ("played", "no window", "no
// device", "no decode <the decoder's line>", "hung" or "failed <line>"),
// the gamma line, then one line per wrong check; and "log", what the
// player wrote on standard error.
[[noreturn]] void play_child(const std::string& folder, bool substitutes) {
    mk_setenv("VAVODO_SHADER_CACHE", "0");
    mk_env_reset_for_tests();
    if (substitutes) ff_shader_texts_override_for_tests(movie_test::kTexturedVertexSubstitute, movie_test::kTexturedPixelSubstitute);
    // The host's own path form, beside the child's files.
    const std::filesystem::path movie = std::filesystem::path(folder) / "blocks.wmv";
    std::filesystem::copy_file(vavodo_test::test_data("movies/blocks_64x48_30fps.wmv"), movie,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string path = movie.string();
    testing::internal::CaptureStderr();
    d3d8_set_device_host_for_tests(nullptr);
    mk_clock_override_for_tests(movie_clock);
    video_player_host host{};
    host.create_window = make_window;
    host.sleep_ms = after_present;
    video_player_set_host_for_tests(&host);
    std::string status = "played";
    if (xbox_VideoPlayFile(path.c_str()) != 0) status = "failed the play request";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (xbox_VideoIsPlaying() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (xbox_VideoIsPlaying()) status = "hung";
    const std::string log = testing::internal::GetCapturedStderr();
    auto line_with = [&](const char* text) -> std::string {
        const size_t at = log.find(text);
        if (at == std::string::npos) return "";
        const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        return log.substr(start, log.find('\n', at) - start);
    };
    if (status == "played") {
        if (!line_with("[VIDEO] window creation failed").empty()) {
            status = "no window";
        } else if (!line_with("[VIDEO] CreateDevice failed: 0x80004001").empty()) {
            status = "no device";
        } else if (!line_with("[VIDEO] CreateDevice failed").empty()) {
            status = "failed " + line_with("[VIDEO] CreateDevice failed");
        } else {
            for (const char* text : {"[VIDEO] MFStartup failed", "[VIDEO] Failed to open", "[VIDEO] No video stream"})
                if (status == "played" && !line_with(text).empty()) status = "no decode " + line_with(text);
        }
    }
    if (status == "played") {
        const std::string finished = "  [VIDEO] finished " + path + " after " + std::to_string(s_presented) +
                                     " presented frames\n";
        if (log.find(finished) == std::string::npos) s_wrong += "no line \"" + finished.substr(0, finished.size() - 1) + "\"\n";
        if (s_presented < kRampFrame) s_wrong += "only " + std::to_string(s_presented) + " frames presented\n";
    }
    video_player_set_host_for_tests(nullptr);
    mk_clock_override_for_tests(nullptr);
    vavodo_test::write_all(std::filesystem::path(folder) / "log", log);
    vavodo_test::write_all(std::filesystem::path(folder) / "result", status + "\n" + s_gamma + "\n" + s_wrong);
    plat_exit_now(0);
}


TEST(MoviePlayerEndToEnd, TheTestMovieShowsInThePlayersWindowAndTheRampTakesItsRed) {
    if (!plat_d3d11_library(false, nullptr) || !plat_native_window_available())
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    vavodo_test::ChildFolder folder(kDirVar, "movie_player");
    std::string result = movie_test::run_with_substitutes(folder, play_child, "Playing again");
    std::istringstream in(result);
    std::string status, gamma;
    std::getline(in, status);
    std::getline(in, gamma);
    const std::string wrong((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string log = vavodo_test::read_all(folder.path() / "log");
    if (status == "no window" || status == "no device") VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << status << " for the player here";
    if (status.rfind("no decode ", 0) == 0)
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "the host's movie decoding cannot open the test movie: " << status.substr(10);
    EXPECT_EQ(status, "played") << "the player wrote:\n" << log;
    EXPECT_EQ(wrong, "") << "the player wrote:\n" << log;
    if (gamma.rfind("gamma refused ", 0) == 0) GTEST_SKIP() << "picture and finished line checked; " << gamma.substr(14);
    EXPECT_EQ(gamma, "gamma checked") << "the player wrote:\n" << log;
}

}  // namespace
