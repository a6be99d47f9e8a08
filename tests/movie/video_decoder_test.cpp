// The movie decoder over a scripted video source on the recording device:
// rates and durations, the frame size and interval limits, the catch-up
// loop, the three conversions, the upload, the quad and the BMP dump; and
// over the host's own source with the committed test movies and files
// damaged from them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_texture_ref.h"
#include "movie/d3d8_textures.h"
#include "movie/video_decoder.h"
#include "movie_fixture.h"
#include "support/test_data.h"
#include "support/video_source_fake.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeVideoSource;

// BGRA bytes of a YUV pixel, from the conversion's formulas step by step.
struct Bgra {
    int b, g, r;
};
int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
Bgra yuv_to_bgra(int y, int u, int v) {
    const int du = u - 128, dv = v - 128;
    const int r_add = (351 * dv) >> 8;         // arithmetic shift of the signed product
    const int g_sub = (86 * du + 179 * dv) >> 8;
    const int b_add = (443 * du) >> 8;
    return {clamp255(y + b_add), clamp255(y - g_sub), clamp255(y + r_add)};
}

uint32_t pixel_word(const uint8_t* frame, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t w = 0;
    std::memcpy(&w, frame + (size_t{y} * width + x) * 4, 4);
    return w;
}

class VideoDecoder : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
        video_reset_for_tests();
        video_set_source_for_tests(&src);
        movie_path = (dir.path() / "intro.wmv").string();
        vavodo_test::write_all(movie_path, "movie");
        baseline = live();
    }
    void TearDown() override {
        video_reset_for_tests();
        video_set_source_for_tests(nullptr);
        MovieDevice::TearDown();
    }
    int open() { return video_open(movie_path.c_str()); }
    float interval() const { return g_vp.interval; }
    uint32_t px(uint32_t x, uint32_t y) const { return pixel_word(g_vp.frame, g_vp.width, x, y); }

    FakeVideoSource src;
    vavodo_test::TempDir dir{"vavodo_video"};
    std::string movie_path;
    int baseline = 0;
};

TEST_F(VideoDecoder, RateDurationAndTextureSize) {
    struct Case {
        uint32_t width, height, num, den;
        bool has_duration;
        uint64_t duration;
        float interval;
        uint32_t tex_width, tex_height;
        const char* opened;  // the Opened line after the path
    };
    const Case cases[] = {
        {640, 360, 30000, 1001, true, 25000000, 0.033366665f, 1024, 512, " (640x360, 2.5s, 30.0 fps)"},
        {320, 240, 0, 0, true, 10000000, 0.033333335f, 512, 256, " (320x240, 1.0s, 30.0 fps)"},
        {320, 240, 25, 0, false, 0, 0.033333335f, 512, 256, " (320x240, 60.0s, 30.0 fps)"},
        {4096, 16, 24, 1, true, 0, 1.0f / 24.0f, 4096, 16, " (4096x16, 0.0s, 24.0 fps)"},
        {3, 2, 240, 1, true, 5000000, 1.0f / 240.0f, 4, 2, " (3x2, 0.5s, 240.0 fps)"},
    };
    for (const Case& c : cases) {
        src.info.width = c.width;
        src.info.height = c.height;
        src.info.rate_num = c.num;
        src.info.rate_den = c.den;
        src.info.has_duration = c.has_duration;
        src.info.duration_100ns = c.duration;
        fclose(log_);
        log_ = tmpfile();
        mk_dbg_tee = log_;
        ASSERT_EQ(open(), 0) << c.width;
        EXPECT_EQ(interval(), c.interval) << c.width;
        EXPECT_EQ(g_vp.tex_width, c.tex_width);
        EXPECT_EQ(g_vp.tex_height, c.tex_height);
        EXPECT_EQ(g_vp.pitch, c.width * 4);
        EXPECT_EQ(g_vp.frame_size, c.width * 4 * c.height);
        EXPECT_NE(log().find("  [VIDEO] Opened: " + movie_path + c.opened + "\n"), std::string::npos) << log();
        EXPECT_EQ(log().find("clamped"), std::string::npos);
    }
    video_close();
    EXPECT_EQ(live(), baseline);
}

