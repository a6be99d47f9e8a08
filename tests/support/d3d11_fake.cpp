/*
 * Imitates a Direct3D 11 device and its shader compiler in plain memory, so drawing code can run
 * and be checked without a graphics card. Compiled shaders are small checksummed containers
 * holding their own source text; the device accepts only such containers and later reads the entry
 * name back to decide whether a draw is carried out. note and create_note count and log calls, the
 * setters fill one record of bindings, and each draw keeps a copy of that record. The device's
 * mutex guards all of these and is not recursive, so helpers that take it must be called with it
 * free.
 */
#include "d3d11_fake.h"
#include "platform/d3d11_movie.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vavodo_test {

namespace {

uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { memcpy(b->data() + at, &v, 4); }

// FNV-1a over the bytes: the xor comes before the multiply, and the product wraps at 64 bits.
uint64_t fnv64(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The magic lies at 0, the checksum at 4, the version at 20, the total size at 24 and the chunk
// count at 28. One 4-byte chunk offset follows, so the single chunk starts at 36.
constexpr size_t kHeader = 32;  // magic, checksum, version, size, chunk count
constexpr size_t kChunk = kHeader + 4;

// The object behind a handle: the platform's handle struct with a payload added. The accessors at
// the end reach the payload by an unchecked static_cast, so a handle given to the device must come
// from this fake and be of the matching kind. release() calls the owner, so the device must
// outlive its objects.
template <class Handle, class Payload>
struct FakeObject final : Handle, FakeD3dDevice::Counted {
    FakeD3dDevice* owner;
    Payload payload;
    FakeObject(FakeD3dDevice* o, Payload p) : owner(o), payload(std::move(p)) {}
    void release() override {
        // Only the last reference reports to the device and frees the object. The report comes
        // before the delete, while the address cannot yet belong to a new object.
        if (--refs > 0) return;
        owner->released(this);
        delete this;
    }
};
using FakeVs = FakeObject<plat_d3d_vertex_shader, std::vector<uint8_t>>;
using FakePs = FakeObject<plat_d3d_pixel_shader, std::vector<uint8_t>>;
using FakeLayout = FakeObject<plat_d3d_input_layout, FakeD3dDevice::Layout>;
using FakeBuffer = FakeObject<plat_d3d_buffer, FakeD3dDevice::Buffer>;
using FakeTexture = FakeObject<plat_d3d_texture, FakeD3dDevice::Texture>;
using FakeRtv = FakeObject<plat_d3d_rtv, FakeD3dDevice::View>;
using FakeDsv = FakeObject<plat_d3d_dsv, FakeD3dDevice::View>;
using FakeSrv = FakeObject<plat_d3d_srv, FakeD3dDevice::View>;
using FakeSampler = FakeObject<plat_d3d_sampler, plat_d3d_sampler_desc>;
using FakeBlend = FakeObject<plat_d3d_blend_state, plat_d3d_blend_desc>;
using FakeDepth = FakeObject<plat_d3d_depth_state, plat_d3d_depth_desc>;
using FakeRaster = FakeObject<plat_d3d_raster_state, plat_d3d_raster_desc>;
struct QueryState {
    bool ended = false;
    uint64_t samples = 0;
};
using FakeQuery = FakeObject<plat_d3d_query, QueryState>;

std::string hex(const void* p) {
    char b[32];
    snprintf(b, sizeof b, "%p", p);
    return b;
}
std::string num(double v) {
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}
// Turns a colour component into 0 to 255, rounded to nearest: 0.5 gives 128. The negated
// comparison sends a NaN to 0 along with the negatives, so the cast below sees only values between
// 0 and 1.
uint32_t channel(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

}  // namespace

// Builds the container that the device's shader calls accept. For the text "abc" it is 47 bytes
// long: 36 of header and chunk offset, 8 of chunk tag and length, 3 of text.
std::vector<uint8_t> fake_dxbc(const std::string& text) {
    std::vector<uint8_t> b(kChunk + 8 + text.size());
    memcpy(b.data(), "DXBC", 4);
    put32(&b, 20, 1);
    put32(&b, 24, static_cast<uint32_t>(b.size()));
    put32(&b, 28, 1);
    put32(&b, 32, kChunk);
    memcpy(b.data() + kChunk, "TEXT", 4);
    put32(&b, kChunk + 4, static_cast<uint32_t>(text.size()));
    memcpy(b.data() + kChunk + 8, text.data(), text.size());
    // The hash must be taken last, as it covers everything from byte 20 on, the sizes included. It
    // has 8 bytes and is stored twice to fill the 16-byte checksum field.
    const uint64_t h = fnv64(b.data() + 20, b.size() - 20);
    memcpy(b.data() + 4, &h, 8);
    memcpy(b.data() + 12, &h, 8);
    return b;
}

bool fake_dxbc_checksum_ok(const uint8_t* p, size_t n) {
    // The length test comes first so that the reads after it stay inside the data; 44 bytes is the
    // smallest container, one with empty text.
    if (n < kChunk + 8 || memcmp(p, "DXBC", 4) != 0) return false;
    const uint64_t h = fnv64(p + 20, n - 20);
    return memcmp(p + 4, &h, 8) == 0 && memcmp(p + 12, &h, 8) == 0;
}

std::string fake_dxbc_text(const std::vector<uint8_t>& b) {
    if (!fake_dxbc_checksum_ok(b.data(), b.size()) || memcmp(b.data() + kChunk, "TEXT", 4) != 0) return {};
    const uint32_t n = get32(b.data() + kChunk + 4);
    // The stated text length must account for all the bytes left. A container with a tail or a cut
    // text yields an empty string, as does one that fails its checksum.
    if (kChunk + 8 + n != b.size()) return {};
    return std::string(reinterpret_cast<const char*>(b.data()) + kChunk + 8, n);
}

// --- compiler ------------------------------------------------------------------

plat_hlsl_library FakeHlslCompiler::load(const char* name) {
    // The request is recorded before the lookup, so names that are not configured show up in
    // loads() too. compile_known_ changes only on a successful load; a later failed one leaves it
    // as it was.
    std::lock_guard<std::mutex> lock(mu_);
    loads_.push_back(name);
    auto it = libraries.find(name);
    if (it == libraries.end() || !it->second.loaded) return {false, false, false};
    compile_known_ = it->second.has_compile;
    return it->second;
}

// Compiles nothing: the result is a container whose text is entry, target and source joined by
// bars, which lets the device tell shaders apart by entry name. Before a load has found a library
// with a compile routine, calls are refused and not recorded. After that a call is recorded even
// if it is then made to fail.
uint32_t FakeHlslCompiler::compile(const char* source, size_t length, const char* source_name, const char* entry,
                                   const char* target, uint32_t flags, std::vector<uint8_t>* code,
                                   std::string* errors) {
    code->clear();
    errors->clear();
    Call c{std::string(source, length), source_name ? source_name : "", entry ? entry : "", target ? target : "",
           flags};
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!compile_known_) return PLAT_D3D_E_NOTIMPL;
        calls_.push_back(c);
    }
    // The sleep happens with the lock free, so compiles on several threads overlap in time instead
    // of queueing, and calls() can be read meanwhile.
    if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    if (fail_when && fail_when(c)) {
        *errors = fail_message;
        return fail_code;
    }
    *code = fake_dxbc(c.entry + "|" + c.target + "|" + c.source);
    return 0;
}

