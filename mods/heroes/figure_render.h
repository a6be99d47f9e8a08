// An extra hero's figure for the upgrade screens, drawn in software from
// the game's own model, skeleton and texture of his level pack: the bind
// pose with the arms lowered (or a stance from one of his animations when a
// developer switch asks), the hand-held weapon turned for display, and a
// triangle-strip rasteriser the item pictures share. z is up; pixels are
// 0xAARRGGBB, rows top first. Game thread only: the stance tables and
// s_pose_Q are process-wide.
#pragma once
#include <cstdint>

constexpr int kFigureWidth = 128, kFigureHeight = 256;

// Where fig_strip draws: the horizontal extent to centre, the model height
// drawn on the base line (4 rows above the bottom), pixels per model unit,
// the unit vector towards the light, and the buffers (width x height each).
struct strip_target {
    float xmin, xmax;
    float zbase;
    float scale;
    float light[3];
    int32_t width, height;
    uint32_t* colour;
    float* depth;
};

// The figure of skin-table row `skin`: 128 x 256 pixels from the C heap
// (the caller frees them), drawn pixels alpha 0xFF and every other pixel 0;
// null when his model, skeleton or texture cannot be drawn.
uint32_t* figure_render(int skin);

// A DXT1 texture resource (128-byte header, width at +4, height at +8,
// format 17 at +12) as width x height pixels 0x00RRGGBB from the C heap.
// Null with nothing written under 136 bytes; otherwise the header's width
// and height are written, and null follows for another format, a side
// outside 4 to 1024, blocks past `size` or no memory.
uint32_t* fig_tex(const uint8_t* resource, uint64_t size, uint32_t* width, uint32_t* height);

// Vertices first .. end - 1 turned by `angle` radians about the unit `axis`:
// positions about `pivot`, normals about the origin.
void fig_turn(float (*pos)[3], float (*nrm)[3], uint32_t first, uint32_t end, const float pivot[3],
              const float axis[3], float angle);

// The triangle strip of the first `count` indices drawn into the target,
// both windings; vertex = base + index, indices at or above `limit` and
// triangles that repeat an index are skipped. Nearer is a smaller y; the
// texture (tex_width x tex_height, repeating) may be null for grey.
void fig_strip(const strip_target& target, const uint16_t* indices, uint32_t count, uint32_t base, uint32_t limit,
               const float (*pos)[3], const float (*nrm)[3], const float (*uv)[2], const uint32_t* texture,
               uint32_t tex_width, uint32_t tex_height);

// The weapon tint of the skins that ask for it, on one texel 0x00RRGGBB.
uint32_t fig_tint(uint32_t texel);

// A weapon mesh ("prxb") found and checked as both pictures draw it: its
// vertex count (largest index + 1), the strip's offset and length in
// indices inside the resource; 0 when it cannot be drawn.
struct fig_mesh {
    uint32_t vertices = 0;
    uint64_t strip_at = 0;
    uint32_t strip_count = 0;
};
bool fig_mesh_check(const uint8_t* resource, uint64_t size, fig_mesh* out);
