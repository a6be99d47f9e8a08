// The movie programs' runs on the processor-only Vulkan driver (Linux tier):
// texts compiled by glslang, and one point drawn onto a one-pixel target.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/vulkan_offscreen.h"
#include "support/shader_diff.h"

namespace vavodo_test {

// Compiles `jobs`; each failure is reported with its log and text. Whether
// every job compiled.
inline bool compile_all(std::vector<SpirvJob>* jobs) {
    compile_spirv(jobs);
    bool all = true;
    for (const SpirvJob& j : *jobs) {
        EXPECT_FALSE(j.code.empty()) << j.name << ": " << j.log << "\n" << j.text;
        all = all && !j.code.empty();
    }
    return all;
}

// One point of `floats` vertex floats (zero) onto a 1 x 1 target, both
// stages entered at "main"; the caller adds the inputs, attributes,
// uniforms and textures.
inline plat_vk_points one_point(std::vector<uint32_t> vertex_code, std::vector<uint32_t> fragment_code,
                                uint32_t floats) {
    plat_vk_points d;
    d.vertex_code = std::move(vertex_code);
    d.fragment_code = std::move(fragment_code);
    d.vertex_entry = d.fragment_entry = "main";
    d.vertex_floats = floats;
    d.vertices.assign(floats, 0.0f);
    d.vertex_count = 1;
    d.width = d.height = 1;
    return d;
}

// The pixel `d` leaves (RGBA); a failed draw is reported.
inline std::vector<float> drawn_pixel(plat_vk_offscreen* device, const plat_vk_points& d) {
    std::vector<float> out;
    std::string error;
    EXPECT_TRUE(device->draw_points(d, &out, &error)) << error;
    out.resize(4);
    return out;
}

}  // namespace vavodo_test