std::vector<std::string> FakeHlslCompiler::loads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return loads_;
}
std::vector<FakeHlslCompiler::Call> FakeHlslCompiler::calls() const {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
}
int FakeHlslCompiler::compiles() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(calls_.size());
}
int FakeHlslCompiler::compiles_of(const std::string& source) const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const Call& c : calls_) n += c.source == source;
    return n;
}

// --- device ----------------------------------------------------------------------

FakeD3dDevice::FakeD3dDevice() {
    // A negative limit means that no creation of that kind is let through once a failure code is
    // set for it.
    for (int& f : fail_after) f = -1;
}
FakeD3dDevice::~FakeD3dDevice() = default;

// Counts and logs one creation, then decides whether it fails. Without a code in fail[k] it
// succeeds. With one, a fail_after of 2 lets through the calls that find the count at 0 and 1, and
// fails the third and later ones. Failed calls are counted and logged like the others.
uint32_t FakeD3dDevice::create_note(Kind k, const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    const int before = counts_[k]++;
    log_.push_back(line);
    if (!fail[k]) return 0;
    return fail_after[k] < 0 || before >= fail_after[k] ? fail[k] : 0;
}

template <class Handle, class Payload>
uint32_t FakeD3dDevice::make(Kind k, const std::string& line, Payload payload, Handle** out) {
    *out = nullptr;
    if (uint32_t code = create_note(k, line)) return code;
    *out = new FakeObject<Handle, Payload>(this, std::move(payload));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

// For calls that do not fail through create_note: it only counts and logs. map_buffer and map_read
// look at fail themselves, so fail_after has no say there.
void FakeD3dDevice::note(Kind k, const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    counts_[k]++;
    log_.push_back(line);
}
// Reached from release() on the last reference. A buffer freed while mapped is dropped from
// mapped_, so a new object at the same address does not pass for a mapped one.
void FakeD3dDevice::released(const void* object) {
    std::lock_guard<std::mutex> lock(mu_);
    mapped_.erase(object);
    live_--;
    log_.push_back("release");
}

uint32_t FakeD3dDevice::create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) {
    *out = nullptr;
    // A planned failure comes ahead of the checksum test, so its code wins even over bad byte
    // code. A container refused by the checksum still counts as a creation, but not as a live
    // object.
    if (uint32_t code = create_note(VS, "create_vertex_shader " + std::to_string(size))) return code;
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    auto p = static_cast<const uint8_t*>(code);
    *out = new FakeVs(this, std::vector<uint8_t>(p, p + size));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) {
    *out = nullptr;
    if (uint32_t code = create_note(PS, "create_pixel_shader " + std::to_string(size))) return code;
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    auto p = static_cast<const uint8_t*>(code);
    *out = new FakePs(this, std::vector<uint8_t>(p, p + size));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                            size_t size, plat_d3d_input_layout** out) {
    *out = nullptr;
    if (uint32_t code = create_note(LAYOUT, "create_input_layout " + std::to_string(count))) return code;
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    Layout l;
    l.elements.assign(elements, elements + count);
    for (const auto& e : l.elements) l.semantics.push_back(e.semantic ? e.semantic : "");
    auto p = static_cast<const uint8_t*>(code);
    l.code.assign(p, p + size);
    auto* made = new FakeLayout(this, std::move(l));
    // The copied elements still point at the caller's names, which need only last for this call.
    // They are turned to the strings kept in the finished object, after the move, so the pointers
    // refer to the strings in their final place.
    for (uint32_t i = 0; i < count; i++) made->payload.elements[i].semantic = made->payload.semantics[i].c_str();
    *out = made;
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) {
    *out = nullptr;
    if (uint32_t code = create_note(BUFFER, "create_buffer " + std::to_string(desc.size))) return code;
    // What the real device refuses: an immutable buffer without contents, a
    // dynamic one the processor may not write, no bytes at all.
    if (!desc.size || (desc.usage == PLAT_D3D_USAGE_IMMUTABLE && !initial) ||
        (desc.usage == PLAT_D3D_USAGE_DYNAMIC && !(desc.cpu_access & PLAT_D3D_CPU_ACCESS_WRITE)))
        return PLAT_D3D_E_INVALIDARG;
    // A buffer made without contents starts as zeros; otherwise initial must supply desc.size
    // bytes.
    Buffer b{desc, std::vector<uint8_t>(desc.size)};
    if (initial) memcpy(b.bytes.data(), initial, desc.size);
    *out = new FakeBuffer(this, std::move(b));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}


// --- textures -------------------------------------------------------------------

