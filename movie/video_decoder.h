// The movie decoder: reads a movie file's pictures through the host's video
// source (platform/video_source.h), converts each into a BGRA frame buffer,
// keeps the pictures in step with the elapsed time the player hands in,
// uploads the current one into a texture of the movie device and draws it
// over the whole back buffer. Everything runs on the movie thread, one movie
// at a time.
#pragma once
#include <cstdint>

class plat_video_source;
struct d3d8_texture;

// Picture layouts the frame buffer is converted from.
enum video_output_format : uint32_t {
    VIDEO_OUT_RGB32 = 0,
    VIDEO_OUT_NV12 = 1,
    VIDEO_OUT_YUY2 = 2,
};

// A frame side above this is refused before anything is allocated: no movie
// of the game comes near it, and a damaged header must not size the buffers.
inline constexpr uint32_t kVideoMaxSide = 4096;

struct video_player_record {
    uint32_t started;
    plat_video_source* reader;  // the source while a file is open
    uint32_t width, height;
    float duration;
    float clock;
    float interval;
    float next_frame;
    uint32_t finished;
    uint32_t ready;
    uint32_t format;  // video_output_format
    uint8_t* frame;   // width x height BGRA pixels, rows top-down
    uint32_t frame_size, pitch;
    uint32_t bottom_up;
    uint32_t first_examined;  // set by the first sample since start-up, never cleared
    d3d8_texture* texture;
    uint32_t tex_width, tex_height;
    uint32_t short_noted;  // a short sample was logged for this movie
};
extern video_player_record g_vp;

int video_init();
int video_open(const char* path);
int video_update(float elapsed);
void video_render();
int video_is_finished();
void video_close();
void video_shutdown();
int video_dump_frame_bmp(const char* path);

// Converters into BGRA rows (exposed for the benchmarks): `out` holds
// width x height pixels.
void video_convert_nv12(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* out);
void video_convert_yuy2(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* out);
// Bytes a converter reads for a picture of this size and layout.
uint64_t video_source_bytes(uint32_t format, uint32_t width, uint32_t height);

// Tests: the source the decoder reads through (null: the host's), and a
// record as at start-up (also forgetting the first sample).
void video_set_source_for_tests(plat_video_source* source);
void video_reset_for_tests();
