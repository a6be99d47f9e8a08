// The view routines the portal walk calls, faked as one set: the portal
// view build, the view copy, the eye and corner getters (eye at the origin,
// corners at (0.3, 0.4, 1)), the clipper (scripted per triangle by its
// second vertex; unscripted triangles pass whole), the draw-list record,
// the view narrowing (each narrowed view tagged 1001, 1002, ...) and the
// update; optionally the render record fill, the tree draw and the contact
// test. Views carry their identity word at +0x100.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "world_bench.h"

namespace vavodo_test {

// Each fake stands at a guest routine's address and either records its arguments or answers from a
// script. Tests fill clips, contact_portals and on_tree, call install(), run the guest code and
// then read the recorded vectors. Narrowing writes a new tag into a view, copying carries it
// along, and the tree draw and draw list report it, which shows which narrowed view reached each
// area. The fakes' bodies capture this object, so it must stay at the same address while they are
// installed.
class PortalViewFakes {
public:
    // The tag lies inside the copied bytes, so a copied view keeps the identity of its source.
    static constexpr uint32_t kViewBytes = 0x6F0, kTag = 0x100;

    struct Draw {
        uint32_t area, view_tag;
        bool operator==(const Draw& o) const { return area == o.area && view_tag == o.view_tag; }
    };
    // The first four fields are raw argument words, so float arguments have to be compared by
    // their bits.
    struct Narrow {
        uint32_t fov, aspect, near, far, n;
        std::vector<Vec4> polygon;
    };
    // A false option installs no fake at that address; the matching pointer stays null.
    struct Options {
        bool fill = true, tree = true, contact = true;
    };

    void install(const Options& o) {
        auto make = [](uint32_t a, uint32_t pops) { return std::make_unique<FakeFn>(a, pops); };
        build_ = make(0x0004F330, 0);
        // On 32-bit Windows fs:[0] points to the newest exception registration record. The word at
        // +8, after the link and the handler, is where MSVC C++ frames keep their unwind state, so
        // this captures the caller's state during the build.
        build_->body([this](const FakeCall&) { state_in_build_.push_back(rd32(rd32(g_fs_base) + 8)); });
        copy_ = make(0x00025180, 4);
        copy_->body([](const FakeCall& c) {
            vavodo_copy_in(c.ecx, vavodo_host(c.arg(0)), kViewBytes);
            g_eax = c.ecx;
        });
        if (o.fill) {
            fill_ = make(0x00022BD0, 0);
            // The one argument is declared here while the pop count is 0, since the caller removes
            // it from the stack.
            fill_->args(1);
        }
        if (o.tree) {
            tree_ = make(0x000485D0, 16);
            tree_->body([this](const FakeCall& c) {
                draws.push_back({c.arg(0), rd32(c.arg(1) + kTag)});
                if (on_tree) on_tree(c);
            });
        }
        eye_ = make(0x0004E790, 4);
        eye_->body([](const FakeCall& c) {
            store(c.arg(0), {0.0f, 0.0f, 0.0f, 1.0f});
            g_eax = c.arg(0);
        });
        corners_ = make(0x0004ECB0, 4);
        corners_->body([](const FakeCall& c) {
            // All eight corners are the same point, so the caller's buffer must hold 128 bytes
            // whichever corner it reads.
            for (uint32_t k = 0; k < 8; k++) store(c.arg(0) + 16 * k, {0.3f, 0.4f, 1.0f, 1.0f});
            g_eax = c.arg(0);
        });
        if (o.contact) {
            contact_ = make(0x00043610, 4);
            contact_->body([this](const FakeCall& c) {
                query_radius.push_back({rdf(c.arg(0) + 0x30), rdf(c.arg(0) + 0x34)});
                // Only bit 0 is added to the query's word at +0x6C; bits set by earlier portals
                // remain.
                if (contact_portals.count(c.ecx)) wr32(c.arg(0) + 0x6C, rd32(c.arg(0) + 0x6C) | 1);
            });
        }
        clip_ = make(0x0004EC00, 12);
        clip_->body([this](const FakeCall& c) {
            // The flag is noted before it is set to 1, so a caller that reuses the byte without
            // clearing it shows up as false on the next call.
            flag_clear.push_back(rd8(c.arg(2)) == 0);
            wr8(c.arg(2), 1);
            // Vertices are 16 bytes apart, so +16 is the second one. The lookup compares floats
            // exactly: a script's key must equal the value the guest computed, not just come
            // close.
            const auto key = std::make_tuple(rdf(c.arg(1) + 16), rdf(c.arg(1) + 20), rdf(c.arg(1) + 24));
            clipped.push_back(key);
            const auto s = clips.find(key);
            if (s == clips.end()) {
                g_eax = 3;
                return;
            }
            // The scripted polygon overwrites the triangle in place, so the caller's buffer needs
            // room for any extra vertices. A script of four points returns 4; one of two points
            // still writes both but returns 0, meaning nothing is left.
            for (size_t k = 0; k < s->second.size(); k++) store(c.arg(1) + 16 * static_cast<uint32_t>(k), s->second[k]);
            g_eax = s->second.size() < 3 ? 0 : static_cast<uint32_t>(s->second.size());
        });
        list_ = make(0x0004EC90, 4);
        list_->body([this](const FakeCall& c) { listed.push_back({c.arg(0), rd32(c.ecx + kTag)}); });
        narrow_ = make(0x0004E8E0, 28);
        narrow_->body([this](const FakeCall& c) {
            Narrow n{c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), {}};
            // The points are copied out during the call, so the record stays valid if the caller
            // reuses its buffer.
            for (uint32_t k = 0; k < c.arg(4); k++) n.polygon.push_back(load(c.arg(5) + 16 * k));
            narrowed.push_back(n);
            // The count is taken after the push, so the first narrowed view gets 1001.
            wr32(c.ecx + kTag, 1000 + static_cast<uint32_t>(narrowed.size()));
        });
        update_ = make(0x0004F310, 0);
    }
    // Resetting a pointer that was never set does nothing, so skipped options need no check.
    // Records and scripts are kept, and a later install() adds to the same vectors.
    void uninstall() {
        for (auto* f : {&build_, &copy_, &fill_, &tree_, &eye_, &corners_, &contact_, &clip_, &list_, &narrow_, &update_})
            f->reset();
    }

    static void store(uint32_t a, const Vec4& v) { wrf(a, v.x), wrf(a + 4, v.y), wrf(a + 8, v.z), wrf(a + 12, v.w); }
    static Vec4 load(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}; }

    std::vector<Draw> draws, listed;
    std::vector<Narrow> narrowed;
    // Runs parallel to clipped: entry k of both belongs to the same clipper call.
    std::vector<bool> flag_clear;
    std::vector<std::pair<float, float>> query_radius;
    std::set<uint32_t> contact_portals;
    std::map<std::tuple<float, float, float>, std::vector<Vec4>> clips;
    std::vector<std::tuple<float, float, float>> clipped;  // each clipped triangle's second vertex
    std::vector<uint32_t> state_in_build_;
    std::function<void(const FakeCall&)> on_tree;  // runs after a tree draw is recorded
    std::unique_ptr<FakeFn> build_, copy_, fill_, tree_, eye_, corners_, contact_, clip_, list_, narrow_, update_;
};

// Lets a failed gtest comparison print the area and tag instead of raw bytes.
inline std::ostream& operator<<(std::ostream& o, const PortalViewFakes::Draw& d) {
    return o << "{" << d.area << ", " << d.view_tag << "}";
}

}  // namespace vavodo_test
