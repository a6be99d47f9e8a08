/*
 * Plays the movie device's extra Direct3D 11 operations in memory, so a test can read back
 * contents, bindings and call order. Uploads, region copies, resolves and staging maps all meet in
 * one store of images, which creates an entry the first time a subresource is touched. Creation
 * calls log themselves before they look at their failure code, so refused attempts show in the log
 * too. Volumes and views are handles that strike themselves from the owner's maps on release. A
 * deferred context gathers closures, finishing moves them into a command list, and executing that
 * list runs them against the fake device between a save and a replacement of its bindings.
 */
#include "support/d3d11_movie_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace vavodo_test {

namespace {

// One handle type serves volumes and all three kinds of view. There is no reference count: a
// single release ends the object.
template <class Base>
struct movie_handle final : Base {
    // Used by release(), so the fake has to outlive the handles it gave out.
    FakeMovieD3d* owner;
    explicit movie_handle(FakeMovieD3d* o) : owner(o) {}
    void release() override {
        // The maps are keyed by this address, so the entries go before the memory does; otherwise
        // a later object at the same address could find them.
        owner->released(this);
        delete this;
    }
};

// Each level halves the size, rounding down, but never below 1: size 5 gives 5, 2, 1, and level 3
// of it is still 1.
uint32_t level_size(uint32_t size, uint32_t level) {
    const uint32_t s = size >> level;
    return s ? s : 1;
}

// Counts the levels down to a size of 1: 256 gives 9, 5 gives 3 (5, 2, 1). Both 1 and 0 give 1, so
// the result can be used as a divisor.
uint32_t full_chain(uint32_t largest) {
    uint32_t n = 1;
    while (largest > 1) largest >>= 1, ++n;
    return n;
}

}  // namespace

FakeMovieD3d::~FakeMovieD3d() = default;

// A result of 0 marks a block-compressed format, and block_bytes() and the region copy both rely
// on that. A compressed format added here has to return 0 as well.
uint32_t FakeMovieD3d::texel_bits(uint32_t f) {
    switch (f) {
    case PLAT_DXGI_FORMAT_BC1_UNORM:
    case PLAT_DXGI_FORMAT_BC2_UNORM:
    case PLAT_DXGI_FORMAT_BC3_UNORM:
    case PLAT_DXGI_FORMAT_BC5_UNORM:
    case PLAT_DXGI_FORMAT_BC7_UNORM: return 0;
    case PLAT_DXGI_FORMAT_R8_UNORM:
    case PLAT_DXGI_FORMAT_A8_UNORM: return 8;
    case PLAT_DXGI_FORMAT_R8G8_UNORM:
    case PLAT_DXGI_FORMAT_R8G8_SNORM:
    case PLAT_DXGI_FORMAT_B5G6R5_UNORM:
    case PLAT_DXGI_FORMAT_B5G5R5A1_UNORM:
    case PLAT_DXGI_FORMAT_B4G4R4A4_UNORM:
    case PLAT_DXGI_FORMAT_R16_TYPELESS:
    case PLAT_DXGI_FORMAT_R16_FLOAT:
    case PLAT_DXGI_FORMAT_D16_UNORM:
    case PLAT_DXGI_FORMAT_R16_UNORM:
    case PLAT_DXGI_FORMAT_R16_UINT: return 16;
    case PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT:
    case PLAT_DXGI_FORMAT_R16G16B16A16_UNORM:
    case PLAT_DXGI_FORMAT_R16G16B16A16_SNORM:
    case PLAT_DXGI_FORMAT_R32G32_FLOAT: return 64;
    case PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT:
    case PLAT_DXGI_FORMAT_R32G32B32A32_SINT: return 128;
    // Formats not listed count as 32 bits, so one of another size needs its own case or its images
    // get the wrong row length.
    default: return 32;
    }
}

uint32_t FakeMovieD3d::block_bytes(uint32_t f) {
    // BC1 packs a block into 8 bytes; the other formats that texel_bits() answers with 0 take 16.
    if (f == PLAT_DXGI_FORMAT_BC1_UNORM) return 8;
    return texel_bits(f) == 0 ? 16 : 0;
}