// A damaged rate would hold one picture for minutes or race through the
// file: the interval stays within 1/240 and 1 second, said once.
TEST_F(VideoDecoder, TheIntervalIsClampedAtBothEnds) {
    struct Case {
        uint32_t num, den;
        float interval;
    };
    const Case cases[] = {{1, 1000, 1.0f}, {1000, 1, 1.0f / 240.0f}, {0xFFFFFFFFu, 1, 1.0f / 240.0f}, {1, 2, 1.0f}};
    for (const Case& c : cases) {
        src.info.rate_num = c.num;
        src.info.rate_den = c.den;
        fclose(log_);
        log_ = tmpfile();
        mk_dbg_tee = log_;
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(interval(), c.interval) << c.num << "/" << c.den;
        const std::string text = log();
        const size_t at = text.find("clamped to");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("clamped to", at + 1), std::string::npos);
    }
    // A rate of 1000 per second reads at most 240 pictures in a second.
    src.info.rate_num = 1000;
    ASSERT_EQ(open(), 0);
    for (int i = 0; i < 400; ++i) src.push(src.nv12(16, 128, 128));
    EXPECT_EQ(video_update(1.0f), 1);
    EXPECT_LE(src.reads, 241);
    EXPECT_GE(src.reads, 240);
}

// Sizes of 0 or beyond 4096 are refused before anything is allocated.
TEST_F(VideoDecoder, FrameSizesOutsideTheLimitAreRefused) {
    struct Case {
        uint32_t width, height;
    };
    const Case cases[] = {{0, 480}, {640, 0}, {4097, 16}, {16, 4097}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {65536, 65536}};
    for (const Case& c : cases) {
        src.info.width = c.width;
        src.info.height = c.height;
        const int closes = src.closes;
        EXPECT_EQ(open(), -1);
        EXPECT_GT(src.closes, closes);
        EXPECT_FALSE(src.open_now);
        EXPECT_EQ(g_vp.frame, nullptr);
        EXPECT_EQ(g_vp.texture, nullptr);
        EXPECT_EQ(g_vp.reader, nullptr);
        char line[80];
        snprintf(line, sizeof line, "  [VIDEO] frame size %ux%u refused\n", c.width, c.height);
        EXPECT_NE(log().find(line), std::string::npos) << line;
        EXPECT_EQ(video_update(1.0f), -1);
    }
    EXPECT_EQ(live(), baseline);
}

TEST_F(VideoDecoder, StartAndOpenFailures) {
    // The host's media layer refusing to start.
    src.start_result = {PLAT_VIDEO_STAGE_MEDIA, 0x80004001u};
    EXPECT_EQ(open(), -1);
    EXPECT_NE(log().find("  [VIDEO] MFStartup failed: 0x80004001\n"), std::string::npos);
    src.start_result = {PLAT_VIDEO_STAGE_COM, 0x80010106u};
    EXPECT_EQ(video_init(), -1);
    EXPECT_EQ(src.opens, 0);
    src.start_result = {PLAT_VIDEO_STARTED, 0};
    EXPECT_EQ(video_init(), 0);
    EXPECT_EQ(video_init(), 0);
    EXPECT_EQ(src.starts, 3);
    EXPECT_NE(log().find("  [VIDEO] Media Foundation initialized\n"), std::string::npos);

    // A missing file never reaches the source.
    const std::string missing = (dir.path() / "missing.wmv").string();
    EXPECT_EQ(video_open(missing.c_str()), -1);
    EXPECT_NE(log().find("  [VIDEO] File not found: " + missing + "\n"), std::string::npos);
    EXPECT_EQ(src.opens, 0);

    src.open_result = {PLAT_VIDEO_STAGE_READER, 0xC00D36C4u};
    EXPECT_EQ(open(), -1);
    EXPECT_NE(log().find("  [VIDEO] Failed to open: " + movie_path + " (hr=0xC00D36C4)\n"), std::string::npos);
    src.open_result = {PLAT_VIDEO_STAGE_STREAM, 0xC00D36B2u};
    EXPECT_EQ(open(), -1);
    EXPECT_NE(log().find("  [VIDEO] No video stream found (hr=0xC00D36B2)\n"), std::string::npos);
    EXPECT_EQ(src.opens, 2);
    EXPECT_FALSE(src.open_now);
    EXPECT_EQ(live(), baseline);

    // Shutting down stops the source once; a later open starts it again.
    video_shutdown();
    video_shutdown();
    EXPECT_EQ(src.stops, 1);
    EXPECT_EQ(g_vp.started, 0u);
}

