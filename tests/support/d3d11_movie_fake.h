// A recording stand-in for what the movie device asks of Direct3D 11 beyond
// the graphics back end's device (platform/d3d11_movie.h), working beside a
// FakeD3dDevice: 2D textures are that device's, volumes and the views made
// here are this fake's own. Texture contents are kept here per subresource,
// tightly packed in the DXGI format's own texel size.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d11_movie.h"
#include "support/d3d11_fake.h"

namespace vavodo_test {

class FakeMovieD3d;

// The legacy swap chain of a movie device opened on the fakes: it holds its
// back buffer, a 2D texture of the fake device, and hands it out with a
// reference added; presents are logged.
class FakeMovieSwapChain final : public plat_dxgi_swap_chain {
public:
    FakeMovieSwapChain(FakeMovieD3d* owner, plat_d3d_texture* back) : owner_(owner), back_(back) {}
    void release() override;
    uint32_t resize_buffers(uint32_t, uint32_t, uint32_t) override { return PLAT_D3D_E_NOTIMPL; }
    uint32_t back_buffer(plat_d3d_texture** out) override;
    uint32_t present(uint32_t sync_interval, uint32_t flags) override;
    uint32_t set_color_space(uint32_t) override { return PLAT_E_NOINTERFACE; }

private:
    FakeMovieD3d* owner_;
    plat_d3d_texture* back_;
};

class FakeMovieD3d : public plat_d3d_movie_ops {
public:
    struct Image {
        std::vector<uint8_t> bytes;
        uint32_t row_bytes = 0, rows = 0, depth = 1;
    };
    struct View {
        plat_d3d_texture* texture;
        uint32_t format, kind, levels, level, slice;
        bool arrayed;
        char type;  // 's', 'r' or 'd'
    };

    explicit FakeMovieD3d(FakeD3dDevice* device) : device_(device) {}
    ~FakeMovieD3d() override;

    // Result codes the next calls fail with (0: they succeed).
    uint32_t fail_volume = 0, fail_srv = 0, fail_rtv = 0, fail_dsv = 0, fail_map = 0;
    // Making a deferred context, finishing a command list on one.
    uint32_t fail_deferred = 0, fail_finish = 0;
    // Opening a device with its chain, taking the back buffer, presenting.
    uint32_t fail_open = 0, fail_back_buffer = 0, fail_present = 0;

    // Opens "the" device the way plat_d3d_open_movie_device does: the fake
    // device, a FakeMovieSwapChain and these ops; close_device gives them
    // back. The description is kept.
    uint32_t open_device(const plat_d3d_movie_swap_desc& desc, plat_d3d_device** device,
                         plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops);
    void close_device(plat_d3d_device* device, plat_d3d_movie_ops* ops);
    const plat_d3d_movie_swap_desc& opened_with() const { return opened_with_; }
    bool device_open() const { return device_open_; }
    int chains() const { return chains_; }
    int presents() const { return presents_; }
    FakeD3dDevice* device() const { return device_; }

    bool describe(plat_d3d_texture* texture, plat_d3d_texture_desc* out) override;
    uint32_t create_volume(const plat_d3d_volume_desc& desc, plat_d3d_texture** out) override;
    uint32_t create_srv_kind(plat_d3d_texture* texture, uint32_t format, uint32_t kind, uint32_t levels,
                             plat_d3d_srv** out) override;
    uint32_t create_rtv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice, bool arrayed,
                           plat_d3d_rtv** out) override;
    uint32_t create_dsv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice, bool arrayed,
                           plat_d3d_dsv** out) override;
    void update_subresource(plat_d3d_texture* texture, uint32_t subresource, const void* data, uint32_t row_pitch,
                            uint32_t depth_pitch) override;
    void copy_subresource_region(plat_d3d_texture* dst, uint32_t dst_subresource, uint32_t x, uint32_t y,
                                 plat_d3d_texture* src, uint32_t src_subresource, const plat_d3d_rect* rect) override;
    void resolve_subresource(plat_d3d_texture* dst, uint32_t dst_subresource, plat_d3d_texture* src,
                             uint32_t src_subresource, uint32_t format) override;
    uint32_t map_staging(plat_d3d_texture* texture, bool write, uint8_t** data, uint32_t* pitch) override;
    void unmap_staging(plat_d3d_texture* texture) override;
    // A deferred context records its calls; a finished list keeps them with
    // the bindings its recording started from. Executing a list binds those
    // on the fake device, makes the calls there (each counted and logged by
    // the device as its own) and then puts back what was bound before, or
    // the default state.
    uint32_t create_deferred_context(plat_d3d_deferred_context** out) override;
    void execute_command_list(plat_d3d_command_list* list, bool restore_state) override;
    // The calls a list holds, in recording order, by name with their counts
    // and sizes: "copy_texture", "clear_target", "set_viewport 64x32",
    // "set_targets", "set_topology 4", "set_vertex_shader",
    // "set_pixel_shader", "set_ps_constants 0", "set_ps_views 0 1",
    // "draw 3 0".
    static std::vector<std::string> calls_of(plat_d3d_command_list* list);

    // The contents of a subresource (made zero-filled on first look).
    Image& image(plat_d3d_texture* texture, uint32_t subresource);
    bool has_image(plat_d3d_texture* texture, uint32_t subresource) const;
    bool is_volume(plat_d3d_texture* texture) const { return volumes_.count(texture) != 0; }
    const plat_d3d_volume_desc& volume_desc(plat_d3d_texture* texture) const { return volumes_.at(texture); }
    const View& view(const void* handle) const { return views_.at(handle); }
    // Objects made here and not yet released (an open device and its chain
    // count one each).
    int live() const {
        return static_cast<int>(volumes_.size() + views_.size()) + chains_ + (device_open_ ? 1 : 0) + contexts_ +
               lists_;
    }
    const std::vector<std::string>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    void released(const void* object);

    // Bits of one texel of a DXGI format; compressed formats answer 0.
    static uint32_t texel_bits(uint32_t format);
    // Bytes of a 4 x 4 block; 0 for formats that are not block-compressed.
    static uint32_t block_bytes(uint32_t format);

private:
    friend class FakeMovieSwapChain;
    friend class FakeDeferredContext;
    friend class FakeCommandList;
    Image make_image(plat_d3d_texture* texture, uint32_t subresource) const;

    FakeD3dDevice* device_;
    std::map<const void*, plat_d3d_volume_desc> volumes_;
    std::map<const void*, View> views_;
    std::map<std::pair<const void*, uint32_t>, Image> images_;
    std::map<const void*, bool> mapped_;
    std::vector<std::string> log_;
    plat_d3d_movie_swap_desc opened_with_{};
    bool device_open_ = false;
    int chains_ = 0, presents_ = 0, contexts_ = 0, lists_ = 0;
};

}  // namespace vavodo_test
