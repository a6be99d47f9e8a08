// The frame's guest globals: the application object, the two colour
// surfaces and the depth surface with their memory, the frame push buffers
// and the words the frame cycle, its callbacks and the host's frame pacing
// share. Every one lives at a fixed guest address; translated code and host
// code name them from here. Guest addresses, not host pointers.
#pragma once
#include <cstdint>

namespace render {

// The application object: `this` of its initialisation and frame methods.
constexpr uint32_t GameApp = 0x004AD050;

// --- surfaces --------------------------------------------------------------

// Which colour surface is drawn (0 or 1); toggled by every present.
constexpr uint32_t BufferIndex = 0x004B72E4;

// Surface headers, 24 bytes each (the library's: word +4 is the data).
constexpr uint32_t depth_surface = 0x004B7280;     // format 0x2E
constexpr uint32_t colour_surface_1 = 0x004B7298;  // format 0x12
constexpr uint32_t colour_surface_0 = 0x004B72B0;  // format 0x12
constexpr uint32_t kSurfaceHeaderBytes = 24;

// The memory behind each header: 640 x 480 x 4 bytes, aligned 16 KiB.
constexpr uint32_t colour_memory_1 = 0x004B7604;
constexpr uint32_t colour_memory_0 = 0x004B7608;
constexpr uint32_t depth_memory = 0x004B75E8;
constexpr uint32_t kSurfaceBytes = 0x0012C000;
constexpr uint32_t kSurfaceAlignment = 0x4000;
constexpr uint32_t kSurfaceWidth = 640, kSurfaceHeight = 480;
constexpr uint32_t kColourFormat = 0x12, kDepthFormat = 0x2E;

// The device the set-up created.
constexpr uint32_t render_device = 0x004B72E0;

// The surface being drawn and the one on display, for a BufferIndex value
// (0 or 1; any other value the game never stores).
constexpr uint32_t drawn_surface_for(uint32_t index) { return colour_surface_0 - kSurfaceHeaderBytes * index; }
constexpr uint32_t displayed_surface_for(uint32_t index) { return colour_surface_1 + kSurfaceHeaderBytes * index; }

// Memory tiles: the last index set (incremented before each use) and the
// last depth tile's index, -1 when there is none. Both start from the image.
constexpr uint32_t tile_last = 0x001BB3B4;
constexpr uint32_t depth_tile = 0x001BB3B8;
constexpr uint32_t kNoDepthTile = 0xFFFFFFFFu;

// --- frame push buffers and the frame cycle ----------------------------------

// The two push-buffer objects frames are recorded into.
constexpr uint32_t frame_push_buffers = 0x004B7278;  // [0]; [1] at +4
constexpr uint32_t frame_push_buffer_0 = 0x004B7278;
constexpr uint32_t frame_push_buffer_1 = 0x004B727C;
constexpr uint32_t kFramePushBufferBytes = 0x300000;

constexpr uint32_t pb_index = 0x004B7614;             // u32: the buffer being recorded
constexpr uint32_t pb_run_skip = 0x001BB3B0;          // u8: next frame end does not run the buffer
constexpr uint32_t pb_size_max = 0x004B7610;          // u32: largest recorded size
constexpr uint32_t frame_count = 0x004B75F8;          // u32
constexpr uint32_t pb_callback_context = 0x001BB3BC;  // u32: context of the last push-buffer callback
constexpr uint32_t gpu_frame_busy = 0x004B7601;       // u8: the processor runs the previous frame
constexpr uint32_t frame_waited = 0x004B7600;         // u8
constexpr uint32_t frame_wait_off = 0x004B75F4;       // u32: skips both waits
constexpr uint32_t half_rate_on = 0x004B75F1;         // u8: two vertical blanks per frame
constexpr uint32_t vblank_signal_on = 0x004B75F0;     // u8: the blank callback signals the loading event
constexpr uint32_t vblank_count = 0x004B7618;         // u32: blanks since the last frame wait

// Guest code of the frame's callbacks.
constexpr uint32_t kPushBufferCallback = 0x000DFFA0;
constexpr uint32_t kVblankCallback = 0x000DFF80;

// --- gamma ramp and level-of-detail bias ------------------------------------

constexpr uint32_t gamma_brightness = 0x001BB394;  // f32, requested
constexpr uint32_t gamma_contrast = 0x001BB398;    // f32, requested
constexpr uint32_t gamma_exponent = 0x001BB39C;    // f32, requested
constexpr uint32_t gamma_applied = 0x001BB3A0;     // 3 x f32: brightness, contrast, exponent last built
constexpr uint32_t gamma_ramp = 0x004B72E8;        // 3 x 256 bytes: red, green, blue
constexpr uint32_t gamma_ramp_red = 0x004B72E8;
constexpr uint32_t gamma_ramp_green = 0x004B73E8;
constexpr uint32_t gamma_ramp_blue = 0x004B74E8;
constexpr uint32_t lod_bias_request = 0x001BB3AC;  // f32: stage-0 level-of-detail bias asked for
constexpr uint32_t lod_bias_applied = 0x004B75EC;  // f32: the value last written to the library

}  // namespace render