// The existence check goes through the host files, so a UTF-8 path under a
// folder named outside ASCII opens.
TEST_F(VideoDecoder, APathOutsideAsciiOpens) {
    const std::filesystem::path folder = dir.path() / std::filesystem::u8path("Fïlm 動画");
    std::filesystem::create_directories(folder);
    const std::u8string path8 = (folder / "intro.wmv").u8string();
    const std::string path(path8.begin(), path8.end());
    vavodo_test::write_all(folder / "intro.wmv", "movie");
    ASSERT_EQ(video_open(path.c_str()), 0) << log();
    EXPECT_EQ(src.opened_path, path);
}

TEST_F(VideoDecoder, OutputFormatsAndTheirLines) {
    struct Case {
        uint32_t format, chosen;
        const char* line;
    };
    const Case cases[] = {
        {PLAT_VIDEO_RGB32, VIDEO_OUT_RGB32, "  [VIDEO] Output format: RGB32\n"},
        {PLAT_VIDEO_NV12, VIDEO_OUT_NV12, "  [VIDEO] Output format: NV12\n"},
        {PLAT_VIDEO_YUY2, VIDEO_OUT_YUY2, "  [VIDEO] Output format: YUY2\n"},
        {PLAT_VIDEO_OTHER, VIDEO_OUT_NV12, "  [VIDEO] Output format: unknown GUID, assuming NV12\n"},
    };
    for (const Case& c : cases) {
        src.info.format = c.format;
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(g_vp.format, c.chosen);
        EXPECT_NE(log().find(c.line), std::string::npos) << c.line;
    }
}

// Right after the open the first picture is due at 0: an elapsed time of
// 2.5 intervals reads the pictures due at 0, 1 and 2 intervals and shows
// the third; the texture takes the picture on every update after that.
TEST_F(VideoDecoder, TheClockCatchesUpAndTheLastPictureIsShown) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(video_update(0.0f), -1) << "nothing scripted: the end";
    EXPECT_EQ(video_is_finished(), 1);

    ASSERT_EQ(open(), 0);
    EXPECT_EQ(video_is_finished(), 0);
    src.reads = 0;
    src.push(src.nv12(40, 128, 128));
    src.push(src.nv12(80, 128, 128));
    src.push(src.nv12(120, 128, 128));
    src.push(src.nv12(160, 128, 128));
    EXPECT_EQ(video_update(2.5f * interval()), 1);
    EXPECT_EQ(src.reads, 3);
    EXPECT_EQ(px(0, 0), 0xFF787878u);
    EXPECT_FALSE(src.sample_out);

    // The texture's system copy and the uploaded level hold the picture.
    const uint8_t* system = g_vp.texture->system;
    EXPECT_EQ(std::memcmp(system, g_vp.frame, g_vp.pitch), 0);
    const auto& level = movie.image(d3d8_texture_of(g_vp.texture->texture), 0);
    EXPECT_EQ(level.bytes[0], 120);

    // No new picture due: nothing read, still 1.
    EXPECT_EQ(video_update(0.1f * interval()), 1);
    EXPECT_EQ(src.reads, 3);
    EXPECT_EQ(video_update(0.5f * interval()), 1);
    EXPECT_EQ(src.reads, 4);
    EXPECT_EQ(px(0, 0), 0xFFA0A0A0u);

    // The end of the stream finishes the movie at once and for good.
    EXPECT_EQ(video_update(interval()), -1);
    EXPECT_EQ(video_is_finished(), 1);
    EXPECT_EQ(video_update(interval()), -1);
    EXPECT_EQ(src.reads, 5);
}

