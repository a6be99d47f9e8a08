// A movie device on a real window, on the host's own Direct3D 11. A compiler
// that refuses a form of the fixed-function texts (Wine's has no discard) is
// named, and the device made again with pass-through substitutes of the same
// signatures (they draw the vertex colour).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/ff_shaders.h"
#include "platform/window_native.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace movie_test {

inline bool quiet_window(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

struct RealWindowDevice {
    uintptr_t window = 0;
    d3d8_device_object* device = nullptr;
    uint32_t rc = D3D8_E_NOTIMPL;
    // No window system or no Direct3D 11 here: the test skips.
    bool missing() const { return !window || rc == D3D8_E_NOTIMPL; }
};

inline RealWindowDevice open_real_window_device(const char* title, uint32_t width, uint32_t height) {
    static const char kVertex[] = R"(struct VSInput { float4 pos : POSITION; float4 diffuse : COLOR0; };
struct VSOutput { float4 pos : SV_POSITION; float4 diffuse : COLOR0; };
VSOutput main(VSInput input) { VSOutput o; o.pos = input.pos; o.diffuse = input.diffuse; return o; }
)";
    static const char kPixel[] = R"(struct PSInput { float4 pos : SV_POSITION; float4 diffuse : COLOR0; };
float4 main(PSInput input) : SV_Target { return input.diffuse; }
)";
    RealWindowDevice d;
    d3d8_set_device_host_for_tests(nullptr);
    d.window = plat_native_window_create(title, width, height, quiet_window);
    d3d8_present_parameters p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferCount = 1;
    p.Windowed = 1;
    FILE* lines = tmpfile();
    mk_dbg_tee = lines;
    d.rc = d3d8_CreateDevice(xbox_Direct3DCreate8(0), 0, 0, d.window, 0, &p, &d.device);
    const std::string said = vavodo_test::read_from_start(lines);
    const bool vs_refused = said.find("D3D8: VS compile failed") != std::string::npos;
    const bool ps_refused = said.find("D3D8: PS compile failed") != std::string::npos;
    if (d.rc == D3D8_E_FAIL && (vs_refused || ps_refused)) {
        const size_t at = said.find(vs_refused ? "D3D8: VS compile failed" : "D3D8: PS compile failed");
        std::printf("the installed compiler refuses a fixed-function text: %s\nsubstituted: %s\n",
                    said.substr(at, said.find('\n', at) - at).c_str(),
                    vs_refused && ps_refused ? "both" : vs_refused ? "the vertex shader" : "the pixel shader");
        ff_shader_texts_override_for_tests(vs_refused ? kVertex : nullptr, ps_refused ? kPixel : nullptr);
        d.rc = d3d8_CreateDevice(xbox_Direct3DCreate8(0), 0, 0, d.window, 0, &p, &d.device);
    }
    mk_dbg_tee = nullptr;
    fclose(lines);
    return d;
}

}  // namespace movie_test
