// A scripted stand-in for the device's DXGI factory and its swap chains
// (platform/d3d11_host.h): each step answers as the test sets it, and every
// call is recorded. Back buffers are textures of the fake device, so draws
// into them can be read. Header only; render thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/d3d11_host.h"
#include "support/d3d11_fake.h"

namespace d3d_test {

// Answers the DXGI calls from scripted fields and keeps a record of them in call order. open()
// hands out a Factory for the FakeDxgi that current() points to, and the factory hands out Chains;
// both hold a plain pointer back to that object, so it has to outlive them. The script is read at
// the moment of each call, so a test can change an answer between two calls. Presents go only into
// their own list, while a creation leaves its description in creations and "create" in calls.
class FakeDxgi {
public:
    // The script.
    uint32_t open_code = 0;        // non-zero: the device has no factory
    bool tearing = true;           // the factory's tearing answer
    bool has_output = true;        // the window's output has a DXGI 1.6 interface
    plat_dxgi_output_hdr output{0, 0.0f};
    std::deque<uint32_t> create_codes;  // one per creation, front first; 0 when empty
    uint32_t resize_code = 0;
    uint32_t back_buffer_code = 0;
    uint32_t color_space_code = 0;  // PLAT_E_NOINTERFACE: no DXGI 1.4 interface
    // One code is used up per present, front first, and an empty queue answers 0: {0, 5} lets the
    // first present through, fails the second with 5 and lets the third through.
    std::deque<uint32_t> present_codes;

    // What happened.
    std::vector<plat_dxgi_swap_desc> creations;  // every attempt
    std::vector<std::string> calls;
    struct Present {
        uint32_t sync, flags;
    };
    std::vector<Present> presents;
    int live_chains = 0;
    // back_buffer() uses this without a check, so set it before a back buffer is asked for, unless
    // back_buffer_code makes the call fail first.
    vavodo_test::FakeD3dDevice* device = nullptr;

    // Returns a reference, so a test assigns its own object through it. The pointer starts null
    // and open() follows it unchecked, so set it before the first open.
    static FakeDxgi*& current() {
        static FakeDxgi* f;
        return f;
    }
    static uint32_t open(plat_d3d_device*, plat_dxgi_factory** out) {
        FakeDxgi* me = current();
        me->calls.push_back("factory");
        if (me->open_code) return *out = nullptr, me->open_code;
        *out = new Factory(me);
        return 0;
    }

    struct Chain final : plat_dxgi_swap_chain {
        FakeDxgi* owner;
        plat_dxgi_swap_desc desc;
        explicit Chain(FakeDxgi* o, const plat_dxgi_swap_desc& d) : owner(o), desc(d) { owner->live_chains++; }
        void release() override {
            owner->live_chains--;
            owner->calls.push_back("release chain");
            delete this;
        }
        // The size changes only on success: after a refused resize, back_buffer() still makes
        // textures of the old size. The call is recorded either way.
        uint32_t resize_buffers(uint32_t width, uint32_t height, uint32_t flags) override {
            owner->calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height) + " flags " +
                                   std::to_string(flags));
            if (owner->resize_code) return owner->resize_code;
            desc.width = width;
            desc.height = height;
            return 0;
        }
        uint32_t back_buffer(plat_d3d_texture** out) override {
            owner->calls.push_back("back buffer");
            *out = nullptr;
            if (owner->back_buffer_code) return owner->back_buffer_code;
            // Made afresh on each call from the chain's present size and format, so a resize shows
            // in the next back buffer.
            plat_d3d_texture_desc t{desc.width, desc.height, 1, 1, desc.format, 1, 0,
                                    PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
            return owner->device->create_texture(t, nullptr, out);
        }
        uint32_t present(uint32_t sync, uint32_t flags) override {
            owner->presents.push_back({sync, flags});
            if (owner->present_codes.empty()) return 0;
            const uint32_t c = owner->present_codes.front();
            owner->present_codes.pop_front();
            return c;
        }
        uint32_t set_color_space(uint32_t space) override {
            owner->calls.push_back("color space " + std::to_string(space));
            return owner->color_space_code;
        }
    };

    struct Factory final : plat_dxgi_factory {
        FakeDxgi* owner;
        explicit Factory(FakeDxgi* o) : owner(o) {}
        void release() override {
            owner->calls.push_back("release factory");
            delete this;
        }
        bool tearing_supported() override {
            owner->calls.push_back("tearing?");
            return owner->tearing;
        }
        // On false the caller's structure is left as it was.
        bool window_output(uintptr_t, plat_dxgi_output_hdr* out) override {
            owner->calls.push_back("output");
            if (!owner->has_output) return false;
            *out = owner->output;
            return true;
        }
        uint32_t create_swap_chain(const plat_dxgi_swap_desc& d, plat_dxgi_swap_chain** out) override {
            owner->creations.push_back(d);
            owner->calls.push_back("create");
            uint32_t code = 0;
            if (!owner->create_codes.empty()) {
                // With {5, 0} the first creation returns 5 and a null chain, leaving live_chains
                // alone, and the second returns 0 with a live chain.
                code = owner->create_codes.front();
                owner->create_codes.pop_front();
            }
            *out = code ? nullptr : new Chain(owner, d);
            return code;
        }
        uint32_t leave_window_alone(uintptr_t window) override {
            owner->calls.push_back("leave window " + std::to_string(window));
            return 0;
        }
    };
};

}  // namespace d3d_test
