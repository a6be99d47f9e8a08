// The game's render-state defaults and its two shader caches: the library
// words the reset writes behind the library's back (render-state shadows,
// texture-stage words and the dirty word, emitted on the library's next
// flush) and the cache words of the vertex- and pixel-shader binds. Draw code
// of later areas that writes these words inline names them from here.
#pragma once
#include <cstdint>

#include "guest/d3d/push_words.h"
#include "guest/render/xb_texture.h"

namespace render {

// Render-state shadow word n of the library.
constexpr uint32_t state_word(uint32_t n) { return d3d::kRenderStateSlots + 4 * n; }
// Texture-stage word w of stage s.
constexpr uint32_t stage_word(uint32_t s, uint32_t w) { return d3d::kTextureStageSlots + 0x80 * s + 4 * w; }

// Shadows of the single render states the reset writes through the
// one-method writer; each sits beside its NV2A method (count 1 in bit 18).
constexpr uint32_t kColourWriteMask = state_word(67);   // 0x12449C
constexpr uint32_t kDepthFunction = state_word(57);     // 0x124474
constexpr uint32_t kDepthWriteEnable = state_word(64);  // 0x124490
constexpr uint32_t kBlendEnable = state_word(59);       // 0x12447C
constexpr uint32_t kAlphaTestEnable = state_word(60);   // 0x124480
constexpr uint32_t kBlendSource = state_word(62);       // 0x124488
constexpr uint32_t kBlendDestination = state_word(63);  // 0x12448C
constexpr uint32_t kBlendEquation = state_word(74);     // 0x1244B8

constexpr uint32_t kMethodColourWriteMask = 0x00040358;
constexpr uint32_t kMethodDepthFunction = 0x00040354;
constexpr uint32_t kMethodDepthWriteEnable = 0x0004035C;
constexpr uint32_t kMethodBlendEnable = 0x00040304;
constexpr uint32_t kMethodAlphaTestEnable = 0x00040300;
constexpr uint32_t kMethodBlendSource = 0x00040344;
constexpr uint32_t kMethodBlendDestination = 0x00040348;
constexpr uint32_t kMethodBlendEquation = 0x00040350;

// One single render state through the library's one-method writer (ecx the
// method, edx the value), then its shadow when there is one (0: none).
inline void write_render_state(uint32_t method, uint32_t value, uint32_t shadow, uint32_t return_address) {
    g_ecx = method;
    g_edx = value;
    vavodo_call(sub_00114AF0, return_address);
    if (shadow != 0) wr32(shadow, value);
}

// Further shadow words the reset clears (no command is written for them).
constexpr uint32_t kClearedStates[5] = {state_word(102), state_word(93), state_word(92), state_word(118),
                                        state_word(119)};  // 0x124528, 0x124504, 0x124500, 0x124568, 0x12456C

// The dirty bits the reset raises for the words it wrote.
constexpr uint32_t kResetDirtyBits = 0x3B01;

// Vertex shaders: 67 of them, created once from the image's declarations
// (32 bytes each) and function tokens, bound by id through the cache.
constexpr uint32_t kVertexShaderCount = 67;
constexpr uint32_t kVsCurrent = 0x001C2C1C;       // id last bound through the cache
constexpr uint32_t kVsFunctions = 0x001C2C20;     // 67 guest pointers (image data)
constexpr uint32_t kVsDeclarations = 0x001C2D30;  // 67 x 32 bytes (image data)
constexpr uint32_t kVsDeclarationBytes = 32;
constexpr uint32_t kVsHandles = 0x004B81E8;       // 67 handles, written by the creation
// Ids the 2D helpers use.
constexpr uint32_t kVsScreen = 36;                // untextured screen vertices, 20 bytes
constexpr uint32_t kVsScreenTextured = 38;        // textured screen vertices, 28 bytes

// Pixel shaders: handles by id (image data; the table ends where the
// current id word starts), bound through the cache; -1 means none.
constexpr uint32_t kPsHandles = 0x001BCE20;
constexpr uint32_t kPsCurrent = 0x001BCE90;
constexpr uint32_t kPsNone = 0xFFFFFFFF;

// The render object whose initialisation created the vertex shaders (the
// same pointer in both words); its bytes +4 and +5 are debug switches
// (+5: draw the debug vectors).
constexpr uint32_t kRenderObject = 0x004B8328;
constexpr uint32_t kRenderObjectCopy = 0x004B832C;
constexpr uint32_t kRenderObjectDebug = 4;
constexpr uint32_t kRenderObjectDebugVectors = 5;

// A game texture object (a texture record): +16 points to its loaded "xb"
// file, whose library texture header lies at +44 in the file.
constexpr uint32_t kTextureObjectFile = xb::kRecordFile;
constexpr uint32_t kXbTextureHeader = xb::kResource;

}  // namespace render
