// The bone palette pass: the entries against a reference product, the
// image's constant vectors, the blend fraction, the once-per-update cache,
// the palette-only mode, the events of step 10, the look-at point (a part
// number outside the palette keeps it) and the attachments; the stale-only
// pass and the one-entry identity.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;

namespace VAVODO_TEST_FILE {

const float kBias = 1024.0f;  // planted for 2^32

struct Mat {
    double c[16];
};
Mat identity_mat() {
    Mat r{};
    for (int i = 0; i < 4; i++) r.c[5 * i] = 1;
    return r;
}
Mat translation_mat(double x, double y, double z) {
    Mat r = identity_mat();
    r.c[12] = x;
    r.c[13] = y;
    r.c[14] = z;
    return r;
}
Mat mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r.c[4 * i + j] += a.c[4 * i + k] * b.c[4 * k + j];
    return r;
}
// The rotation matrix of a unit quaternion in the pass's layout.
Mat rotation_mat(double x, double y, double z, double w) {
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    x /= n, y /= n, z /= n, w /= n;
    return {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0,  //
             2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0,  //
             2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0,  //
             0, 0, 0, 1}};
}
void put_mat(uint32_t p, const Mat& m) {
    for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, static_cast<float>(m.c[i]));
}
Mat get_mat(uint32_t p) {
    Mat r;
    for (uint32_t i = 0; i < 16; i++) r.c[i] = rdf(p + 4 * i);
    return r;
}
void expect_near(const Mat& got, const Mat& want, double tolerance = 2e-5) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got.c[i], want.c[i], tolerance) << "cell " << i;
}