TEST_F(VideoDecoder, AReadErrorEndsTheMovieAndGapsKeepThePicture) {
    ASSERT_EQ(open(), 0);
    src.push(src.nv12(40, 128, 128));
    src.push_result(PLAT_VIDEO_NO_SAMPLE);
    FakeVideoSource::Step nothing;
    nothing.null_data = true;
    src.script.push_back(nothing);
    src.push({});  // an empty buffer
    src.push_result(PLAT_VIDEO_ERROR, 0x80004005u);
    EXPECT_EQ(video_update(0.0f), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(video_update(interval()), 1);
        EXPECT_EQ(px(1, 1), 0xFF282828u);
    }
    EXPECT_EQ(video_update(interval()), -1);
    EXPECT_EQ(video_is_finished(), 1);
    EXPECT_EQ(src.releases, src.reads - 1) << "every sample that came was given back";
}

TEST_F(VideoDecoder, Yuy2Pixels) {
    src.info.format = PLAT_VIDEO_YUY2;
    ASSERT_EQ(open(), 0);
    // Two rows of two pairs: (128, 128, 128) twice, then Y 0 with U 128, V 255.
    src.push({128, 128, 128, 128, 0, 128, 0, 255, 128, 128, 128, 128, 0, 128, 0, 255});
    ASSERT_EQ(video_update(0.0f), 1);
    EXPECT_EQ(px(0, 0), 0xFF808080u);
    EXPECT_EQ(px(1, 0), 0xFF808080u);
    const Bgra e = yuv_to_bgra(0, 128, 255);
    EXPECT_EQ(e.r, 174);
    EXPECT_EQ(px(2, 1), 0xFF000000u | (174u << 16));
    EXPECT_EQ(px(3, 1), 0xFF000000u | (174u << 16));
}

// Pixel (x, y) takes its chroma from row y / 2 at x rounded down to even,
// U first, including odd x and y.
TEST_F(VideoDecoder, Nv12ChromaAddressing) {
    src.info.width = 6;
    src.info.height = 5;
    ASSERT_EQ(open(), 0);
    const uint32_t w = 6, h = 5;
    std::vector<uint8_t> picture(video_source_bytes(VIDEO_OUT_NV12, w, h));
    for (uint32_t i = 0; i < w * h; ++i) picture[i] = static_cast<uint8_t>(20 + 7 * i);
    for (size_t i = w * h; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(30 + 11 * (i - w * h));
    src.push(picture);
    ASSERT_EQ(video_update(0.0f), 1);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t chroma = size_t{w} * h + size_t{y / 2} * w + (x - x % 2);
            const Bgra e = yuv_to_bgra(picture[y * w + x], picture[chroma], picture[chroma + 1]);
            const uint32_t word = 0xFF000000u | uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | uint32_t(e.b);
            EXPECT_EQ(px(x, y), word) << x << "," << y;
        }
    }
}

// Samples shorter than their layout needs are skipped (the picture stays),
// said once per movie; the sanitizer would catch any read past them.
TEST_F(VideoDecoder, ShortSamplesAreSkipped) {
    for (uint32_t format : {PLAT_VIDEO_NV12, PLAT_VIDEO_YUY2}) {
        src.info.format = format;
        src.info.width = 7;
        src.info.height = 3;
        fclose(log_);
        log_ = tmpfile();
        mk_dbg_tee = log_;
        ASSERT_EQ(open(), 0);
        const uint64_t need = video_source_bytes(g_vp.format, 7, 3);
        src.push(std::vector<uint8_t>(need, 90));
        src.push(std::vector<uint8_t>(need - 1, 200));
        src.push(std::vector<uint8_t>(need / 2, 200));
        ASSERT_EQ(video_update(0.0f), 1);
        const uint32_t shown = px(6, 2);
        EXPECT_EQ(video_update(interval()), 1);
        EXPECT_EQ(video_update(interval()), 1);
        EXPECT_EQ(px(6, 2), shown);
        const std::string text = log();
        const size_t at = text.find("is short of");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("is short of", at + 1), std::string::npos);
    }
}

