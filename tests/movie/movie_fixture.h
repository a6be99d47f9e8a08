// The movie device's resources over the recording fakes: a fake device and
// the fake of what the movie device asks beyond it, installed in the device
// record for the test's length; and a whole device created on them, with the
// recording compiler (no disk cache) behind its shaders.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "gpu/shader_cache.h"
#include "movie/d3d8_device.h"
#include "platform/d3d11_movie.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "support/d3d11_movie_fake.h"
#include "support/test_files.h"

// Builds the fakes under the movie device's tests and takes them down again. MovieResources merely
// points g_device_state at two fakes; MovieDevice installs host callbacks, a shader compiler and a
// log file, and a test then calls create() to run the device code on them. Draws land in
// MovieFakeDevice, which copies the bound buffers before passing the draw on. Much of this hangs
// on globals, so TearDown has to undo what SetUp installed, with the device released first while
// its callbacks are still in place.
class MovieResources : public testing::Test {
protected:
    void SetUp() override {
        g_device_state.device = &fake;
        g_device_state.movie = &movie;
    }
    void TearDown() override {
        g_device_state.device = nullptr;
        g_device_state.movie = nullptr;
    }
    int live() const { return fake.live() + movie.live(); }

    vavodo_test::FakeD3dDevice fake;
    // Built from &fake, so fake must stay declared above it.
    vavodo_test::FakeMovieD3d movie{&fake};
};

// The fake device, also keeping the vertex and index bytes each draw read:
// the buffers of a draw may be gone right after it.
class MovieFakeDevice : public vavodo_test::FakeD3dDevice {
public:
    // Holds whole buffers, not just the range drawn; first and base_vertex are recorded but not
    // applied, so a test adds them itself.
    struct Read {
        std::vector<uint8_t> vertices;
        uint32_t stride = 0, offset = 0;
        std::vector<uint8_t> indices;
        uint32_t index_format = 0;
        uint32_t count = 0, first = 0;
        int32_t base_vertex = 0;
    };
    std::vector<Read> reads;

    void draw(uint32_t vertices, uint32_t first) override {
        capture(vertices, first, 0);
        FakeD3dDevice::draw(vertices, first);
    }
    void draw_indexed(uint32_t indices, uint32_t first_index, int32_t base_vertex) override {
        capture(indices, first_index, base_vertex);
        FakeD3dDevice::draw_indexed(indices, first_index, base_vertex);
    }
    // Entry i of a read's vertices as a 32-bit word, at the bound offset.
    static uint32_t vertex_word(const Read& r, uint32_t i) {
        // With offset 32 and stride 16, entry 2 starts at byte 64. Nothing checks the range: i has
        // to lie inside the captured bytes.
        uint32_t v = 0;
        std::memcpy(&v, r.vertices.data() + r.offset + size_t{i} * r.stride, 4);
        return v;
    }
    static uint32_t index_at(const Read& r, uint32_t i) {
        uint32_t v = 0;
        // A 16-bit index fills the low half of the zeroed word: entry 3 is read from byte 6, or
        // from byte 12 with 32-bit indices.
        std::memcpy(&v, r.indices.data() + size_t{i} * (r.index_format == PLAT_DXGI_FORMAT_R32_UINT ? 4 : 2),
                    r.index_format == PLAT_DXGI_FORMAT_R32_UINT ? 4 : 2);
        return v;
    }

private:
    void capture(uint32_t count, uint32_t first, int32_t base_vertex) {
        const Bound b = bound();
        Read r;
        // Vertices come from slot 0 alone; an unbound buffer leaves its vector empty.
        if (b.vertex_buffers[0]) r.vertices = buffer_of(b.vertex_buffers[0]).bytes;
        r.stride = b.strides[0];
        r.offset = b.offsets[0];
        if (b.index_buffer) r.indices = buffer_of(b.index_buffer).bytes;
        r.index_format = b.index_format;
        r.count = count;
        r.first = first;
        r.base_vertex = base_vertex;
        reads.push_back(std::move(r));
    }
};

class MovieDevice : public testing::Test {
public:
    // The host callbacks capture nothing, so they find the running fixture here; SetUp must set it
    // before any of them is called.
    static MovieDevice*& current() {
        static MovieDevice* m;
        return m;
    }
    static inline uint64_t s_now;
    static uint64_t now() { return s_now; }

    void SetUp() override {
        current() = this;
        d3d8_device_host h{};
        // The value 1 just has to differ from null; the open callback ignores it.
        h.library = [] { return current()->has_library ? reinterpret_cast<plat_library*>(1) : nullptr; };
        h.open = [](plat_library*, const plat_d3d_movie_swap_desc& d, plat_d3d_device** device,
                    plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
            return current()->movie.open_device(d, device, chain, ops);
        };
        h.close = [](plat_d3d_device* device, plat_d3d_movie_ops* ops) { current()->movie.close_device(device, ops); };
        h.pump = [] {
            // A waiting quit is reported once: the flag is cleared as it is read.
            const bool q = current()->quit_waiting;
            current()->quit_waiting = false;
            return q;
        };
        d3d8_set_device_host_for_tests(&h);
        // A compiler without D3DCreateBlob: nothing is read from or written
        // to a cache folder.
        compiler.libraries = {{"d3dcompiler_47.dll", {true, true, false}}};
        shader_cache_reset_for_tests();
        gpu_set_hlsl_for_tests(&compiler);
        d3d8_ClearQuitRequest();
        g_d3d8_stats = d3d8_statistics{};
        log_ = tmpfile();
        mk_dbg_tee = log_;
    }
    void TearDown() override {
        // Release until the count reaches zero, in case a test leaves extra references; skipped
        // when no device is up.
        if (g_device_initialized) {
            while (dev_Release(&g_device) > 0) {
            }
        }
        // Detach the log before closing it, so that later output does not go to a closed file.
        mk_dbg_tee = nullptr;
        fclose(log_);
        mk_clock_override_for_tests(nullptr);
        d3d8_set_device_host_for_tests(nullptr);
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
    }
    static d3d8_present_parameters params(uint32_t width, uint32_t height, uint32_t count) {
        d3d8_present_parameters p{};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = 7;
        p.BackBufferCount = count;
        p.Windowed = 1;
        return p;
    }
    uint32_t create(d3d8_present_parameters* p, uintptr_t focus = 0x1234) {
        d3d8_device_object* out = nullptr;
        return d3d8_CreateDevice(xbox_Direct3DCreate8(0), 0, 0, focus, 0, p, &out);
    }
    uint32_t create() {
        d3d8_present_parameters p = params(640, 480, 1);
        return create(&p);
    }
    // Gives everything logged since SetUp, so lines of earlier draws are found too.
    std::string log() { return vavodo_test::read_from_start(log_); }
    int live() const { return fake.live() + movie.live(); }

    MovieFakeDevice fake;
    vavodo_test::FakeMovieD3d movie{&fake};
    vavodo_test::FakeHlslCompiler compiler;
    bool has_library = true;
    bool quit_waiting = false;
    FILE* log_ = nullptr;
};
