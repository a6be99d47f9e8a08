// The cameras' test bench: cameras built through the real initialise and
// set-type, the type parameter table and both jump tables planted with
// their targets permuted, recording fakes at every behaviour handler, and
// the player and view words.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "guest/cameras/camera.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace cameras_test {

using namespace vavodo_test;
using namespace cameras;

// The list cases in type order and the handlers each appends.
struct TypeList {
    uint32_t case_address;
    std::vector<uint32_t> handlers;
};


// The case planted for type t: the list of type kPermutation(t).
inline uint32_t permuted_type(uint32_t t) { return (5 * t + 3) % 22; }
// The type whose planted case builds the list of type k.
inline uint32_t type_with_list(uint32_t k) {
    uint32_t t = 0;
    while (permuted_type(t) != k) t++;
    return t;
}


// A word of the planted parameter block of type t.
inline uint32_t param_word(uint32_t type, uint32_t w) { return 0x51000000u + 0x100u * type + w; }

inline float as_float(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

struct Vec4 {
    float x, y, z, w;
};
inline void put_vec(uint32_t at, Vec4 v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
    wrf(at + 12, v.w);
}
inline Vec4 get_vec(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }
inline bool operator==(Vec4 a, Vec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A stand-in for the path's curve point (out, j, t), ecx the length table:
// the straight line from control point j + 1 to j + 2.
inline void straight_curve_point(const FakeCall& c) {
    const uint32_t points = rd32(c.ecx + PathTable::kPointsAt);
    const int32_t j = int32_t(c.arg(1));
    const float t = std::bit_cast<float>(c.arg(2));
    const Vec4 a = get_vec(points + 16 * (j + 1)), b = get_vec(points + 16 * (j + 2));
    put_vec(c.arg(0), {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1});
    g_eax = c.arg(0);
}

// One call a behaviour handler received: its inputs by value.
struct HandlerCall {
    uint32_t handler, entry;
    Vec4 eye, target;
    uint32_t out_eye, out_target;
    float dt;
    uint32_t camera;
};

class CameraBench : public GuestCodeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plants the parameter table, both jump tables and the player word.
    void plant_tables();
    // Initialises and types a camera through the real routines.
    void make_camera(uint32_t camera, uint32_t type);
    void set_type(uint32_t camera, uint32_t type);
    // Runs the list walk; returns the final eye and target.
    std::pair<Vec4, Vec4> walk(uint32_t camera, Vec4 eye, Vec4 target, float dt);
    std::vector<uint32_t> list_of(uint32_t camera) const;

    // Scripts a handler: the outputs it writes (none when empty) and its al.
    struct Script {
        uint8_t al = 0;
        bool write_eye = false, write_target = false;
        Vec4 eye{}, target{};
    };
    void script(uint32_t handler, std::function<Script(const HandlerCall&)> fn) { scripts_[handler] = std::move(fn); }

    std::vector<HandlerCall> handler_calls;
    uint32_t player = 0;
    // Handlers left to their own code (set before SetUp runs).
    std::vector<uint32_t> real_handlers;

private:
    std::vector<std::unique_ptr<FakeFn>> handlers_;
    std::map<uint32_t, std::function<Script(const HandlerCall&)>> scripts_;
};


// Definitions.


inline const std::vector<TypeList>& type_lists() {
    static const std::vector<TypeList> lists = {
        {0x00060AE2, {0x00063230, 0x000661F0, 0x000662B0, 0x00063770, 0x000660F0, 0x000635D0, 0x00063360, 0x00063860, 0x00066780}},
        {0x00060B3D, {0x00063230, 0x00063C30, 0x000641A0, 0x00064EF0, 0x00065020, 0x000670E0, 0x00066780}},
        {0x00060B84, {0x00063230, 0x000662B0, 0x000661F0, 0x00063BC0, 0x00066780}},
        {0x00060BB7, {0x00063230, 0x000661F0, 0x000662B0, 0x00063AE0, 0x000648B0, 0x00066780}},
        {0x00060BF4, {0x00063C30, 0x00063C90}},
        {0x00060C09, {0x00063230, 0x00063CF0, 0x00066780}},
        {0x00060C28, {0x00063DB0}},
        {0x00060C33, {0x00066370, 0x00066780}},
        {0x00060C48, {0x00063AE0, 0x00064610, 0x00063AE0, 0x000648B0, 0x00066780}},
        {0x00060C7B, {0x00064610, 0x00063BC0, 0x000648B0, 0x00066780}},
        {0x00060CA4, {0x00063E90}},
        {0x00060CAF, {0x00063AE0, 0x000648B0, 0x00063230, 0x000661F0, 0x000662B0, 0x00063770, 0x000660F0, 0x00065170, 0x000635D0, 0x00066780}},
        {0x00060D14, {0x00066580, 0x00066780}},
        {0x00060D29, {0x00063230, 0x00066780, 0x000657E0}},
        {0x00060D48, {0x00065920, 0x00065920, 0x00066780, 0x000648B0}},
        {0x00060D71, {0x00067340, 0x00067340, 0x00066780, 0x000648B0}},
        {0x00060D9A, {0x000640D0}},
        {0x00060DA5, {0x00064C10}},
        {0x00060DB0, {0x00064D40}},
        {0x00060DBB, {0x00065270}},
        {0x00060DC6, {0x000654A0}},
        {0x00060DD1, {0x000655F0}},
    };
    return lists;
}

inline std::vector<uint32_t> handler_addresses() {
    std::vector<uint32_t> all;
    for (const TypeList& l : type_lists())
        for (uint32_t h : l.handlers)
            if (std::find(all.begin(), all.end(), h) == all.end()) all.push_back(h);
    return all;
}

inline const std::array<uint32_t, 12> kPlantedActions = {0x00060148, 0x000600D0, 0x0006015C, 0x00060105, 0x00060152, 0x000600F0,
                                                  0x000600F0, 0x00060105, 0x000600D0, 0x00060152, 0x0006015C, 0x00060148};

inline void CameraBench::SetUp() {
    GuestCodeTest::SetUp();
    for (uint32_t h : handler_addresses()) {
        if (std::find(real_handlers.begin(), real_handlers.end(), h) != real_handlers.end()) continue;
        auto fake = std::make_unique<FakeFn>(h, 0);
        fake->args(HandlerArgs::kCount).body([this, h](const FakeCall& c) {
            HandlerCall call{h, c.ecx, get_vec(c.arg(0)), get_vec(c.arg(1)), c.arg(2), c.arg(3),
                             std::bit_cast<float>(c.arg(4)), c.arg(5)};
            handler_calls.push_back(call);
            Script s;
            auto it = scripts_.find(h);
            if (it != scripts_.end()) s = it->second(call);
            if (s.write_eye) put_vec(call.out_eye, s.eye);
            if (s.write_target) put_vec(call.out_target, s.target);
            g_eax = (g_eax & 0xFFFFFF00u) | s.al;
        });
        handlers_.push_back(std::move(fake));
    }
    plant_tables();
}

inline void CameraBench::TearDown() {
    handlers_.clear();
    GuestCodeTest::TearDown();
}

inline void CameraBench::plant_tables() {
    for (uint32_t t = 0; t < 22; t++) {
        for (uint32_t w = 0; w < kTypeParamBytes / 4; w++) ImagePlanter().u32(kTypeParamTable + kTypeParamBytes * t + 4 * w, param_word(t, w));
        ImagePlanter().u32(kListCaseTable + 4 * t, type_lists()[permuted_type(t)].case_address);
    }
    for (uint32_t i = 0; i < 12; i++) ImagePlanter().u32(kPhaseActionTable + 4 * i, kPlantedActions[i]);
    player = heap(0x600, 16);
    ImagePlanter().u32(kPlayerWord, player);
    wr32(player + 0x494, heap(0x100, 16));  // the member whose +0x98 names the phase object (none)
}

inline void CameraBench::make_camera(uint32_t camera, uint32_t type) {
    GuestCall(0x00060A00).ecx(camera).pops(0).result(Result::Eax).run();
    set_type(camera, type);
}

inline void CameraBench::set_type(uint32_t camera, uint32_t type) {
    GuestCall(0x00060E40).ecx(camera).args({type}).pops(4).result(Result::None).run();
}

inline std::pair<Vec4, Vec4> CameraBench::walk(uint32_t camera, Vec4 eye, Vec4 target, float dt) {
    const uint32_t out = heap(32, 16);
    auto b = [](float f) { return std::bit_cast<uint32_t>(f); };
    GuestCallResult r = GuestCall(0x000607C0)
                            .ecx(camera)
                            .args({b(eye.x), b(eye.y), b(eye.z), b(eye.w), b(target.x), b(target.y), b(target.z), b(target.w),
                                   out, out + 16, b(dt)})
                            .pops(44)
                            .result(Result::Al)
                            .run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    return {get_vec(out), get_vec(out + 16)};
}

inline std::vector<uint32_t> CameraBench::list_of(uint32_t camera) const {
    std::vector<uint32_t> list;
    const uint32_t n = rd32(camera + Camera::kBehaviourCount);
    for (uint32_t i = 0; i < n && i < Behaviour::kMax; i++) list.push_back(rd32(behaviour_entry(camera, i) + Behaviour::kHandler));
    return list;
}

}  // namespace cameras_test