uint32_t FakeD3dDevice::Texture::level_width(uint32_t level) const {
    // The smaller side of a level chain reaches 0 before the larger one ends and is held at 1:
    // level 7 of 256x64 is 2x1.
    uint32_t w = desc.width >> level;
    return w ? w : 1;
}
uint32_t FakeD3dDevice::Texture::level_height(uint32_t level) const {
    uint32_t h = desc.height >> level;
    return h ? h : 1;
}
uint32_t FakeD3dDevice::Texture::row_bytes(uint32_t level) const {
    // BC7 stores 4x4 blocks of 16 bytes, so a row here is a row of blocks: a width of 10 rounds up
    // to 3 blocks, 48 bytes. rows() rounds the height the same way, and the product of the two is
    // the size of a level.
    if (desc.format == PLAT_DXGI_FORMAT_BC7_UNORM) return (level_width(level) + 3) / 4 * 16;
    if (desc.format == PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT) return level_width(level) * 16;
    return level_width(level) * 4;
}
uint32_t FakeD3dDevice::Texture::rows(uint32_t level) const {
    if (desc.format == PLAT_DXGI_FORMAT_BC7_UNORM) return (level_height(level) + 3) / 4;
    return level_height(level);
}
// Reads level 0 and takes a texel as 4 bytes. Nothing is checked here, so the caller must keep x
// and y inside a texture that has its bytes.
uint32_t FakeD3dDevice::Texture::texel(uint32_t x, uint32_t y) const {
    uint32_t v = 0;
    memcpy(&v, levels[0].data() + size_t{y} * row_bytes(0) + size_t{x} * 4, 4);
    return v;
}
void FakeD3dDevice::Texture::set_texel(uint32_t x, uint32_t y, uint32_t value) {
    memcpy(levels[0].data() + size_t{y} * row_bytes(0) + size_t{x} * 4, &value, 4);
}

uint32_t FakeD3dDevice::create_texture(const plat_d3d_texture_desc& desc, const plat_d3d_subresource* initial,
                                       plat_d3d_texture** out) {
    Texture t;
    t.desc = desc;
    std::string line = "create_texture " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                       " format " + std::to_string(desc.format) + " samples " + std::to_string(desc.samples) +
                       " levels " + std::to_string(desc.levels);
    // Counts the levels from the larger side down to 1: 256x64 halves 8 times, giving 9. A request
    // for 0 levels means the whole chain, and one for more than the chain is refused.
    uint32_t full = 1;
    for (uint32_t m = desc.width > desc.height ? desc.width : desc.height; m > 1; m >>= 1) full++;
    uint32_t n = desc.levels ? desc.levels : full;
    // What the real device refuses.
    if (!desc.width || !desc.height || desc.width > 16384 || desc.height > 16384 || n > full ||
        (desc.usage == PLAT_D3D_USAGE_IMMUTABLE && !initial) ||
        // A depth format cannot be read by shaders: the typeless twin can.
        ((desc.format == PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT || desc.format == PLAT_DXGI_FORMAT_D16_UNORM ||
          desc.format == PLAT_DXGI_FORMAT_D32_FLOAT) &&
         (desc.bind & PLAT_D3D_BIND_SHADER_RESOURCE))) {
        create_note(TEXTURE, line);
        *out = nullptr;
        return PLAT_D3D_E_INVALIDARG;
    }
    t.desc.levels = n;
    // Very large textures keep no bytes (their contents are never checked).
    if (uint64_t{t.row_bytes(0)} * t.rows(0) > (64u << 20)) return make(TEXTURE, line, std::move(t), out);
    // Reached only when level 0 takes at most 64 MiB: 4096x4096 at 4 bytes a texel is exactly that
    // and is kept. A larger texture has an empty levels list, which is why other methods test for
    // that before touching texels.
    for (uint32_t l = 0; l < n; l++) {
        t.levels.emplace_back(size_t{t.row_bytes(l)} * t.rows(l));
        if (initial) {
            // Source rows are spaced by the caller's pitch while stored rows are packed, so the
            // copy goes row by row. initial must have an entry for each of the n levels.
            const uint8_t* src = static_cast<const uint8_t*>(initial[l].data);
            for (uint32_t r = 0; r < t.rows(l); r++)
                memcpy(t.levels[l].data() + size_t{r} * t.row_bytes(l), src + size_t{r} * initial[l].pitch,
                       t.row_bytes(l));
        }
    }
    return make(TEXTURE, line, std::move(t), out);
}

