// A recording stand-in for the host's Direct3D 11 device and HLSL compiler
// (platform/d3d11_host.h). Every created object is a copy of its
// description; every call is logged and counted; each kind of call can be
// told to fail. All calls are thread-safe.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d11_host.h"

namespace vavodo_test {

// A small well-formed DXBC container whose one chunk ("TEXT") holds `text`.
// The checksum field is an FNV-1a hash of everything after it, which the
// fake device checks as the real runtime checks its own.
std::vector<uint8_t> fake_dxbc(const std::string& text);
// The chunk text of a container made by fake_dxbc; empty when it is not one.
std::string fake_dxbc_text(const std::vector<uint8_t>& blob);
bool fake_dxbc_checksum_ok(const uint8_t* blob, size_t size);

class FakeHlslCompiler : public plat_hlsl_compiler {
public:
    struct Call {
        std::string source, source_name, entry, target;
        uint32_t flags;
    };
    // What the fake answers for a library name; names not listed do not load.
    std::map<std::string, plat_hlsl_library> libraries{{"d3dcompiler_47.dll", {true, true, true}}};
    // Decides per call whether it fails (code and message); null = never.
    std::function<bool(const Call&)> fail_when;
    uint32_t fail_code = PLAT_D3D_E_FAIL;
    std::string fail_message = "fake compile error";
    // Milliseconds each compile takes (a busy compiler).
    int delay_ms = 0;

    plat_hlsl_library load(const char* name) override;
    uint32_t compile(const char* source, size_t length, const char* source_name, const char* entry,
                     const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors) override;

    std::vector<std::string> loads() const;
    std::vector<Call> calls() const;
    int compiles() const;
    // Compiles of one source text (also counts failed ones).
    int compiles_of(const std::string& source) const;

private:
    mutable std::mutex mu_;
    std::vector<std::string> loads_;
    std::vector<Call> calls_;
    bool compile_known_ = false;
};

class FakeD3dDevice : public plat_d3d_device {
public:
    // Creations and context calls, each counted (and logged by name).
    enum Kind {
        VS, PS, LAYOUT, BUFFER, UPDATE,
        TEXTURE, RTV, DSV, SRV, SAMPLER, BLEND, DEPTH, RASTER,
        SET_TARGETS, SET_VIEWPORT, SET_SCISSOR, SET_BLEND, SET_DEPTH, SET_RASTER, SET_TOPOLOGY, SET_LAYOUT,
        SET_VS, SET_PS, SET_VS_CONSTANTS, SET_PS_CONSTANTS, SET_VIEWS, SET_SAMPLERS,
        UPDATE_TEXTURE, COPY_TEXTURE, COPY_REGION, RESOLVE, CLEAR_TARGET, CLEAR_DEPTH, DRAW, MAP, UNMAP,
        GENERATE_MIPS, FLUSH,
        BUFFER_SRV, SET_VS_VIEWS, SET_VERTEX_BUFFERS, SET_INDEX_BUFFER, MAP_BUFFER, UNMAP_BUFFER, DRAW_INDEXED,
        QUERY,
        KINDS
    };
    struct Layout {
        std::vector<plat_d3d_input_element> elements;
        std::vector<std::string> semantics;  // the names the elements point at
        std::vector<uint8_t> code;
    };
    // A buffer keeps its bytes; a dynamic one hands them out through
    // map_buffer in either mode (a discard does not clear them), so a test
    // reads what was written.
    struct Buffer {
        plat_d3d_buffer_desc desc;
        std::vector<uint8_t> bytes;
        bool mapped = false;
    };
    // A texture keeps its bytes: one image per level (samples are not kept
    // apart), rows of row_bytes(level). Depth texels hold the depth as a
    // 24-bit number in the low bits and the stencil in the top byte.
    // Textures above 64 MB keep none (levels stay empty).
    // Draws of three vertices with ps_clear, or ps_copy after vs_present or
    // vs_blit, are carried out on the bound target (nearest texel).
    struct Texture {
        plat_d3d_texture_desc desc;
        std::vector<std::vector<uint8_t>> levels;
        bool mapped = false;
        uint32_t level_width(uint32_t level) const;
        uint32_t level_height(uint32_t level) const;
        uint32_t row_bytes(uint32_t level) const;  // block rows for BC7
        uint32_t rows(uint32_t level) const;
        uint32_t texel(uint32_t x, uint32_t y) const;  // level 0, 4-byte formats
        void set_texel(uint32_t x, uint32_t y, uint32_t value);
    };
    // A texture view, or (texture null) a view of elements of a buffer.
    struct View {
        plat_d3d_texture* texture;
        uint32_t format, dim, levels;
        plat_d3d_buffer* buffer = nullptr;
        uint32_t first = 0, elements = 0;
    };
    // What was bound when a draw ran.
    struct Bound {
        plat_d3d_rtv* rtv = nullptr;
        plat_d3d_dsv* dsv = nullptr;
        float viewport[6] = {};
        plat_d3d_rect scissor{};
        plat_d3d_blend_state* blend = nullptr;
        float blend_factor[4] = {};
        plat_d3d_depth_state* depth = nullptr;
        uint32_t stencil_ref = 0;
        plat_d3d_raster_state* raster = nullptr;
        uint32_t topology = 0;
        plat_d3d_input_layout* layout = nullptr;
        plat_d3d_vertex_shader* vs = nullptr;
        plat_d3d_pixel_shader* ps = nullptr;
        plat_d3d_buffer* vs_constants[4] = {};
        plat_d3d_buffer* ps_constants[4] = {};
        plat_d3d_srv* views[8] = {};
        plat_d3d_sampler* samplers[8] = {};
        plat_d3d_srv* vs_views[16] = {};
        plat_d3d_buffer* vertex_buffers[4] = {};
        uint32_t strides[4] = {}, offsets[4] = {};
        plat_d3d_buffer* index_buffer = nullptr;
        uint32_t index_format = 0, index_offset = 0;
    };
    struct Draw {
        Bound bound;
        uint32_t vertices, first;
        // The contents of the bound pixel-shader constant buffers b1 to b3
        // at the draw (empty where none was bound).
        std::vector<uint8_t> ps_constants[4];
        // Indexed draws: their parameters (instances 0 for draw_indexed).
        bool indexed = false;
        uint32_t indices = 0, first_index = 0, instances = 0, first_instance = 0;
        int32_t base_vertex = 0;
        // A bound vertex or index buffer was still mapped (the real device
        // refuses such a draw).
        bool reads_mapped = false;
    };