class BonePalette : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x170628, kBias);
        bench_ = std::make_unique<ModelBench>(heap(0x8000), 0x8000);
        vectors_ = bench_->palette_vectors();
        AnimationSetPlan own;
        own.parts = 3;
        own.chunks = {{8, {2}}};
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        const AnimationSet& s = bench_->own();
        for (uint32_t p = 0; p < 3; p++) {
            put_mat(s.part_records + 128 * p + 0x40, translation_mat(1.0 + p, 0.5 * p, 0));
            put_mat(s.part_records + 128 * p, translation_mat(-1.0 - p, -0.5 * p, 0));
            wr8(s.parent_slots + p, static_cast<uint8_t>(p));  // a chain from the root
        }
        model_ = bench_->bare_model();
        node_ = bench_->bare_node(model_);
        palette_ = heap(64 * 4, 128);
        wr32(model_ + m::kPalette, palette_);
        table_ = heap(8 * 3);
        wr32(model_ + m::kSamplers, table_);
        wr32(model_ + m::kMode, 1);
        wr32(model_ + m::kBlendElapsed, 25);
        wr32(model_ + m::kBlendLength, 100);
        world_ = heap(64, 16);
        put_mat(world_, translation_mat(0, 0, 100));
        parts_ = 3;

        rotation_ = std::make_unique<FakeFn>(0, 0);
        translation_ = std::make_unique<FakeFn>(0, 0);
        for (uint32_t p = 0; p < 3; p++) {
            FakeVtable(table_).slot(8 * p, *rotation_);
            FakeVtable(table_).slot(8 * p + 4, *translation_);
        }
        rotation_->args(6).body([this](const FakeCall& c) {
            EXPECT_EQ(rd32(anim::globals::kPaletteBuilt), palette_);
            put_anim_vec4(c.arg(0), q_.at(c.arg(2)));
            g_eax = c.arg(0);
        });
        translation_->args(6).body([this](const FakeCall& c) {
            const AnimVec4 t = t_.at(c.arg(2));
            wrf(c.arg(0), t.x);
            wrf(c.arg(0) + 4, t.y);
            wrf(c.arg(0) + 8, t.z);
            g_eax = c.arg(0);
        });
        count_ = std::make_unique<FakeFn>(0x000253B0, 0);
        count_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(parts_); });
        records_ = std::make_unique<FakeFn>(0x000253D0, 0);
        records_->returns_eax(bench_->own().part_records);
        parents_ = std::make_unique<FakeFn>(0x000253E0, 0);
        parents_->returns_eax(bench_->own().parent_slots);
        chunks_ = std::make_unique<FakeFn>(0x00025450, 8);
        chunks_->body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 8u);
            const uint32_t chunk = bench_->own().chunk(8);
            wr32(c.arg(1), rd32(chunk));
            g_eax = chunk + 4;
        });
        bounds_ = std::make_unique<FakeFn>(0x00028BB0, 8);
        poses_ = std::make_unique<FakeFn>(0x00028C30, 8);
        contacts_ = std::make_unique<FakeFn>(0x0002A8C0, 8);
        marks_ = std::make_unique<FakeFn>(0x0002AD40, 20);
        point_ = std::make_unique<FakeFn>(0x0002F710, 8);
        point_->body([](const FakeCall& c) {
            const uint32_t mtx = c.ecx, in = c.arg(1), out = c.arg(0);
            for (uint32_t j = 0; j < 4; j++) {
                float r = rdf(mtx + 48 + 4 * j);
                for (uint32_t k = 0; k < 3; k++) r += rdf(in + 4 * k) * rdf(mtx + 16 * k + 4 * j);
                wrf(out + 4 * j, r);
            }
            g_eax = out;
        });
        line_ = std::make_unique<FakeFn>(0x0004EC10, 12);
        line_->body([this](const FakeCall& c) {
            lines_.push_back({get_anim_vec4(c.arg(0)), get_anim_vec4(c.arg(1)), get_anim_vec4(c.arg(2))});
        });
        slot_ = std::make_unique<FakeFn>(0x000261B0, 4);
        slot_->body([this](const FakeCall& c) { g_eax = anim::node::attachment(node_, c.arg(0)); });
        attach_ = std::make_unique<FakeFn>(0x00025FE0, 8);
        attach_->body([this](const FakeCall& c) { attached_.push_back({c.arg(0), get_mat(c.arg(1))}); });
        begin_ = std::make_unique<FakeFn>(0x000E6080, 0);
        phase_ = std::make_unique<FakeFn>(0x000E60B0, 0);
        phase_->args(1);
        end_ = std::make_unique<FakeFn>(0x000E6AC0, 0);
        library_ = std::make_unique<LibraryFakes>();
        put_anim_vec4(model_ + m::kLookAtPoint, {-5, -5, -5, -5});
    }

    uint32_t pass(uint32_t switch_word = 0, uint32_t world = 0) {
        return GuestCall(0x0002CA60)
            .ecx(model_)
            .args({world ? world : world_, switch_word})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    Mat expected_entry(uint32_t p, const Mat& parent) const {
        const AnimVec4 q = q_[p], t = t_[p];
        Mat r = translation_mat(-1.0 - p, -0.5 * p, 0);
        r = mul(r, rotation_mat(q.x, q.y, q.z, q.w));
        r = mul(r, translation_mat(t.x, t.y, t.z));
        r = mul(r, translation_mat(1.0 + p, 0.5 * p, 0));
        return mul(r, parent);
    }

    struct Line {
        AnimVec4 from, to, colour;
    };
    std::unique_ptr<ModelBench> bench_;
    uint32_t vectors_ = 0, model_ = 0, node_ = 0, palette_ = 0, table_ = 0, world_ = 0;
    int32_t parts_ = 3;
    std::vector<AnimVec4> q_ = {{0, 0, 0.6f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0.28f, 0, 0.96f}};
    std::vector<AnimVec4> t_ = {{1, 2, 3, 0}, {0, -1, 0.5f, 0}, {4, 0, 0, 0}};
    std::vector<Line> lines_;
    std::vector<std::pair<uint32_t, Mat>> attached_;
    std::unique_ptr<FakeFn> rotation_, translation_, count_, records_, parents_, chunks_, bounds_, poses_, contacts_,
        marks_, point_, line_, slot_, attach_, begin_, phase_, end_;
    std::unique_ptr<LibraryFakes> library_;
};