uint32_t FakeD3dDevice::create_rtv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_rtv** out) {
    if (!texture) return *out = nullptr, PLAT_D3D_E_INVALIDARG;
    return make(RTV, "create_rtv " + hex(texture), View{texture, format, dim, 1}, out);
}
uint32_t FakeD3dDevice::create_dsv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_dsv** out) {
    if (!texture) return *out = nullptr, PLAT_D3D_E_INVALIDARG;
    return make(DSV, "create_dsv " + hex(texture), View{texture, format, dim, 1}, out);
}
uint32_t FakeD3dDevice::create_srv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, uint32_t levels,
                                   plat_d3d_srv** out) {
    if (!texture) return *out = nullptr, PLAT_D3D_E_INVALIDARG;
    return make(SRV, "create_srv " + hex(texture), View{texture, format, dim, levels}, out);
}
uint32_t FakeD3dDevice::create_buffer_srv(plat_d3d_buffer* buffer, uint32_t format, uint32_t first,
                                         uint32_t elements, plat_d3d_srv** out) {
    if (!buffer) return *out = nullptr, PLAT_D3D_E_INVALIDARG;
    const Buffer& b = buffer_of(buffer);
    // The element size doubles as the format test: any format but these two gets 0 and is refused.
    // The range check below works in 64 bits so that it cannot wrap: with 16-byte elements in a
    // 256-byte buffer, 6 elements from 10 end at 256 and pass, 7 would end at 272.
    const uint32_t unit = format == PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT ? 16 : format == PLAT_DXGI_FORMAT_R32_UINT ? 4 : 0;
    // What the real device refuses: another element format, a buffer not
    // bound as shader resource, elements past its end.
    if (!unit || !(b.desc.bind & PLAT_D3D_BIND_SHADER_RESOURCE) || !elements ||
        (uint64_t{first} + elements) * unit > b.desc.size) {
        create_note(BUFFER_SRV, "create_buffer_srv refused");
        return *out = nullptr, PLAT_D3D_E_INVALIDARG;
    }
    View v{nullptr, format, 0, 0, buffer, first, elements};
    return make(BUFFER_SRV, "create_buffer_srv " + hex(buffer) + " " + std::to_string(format), v, out);
}
uint32_t FakeD3dDevice::create_sampler(const plat_d3d_sampler_desc& desc, plat_d3d_sampler** out) {
    return make(SAMPLER, "create_sampler", desc, out);
}
uint32_t FakeD3dDevice::create_blend_state(const plat_d3d_blend_desc& desc, plat_d3d_blend_state** out) {
    return make(BLEND, "create_blend_state", desc, out);
}
uint32_t FakeD3dDevice::create_depth_state(const plat_d3d_depth_desc& desc, plat_d3d_depth_state** out) {
    return make(DEPTH, "create_depth_state", desc, out);
}
uint32_t FakeD3dDevice::create_raster_state(const plat_d3d_raster_desc& desc, plat_d3d_raster_state** out) {
    return make(RASTER, "create_raster_state", desc, out);
}
uint32_t FakeD3dDevice::format_support(uint32_t format) {
    return format_of ? format_of(format) : format_bits;
}
uint32_t FakeD3dDevice::multisample_quality_levels(uint32_t format, uint32_t samples) {
    // A hook, when set, answers in place of the fixed values. Without it, single-sample requests
    // get one level whatever quality_levels says.
    if (quality_of) return quality_of(format, samples);
    return samples >= 2 ? quality_levels : 1;
}
bool FakeD3dDevice::adapter(plat_d3d_adapter* out) {
    if (!has_adapter) return false;
    *out = adapter_info;
    return true;
}

// --- context ----------------------------------------------------------------------

void FakeD3dDevice::set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) {
    // note() takes and drops the mutex itself, so it has to run before the lock here; calling it
    // under the lock would deadlock. The other setters follow the same order. Handles are stored
    // as bare pointers, with no reference taken.
    note(SET_TARGETS, "set_targets " + hex(rtv) + " " + hex(dsv));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.rtv = rtv;
    bound_.dsv = dsv;
}
void FakeD3dDevice::set_viewport(float x, float y, float w, float h, float zmin, float zmax) {
    note(SET_VIEWPORT, "set_viewport " + num(w) + "x" + num(h));
    std::lock_guard<std::mutex> lock(mu_);
    const float v[6] = {x, y, w, h, zmin, zmax};
    memcpy(bound_.viewport, v, sizeof v);
}
void FakeD3dDevice::set_scissor(const plat_d3d_rect& r) {
    note(SET_SCISSOR, "set_scissor " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                          std::to_string(r.right) + "," + std::to_string(r.bottom));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.scissor = r;
}
void FakeD3dDevice::set_blend_state(plat_d3d_blend_state* state, const float factor[4], uint32_t) {
    note(SET_BLEND, "set_blend_state " + hex(state));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.blend = state;
    // A null factor stands for 1 in all four channels, as in Direct3D. The sample mask is accepted
    // but not kept.
    for (int i = 0; i < 4; i++) bound_.blend_factor[i] = factor ? factor[i] : 1.0f;
}
void FakeD3dDevice::set_depth_state(plat_d3d_depth_state* state, uint32_t ref) {
    note(SET_DEPTH, "set_depth_state " + hex(state));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.depth = state;
    bound_.stencil_ref = ref;
}
void FakeD3dDevice::set_raster_state(plat_d3d_raster_state* state) {
    note(SET_RASTER, "set_raster_state " + hex(state));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.raster = state;
}
void FakeD3dDevice::set_topology(uint32_t topology) {
    note(SET_TOPOLOGY, "set_topology " + std::to_string(topology));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.topology = topology;
}
void FakeD3dDevice::set_input_layout(plat_d3d_input_layout* layout) {
    note(SET_LAYOUT, "set_input_layout " + hex(layout));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.layout = layout;
}
void FakeD3dDevice::set_vertex_shader(plat_d3d_vertex_shader* shader) {
    note(SET_VS, "set_vertex_shader " + hex(shader));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.vs = shader;
}
void FakeD3dDevice::set_pixel_shader(plat_d3d_pixel_shader* shader) {
    note(SET_PS, "set_pixel_shader " + hex(shader));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.ps = shader;
}
void FakeD3dDevice::set_vs_constants(uint32_t slot, plat_d3d_buffer* buffer) {
    note(SET_VS_CONSTANTS, "set_vs_constants " + std::to_string(slot));
    std::lock_guard<std::mutex> lock(mu_);
    if (slot < 4) bound_.vs_constants[slot] = buffer;
}
void FakeD3dDevice::set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) {
    note(SET_PS_CONSTANTS, "set_ps_constants " + std::to_string(slot));
    std::lock_guard<std::mutex> lock(mu_);
    if (slot < 4) bound_.ps_constants[slot] = buffer;
}
void FakeD3dDevice::set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) {
    note(SET_VIEWS, "set_ps_views " + std::to_string(first) + " " + std::to_string(count));
    std::lock_guard<std::mutex> lock(mu_);
    // A null array unbinds the whole range. Slots past the eighth are dropped: first 6 with count
    // 4 fills only 6 and 7.
    for (uint32_t i = 0; i < count && first + i < 8; i++) bound_.views[first + i] = views ? views[i] : nullptr;
}
void FakeD3dDevice::set_ps_samplers(uint32_t first, uint32_t count, plat_d3d_sampler* const* samplers) {
    note(SET_SAMPLERS, "set_ps_samplers " + std::to_string(first) + " " + std::to_string(count));
    std::lock_guard<std::mutex> lock(mu_);
    for (uint32_t i = 0; i < count && first + i < 8; i++)
        bound_.samplers[first + i] = samplers ? samplers[i] : nullptr;
}

