// A small offscreen Vulkan renderer for tests on Linux: it runs shaders on
// the processor-only driver and reads back what they wrote. Tests compare the
// back end's generated shaders with the software pipeline through it. It is
// built as its own library that only tests link; the product never uses it.
//
// One draw: a point list (each point one pixel, so every pixel receives the
// exact values of its vertex) or a triangle list, uniform buffers, texel
// buffers and sampled textures in descriptor set 0, a four-float colour
// target read back row by row.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum plat_vk_address : uint32_t { PLAT_VK_CLAMP = 0, PLAT_VK_REPEAT = 1, PLAT_VK_MIRROR = 2 };

struct plat_vk_texture {
    uint32_t image_binding, sampler_binding;
    uint32_t width, height;
    std::vector<uint32_t> texels;  // 0xAARRGGBB, row-major, width * height
    bool linear;                   // bilinear filter (else nearest)
    plat_vk_address address_u, address_v;
    bool one_float = false;  // texels are float bits of a single red channel
};

struct plat_vk_uniform {
    uint32_t binding;
    std::vector<uint8_t> bytes;
};

// A vertex attribute at `offset` words into each vertex: four floats, or one
// unsigned integer (the word's bits).
struct plat_vk_attribute {
    uint32_t location, offset;
    bool uint = false;
};

// A buffer the shaders read as Buffer<float4> or Buffer<uint>.
struct plat_vk_texel_buffer {
    uint32_t binding;
    bool uint;                    // one unsigned integer per element, else four floats
    std::vector<uint32_t> words;  // the elements' bits
};

struct plat_vk_points {
    std::vector<uint32_t> vertex_code, fragment_code;  // SPIR-V words
    std::string vertex_entry, fragment_entry;
    std::vector<float> vertices;  // vertex_floats floats per vertex
    uint32_t vertex_floats = 0;
    std::vector<plat_vk_attribute> attributes;
    uint32_t vertex_count = 0, instance_count = 1;
    bool triangles = false;  // a triangle list instead of points
    std::vector<plat_vk_uniform> uniforms;
    std::vector<plat_vk_texture> textures;
    std::vector<plat_vk_texel_buffer> texel_buffers;
    uint32_t width = 0, height = 0;  // the colour target
    float clear[4] = {0, 0, 0, 0};
};

class plat_vk_offscreen {
public:
    virtual ~plat_vk_offscreen() = default;
    // The driver's device name.
    virtual const std::string& device_name() const = 0;
    // Draws `d` and reads the target back (width * height * 4 floats,
    // RGBA). False with `error` set when any step fails.
    virtual bool draw_points(const plat_vk_points& d, std::vector<float>* pixels, std::string* error) = 0;
};

// Opens the processor-only Vulkan device; null with `error` set when there
// is no Vulkan loader or no such device.
std::unique_ptr<plat_vk_offscreen> plat_vk_open(std::string* error);
