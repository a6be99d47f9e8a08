// The library and render-core calls of the full-screen passes faked in one
// place: each call becomes one line of text in call order (render states,
// cull, vertex shader, texture binds, render target, frame-buffer headers,
// draws), and the draws keep their vertices.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "guest/core/core_recorders.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class ScreenPassFakes {
public:
    static constexpr uint32_t kReset = 0x000E1DE0, kCull = 0x00114F20, kVertexShader = 0x000E2000,
                              kSetTexture = 0x00117AD0, kTarget = 0x000E0490, kShownHeader = 0x000E0500,
                              kDrawnHeader = 0x000E0560;

    // Made after the fixture's set-up, which clears the overrides.
    ScreenPassFakes()
        : reset_(kReset, 0),
          cull_(kCull, 4),
          vs_(kVertexShader, 0),
          texture_(kSetTexture, 8),
          target_(kTarget, 0),
          shown_(kShownHeader, 0),
          drawn_(kDrawnHeader, 0) {
        vs_.args(1);
        target_.args(2);
        shown_.args(1);
        drawn_.args(1);
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const OrderedCall& o : calls_in_order({&reset_, &states_.fake(), &cull_, &vs_, &texture_, &target_, &shown_,
                                                    &drawn_, &draws_.fake()})) {
            char line[80];
            const FakeCall& c = o.call;
            switch (o.address) {
            case kReset: snprintf(line, sizeof line, "reset"); break;
            case 0x00114AF0: snprintf(line, sizeof line, "state %X = %X", c.ecx, c.edx); break;
            case kCull: snprintf(line, sizeof line, "cull %X", c.arg(0)); break;
            case kVertexShader: snprintf(line, sizeof line, "shader %u", c.arg(0)); break;
            case kSetTexture: snprintf(line, sizeof line, "texture %u, %X", c.arg(0), c.arg(1)); break;
            case kTarget: snprintf(line, sizeof line, "target %X, %X", c.arg(0), c.arg(1)); break;
            case kShownHeader: snprintf(line, sizeof line, "shown header %X", c.arg(0)); break;
            case kDrawnHeader: snprintf(line, sizeof line, "drawn header %X", c.arg(0)); break;
            default: snprintf(line, sizeof line, "draw %u, %u, %u", c.arg(0), c.arg(1), c.arg(3)); break;
            }
            out.push_back(line);
        }
        return out;
    }
    const std::vector<RecordedDraw>& draws() const { return draws_.draws; }
    const FakeFn& texture() const { return texture_; }
    const FakeFn& shown_header() const { return shown_; }
    const FakeFn& drawn_header() const { return drawn_; }
    const FakeFn& draw_fake() { return draws_.fake(); }

private:
    FakeFn reset_, cull_, vs_, texture_, target_, shown_, drawn_;
    mutable StateRecorder states_;
    mutable DrawRecorder draws_;
};

}  // namespace vavodo_test