void FakeD3dDevice::set_vs_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) {
    note(SET_VS_VIEWS, "set_vs_views " + std::to_string(first) + " " + std::to_string(count));
    std::lock_guard<std::mutex> lock(mu_);
    for (uint32_t i = 0; i < count && first + i < 16; i++) bound_.vs_views[first + i] = views ? views[i] : nullptr;
}
void FakeD3dDevice::set_vertex_buffers(uint32_t first, uint32_t count, plat_d3d_buffer* const* buffers,
                                       const uint32_t* strides, const uint32_t* offsets) {
    note(SET_VERTEX_BUFFERS, "set_vertex_buffers " + std::to_string(first) + " " + std::to_string(count));
    std::lock_guard<std::mutex> lock(mu_);
    // Buffers, strides and offsets may each be null on their own, which clears just that part of
    // the range.
    for (uint32_t i = 0; i < count && first + i < 4; i++) {
        bound_.vertex_buffers[first + i] = buffers ? buffers[i] : nullptr;
        bound_.strides[first + i] = strides ? strides[i] : 0;
        bound_.offsets[first + i] = offsets ? offsets[i] : 0;
    }
}
void FakeD3dDevice::set_index_buffer(plat_d3d_buffer* buffer, uint32_t format, uint32_t offset) {
    note(SET_INDEX_BUFFER, "set_index_buffer " + hex(buffer) + " " + std::to_string(format) + " " +
                               std::to_string(offset));
    std::lock_guard<std::mutex> lock(mu_);
    bound_.index_buffer = buffer;
    bound_.index_format = format;
    bound_.index_offset = offset;
}
void* FakeD3dDevice::map_buffer(plat_d3d_buffer* buffer, uint32_t mode) {
    const char* how = mode == PLAT_D3D_MAP_WRITE_DISCARD        ? " discard"
                      : mode == PLAT_D3D_MAP_WRITE_NO_OVERWRITE ? " no-overwrite"
                                                                : " other";
    note(MAP_BUFFER, "map_buffer " + hex(buffer) + how);
    if (!buffer || fail[MAP_BUFFER]) return nullptr;
    auto& b = static_cast<FakeBuffer*>(buffer)->payload;
    // As the real device: only dynamic buffers the processor may write, in
    // the two write modes, one map at a time.
    if (b.desc.usage != PLAT_D3D_USAGE_DYNAMIC || !(b.desc.cpu_access & PLAT_D3D_CPU_ACCESS_WRITE) || b.mapped ||
        (mode != PLAT_D3D_MAP_WRITE_DISCARD && mode != PLAT_D3D_MAP_WRITE_NO_OVERWRITE))
        return nullptr;
    // Marked twice: the flag on the buffer refuses a second map, and the address in mapped_ lets
    // record_indexed spot a draw that reads the buffer before it is unmapped. The pointer returned
    // leads straight into the buffer's bytes, so writes show at once, and a discard leaves the old
    // contents in place.
    b.mapped = true;
    std::lock_guard<std::mutex> lock(mu_);
    mapped_.insert(buffer);
    return b.bytes.data();
}
void FakeD3dDevice::unmap_buffer(plat_d3d_buffer* buffer) {
    note(UNMAP_BUFFER, "unmap_buffer " + hex(buffer));
    if (!buffer) return;
    static_cast<FakeBuffer*>(buffer)->payload.mapped = false;
    std::lock_guard<std::mutex> lock(mu_);
    mapped_.erase(buffer);
}

void FakeD3dDevice::update_buffer(plat_d3d_buffer* buffer, const void* data) {
    note(UPDATE, "update_buffer");
    if (!buffer || !data) return;
    auto* b = static_cast<FakeBuffer*>(buffer);
    // Replaces the whole buffer, so data must hold as many bytes as the buffer was created with.
    memcpy(b->payload.bytes.data(), data, b->payload.bytes.size());
}

void FakeD3dDevice::update_texture(plat_d3d_texture* texture, uint32_t level, const plat_d3d_rect* rect,
                                   const void* data, uint32_t pitch) {
    note(UPDATE_TEXTURE, "update_texture " + hex(texture) + " level " + std::to_string(level));
    if (!texture || !data) return;
    Texture& t = texture_of(texture);
    if (level >= t.levels.size()) return;
    const bool bc = t.desc.format == PLAT_DXGI_FORMAT_BC7_UNORM;
    plat_d3d_rect r = rect ? *rect : plat_d3d_rect{0, 0, t.level_width(level), t.level_height(level)};
    if (r.right > t.level_width(level) || r.bottom > t.level_height(level) || r.left >= r.right ||
        r.top >= r.bottom)
        return;  // the real device ignores such a box too
    // A BC7 box is copied in whole blocks. One from 4,4 to 10,10 covers block rows 1 and 2, and in
    // each of them 32 bytes (2 blocks) starting 16 bytes in. data begins at the box's own corner,
    // so its rows count from row_first.
    const uint32_t unit = bc ? 16 : 4, cell = bc ? 4 : 1;
    const uint32_t row_first = r.top / cell, row_end = (r.bottom + cell - 1) / cell;
    const size_t bytes = size_t{(r.right - r.left + cell - 1) / cell} * unit;
    auto* src = static_cast<const uint8_t*>(data);
    for (uint32_t row = row_first; row < row_end; row++)
        memcpy(t.levels[level].data() + size_t{row} * t.row_bytes(level) + size_t{r.left / cell} * unit,
               src + size_t{row - row_first} * pitch, bytes);
}