// Works out the shape of one subresource and returns it zero-filled, without storing it. Indices
// run through all levels of one array slice before the next, so the level is the remainder by the
// level count: a 64x64 texture with a full chain has 7 levels, and index 8 is level 1 of slice 1,
// 32x32.
FakeMovieD3d::Image FakeMovieD3d::make_image(plat_d3d_texture* texture, uint32_t sub) const {
    uint32_t w, h, d = 1, levels, format;
    if (volumes_.count(texture)) {
        const auto& v = volumes_.at(texture);
        // A level count of 0 asks for the full chain, which for a volume is set by the largest of
        // three sides, depth included.
        levels = v.levels ? v.levels : full_chain(std::max({v.width, v.height, v.depth}));
        w = level_size(v.width, sub % levels), h = level_size(v.height, sub % levels);
        // Depth shrinks with the level too, unlike the slices of an array.
        d = level_size(v.depth, sub % levels);
        format = v.format;
    } else {
        const auto& desc = FakeD3dDevice::texture_of(texture).desc;
        levels = desc.levels ? desc.levels : full_chain(std::max(desc.width, desc.height));
        w = level_size(desc.width, sub % levels), h = level_size(desc.height, sub % levels);
        format = desc.format;
    }
    Image image;
    const uint32_t block = block_bytes(format);
    // Compressed sizes round up to whole blocks: a 10x6 BC1 level has 3 blocks of 8 bytes across,
    // 24 bytes a row, and 2 block rows, 48 bytes in all. From here on a row means a block row for
    // such formats.
    image.row_bytes = block ? (w + 3) / 4 * block : w * texel_bits(format) / 8;
    image.rows = block ? (h + 3) / 4 : h;
    image.depth = d;
    // The product is widened to size_t at its first factor, so large images do not wrap at 32
    // bits.
    image.bytes.assign(size_t{image.row_bytes} * image.rows * d, 0);
    return image;
}

// The reference stays good while other images are added, since map elements do not move; the copy
// and resolve calls hold two at once. It ends when the texture is released here or its entry is
// replaced.
FakeMovieD3d::Image& FakeMovieD3d::image(plat_d3d_texture* texture, uint32_t sub) {
    auto key = std::make_pair(static_cast<const void*>(texture), sub);
    auto it = images_.find(key);
    // Built on each call, even when an entry exists, because its shape is what the stored one is
    // compared with.
    Image fresh = make_image(texture, sub);
    // Textures of the graphics back end's fake are released there: a new
    // texture at an old address starts over when its shape differs.
    if (it != images_.end() && (it->second.row_bytes != fresh.row_bytes || it->second.rows != fresh.rows ||
                                it->second.depth != fresh.depth))
        images_.erase(it), it = images_.end();
    if (it == images_.end()) it = images_.emplace(key, std::move(fresh)).first;
    return it->second;
}

// Looks without creating, so a test can tell a subresource nobody touched from one that is merely
// zero.
bool FakeMovieD3d::has_image(plat_d3d_texture* texture, uint32_t sub) const {
    return images_.count(std::make_pair(static_cast<const void*>(texture), sub)) != 0;
}

// Called by the handles' release(). One texture can own many images, one per subresource, so the
// whole map is swept; erase() returns the next position, which keeps the loop valid.
void FakeMovieD3d::released(const void* object) {
    volumes_.erase(object);
    views_.erase(object);
    for (auto it = images_.begin(); it != images_.end();)
        it = it->first.first == object ? images_.erase(it) : std::next(it);
}

bool FakeMovieD3d::describe(plat_d3d_texture* texture, plat_d3d_texture_desc* out) {
    // Volumes are not the fake device's textures, so they must be turned away before texture_of()
    // is asked. On false, the output is left as it was.
    if (!texture || volumes_.count(texture)) return false;
    *out = FakeD3dDevice::texture_of(texture).desc;
    // Zero fields are filled in on the caller's copy only; the device's own description keeps its
    // zeros.
    if (!out->array_size) out->array_size = 1;
    if (!out->samples) out->samples = 1;
    if (!out->levels) out->levels = full_chain(std::max(out->width, out->height));
    return true;
}

uint32_t FakeMovieD3d::create_volume(const plat_d3d_volume_desc& desc, plat_d3d_texture** out) {
    log_.push_back("create_volume " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + "x" +
                   std::to_string(desc.depth) + " levels " + std::to_string(desc.levels));
    *out = nullptr;
    if (fail_volume) return fail_volume;
    if (!desc.width || !desc.height || !desc.depth) return PLAT_D3D_E_INVALIDARG;
    auto* t = new movie_handle<plat_d3d_texture>(this);
    // The description is kept as given, including a level count of 0, which make_image() resolves
    // later.
    volumes_[t] = desc;
    *out = t;
    return 0;
}