// RGB32: whole rows only, the last source row first when the stride is
// negative; the first sample since start-up may say otherwise through its
// pitch, and is the only one asked.
TEST_F(VideoDecoder, Rgb32RowsAndTheirOrder) {
    src.info.format = PLAT_VIDEO_RGB32;
    src.info.width = 2;
    src.info.height = 3;
    src.info.default_stride = -8;
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(g_vp.bottom_up, 1u);
    std::vector<uint8_t> rows(24);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
    src.push(rows);
    ASSERT_EQ(video_update(0.0f), 1);
    EXPECT_EQ(std::memcmp(g_vp.frame, rows.data() + 16, 8), 0) << "the last source row first";
    EXPECT_EQ(std::memcmp(g_vp.frame + 16, rows.data(), 8), 0);
    EXPECT_NE(log().find("  [VIDEO] source rows are bottom-up\n"), std::string::npos);

    // A sample of one and a half rows: one whole row.
    src.push(std::vector<uint8_t>(12, 0xEE));
    ASSERT_EQ(video_update(interval()), 1);
    EXPECT_EQ(g_vp.frame[0], 0xEE);
    EXPECT_EQ(g_vp.frame[8], rows[8]);

    // The next movie: its stride says bottom-up and nobody asks the pitch.
    ASSERT_EQ(open(), 0);
    src.push(rows);
    ASSERT_EQ(video_update(0.0f), 1);
    EXPECT_EQ(src.pitch_asked, (std::vector<bool>{true, false, false}));

    // After a restart the first sample's pitch decides: top-down.
    video_reset_for_tests();
    video_set_source_for_tests(&src);
    ASSERT_EQ(open(), 0);
    FakeVideoSource::Step s;
    s.bytes = rows;
    s.has_pitch = true;
    s.pitch_negative = false;
    src.script.push_back(s);
    ASSERT_EQ(video_update(0.0f), 1);
    EXPECT_EQ(std::memcmp(g_vp.frame, rows.data(), 24), 0);
    EXPECT_NE(log().find("  [VIDEO] source rows are top-down\n"), std::string::npos);
}

TEST_F(VideoDecoder, AFailedTextureLeavesNothingHalfMade) {
    fake.fail[vavodo_test::FakeD3dDevice::TEXTURE] = 0x8007000Eu;
    src.info.width = 640;
    src.info.height = 360;
    EXPECT_EQ(open(), -1);
    EXPECT_NE(log().find("  [VIDEO] Failed to create texture 1024x512 (hr=0x8007000E)\n"), std::string::npos)
        << log();
    EXPECT_EQ(g_vp.frame, nullptr);
    EXPECT_EQ(g_vp.texture, nullptr);
    EXPECT_EQ(g_vp.reader, nullptr);
    EXPECT_FALSE(src.open_now);
    EXPECT_EQ(live(), baseline);
    EXPECT_EQ(video_update(1.0f), -1);
}

// The quad fills the back buffer: 640 x 360 in a 1024 x 512 texture gives
// umax 0.625 and vmax 0.703125.
TEST_F(VideoDecoder, RenderDrawsTheQuad) {
    src.info.width = 640;
    src.info.height = 360;
    ASSERT_EQ(open(), 0);
    fake.reads.clear();
    video_render();
    EXPECT_TRUE(fake.reads.empty()) << "nothing before the first picture";
    src.push(std::vector<uint8_t>(video_source_bytes(VIDEO_OUT_NV12, 640, 360), 128));
    ASSERT_EQ(video_update(0.0f), 1);
    video_render();
    ASSERT_EQ(fake.reads.size(), 1u);
    const auto& r = fake.reads[0];
    ASSERT_EQ(r.count, 4u);
    auto at = [&](uint32_t vertex, uint32_t field) {
        float f = 0;
        std::memcpy(&f, r.vertices.data() + r.offset + size_t{r.first + vertex} * r.stride + field * 4, 4);
        return f;
    };
    ASSERT_EQ(r.stride, 24u);
    const float expected[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                  {639.5f, -0.5f, 0, 1, 0.625f, 0},
                                  {-0.5f, 479.5f, 0, 1, 0, 0.703125f},
                                  {639.5f, 479.5f, 0, 1, 0.625f, 0.703125f}};
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(at(v, f), expected[v][f]) << v << "," << f;
    EXPECT_EQ(d3d8_GetStageTexture(0), nullptr);
    EXPECT_EQ(d3d8_GetRenderStates()[137], 0u);
    EXPECT_EQ(d3d8_GetRenderStates()[7], 0u);
    EXPECT_EQ(d3d8_GetRenderStates()[27], 0u);
    EXPECT_EQ(d3d8_GetTSS(0)[2], 2u);
    EXPECT_EQ(d3d8_GetTSS(0)[4], 2u);
    EXPECT_EQ(d3d8_GetTSS(0)[5], 2u);
    EXPECT_EQ(d3d8_GetTSS(1)[1], 1u);
    uint32_t shader = 0;
    dev_GetVertexShader(&g_device, &shader);
    EXPECT_EQ(shader, 0x104u);
}

