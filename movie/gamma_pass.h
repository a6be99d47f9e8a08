// The device's gamma ramp, applied when a picture is presented: the back
// buffer is copied aside and drawn back through the ramp just before the
// swap chain presents, and the copy is put back just after, so whatever is
// drawn next starts from the uncorrected picture. The pass is recorded on a
// deferred context and run with the immediate context's bindings restored,
// so the device's own state is never disturbed. It runs only while the
// ramp differs from the identity.
#pragma once
#include <cstdint>

struct plat_d3d_rtv;

// The ramp: 3 tables of 256 16-bit entries (red, green, blue; 1536 bytes).
inline constexpr uint32_t D3D8_GAMMA_ENTRIES = 3 * 256;

// Copies the ramp to `out` (when given); a ramp never set reads as the
// identity (entry i = i * 257) from then on.
void d3d8_gamma_get(uint16_t* out);
// Takes the ramp (null is ignored); the pass runs while it differs from the
// identity.
void d3d8_gamma_set(const uint16_t* ramp);
// Before a present of `view`: 0 when the pass was drawn, 1 when there is
// nothing to do, else a negative result (the frame is not presented):
// D3D8_E_UNEXPECTED while a pass waits for its end, E_INVALIDARG without a
// device or a view the pass can reach, E_NOTIMPL for a multisampled target,
// or what Direct3D 11 or the compiler answered. After a failure the pass's
// objects are made again at the next present.
uint32_t d3d8_gamma_begin(plat_d3d_rtv* view);
// After the present: puts the uncorrected picture back when a pass was drawn.
void d3d8_gamma_end(plat_d3d_rtv* view);
// With the device's release: every pass object, and the ramp is forgotten.
void d3d8_gamma_shutdown();

// The pass's HLSL: one text with the vertex entry "vs" (a full-target
// triangle from the vertex index alone) and the pixel entry "ps".
const char* d3d8_gamma_shader_text();