uint32_t FakeMovieD3d::create_srv_kind(plat_d3d_texture* texture, uint32_t format, uint32_t kind, uint32_t levels,
                                       plat_d3d_srv** out) {
    log_.push_back("create_srv_kind " + std::to_string(kind) + " format " + std::to_string(format));
    *out = nullptr;
    if (fail_srv) return fail_srv;
    if (!texture) return PLAT_D3D_E_INVALIDARG;
    // What the real device refuses: a depth format read by a shader.
    if (format == PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT || format == PLAT_DXGI_FORMAT_D16_UNORM ||
        format == PLAT_DXGI_FORMAT_D32_FLOAT)
        return PLAT_D3D_E_INVALIDARG;
    auto* v = new movie_handle<plat_d3d_srv>(this);
    // Only the texture's pointer is stored and no reference is taken. Level and slice stay 0 for
    // shader views.
    views_[v] = View{texture, format, kind, levels, 0, 0, false, 's'};
    *out = v;
    return 0;
}

uint32_t FakeMovieD3d::create_rtv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice,
                                     bool arrayed, plat_d3d_rtv** out) {
    log_.push_back("create_rtv_at level " + std::to_string(level) + " slice " + std::to_string(slice));
    *out = nullptr;
    if (fail_rtv) return fail_rtv;
    if (!texture) return PLAT_D3D_E_INVALIDARG;
    auto* v = new movie_handle<plat_d3d_rtv>(this);
    // Target views cover exactly one level, so the level count is fixed at 1 and the kind, which
    // only shader views carry, is 0.
    views_[v] = View{texture, format, 0, 1, level, slice, arrayed, 'r'};
    *out = v;
    return 0;
}

uint32_t FakeMovieD3d::create_dsv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice,
                                     bool arrayed, plat_d3d_dsv** out) {
    log_.push_back("create_dsv_at level " + std::to_string(level) + " slice " + std::to_string(slice));
    *out = nullptr;
    if (fail_dsv) return fail_dsv;
    if (!texture) return PLAT_D3D_E_INVALIDARG;
    auto* v = new movie_handle<plat_d3d_dsv>(this);
    // Same layout as a render target view; the type letter is what tells them apart in view().
    views_[v] = View{texture, format, 0, 1, level, slice, arrayed, 'd'};
    *out = v;
    return 0;
}

void FakeMovieD3d::update_subresource(plat_d3d_texture* texture, uint32_t sub, const void* data, uint32_t row_pitch,
                                      uint32_t depth_pitch) {
    log_.push_back("update_subresource " + std::to_string(sub) + " pitch " + std::to_string(row_pitch) + " " +
                   std::to_string(depth_pitch));
    if (!texture || !data) return;
    // The this-> is needed: the new local is already in scope in its own initializer and would
    // hide the method.
    Image& image = this->image(texture, sub);
    const auto* src = static_cast<const uint8_t*>(data);
    // The source advances by the caller's pitches and the destination by its packed row length.
    // With 8-byte rows and a row pitch of 16, row 1 is read at byte 16 and stored at byte 8. The
    // depth pitch matters only from the second slice on, so 2D uploads may pass 0.
    for (uint32_t z = 0; z < image.depth; ++z)
        for (uint32_t r = 0; r < image.rows; ++r)
            std::memcpy(image.bytes.data() + (size_t{z} * image.rows + r) * image.row_bytes,
                        src + size_t{z} * depth_pitch + size_t{r} * row_pitch, image.row_bytes);
}