// A 3 x 2 picture: rows of 12 bytes (9 padded), 78 bytes, bottom row first.
TEST_F(VideoDecoder, BmpDump) {
    const std::string bmp = (dir.path() / "frame.bmp").string();
    EXPECT_EQ(video_dump_frame_bmp(bmp.c_str()), -1) << "nothing open";
    src.info.format = PLAT_VIDEO_RGB32;
    src.info.width = 3;
    src.info.height = 2;
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(video_dump_frame_bmp(bmp.c_str()), -1) << "no picture yet";
    std::vector<uint8_t> rows(24);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + 1);
    src.push(rows);
    ASSERT_EQ(video_update(0.0f), 1);
    ASSERT_EQ(video_dump_frame_bmp(bmp.c_str()), 0);
    EXPECT_NE(log().find("  [VIDEO] wrote " + bmp + " (3x2)\n"), std::string::npos);
    const std::string file = vavodo_test::read_all(bmp);
    ASSERT_EQ(file.size(), 78u);
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, file.data() + at, 2);
        return v;
    };
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 24u);
    for (size_t i = 38; i < 54; ++i) EXPECT_EQ(file[i], 0) << i;
    // The file's first row is the picture's second (source bytes 13..24).
    const uint8_t first_row[12] = {13, 14, 15, 17, 18, 19, 21, 22, 23, 0, 0, 0};
    const uint8_t second_row[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data() + 54, first_row, 12), 0);
    EXPECT_EQ(std::memcmp(file.data() + 66, second_row, 12), 0);
    // A file that cannot be made.
    EXPECT_EQ(video_dump_frame_bmp((dir.path() / "no" / "such.bmp").string().c_str()), -1);
}

TEST_F(VideoDecoder, ANewOpenReleasesThePreviousMovie) {
    ASSERT_EQ(open(), 0);
    src.push(src.nv12(40, 128, 128));
    ASSERT_EQ(video_update(0.0f), 1);
    const int during = live();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(live(), during);
    EXPECT_EQ(g_vp.ready, 0u);
    EXPECT_EQ(g_vp.clock, 0.0f);
    video_close();
    EXPECT_EQ(live(), baseline);
    EXPECT_EQ(g_vp.width, 0u);
    EXPECT_EQ(g_vp.frame, nullptr);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The committed movies through the host's own source (FFmpeg on Linux,
// Media Foundation on Windows).
class VideoFiles : public VideoDecoder {
protected:
    void SetUp() override {
        VideoDecoder::SetUp();
        video_set_source_for_tests(nullptr);
    }
    void TearDown() override {
        video_shutdown();
        VideoDecoder::TearDown();
    }
    // A committed movie; on Windows copied beside the test first, so Media
    // Foundation is handed a path of the host's own form.
    std::string movie(const char* name) {
        const std::string committed = vavodo_test::test_data(std::string("movies/") + name);
#ifdef _WIN32
        const std::filesystem::path copy = dir.path() / name;
        if (!std::filesystem::exists(copy)) std::filesystem::copy_file(committed, copy);
        return copy.string();
#else
        return committed;
#endif
    }
    std::string bytes_of(const char* name) { return vavodo_test::read_all(movie(name)); }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir.path() / name).string();
        vavodo_test::write_all(path, bytes);
        return path;
    }
    // The frame number the blocks of the shown picture spell: block b (4
    // across, 2 down) light for bit b. -1 when a block is neither light nor
    // dark within the codec's tolerance.
    int shown_number() const {
        const uint32_t bw = g_vp.width / 4, bh = g_vp.height / 2;
        int n = 0;
        for (uint32_t b = 0; b < 8; ++b) {
            const uint32_t x = bw * (b % 4) + bw / 2, y = bh * (b / 4) + bh / 2;
            const uint32_t green = (px(x, y) >> 8) & 0xFF;
            if (green > 200) {
                n |= 1 << b;
            } else if (green > 60) {
                return -1;
            }
        }
        return n;
    }
    // Plays to the end, an update per interval; the numbers of the pictures
    // shown, in order.
    std::vector<int> play(int limit = 1000) {
        std::vector<int> shown;
        for (int i = 0; i < limit; ++i) {
            const int r = video_update(i == 0 ? 0.0f : g_vp.interval);
            if (r < 0) return shown;
            // A picture held over an interval (a gap, a skipped frame) counts once.
            if (r == 1 && (shown.empty() || shown.back() != shown_number())) shown.push_back(shown_number());
        }
        ADD_FAILURE() << "still playing after " << limit << " updates";
        return shown;
    }
    // The size of the ASF header object and the data object's own header:
    // where the first data packet starts.
    static size_t first_packet(const std::string& file) {
        uint64_t header = 0;
        std::memcpy(&header, file.data() + 16, 8);
        return static_cast<size_t>(header) + 50;
    }
};

