// The menus' sounds as the game's sound call hears them: a fake of the call
// (guest 0xC3640) that keeps each cue with its pan. The move sound is cue
// 2717 on the left then 2718 on the right; the select sound 2717 alone.
// Made in a test's set-up, after the guest machine's (which clears overrides).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "support/fake_fn.h"

namespace vavodo_test {

class MenuSounds {
public:
    MenuSounds() : fake_(std::make_unique<FakeFn>(0x000C3640, 0)) { fake_->args(6); }
    // Every cue with its pan, in order.
    std::vector<std::pair<uint32_t, float>> cues() const {
        std::vector<std::pair<uint32_t, float>> out;
        for (const FakeCall& c : fake_->recorded()) {
            float pan = 0;
            const uint32_t bits = c.arg(3);
            std::memcpy(&pan, &bits, sizeof pan);
            out.push_back({c.arg(0), pan});
        }
        return out;
    }
    int moves() const { return count(2718); }
    int selects() const { return count(2717) - count(2718); }
    void clear() { fake_->calls.clear(); }
    const FakeFn& fake() const { return *fake_; }

private:
    int count(uint32_t cue) const {
        int n = 0;
        for (const FakeCall& c : fake_->recorded()) n += c.arg(0) == cue ? 1 : 0;
        return n;
    }
    std::unique_ptr<FakeFn> fake_;
};

}  // namespace vavodo_test
