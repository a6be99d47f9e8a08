#include "d3d11_fake.h"

#include <chrono>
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

uint64_t fnv64(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

constexpr size_t kHeader = 32;  // magic, checksum, version, size, chunk count
constexpr size_t kChunk = kHeader + 4;

template <class Handle, class Payload>
struct FakeObject final : Handle {
    FakeD3dDevice* owner;
    Payload payload;
    FakeObject(FakeD3dDevice* o, Payload p) : owner(o), payload(std::move(p)) {}
    void release() override {
        owner->released();
        delete this;
    }
};
using FakeVs = FakeObject<plat_d3d_vertex_shader, std::vector<uint8_t>>;
using FakePs = FakeObject<plat_d3d_pixel_shader, std::vector<uint8_t>>;
using FakeLayout = FakeObject<plat_d3d_input_layout, FakeD3dDevice::Layout>;
using FakeBuffer = FakeObject<plat_d3d_buffer, FakeD3dDevice::Buffer>;

}  // namespace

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
    const uint64_t h = fnv64(b.data() + 20, b.size() - 20);
    memcpy(b.data() + 4, &h, 8);
    memcpy(b.data() + 12, &h, 8);
    return b;
}

bool fake_dxbc_checksum_ok(const uint8_t* p, size_t n) {
    if (n < kChunk + 8 || memcmp(p, "DXBC", 4) != 0) return false;
    const uint64_t h = fnv64(p + 20, n - 20);
    return memcmp(p + 4, &h, 8) == 0 && memcmp(p + 12, &h, 8) == 0;
}

std::string fake_dxbc_text(const std::vector<uint8_t>& b) {
    if (!fake_dxbc_checksum_ok(b.data(), b.size()) || memcmp(b.data() + kChunk, "TEXT", 4) != 0) return {};
    const uint32_t n = get32(b.data() + kChunk + 4);
    if (kChunk + 8 + n != b.size()) return {};
    return std::string(reinterpret_cast<const char*>(b.data()) + kChunk + 8, n);
}

// --- compiler ------------------------------------------------------------------

plat_hlsl_library FakeHlslCompiler::load(const char* name) {
    std::lock_guard<std::mutex> lock(mu_);
    loads_.push_back(name);
    auto it = libraries.find(name);
    if (it == libraries.end() || !it->second.loaded) return {false, false, false};
    compile_known_ = it->second.has_compile;
    return it->second;
}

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

FakeD3dDevice::~FakeD3dDevice() = default;

void FakeD3dDevice::note(Kind k, const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    counts_[k]++;
    log_.push_back(line);
}
void FakeD3dDevice::released() {
    std::lock_guard<std::mutex> lock(mu_);
    live_--;
    log_.push_back("release");
}

uint32_t FakeD3dDevice::create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) {
    note(VS, "create_vertex_shader " + std::to_string(size));
    *out = nullptr;
    if (fail[VS]) return fail[VS];
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    auto p = static_cast<const uint8_t*>(code);
    *out = new FakeVs(this, std::vector<uint8_t>(p, p + size));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) {
    note(PS, "create_pixel_shader " + std::to_string(size));
    *out = nullptr;
    if (fail[PS]) return fail[PS];
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    auto p = static_cast<const uint8_t*>(code);
    *out = new FakePs(this, std::vector<uint8_t>(p, p + size));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                            size_t size, plat_d3d_input_layout** out) {
    note(LAYOUT, "create_input_layout " + std::to_string(count));
    *out = nullptr;
    if (fail[LAYOUT]) return fail[LAYOUT];
    if (!fake_dxbc_checksum_ok(static_cast<const uint8_t*>(code), size)) return PLAT_D3D_E_INVALIDARG;
    Layout l;
    l.elements.assign(elements, elements + count);
    for (const auto& e : l.elements) l.semantics.push_back(e.semantic ? e.semantic : "");
    auto p = static_cast<const uint8_t*>(code);
    l.code.assign(p, p + size);
    auto* made = new FakeLayout(this, std::move(l));
    for (uint32_t i = 0; i < count; i++) made->payload.elements[i].semantic = made->payload.semantics[i].c_str();
    *out = made;
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

uint32_t FakeD3dDevice::create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) {
    note(BUFFER, "create_buffer " + std::to_string(desc.size));
    *out = nullptr;
    if (fail[BUFFER]) return fail[BUFFER];
    Buffer b{desc, std::vector<uint8_t>(desc.size)};
    if (initial) memcpy(b.bytes.data(), initial, desc.size);
    *out = new FakeBuffer(this, std::move(b));
    std::lock_guard<std::mutex> lock(mu_);
    live_++;
    return 0;
}

void FakeD3dDevice::update_buffer(plat_d3d_buffer* buffer, const void* data) {
    note(UPDATE, "update_buffer");
    auto* b = static_cast<FakeBuffer*>(buffer);
    memcpy(b->payload.bytes.data(), data, b->payload.bytes.size());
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
int FakeD3dDevice::live() const {
    std::lock_guard<std::mutex> lock(mu_);
    return live_;
}

}  // namespace vavodo_test