TEST_F(VideoFiles, TheFixtureOpensAndPlaysItsFramesInOrder) {
    const int opened = video_open(movie("blocks_64x48_30fps.wmv").c_str());
#ifdef _WIN32
    // Media Foundation decodes these through whatever the system offers
    // (under Wine: GStreamer's libav plugins).
    if (opened != 0) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "Media Foundation cannot open the movie here: " << log();
#endif
    ASSERT_EQ(opened, 0) << log();
    EXPECT_EQ(g_vp.width, 64u);
    EXPECT_EQ(g_vp.height, 48u);
    EXPECT_NEAR(g_vp.duration, 0.8f, 0.001f);
#ifndef _WIN32
    // ASF keeps no frame rate: FFmpeg works it out from the time stamps
    // (Wine's Media Foundation assumes one).
    EXPECT_EQ(g_vp.interval, 1.0f / 30.0f);
    EXPECT_EQ(g_vp.format, VIDEO_OUT_NV12);
#endif
    std::vector<int> expected;
    for (int k = 0; k < 24; ++k) expected.push_back(k);
    EXPECT_EQ(play(), expected);
    EXPECT_EQ(video_is_finished(), 1);
}

#ifdef _WIN32
// Without Media Foundation's start-up the binding says so once; nothing
// starts and nothing opens.
TEST_F(VideoFiles, WithoutMediaFoundationTheBindingSaysSoOnce) {
    video_shutdown();
    plat_video_set_symbols_for_tests([](const char*, const char* name) -> void* {
        static int dummy;
        return std::strcmp(name, "MFStartup") == 0 ? nullptr : &dummy;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(video_init(), -1);
    EXPECT_EQ(video_open(movie("blocks_64x48_30fps.wmv").c_str()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    plat_video_set_symbols_for_tests(nullptr);
    const std::string line = "  [MF] Media Foundation is not installed (Windows N edition?)\n";
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
    EXPECT_NE(log().find("  [VIDEO] MFStartup failed: 0x80004001\n"), std::string::npos) << log();
    EXPECT_EQ(g_vp.started, 0u);
}
#else
// The kernel hands host paths with "\\" separators in any letter case: the
// source reads through the host files, which resolve them.
TEST_F(VideoFiles, AKernelHostPathOpens) {
    std::filesystem::create_directories(dir.path() / "Movies");
    std::filesystem::copy_file(movie("blocks_64x48_30fps.wmv"), dir.path() / "Movies" / "Intro.wmv");
    const std::string path = vavodo_test::game_path(dir.path() / "movies" / "INTRO.WMV");
    ASSERT_EQ(video_open(path.c_str()), 0) << log();
    EXPECT_EQ(play().size(), 24u);
}

TEST_F(VideoFiles, AnAudioStreamBesideIsIgnored) {
    ASSERT_EQ(video_open(movie("blocks_96x64_25fps_audio.wmv").c_str()), 0) << log();
    EXPECT_EQ(g_vp.width, 96u);
    EXPECT_EQ(g_vp.interval, 1.0f / 25.0f);
    std::vector<int> expected;
    for (int k = 0; k < 20; ++k) expected.push_back(k);
    EXPECT_EQ(play(), expected);
}

// Damaged and wrong files: a clear line, never a crash or a hang.
TEST_F(VideoFiles, BadFiles) {
    const std::string good = bytes_of("blocks_64x48_30fps.wmv");
    ASSERT_GT(good.size(), first_packet(good));
    std::mt19937 random(51);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    struct Case {
        const char* name;
        std::string path;
        const char* refused;  // the line of a refused open; null: either refused or a movie without pictures
    };
    const Case cases[] = {
        {"missing", (dir.path() / "missing.wmv").string(), "File not found"},
        {"zero length", write("empty.wmv", ""), nullptr},
        {"random bytes", write("noise.wmv", noise), nullptr},
        {"header only", write("header.wmv", good.substr(0, first_packet(good))), nullptr},
        {"audio only", movie("tone_only.wmv"), "No video stream found"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const int opened = video_open(c.path.c_str());
        if (c.refused) {
            EXPECT_EQ(opened, -1) << c.name;
            EXPECT_NE(log().find(c.refused), std::string::npos) << c.name;
        } else if (opened == 0) {
            EXPECT_EQ(play(), std::vector<int>{}) << c.name;
        } else {
            EXPECT_TRUE(log().find("  [VIDEO] Failed to open: " + c.path) != std::string::npos ||
                        log().find("  [VIDEO] No video stream found") != std::string::npos)
                << c.name;
        }
        video_close();
        EXPECT_EQ(g_vp.reader, nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
    EXPECT_EQ(live(), baseline);
}

// A file cut short shows the frames before the cut in order, then ends;
// a later cut never shows fewer.
TEST_F(VideoFiles, ACutFileShowsItsFramesThenEnds) {
    const std::string good = bytes_of("blocks_64x48_30fps.wmv");
    const size_t data = first_packet(good);
    size_t before = 0;
    for (int percent : {10, 20, 45, 70, 95}) {
        const size_t cut = data + (good.size() - data) * percent / 100;
        ASSERT_EQ(video_open(write("cut.wmv", good.substr(0, cut)).c_str()), 0) << percent;
        const std::vector<int> shown = play();
        const std::string seen = testing::PrintToString(shown);
        if (percent == 10) { EXPECT_LT(shown.size(), 24u) << seen; }
        EXPECT_GE(shown.size(), before) << percent << " " << seen;
        before = shown.size();
        // Every whole frame before the cut is itself; only the last may be damaged.
        for (size_t k = 0; k + 1 < shown.size(); ++k) EXPECT_EQ(shown[k], static_cast<int>(k)) << percent << seen;
        EXPECT_EQ(video_is_finished(), 1);
    }
}

// Bits flipped inside the frame data: damaged frames are skipped or shown
// damaged, and the movie plays to its end (or ends as a read error).
TEST_F(VideoFiles, BitFlipsInFrameDataPlayToTheEnd) {
    const std::string good = bytes_of("blocks_64x48_30fps.wmv");
    const size_t data = first_packet(good);
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        std::string bad = good;
        std::mt19937 random(seed);
        for (int i = 0; i < 24; ++i) {
            const size_t at = data + random() % (bad.size() - data);
            bad[at] = static_cast<char>(bad[at] ^ (1 << (random() % 8)));
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(video_open(write("flipped.wmv", bad).c_str()), 0) << seed;
        const std::vector<int> shown = play();
        EXPECT_LE(shown.size(), 64u) << seed;
        EXPECT_EQ(video_is_finished(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << seed;
    }
}


// A stream whose every frame the decoder rejects: one line, and after 30
// rejected in a row the movie ends as on a read error.
TEST_F(VideoFiles, FramesTheDecoderRejectsEndTheMovie) {
    ASSERT_EQ(video_open(movie("undecodable_40.wmv").c_str()), 0) << log();
    testing::internal::CaptureStderr();
    int updates = 0;
    while (video_update(g_vp.interval) >= 0 && updates < 1000) ++updates;
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(video_is_finished(), 1);
    EXPECT_EQ(g_vp.ready, 0u);
    // 30 reads: the first update reads the pictures due at 0 and 1 interval.
    EXPECT_EQ(updates, 28);
    const size_t at = text.find("rejected a damaged frame");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("rejected a damaged frame", at + 1), std::string::npos);
}
#endif

}  // namespace
