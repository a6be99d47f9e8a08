// A recording stand-in for the host's Direct3D 11 device and HLSL compiler
// (platform/d3d11_host.h). Every created object is a copy of its
// description; every call is logged and counted; each kind of call can be
// told to fail. All calls are thread-safe.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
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
    enum Kind { VS, PS, LAYOUT, BUFFER, UPDATE, KINDS };
    struct Layout {
        std::vector<plat_d3d_input_element> elements;
        std::vector<std::string> semantics;  // the names the elements point at
        std::vector<uint8_t> code;
    };
    struct Buffer {
        plat_d3d_buffer_desc desc;
        std::vector<uint8_t> bytes;
    };
    // The result code each kind of call fails with; 0 = it succeeds.
    uint32_t fail[KINDS] = {};

    ~FakeD3dDevice() override;
    uint32_t create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) override;
    uint32_t create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) override;
    uint32_t create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                 size_t size, plat_d3d_input_layout** out) override;
    uint32_t create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) override;
    void update_buffer(plat_d3d_buffer* buffer, const void* data) override;

    // The descriptions behind handles this device made.
    static const std::vector<uint8_t>& code_of(plat_d3d_vertex_shader* s);
    static const std::vector<uint8_t>& code_of(plat_d3d_pixel_shader* s);
    static const Layout& layout_of(plat_d3d_input_layout* l);
    static const Buffer& buffer_of(plat_d3d_buffer* b);

    int count(Kind k) const;
    std::vector<std::string> log() const;
    // Objects made and not yet released.
    int live() const;

    void note(Kind k, const std::string& line);
    void released();

private:
    mutable std::mutex mu_;
    int counts_[KINDS] = {};
    std::vector<std::string> log_;
    int live_ = 0;
};

}  // namespace vavodo_test