TEST_F(BonePalette, PosesEveryPartUnderItsParent) {
    EXPECT_EQ(pass(), palette_);
    expect_near(get_mat(palette_), identity_mat(), 0);
    Mat parent = identity_mat();
    for (uint32_t p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        parent = expected_entry(p, parent);
        expect_near(get_mat(palette_ + 64 * (p + 1)), parent);
    }
    ASSERT_EQ(rotation_->calls.size(), 3u);
    for (uint32_t p = 0; p < 3; p++) {
        for (const FakeFn* f : {rotation_.get(), translation_.get()}) {
            const FakeCall& c = f->calls[p];
            EXPECT_EQ(c.arg(1), model_);
            EXPECT_EQ(c.arg(2), p);
            EXPECT_EQ(c.arg(3), model_ + m::kLayerA);
            EXPECT_EQ(c.arg(4), model_ + m::kLayerB);
            EXPECT_EQ(std::bit_cast<float>(c.arg(5)), 0.25f);
        }
    }
    EXPECT_LT(rotation_->calls[0].seq, translation_->calls[0].seq);
    EXPECT_EQ(rd8(model_ + m::kPoseValid), 1u);
    EXPECT_EQ(rd32(model_ + m::kPaletteWorld), world_);
    EXPECT_EQ(phase_->calls.at(0).arg(0), 13u);
    EXPECT_EQ(end_->calls.size(), 1u);
}

TEST_F(BonePalette, ParentSlotZeroIsTheRoot) {
    wr8(bench_->own().parent_slots + 2, 0);
    pass();
    expect_near(get_mat(palette_ + 64 * 3), expected_entry(2, identity_mat()));
}

TEST_F(BonePalette, ScaledQuaternionGivesTheSameEntry) {
    pass();
    const Mat first = get_mat(palette_ + 64);
    q_[0] = {0, 0, 0.6f * 3, 0.8f * 3};
    wr8(model_ + m::kPoseValid, 0);
    pass();
    expect_near(get_mat(palette_ + 64), first, 1e-6);
}

TEST_F(BonePalette, ConstantVectorsComeFromTheImage) {
    // q the identity, rest matrices identity, root parent: P[1] = Q x T.
    const uint32_t rec = bench_->own().part_records;
    put_mat(rec, identity_mat());
    put_mat(rec + 0x40, identity_mat());
    wr8(bench_->own().parent_slots, 0);
    parts_ = 1;
    q_[0] = {0, 0, 0, 1};
    t_[0] = {1, 2, 3, 0};
    const float rows[12] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 4, 0};
    for (uint32_t i = 0; i < 12; i++) wrf(vectors_ + 4 * i, rows[i]);
    put_anim_vec4(vectors_ + 0x40, {2, 0, 0, 0});
    put_anim_vec4(vectors_ + 0x50, {3, 5, 0, 0});
    put_anim_vec4(vectors_ + 0x60, {0, 0, 0, 7});
    put_anim_vec4(vectors_ + 0x70, {9, 0, 0, 0});
    pass();
    const Mat want = {{1, 0, 0, 0, 0, 0.75, 0, 0, 0, 0, 20, 0, 7, 14, 21, 63}};
    expect_near(get_mat(palette_ + 64), want, 0);
}

TEST_F(BonePalette, BlendFraction) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        uint32_t elapsed, length;
        float fraction;  // NaN: not a number
    } cases[] = {
        {"a quarter", 25, 100, 0.25f},
        {"bit 31 converted with the planted bias", 0x80000000u + 256, 1024, float((-2147483648.0 + 256 + kBias) / 1024)},
        {"length 0", 5, 0, inf},
        {"nothing over nothing", 0, 0, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rotation_->calls.clear();
        wr8(model_ + m::kPoseValid, 0);
        wr32(model_ + m::kBlendElapsed, c.elapsed);
        wr32(model_ + m::kBlendLength, c.length);
        pass();
        const float got = std::bit_cast<float>(rotation_->calls.at(0).arg(5));
        if (std::isnan(c.fraction)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.fraction);
        }
    }
}

TEST_F(BonePalette, SecondCallInTheUpdateReusesThePalette) {
    pass();
    const Mat first = get_mat(palette_ + 64 * 3);
    q_[2] = {1, 0, 0, 0};
    const uint32_t other = heap(64, 16);
    wr32(anim::globals::kPaletteBuilt, 0);
    EXPECT_EQ(pass(0, other), palette_);
    EXPECT_EQ(rd32(model_ + m::kPaletteWorld), other);
    EXPECT_EQ(pass(1, world_), palette_);
    EXPECT_EQ(rd32(model_ + m::kPaletteWorld), other);  // the palette-only call leaves it
    expect_near(get_mat(palette_ + 64 * 3), first, 0);
    EXPECT_EQ(rotation_->calls.size(), 3u);
    EXPECT_EQ(bounds_->calls.size(), 1u);
    EXPECT_EQ(end_->calls.size(), 3u);
}