void FakeD3dDevice::copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) {
    note(COPY_TEXTURE, "copy_texture " + hex(dst) + " " + hex(src));
    if (!dst || !src) return;
    Texture& d = texture_of(dst);
    const Texture& s = texture_of(src);
    // Only the sizes of the top level are compared. The levels are copied together, so dst ends
    // with as many of them as src.
    if (d.desc.width != s.desc.width || d.desc.height != s.desc.height) return;
    d.levels = s.levels;
}

void FakeD3dDevice::copy_region(plat_d3d_texture* dst, uint32_t x, uint32_t y, plat_d3d_texture* src,
                                const plat_d3d_rect& r) {
    note(COPY_REGION, "copy_region " + hex(dst) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                          hex(src) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                          std::to_string(r.right) + "," + std::to_string(r.bottom));
    if (!dst || !src) return;
    Texture& d = texture_of(dst);
    const Texture& s = texture_of(src);
    if (d.levels.empty() || s.levels.empty()) return;
    // A box that is empty or reaches outside either texture copies nothing, though the call stays
    // in the log.
    if (r.right > s.desc.width || r.bottom > s.desc.height || r.left >= r.right || r.top >= r.bottom) return;
    if (x + (r.right - r.left) > d.desc.width || y + (r.bottom - r.top) > d.desc.height) return;
    for (uint32_t row = r.top; row < r.bottom; row++)
        for (uint32_t col = r.left; col < r.right; col++)
            d.set_texel(x + col - r.left, y + row - r.top, s.texel(col, row));
}

void FakeD3dDevice::resolve(plat_d3d_texture* dst, plat_d3d_texture* src, uint32_t format) {
    note(RESOLVE, "resolve " + hex(dst) + " " + hex(src) + " " + std::to_string(format));
    if (!dst || !src) return;
    // No samples are averaged: a texture keeps one value per texel whatever its sample count, so a
    // resolve is a copy of level 0. The format goes into the log only.
    Texture& d = texture_of(dst);
    const Texture& s = texture_of(src);
    if (d.desc.width == s.desc.width && d.desc.height == s.desc.height && !s.levels.empty() && !d.levels.empty())
        d.levels[0] = s.levels[0];
}

void FakeD3dDevice::clear_target(plat_d3d_rtv* rtv, const float rgba[4]) {
    note(CLEAR_TARGET, "clear_target " + hex(rtv) + " " + num(rgba[0]) + "," + num(rgba[1]) + "," +
                           num(rgba[2]) + "," + num(rgba[3]));
    if (!rtv) return;
    Texture& t = texture_of(view_of(rtv).texture);
    if (t.levels.empty()) return;
    // Alpha goes into the top byte, then red, green and blue: 1, 0.5, 0, 1 becomes 0xFFFF8000.
    // draw() packs its clear colour in the same order.
    const uint32_t v = channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
    for (uint32_t y = 0; y < t.desc.height; y++)
        for (uint32_t x = 0; x < t.desc.width; x++) t.set_texel(x, y, v);
}

void FakeD3dDevice::clear_depth(plat_d3d_dsv* dsv, uint32_t flags, float depth, uint8_t stencil) {
    note(CLEAR_DEPTH, "clear_depth " + hex(dsv) + " " + std::to_string(flags) + " " + num(depth) + " " +
                          std::to_string(stencil));
    if (!dsv) return;
    Texture& t = texture_of(view_of(dsv).texture);
    if (t.levels.empty()) return;
    // Done in double because 16777215.5 has no float value: a float sum would round to 16777216
    // and carry into the stencil byte. Depth 1 gives 0xFFFFFF, 0.5 gives 0x800000.
    const double clamped = depth < 0 ? 0.0 : depth > 1 ? 1.0 : depth;
    const uint32_t d = static_cast<uint32_t>(clamped * 16777215.0 + 0.5);
    for (uint32_t y = 0; y < t.desc.height; y++)
        for (uint32_t x = 0; x < t.desc.width; x++) {
            // Depth fills the low 24 bits and stencil the top 8; each flag replaces its own part
            // and leaves the other.
            uint32_t v = t.texel(x, y);
            if (flags & PLAT_D3D_CLEAR_DEPTH) v = (v & 0xFF000000u) | d;
            if (flags & PLAT_D3D_CLEAR_STENCIL) v = (v & 0x00FFFFFFu) | uint32_t{stencil} << 24;
            t.set_texel(x, y, v);
        }
}

namespace {

// Takes the text up to the first bar, where the compiler puts the entry name. A text with no bar
// is returned whole, and a container that does not check out gives an empty name, which matches
// none of the shaders draw() knows.
std::string entry_of(const std::vector<uint8_t>& code) {
    const std::string text = fake_dxbc_text(code);
    return text.substr(0, text.find('|'));
}

}  // namespace