    // The result code each kind of call fails with; 0 = it succeeds.
    uint32_t fail[KINDS] = {};
    // Creations of a kind that succeed before fail[] applies (-1: all).
    int fail_after[KINDS];
    // What the queries answer.
    uint32_t quality_levels = 1;
    // format_support's answer: format_of when set, else format_bits.
    uint32_t format_bits = PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D | PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
    std::function<uint32_t(uint32_t format)> format_of;  // for every format and sample count of 2 or more
    std::function<uint32_t(uint32_t format, uint32_t samples)> quality_of;
    uint32_t level = 0xb000;
    bool has_adapter = true;
    plat_d3d_adapter adapter_info{"Fake graphics", 0x10DE, 0x1234, 512ull << 20};

    FakeD3dDevice();
    ~FakeD3dDevice() override;
    uint32_t create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) override;
    uint32_t create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) override;
    uint32_t create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                 size_t size, plat_d3d_input_layout** out) override;
    uint32_t create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) override;
    uint32_t create_texture(const plat_d3d_texture_desc& desc, const plat_d3d_subresource* initial,
                            plat_d3d_texture** out) override;
    uint32_t create_rtv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_rtv** out) override;
    uint32_t create_dsv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_dsv** out) override;
    uint32_t create_srv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, uint32_t levels,
                        plat_d3d_srv** out) override;
    uint32_t create_buffer_srv(plat_d3d_buffer* buffer, uint32_t format, uint32_t first, uint32_t elements,
                               plat_d3d_srv** out) override;
    uint32_t create_sampler(const plat_d3d_sampler_desc& desc, plat_d3d_sampler** out) override;
    uint32_t create_blend_state(const plat_d3d_blend_desc& desc, plat_d3d_blend_state** out) override;
    uint32_t create_depth_state(const plat_d3d_depth_desc& desc, plat_d3d_depth_state** out) override;
    uint32_t create_raster_state(const plat_d3d_raster_desc& desc, plat_d3d_raster_state** out) override;
    uint32_t format_support(uint32_t format) override;
    uint32_t multisample_quality_levels(uint32_t format, uint32_t samples) override;
    uint32_t feature_level() override { return level; }
    bool adapter(plat_d3d_adapter* out) override;
    uint32_t removed_reason() override { return 0; }

    void update_buffer(plat_d3d_buffer* buffer, const void* data) override;
    void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) override;
    void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) override;
    void set_scissor(const plat_d3d_rect& rect) override;
    void set_blend_state(plat_d3d_blend_state* state, const float factor[4], uint32_t sample_mask) override;
    void set_depth_state(plat_d3d_depth_state* state, uint32_t stencil_ref) override;
    void set_raster_state(plat_d3d_raster_state* state) override;
    void set_topology(uint32_t topology) override;
    void set_input_layout(plat_d3d_input_layout* layout) override;
    void set_vertex_shader(plat_d3d_vertex_shader* shader) override;
    void set_pixel_shader(plat_d3d_pixel_shader* shader) override;
    void set_vs_constants(uint32_t slot, plat_d3d_buffer* buffer) override;
    void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) override;
    void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override;
    void set_ps_samplers(uint32_t first, uint32_t count, plat_d3d_sampler* const* samplers) override;
    void set_vs_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override;
    void set_vertex_buffers(uint32_t first, uint32_t count, plat_d3d_buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override;
    void set_index_buffer(plat_d3d_buffer* buffer, uint32_t format, uint32_t offset) override;
    void* map_buffer(plat_d3d_buffer* buffer, uint32_t mode) override;
    void unmap_buffer(plat_d3d_buffer* buffer) override;
    void update_texture(plat_d3d_texture* texture, uint32_t level, const plat_d3d_rect* rect, const void* data,
                        uint32_t pitch) override;
    void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) override;
    void copy_region(plat_d3d_texture* dst, uint32_t x, uint32_t y, plat_d3d_texture* src,
                     const plat_d3d_rect& rect) override;
    void resolve(plat_d3d_texture* dst, plat_d3d_texture* src, uint32_t format) override;
    void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) override;
    void clear_depth(plat_d3d_dsv* dsv, uint32_t flags, float depth, uint8_t stencil) override;
    void draw(uint32_t vertices, uint32_t first) override;
    void draw_indexed(uint32_t indices, uint32_t first_index, int32_t base_vertex) override;
    void draw_indexed_instanced(uint32_t indices, uint32_t instances, uint32_t first_index, int32_t base_vertex,
                                uint32_t first_instance) override;
    bool map_read(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) override;
    void unmap(plat_d3d_texture* texture) override;
    void generate_mips(plat_d3d_srv* view) override;
    void flush() override;
    // Occlusion queries: each ends with query_samples as its count, known
    // to query_samples_now while queries_known is set.
    uint32_t create_occlusion_query(plat_d3d_query** out) override;
    void begin_query(plat_d3d_query* query) override;
    void end_query(plat_d3d_query* query) override;
    bool query_samples_now(plat_d3d_query* query, uint64_t* samples) override;
    std::atomic<uint64_t> query_samples{0};
    std::atomic<bool> queries_known{true};

    // The descriptions behind handles this device made.
    static const std::vector<uint8_t>& code_of(plat_d3d_vertex_shader* s);
    static const std::vector<uint8_t>& code_of(plat_d3d_pixel_shader* s);
    static const Layout& layout_of(plat_d3d_input_layout* l);
    static const Buffer& buffer_of(plat_d3d_buffer* b);
    static Texture& texture_of(plat_d3d_texture* t);
    static const View& view_of(plat_d3d_rtv* v);
    static const View& view_of(plat_d3d_dsv* v);
    static const View& view_of(plat_d3d_srv* v);
    static const plat_d3d_sampler_desc& desc_of(plat_d3d_sampler* s);
    static const plat_d3d_blend_desc& desc_of(plat_d3d_blend_state* s);
    static const plat_d3d_depth_desc& desc_of(plat_d3d_depth_state* s);
    static const plat_d3d_raster_desc& desc_of(plat_d3d_raster_state* s);

    int count(Kind k) const;
    std::vector<std::string> log() const;
    void clear_log();
    // Objects made and not yet released.
    int live() const;
    // What is bound now, and every draw so far.
    Bound bound() const;
    std::vector<Draw> draws() const;
    // Replaces every binding at once, counting no call: what running a
    // command list does to the immediate context before and after its calls.
    void set_bound(const Bound& bound);

    void note(Kind k, const std::string& line);
    void released(const void* object);
    // Objects are given back at their last release; a texture can be held
    // twice, as a swap chain holds its back buffer beside its users.
    struct Counted {
        int refs = 1;
    };
    void add_ref(plat_d3d_texture* texture);

private:
    // Counts a creation and answers its failure code (0 = go ahead).
    uint32_t create_note(Kind k, const std::string& line);
    template <class Handle, class Payload>
    uint32_t make(Kind k, const std::string& line, Payload payload, Handle** out);
    void record_indexed(uint32_t indices, uint32_t instances, uint32_t first_index, int32_t base_vertex,
                        uint32_t first_instance);

    mutable std::mutex mu_;
    int counts_[KINDS] = {};
    std::vector<std::string> log_;
    int live_ = 0;
    Bound bound_;
    std::set<const void*> mapped_;  // buffers mapped now
    std::vector<Draw> draws_;
};

}  // namespace vavodo_test