void FakeMovieD3d::copy_subresource_region(plat_d3d_texture* dst, uint32_t dst_sub, uint32_t x, uint32_t y,
                                           plat_d3d_texture* src, uint32_t src_sub, const plat_d3d_rect* rect) {
    log_.push_back("copy_subresource_region " + std::to_string(dst_sub) + " " + std::to_string(x) + "," +
                   std::to_string(y) + " from " + std::to_string(src_sub));
    if (!dst || !src) return;
    Image& d = image(dst, dst_sub);
    const Image& s = image(src, src_sub);
    // The source's format sets the texel size for both sides, so the destination is expected to
    // have the same one.
    const uint32_t format = FakeD3dDevice::texture_of(src).desc.format;
    const uint32_t unit = texel_bits(format) / 8;
    if (!unit) return;  // block formats are not copied by region here
    // Recovers the width of this level from the packed row, which the description alone gives only
    // for level 0.
    const uint32_t sw = s.row_bytes / unit;
    const plat_d3d_rect r = rect ? *rect : plat_d3d_rect{0, 0, sw, s.rows};
    // A rectangle that is empty, inverted or past the source drops the whole copy; nothing is
    // clipped.
    if (r.right > sw || r.bottom > s.rows || r.left >= r.right || r.top >= r.bottom) return;
    // The destination is held to the same rule. Four texels of 4 bytes placed at x 2 in a row of 4
    // need 24 bytes where 16 exist, so nothing is written.
    if ((x + r.right - r.left) * unit > d.row_bytes || y + r.bottom - r.top > d.rows) return;
    for (uint32_t row = r.top; row < r.bottom; ++row)
        std::memcpy(d.bytes.data() + size_t{y + row - r.top} * d.row_bytes + size_t{x} * unit,
                    s.bytes.data() + size_t{row} * s.row_bytes + size_t{r.left} * unit, size_t{r.right - r.left} * unit);
}

void FakeMovieD3d::resolve_subresource(plat_d3d_texture* dst, uint32_t dst_sub, plat_d3d_texture* src,
                                       uint32_t src_sub, uint32_t format) {
    log_.push_back("resolve_subresource " + std::to_string(dst_sub) + " from " + std::to_string(src_sub) + " format " +
                   std::to_string(format));
    if (!dst || !src) return;
    Image& d = image(dst, dst_sub);
    const Image& s = image(src, src_sub);
    // Contents hold one value per texel whatever the sample count, so resolving is a plain copy.
    // Images of different byte sizes leave the destination unchanged, and the format is only
    // logged.
    if (d.bytes.size() == s.bytes.size()) d.bytes = s.bytes;
}

// Hands out a pointer straight into the stored image, level 0 only, so writes through it are
// visible at once. The pitch is the packed row length, without padding.
uint32_t FakeMovieD3d::map_staging(plat_d3d_texture* texture, bool write, uint8_t** data, uint32_t* pitch) {
    log_.push_back(std::string("map_staging ") + (write ? "read_write" : "read"));
    if (fail_map) return fail_map;
    if (!texture || volumes_.count(texture)) return PLAT_D3D_E_INVALIDARG;
    const auto& desc = FakeD3dDevice::texture_of(texture).desc;
    const uint32_t need = PLAT_D3D_CPU_ACCESS_READ | (write ? PLAT_D3D_CPU_ACCESS_WRITE : 0);
    // Mapping for write needs both the read and the write access bits, not write alone. The
    // mapped_ lookup comes last and adds a false entry for a texture not seen before; a true one
    // refuses a second map until unmap_staging().
    if (desc.usage != PLAT_D3D_USAGE_STAGING || (desc.cpu_access & need) != need || mapped_[texture])
        return PLAT_D3D_E_INVALIDARG;
    mapped_[texture] = true;
    Image& image = this->image(texture, 0);
    *data = image.bytes.data();
    *pitch = image.row_bytes;
    return 0;
}

void FakeMovieD3d::unmap_staging(plat_d3d_texture* texture) {
    log_.push_back("unmap_staging");
    // Nothing is copied back, because the mapped memory was the image itself.
    mapped_[texture] = false;
}

}  // namespace vavodo_test