TEST_F(BonePalette, PaletteOnlyFirstCall) {
    wr8(anim::globals::kLookAtSwitch, 1);
    wr32(node_ + anim::node::kAttachmentCount, 1);
    wr32(model_ + m::kPaletteWorld, 0x1234);
    pass(0xFFFFFF01);
    EXPECT_EQ(rotation_->calls.size(), 3u);
    EXPECT_EQ(rd32(model_ + m::kPaletteWorld), 0x1234u);
    EXPECT_TRUE(bounds_->calls.empty());
    EXPECT_TRUE(chunks_->calls.empty());
    EXPECT_TRUE(attach_->calls.empty());
    EXPECT_EQ(rd8(model_ + m::kPoseValid), 1u);
    // Only the switch's low byte counts.
    wr8(model_ + m::kPoseValid, 0);
    pass(0x100);
    EXPECT_EQ(bounds_->calls.size(), 1u);
}

TEST_F(BonePalette, EventsByLayerMode) {
    struct Case {
        uint32_t mode;
        size_t calls;
        uint32_t layer;
    } cases[] = {{0, 0, 0}, {1, 1, m::kLayerA}, {2, 1, m::kLayerB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (FakeFn* f : {bounds_.get(), poses_.get(), contacts_.get(), marks_.get()}) f->calls.clear();
        wr8(model_ + m::kPoseValid, 0);
        wr32(model_ + m::kMode, c.mode);
        for (uint32_t layer : {m::kLayerA, m::kLayerB}) {
            wr32(model_ + layer + l::kAnimation, layer);
            wr32(model_ + layer + l::kPrevious, layer + 1);
            wr32(model_ + layer + l::kCurrent, layer + 2);
        }
        pass();
        const size_t three = c.mode == 0 ? 0 : 1;
        EXPECT_EQ(bounds_->calls.size(), three);
        EXPECT_EQ(poses_->calls.size(), three);
        EXPECT_EQ(contacts_->calls.size(), three);
        ASSERT_EQ(marks_->calls.size(), c.calls);
        if (three) {
            EXPECT_LT(bounds_->calls[0].seq, poses_->calls[0].seq);
            EXPECT_LT(poses_->calls[0].seq, contacts_->calls[0].seq);
            for (const FakeFn* f : {bounds_.get(), poses_.get(), contacts_.get()}) {
                EXPECT_EQ(f->calls[0].arg(0), palette_);
                EXPECT_EQ(f->calls[0].arg(1), world_);
            }
        }
        if (c.calls) {
            const FakeCall& k = marks_->calls[0];
            EXPECT_EQ(k.arg(0), palette_);
            EXPECT_EQ(k.arg(1), c.layer);
            EXPECT_EQ(k.arg(2), c.layer + 1);
            EXPECT_EQ(k.arg(3), c.layer + 2);
            EXPECT_EQ(k.arg(4), world_);
        }
    }
}

TEST_F(BonePalette, NoPartsIsTheRootAlone) {
    for (int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        parts_ = n;
        wr8(model_ + m::kPoseValid, 0);
        wr32(node_ + anim::node::kAttachmentCount, 1);
        wr16(anim::node::attachment(node_, 0) + anim::attachment::kId, 0);
        wr8(anim::globals::kLookAtSwitch, 1);
        pass();
        expect_near(get_mat(palette_), identity_mat(), 0);
        EXPECT_TRUE(rotation_->calls.empty());
        EXPECT_FALSE(bounds_->calls.empty());
        EXPECT_TRUE(attach_->calls.empty());
        EXPECT_EQ(get_anim_vec4(model_ + m::kLookAtPoint).x, -5.0f);
    }
}

TEST_F(BonePalette, AttachmentsFollowTheirParts) {
    const int16_t parts[] = {-1, 3, 2, 0, 5};
    for (uint32_t i = 0; i < 5; i++) wr16(anim::node::attachment(node_, i) + anim::attachment::kId, uint16_t(parts[i]));
    wr32(node_ + anim::node::kAttachmentCount, 4);  // the fifth is past the count
    pass();
    ASSERT_EQ(attached_.size(), 2u);
    EXPECT_EQ(attached_[0].first, 2u);
    EXPECT_EQ(attached_[1].first, 3u);
    for (auto [slot, k] : {std::pair{0, 2u}, std::pair{1, 0u}}) {
        const Mat want = mul(mul(translation_mat(1.0 + k, 0.5 * k, 0), get_mat(palette_ + 64 * (k + 1))),
                             translation_mat(0, 0, 100));
        expect_near(attached_[slot].second, want);
    }
}

TEST_F(BonePalette, LookAtPoint) {
    struct Case {
        const char* name;
        uint8_t on;
        uint32_t part, count;
        bool written;
    } cases[] = {
        {"last part", 1, 2, 1, true},
        {"first part number past the palette keeps the point", 1, 3, 1, false},
        {"empty list", 1, 2, 0, false},
        {"switch off", 0, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(model_ + m::kPoseValid, 0);
        wr8(anim::globals::kLookAtSwitch, c.on);
        wr32(bench_->own().chunk(8), c.count);
        wr32(bench_->own().chunk(8) + 4, c.part);
        put_anim_vec4(model_ + m::kLookAtPoint, {-5, -5, -5, -5});
        chunks_->calls.clear();
        pass();
        EXPECT_EQ(chunks_->calls.size(), c.on ? 1u : 0u);
        const AnimVec4 got = get_anim_vec4(model_ + m::kLookAtPoint);
        if (!c.written) {
            EXPECT_EQ(got.x, -5.0f);
            EXPECT_EQ(got.w, -5.0f);
            continue;
        }
        const Mat frame = mul(mul(translation_mat(3, 1, 0), get_mat(palette_ + 64 * 3)), translation_mat(0, 0, 100));
        EXPECT_NEAR(got.x, frame.c[12], 2e-5);
        EXPECT_NEAR(got.y, frame.c[13], 2e-5);
        EXPECT_NEAR(got.z, frame.c[14], 2e-5);
        EXPECT_NEAR(got.w, frame.c[15], 2e-5);
    }
}

TEST_F(BonePalette, LookAtAxesAsDebugLines) {
    wr8(anim::globals::kLookAtSwitch, 1);
    wr8(anim::globals::kLookAtAxes, 1);
    const uint32_t database = heap(0x3000);
    wr32(0x8D2484, database);
    pass();
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_EQ(line_->calls[0].ecx, database + 0x2090);
    const AnimVec4 origin = get_anim_vec4(model_ + m::kLookAtPoint);
    for (uint32_t axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(lines_[axis].from.x, origin.x);
        EXPECT_EQ(lines_[axis].colour.x, axis == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(lines_[axis].colour.y, axis == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(lines_[axis].colour.z, axis == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(lines_[axis].colour.w, 1.0f);
        // Two units along the part's own axis.
        const double dx = lines_[axis].to.x - origin.x, dy = lines_[axis].to.y - origin.y,
                     dz = lines_[axis].to.z - origin.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0, 1e-5);
    }
}

TEST_F(BonePalette, StaleOnlyPassAndTheIdentityBuffer) {
    FakeFn full(0x0002CA60, 8);
    full.returns_eax(0x777);
    const uint32_t eax = GuestCall(0x0002D820).ecx(model_).args({world_}).pops(4).result(Result::Eax).run().eax;
    ASSERT_EQ(full.calls.size(), 1u);
    EXPECT_EQ(full.calls[0].arg(0), world_);
    EXPECT_EQ(full.calls[0].arg(1), 0u);
    EXPECT_EQ(full.calls[0].ecx, model_);
    EXPECT_EQ(eax, 0x777u);
    wr8(model_ + m::kPoseValid, 1);
    GuestCall(0x0002D820).ecx(model_).args({world_}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(full.calls.size(), 1u);

    const uint32_t buffer = heap(64 * 4, 16);
    for (uint32_t i = 0; i < 32; i++) wrf(buffer + 4 * i, 3.0f);
    wr32(model_ + m::kPartBuffer, buffer);
    EXPECT_EQ(GuestCall(0x0002CA20).ecx(model_).args({1, 2}).pops(8).result(Result::Eax).run().eax, buffer);
    expect_near(get_mat(buffer), identity_mat(), 0);
    EXPECT_EQ(rdf(buffer + 64), 3.0f);
}

}  // namespace