// Records the draw, then carries it out only if it has three vertices and its pixel shader is
// ps_clear or ps_copy, writing level 0 of the bound target. The work after the record uses a copy
// of the bindings, so the lock is not held during the texel loops.
void FakeD3dDevice::draw(uint32_t vertices, uint32_t first) {
    note(DRAW, "draw " + std::to_string(vertices));
    Bound b;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Draw d{bound_, vertices, first, {}};
        // The bytes of the pixel constant buffers are kept with the draw, since a later update or
        // map could change them before the draw is looked at.
        for (int slot = 0; slot < 4; slot++)
            if (bound_.ps_constants[slot]) d.ps_constants[slot] = buffer_of(bound_.ps_constants[slot]).bytes;
        draws_.push_back(std::move(d));
        b = bound_;
    }
    // The full-target triangles of clears and copies are carried out (nearest
    // texel, no blending; the write mask and the scissor of a bound state hold).
    if (!b.rtv || !b.ps || !b.vs || vertices != 3) return;
    const std::string ps = entry_of(code_of(b.ps)), vs = entry_of(code_of(b.vs));
    Texture& target = texture_of(view_of(b.rtv).texture);
    if (target.levels.empty()) return;
    // Slot 2 carries the inputs of these shaders and must hold at least 16 bytes: the clear colour
    // for the pixel shader; for the vertex shader the scale in v[0] and v[1] and the offset in
    // v[2] and v[3]. An unbound slot leaves zeros, so a copy then reads a single source texel
    // throughout.
    float c[4] = {};
    if (b.ps_constants[2]) memcpy(c, buffer_of(b.ps_constants[2]).bytes.data(), sizeof c);
    float v[4] = {};
    if (b.vs_constants[2]) memcpy(v, buffer_of(b.vs_constants[2]).bytes.data(), sizeof v);
    const Texture* source = nullptr;
    if (ps == "ps_copy") {
        if (!b.views[0] || (vs != "vs_present" && vs != "vs_blit")) return;
        source = &texture_of(view_of(b.views[0]).texture);
        if (source->levels.empty()) return;
    } else if (ps != "ps_clear") {
        return;
    }
    uint32_t mask = 15;
    if (b.blend) mask = desc_of(b.blend).write_mask;
    int32_t x0 = static_cast<int32_t>(b.viewport[0]), y0 = static_cast<int32_t>(b.viewport[1]);
    int32_t x1 = x0 + static_cast<int32_t>(b.viewport[2]), y1 = y0 + static_cast<int32_t>(b.viewport[3]);
    if (b.raster && desc_of(b.raster).scissor) {
        x0 = std::max<int32_t>(x0, static_cast<int32_t>(b.scissor.left));
        y0 = std::max<int32_t>(y0, static_cast<int32_t>(b.scissor.top));
        x1 = std::min<int32_t>(x1, static_cast<int32_t>(b.scissor.right));
        y1 = std::min<int32_t>(y1, static_cast<int32_t>(b.scissor.bottom));
    }
    // The area is cut to the target here and to zero where the loops start, because texel access
    // checks no bounds. An area wholly outside runs no iterations.
    x1 = std::min<int32_t>(x1, static_cast<int32_t>(target.desc.width));
    y1 = std::min<int32_t>(y1, static_cast<int32_t>(target.desc.height));
    // Collects the bits of channels the mask shuts off; mask bits 1, 2, 4 and 8 are red, green,
    // blue and alpha. Mask 7 gives 0xFF000000, so 0xFFAABBCC written over 0x11223344 leaves
    // 0x11AABBCC.
    const uint32_t keep = (mask & 1 ? 0 : 0x00FF0000u) | (mask & 2 ? 0 : 0x0000FF00u) | (mask & 4 ? 0 : 0x000000FFu) |
                          (mask & 8 ? 0 : 0xFF000000u);
    const uint32_t colour = channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
    for (int32_t y = std::max(y0, 0); y < y1; y++)
        for (int32_t x = std::max(x0, 0); x < x1; x++) {
            uint32_t out = colour;
            if (source) {
                // The added 0.5 samples at the pixel centre: with a viewport 4 wide at 0, a source
                // 2 wide and scale 1, x = 1 gives 0.375 and source column 0, x = 2 gives 0.625 and
                // column 1.
                const float px = (static_cast<float>(x) - b.viewport[0] + 0.5f) / b.viewport[2];
                const float py = (static_cast<float>(y) - b.viewport[1] + 0.5f) / b.viewport[3];
                // vs_present uses the scale alone; vs_blit adds the offset, which lets it read
                // from a part of the source.
                const float u = (vs == "vs_blit" ? v[2] : 0) + px * v[0];
                const float w = (vs == "vs_blit" ? v[3] : 0) + py * v[1];
                int32_t sx = static_cast<int32_t>(u * static_cast<float>(source->desc.width));
                int32_t sy = static_cast<int32_t>(w * static_cast<float>(source->desc.height));
                // A coordinate of 1 or more would land past the last texel, so it is held at the
                // edge.
                sx = std::clamp<int32_t>(sx, 0, static_cast<int32_t>(source->desc.width) - 1);
                sy = std::clamp<int32_t>(sy, 0, static_cast<int32_t>(source->desc.height) - 1);
                out = source->texel(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
            }
            const uint32_t old = target.texel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            target.set_texel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), (out & ~keep) | (old & keep));
        }
}

// Keeps an indexed draw for draws() and writes no pixels. instances is 0 for a plain draw_indexed,
// which tells it from an instanced draw of 1.
void FakeD3dDevice::record_indexed(uint32_t indices, uint32_t instances, uint32_t first_index, int32_t base_vertex,
                                   uint32_t first_instance) {
    std::lock_guard<std::mutex> lock(mu_);
    Draw d{bound_, 0, 0, {}};
    for (int slot = 0; slot < 4; slot++)
        if (bound_.ps_constants[slot]) d.ps_constants[slot] = buffer_of(bound_.ps_constants[slot]).bytes;
    d.indexed = true;
    d.indices = indices;
    d.instances = instances;
    d.first_index = first_index;
    d.base_vertex = base_vertex;
    d.first_instance = first_instance;
    // Bound objects may have been released (the device keeps them alive):
    // only the addresses are compared.
    auto mapped = [&](const void* b) { return b && mapped_.count(b) != 0; };
    // Set if the index buffer or one of the vertex buffers is still mapped at this moment;
    // constant buffers and views are not looked at.
    d.reads_mapped = mapped(bound_.index_buffer);
    for (plat_d3d_buffer* b : bound_.vertex_buffers) d.reads_mapped |= mapped(b);
    draws_.push_back(std::move(d));
}
void FakeD3dDevice::draw_indexed(uint32_t indices, uint32_t first_index, int32_t base_vertex) {
    note(DRAW_INDEXED, "draw_indexed " + std::to_string(indices) + " " + std::to_string(first_index) + " " +
                           std::to_string(base_vertex));
    record_indexed(indices, 0, first_index, base_vertex, 0);
}
void FakeD3dDevice::draw_indexed_instanced(uint32_t indices, uint32_t instances, uint32_t first_index,
                                           int32_t base_vertex, uint32_t first_instance) {
    note(DRAW_INDEXED, "draw_indexed_instanced " + std::to_string(indices) + " " + std::to_string(instances) + " " +
                           std::to_string(first_index) + " " + std::to_string(base_vertex) + " " +
                           std::to_string(first_instance));
    record_indexed(indices, instances, first_index, base_vertex, first_instance);
}