namespace vavodo_test {

// Gives up the chain's own reference to the back buffer; references taken through back_buffer()
// remain with their callers.
void FakeMovieSwapChain::release() {
    owner_->log_.push_back("release swap_chain");
    owner_->chains_--;
    back_->release();
    delete this;
}

uint32_t FakeMovieSwapChain::back_buffer(plat_d3d_texture** out) {
    *out = nullptr;
    owner_->log_.push_back("back_buffer");
    if (owner_->fail_back_buffer) return owner_->fail_back_buffer;
    // The caller gets a reference of its own and has to release it, apart from the chain's.
    owner_->device_->add_ref(back_);
    *out = back_;
    return 0;
}

uint32_t FakeMovieSwapChain::present(uint32_t sync_interval, uint32_t flags) {
    owner_->log_.push_back("present " + std::to_string(sync_interval) + " " + std::to_string(flags));
    if (owner_->fail_present) return owner_->fail_present;
    // Counts successful presents only, while the log also holds the failed ones.
    owner_->presents_++;
    return 0;
}

uint32_t FakeMovieD3d::open_device(const plat_d3d_movie_swap_desc& desc, plat_d3d_device** device,
                                   plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
    *device = nullptr;
    *chain = nullptr;
    *ops = nullptr;
    // Stored before the failure check, so a test can inspect the description even when opening is
    // made to fail.
    opened_with_ = desc;
    log_.push_back("open_device " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " buffers " +
                   std::to_string(desc.buffers));
    if (fail_open) return fail_open;
    const plat_d3d_texture_desc d{desc.width, desc.height, 1, 1, desc.format, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                                  PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
    plat_d3d_texture* back = nullptr;
    // An early return here leaves the open flag and the chain count untouched, so live() does not
    // report a device that never opened.
    if (uint32_t rc = device_->create_texture(d, nullptr, &back)) return rc;
    // From here nothing can fail. The reference in back passes to the swap chain, which releases
    // it when it is released itself.
    device_open_ = true;
    chains_++;
    *device = device_;
    *chain = new FakeMovieSwapChain(this, back);
    *ops = this;
    return 0;
}

void FakeMovieD3d::close_device(plat_d3d_device* device, plat_d3d_movie_ops* ops) {
    // A mismatch is only made visible in the log; the device is marked closed either way. The
    // chain is counted separately and goes down with its own release.
    log_.push_back(device == device_ && ops == this ? "close_device" : "close_device (not this fake's)");
    device_open_ = false;
}

}  // namespace vavodo_test

namespace vavodo_test {

namespace {

// One recorded call: its name for the list's description and what it does
// on the device when the list runs.
struct Recorded {
    std::string line;
    // The closures hold raw pointers to textures, views and shaders, so those objects must still
    // exist when the list is executed.
    std::function<void(FakeD3dDevice&)> run;
};

// Prints 64.0 as "64" and 0.5 as "0.5", which keeps viewport lines short; std::to_string would add
// six decimals.
std::string fmt_float(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

}  // namespace

// Immutable after construction: executing reads the calls without using them up, so one list can
// run more than once. The owner's count of lists follows construction and release, which feeds
// live().
class FakeCommandList final : public plat_d3d_command_list {
public:
    FakeCommandList(FakeMovieD3d* owner, const FakeD3dDevice::Bound& start, std::vector<Recorded> calls)
        : owner_(owner), start_(start), calls_(std::move(calls)) {
        owner_->lists_++;
    }
    void release() override {
        owner_->log_.push_back("release command_list");
        owner_->lists_--;
        delete this;
    }
    const FakeD3dDevice::Bound& start() const { return start_; }
    const std::vector<Recorded>& calls() const { return calls_; }

private:
    FakeMovieD3d* owner_;
    FakeD3dDevice::Bound start_;
    std::vector<Recorded> calls_;
};

// Keeps the bindings its recording has made so far (what a kept recording
// hands on to the next one) beside the calls themselves.
class FakeDeferredContext final : public plat_d3d_deferred_context {
public:
    explicit FakeDeferredContext(FakeMovieD3d* owner) : owner_(owner) { owner_->contexts_++; }
    void release() override {
        owner_->log_.push_back("release deferred_context");
        owner_->contexts_--;
        delete this;
    }
    void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) override {
        add("copy_texture", [=](FakeD3dDevice& d) { d.copy_texture(dst, src); });
    }
    void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) override {
        // The colour is copied because the caller's array may be gone by the time the list runs; a
        // captured pointer would dangle.
        const float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        add("clear_target", [=](FakeD3dDevice& d) { d.clear_target(rtv, c); });
    }
    void set_viewport(float x, float y, float w, float h, float zmin, float zmax) override {
        const float v[6] = {x, y, w, h, zmin, zmax};
        // Bindings are tracked in state_ beside the recorded call, since the next list may have to
        // start from them. Copies, clears and draws change no binding and so only record.
        std::memcpy(state_.viewport, v, sizeof v);
        add("set_viewport " + fmt_float(w) + "x" + fmt_float(h),
            [=](FakeD3dDevice& d) { d.set_viewport(x, y, w, h, zmin, zmax); });
    }
    void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) override {
        state_.rtv = rtv;
        state_.dsv = dsv;
        add("set_targets", [=](FakeD3dDevice& d) { d.set_targets(rtv, dsv); });
    }
    void set_topology(uint32_t topology) override {
        state_.topology = topology;
        add("set_topology " + std::to_string(topology), [=](FakeD3dDevice& d) { d.set_topology(topology); });
    }
    void set_vertex_shader(plat_d3d_vertex_shader* shader) override {
        state_.vs = shader;
        add("set_vertex_shader", [=](FakeD3dDevice& d) { d.set_vertex_shader(shader); });
    }
    void set_pixel_shader(plat_d3d_pixel_shader* shader) override {
        state_.ps = shader;
        add("set_pixel_shader", [=](FakeD3dDevice& d) { d.set_pixel_shader(shader); });
    }
    void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) override {
        // Slots from 4 up are not tracked in the bindings but are still recorded and replayed.
        if (slot < 4) state_.ps_constants[slot] = buffer;
        add("set_ps_constants " + std::to_string(slot), [=](FakeD3dDevice& d) { d.set_ps_constants(slot, buffer); });
    }
    void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) override {
        // Copies the view pointers for the same reason as the clear colour. A null array means
        // unbinding, recorded as count null entries. With first 6 and count 4, only slots 6 and 7
        // are tracked, yet all four are replayed.
        std::vector<plat_d3d_srv*> v(count);
        for (uint32_t i = 0; i < count; i++) {
            v[i] = views ? views[i] : nullptr;
            if (first + i < 8) state_.views[first + i] = v[i];
        }
        add("set_ps_views " + std::to_string(first) + " " + std::to_string(count),
            [=](FakeD3dDevice& d) { d.set_ps_views(first, count, v.data()); });
    }
    void draw(uint32_t vertices, uint32_t first) override {
        add("draw " + std::to_string(vertices) + " " + std::to_string(first),
            [=](FakeD3dDevice& d) { d.draw(vertices, first); });
    }
    // Closes the recording and begins the next one. The count is logged before the calls are moved
    // out, as it could not be read afterwards.
    uint32_t finish(bool keep_state, plat_d3d_command_list** out) override {
        owner_->log_.push_back("finish " + std::to_string(calls_.size()) + (keep_state ? " keep" : " clear"));
        *out = nullptr;
        const uint32_t failure = owner_->fail_finish;
        if (!failure) *out = new FakeCommandList(owner_, start_, std::move(calls_));
        // Needed on both paths: a moved-from vector has no guaranteed contents, and after a
        // failure the recorded calls are dropped, not carried into the next list.
        calls_.clear();
        if (!keep_state) state_ = FakeD3dDevice::Bound{};
        // Must follow the reset above. When state is kept, the next list starts from the bindings
        // this recording ended with; otherwise it starts from defaults.
        start_ = state_;
        return failure;
    }