bool FakeD3dDevice::map_read(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) {
    note(MAP, "map_read " + hex(texture));
    if (!texture || fail[MAP]) return false;
    Texture& t = texture_of(texture);
    // Only a staging texture with read access and kept bytes can be read, one map at a time. The
    // caller gets a pointer into level 0 itself, not a copy, with the packed row size as pitch.
    if (t.desc.usage != PLAT_D3D_USAGE_STAGING || !(t.desc.cpu_access & PLAT_D3D_CPU_ACCESS_READ) || t.mapped ||
        t.levels.empty())
        return false;
    t.mapped = true;
    *data = t.levels[0].data();
    *pitch = t.row_bytes(0);
    return true;
}
void FakeD3dDevice::unmap(plat_d3d_texture* texture) {
    note(UNMAP, "unmap " + hex(texture));
    if (texture) texture_of(texture).mapped = false;
}
void FakeD3dDevice::generate_mips(plat_d3d_srv* view) {
    // The call is only logged; the lower levels keep their bytes.
    note(GENERATE_MIPS, "generate_mips " + hex(view));
}
void FakeD3dDevice::flush() {
    note(FLUSH, "flush");
}

uint32_t FakeD3dDevice::create_occlusion_query(plat_d3d_query** out) {
    // Creation, begin and end all count under QUERY, so one full query adds 3, and fail_after for
    // this kind is measured against that sum.
    return make(QUERY, "create_occlusion_query", QueryState{}, out);
}
void FakeD3dDevice::begin_query(plat_d3d_query* query) {
    note(QUERY, "begin_query");
    static_cast<FakeQuery*>(query)->payload = QueryState{};
}
void FakeD3dDevice::end_query(plat_d3d_query* query) {
    note(QUERY, "end_query");
    // The sample count is taken from query_samples here, so changing that later does not alter a
    // query already ended.
    static_cast<FakeQuery*>(query)->payload = QueryState{true, query_samples.load()};
}
bool FakeD3dDevice::query_samples_now(plat_d3d_query* query, uint64_t* samples) {
    const QueryState& q = static_cast<FakeQuery*>(query)->payload;
    // queries_known can hold back the answer of an ended query, like a device whose result is not
    // ready yet. On false the caller's samples stay untouched.
    if (!q.ended || !queries_known.load()) return false;
    *samples = q.samples;
    return true;
}

FakeD3dDevice::Texture& FakeD3dDevice::texture_of(plat_d3d_texture* t) {
    // A live reference into the object, good only until its last release; the other accessors work
    // the same way.
    return static_cast<FakeTexture*>(t)->payload;
}
const FakeD3dDevice::View& FakeD3dDevice::view_of(plat_d3d_rtv* v) {
    return static_cast<FakeRtv*>(v)->payload;
}
const FakeD3dDevice::View& FakeD3dDevice::view_of(plat_d3d_dsv* v) {
    return static_cast<FakeDsv*>(v)->payload;
}
const FakeD3dDevice::View& FakeD3dDevice::view_of(plat_d3d_srv* v) {
    return static_cast<FakeSrv*>(v)->payload;
}
const plat_d3d_sampler_desc& FakeD3dDevice::desc_of(plat_d3d_sampler* s) {
    return static_cast<FakeSampler*>(s)->payload;
}
const plat_d3d_blend_desc& FakeD3dDevice::desc_of(plat_d3d_blend_state* s) {
    return static_cast<FakeBlend*>(s)->payload;
}
const plat_d3d_depth_desc& FakeD3dDevice::desc_of(plat_d3d_depth_state* s) {
    return static_cast<FakeDepth*>(s)->payload;
}
const plat_d3d_raster_desc& FakeD3dDevice::desc_of(plat_d3d_raster_state* s) {
    return static_cast<FakeRaster*>(s)->payload;
}
void FakeD3dDevice::clear_log() {
    std::lock_guard<std::mutex> lock(mu_);
    // Counts, recorded draws and the number of live objects stay as they are.
    log_.clear();
}
FakeD3dDevice::Bound FakeD3dDevice::bound() const {
    std::lock_guard<std::mutex> lock(mu_);
    return bound_;
}
void FakeD3dDevice::set_bound(const Bound& bound) {
    std::lock_guard<std::mutex> lock(mu_);
    // Replaces the whole record of bindings at once, with no count or log line.
    bound_ = bound;
}
std::vector<FakeD3dDevice::Draw> FakeD3dDevice::draws() const {
    std::lock_guard<std::mutex> lock(mu_);
    return draws_;
}

const std::vector<uint8_t>& FakeD3dDevice::code_of(plat_d3d_vertex_shader* s) {
    return static_cast<FakeVs*>(s)->payload;
}
const std::vector<uint8_t>& FakeD3dDevice::code_of(plat_d3d_pixel_shader* s) {
    return static_cast<FakePs*>(s)->payload;
}
const FakeD3dDevice::Layout& FakeD3dDevice::layout_of(plat_d3d_input_layout* l) {
    return static_cast<FakeLayout*>(l)->payload;
}
const FakeD3dDevice::Buffer& FakeD3dDevice::buffer_of(plat_d3d_buffer* b) {
    return static_cast<FakeBuffer*>(b)->payload;
}

int FakeD3dDevice::count(Kind k) const {
    std::lock_guard<std::mutex> lock(mu_);
    return counts_[k];
}
std::vector<std::string> FakeD3dDevice::log() const {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
}
void FakeD3dDevice::add_ref(plat_d3d_texture* texture) {
    // One more release() is then needed before the texture is freed.
    ++static_cast<FakeTexture*>(texture)->refs;
}

int FakeD3dDevice::live() const {
    std::lock_guard<std::mutex> lock(mu_);
    // Objects made and not yet fully released, so 0 after teardown means that none leaked.
    return live_;
}

}  // namespace vavodo_test