private:
    void add(std::string line, std::function<void(FakeD3dDevice&)> run) {
        calls_.push_back(Recorded{std::move(line), std::move(run)});
    }

    FakeMovieD3d* owner_;
    FakeD3dDevice::Bound start_, state_;
    std::vector<Recorded> calls_;
};

uint32_t FakeMovieD3d::create_deferred_context(plat_d3d_deferred_context** out) {
    log_.push_back("create_deferred_context");
    *out = nullptr;
    if (fail_deferred) return fail_deferred;
    *out = new FakeDeferredContext(this);
    return 0;
}

void FakeMovieD3d::execute_command_list(plat_d3d_command_list* list, bool restore_state) {
    if (!list) {
        log_.push_back("execute_command_list none");
        return;
    }
    // The cast is unchecked, so the list has to come from a deferred context of this fake.
    const auto* l = static_cast<FakeCommandList*>(list);
    log_.push_back("execute_command_list " + std::to_string(l->calls().size()) +
                   (restore_state ? " restore" : " clear"));
    // A copy by value, taken before the list's starting bindings replace what is bound.
    const FakeD3dDevice::Bound before = device_->bound();
    // The recording does not inherit the device's current bindings: a draw that set no shader runs
    // with the one its list started with, not the one bound now.
    device_->set_bound(l->start());
    for (const Recorded& call : l->calls()) call.run(*device_);
    device_->set_bound(restore_state ? before : FakeD3dDevice::Bound{});
}

std::vector<std::string> FakeMovieD3d::calls_of(plat_d3d_command_list* list) {
    std::vector<std::string> out;
    // A null list gives an empty result, the same as a list without calls.
    if (list)
        for (const Recorded& call : static_cast<FakeCommandList*>(list)->calls()) out.push_back(call.line);
    return out;
}

}  // namespace vavodo_test
