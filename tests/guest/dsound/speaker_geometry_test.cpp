// The listener's 3D frame: set-up from the image, the refresh by mode (right
// vector, speakers rotated from their initial places), the vector length,
// and the per-voice 3D source record with the call into the image's 3D
// source calculation.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsound_fixture.h"
#include "runtime/x87.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// These tables lie back to back in the image: two vectors of 12 bytes, then five speaker entries
// of 20 bytes each.
const uint32_t kInitialRight = 0x00133B38, kReference = 0x00133B44, kInitialSpeakers = 0x00133B50;
const uint32_t kMode = 0x00134118;

// Returns a copy and not a view, so a snapshot taken before a guest call can be compared with the
// memory after it.
std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
    std::vector<uint8_t> out(n);
    std::memcpy(out.data(), vavodo_host(at), n);
    return out;
}

// Rounds a double to float once, at the end of a calculation, which lets the tests compare for
// exact equality.
float f32(double x) { return static_cast<float>(x); }

// A record set up over a listener block, with the image's initial vectors
// and reference vector planted with odd values, and the helpers the refresh
// calls faked: the normaliser writes a chosen V and pushes a length, the
// arc cosine records its input and answers a chosen angle, the rotation
// fills a chosen matrix.
class SpeakerGeometry : public DSoundTest {
protected:
    // The image values and the allocation fake must be in place before the guest set-up at the
    // end, which copies the vectors into the record and stores the matrix block.
    void SetUp() override {
        DSoundTest::SetUp();
        record_ = heap(120);
        listener_ = heap(64);
        matrix_ = heap(64, 16);
        const float front[3] = {0.25f, -0.5f, 0.8125f}, top[3] = {-0.375f, 0.9375f, 0.125f};
        for (int i = 0; i < 3; i++) {
            wrf(listener_ + 28 + 4 * i, front[i]);
            wrf(listener_ + 40 + 4 * i, top[i]);
        }
        ImagePlanter().f32(kInitialRight, 1.25f).f32(kInitialRight + 4, -0.0625f).f32(kInitialRight + 8, 0.5f);
        ImagePlanter().f32(kReference, 0.3f).f32(kReference + 4, -0.7f).f32(kReference + 8, 0.11f);
        // An entry is four floats and a word. The fourth float starts as 1 + i, so entries after
        // the first show whether a refresh rewrites it: the chosen matrix always makes it 1.
        for (uint32_t i = 0; i < 5; i++) {
            const uint32_t at = kInitialSpeakers + 20 * i;
            ImagePlanter()
                .f32(at, 1.5f - 0.75f * i)
                .f32(at + 4, 0.3f * i - 0.2f)
                .f32(at + 8, 2.0f / (i + 3))
                .f32(at + 12, 1.0f + i)
                .u32(at + 16, 0xA0 + i);
        }
        allocate_ = std::make_unique<FakeFn>(0x0012BADB, 16);
        allocate_->returns_eax(matrix_);
        normalise_ = std::make_unique<FakeFn>(0x0012CF7D, 8);
        normalise_->body([](const FakeCall& c) {
            wrf(c.arg(0), 0.6f);
            wrf(c.arg(0) + 4, -0.48f);
            wrf(c.arg(0) + 8, 0.64f);
            // The real routine leaves the vector's length on the x87 stack, so the fake pushes one
            // too. Its value must not reach any result.
            vavodo_fpush(7.5);
        });
        acos_ = std::make_unique<FakeFn>(0x000FF834, 0);
        acos_->body([this](const FakeCall&) {
            cosines.push_back(vavodo_st(0));
            // Replaces the input in place, which keeps the stack depth unchanged. The angle has
            // more digits than a float holds, so the later rounding to float can be seen.
            vavodo_st(0) = 0.123456789012345;
        });
        rotate_ = std::make_unique<FakeFn>(0x0012D037, 12);
        rotate_->body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 16; k++) wrf(c.arg(0) + 4 * k, m_[k]);
        });
        GuestCall(0x0012BD84).ecx(record_).args({listener_}).pops(4).result(Result::Eax).run();
    }
    void TearDown() override {
        allocate_.reset();
        normalise_.reset();
        acos_.reset();
        rotate_.reset();
        DSoundTest::TearDown();
    }
    // Bit 0x400 of the flags is the one that makes the refresh do any work.
    void refresh(uint32_t flags) { GuestCall(0x0012BDD3).ecx(record_).args({flags}).pops(4).run(); }

    std::array<float, 3> right() const { return {rdf(record_ + 8), rdf(record_ + 12), rdf(record_ + 16)}; }
    // T × F, each component's products in double, rounded once.
    std::array<float, 3> cross() const {
        // The front vector is at offset 28 of the listener and the top vector at 40. Widening to
        // double before multiplying keeps the products from being rounded to float.
        const double fx = rdf(listener_ + 28), fy = rdf(listener_ + 32), fz = rdf(listener_ + 36);
        const double tx = rdf(listener_ + 40), ty = rdf(listener_ + 44), tz = rdf(listener_ + 48);
        return {f32(ty * fz - tz * fy), f32(tz * fx - tx * fz), f32(tx * fy - ty * fx)};
    }
    // The rotated entry i, component c: x·M0 + y·M1 + z·M2 + M3 in double.
    float rotated(uint32_t i, uint32_t c) const {
        const uint32_t at = kInitialSpeakers + 20 * i;
        const double x = rdf(at), y = rdf(at + 4), z = rdf(at + 8);
        // Points are row vectors, so the translation is in elements 12 to 14. The last column is
        // 0, 0, 0, 1, which makes component 3 come out as 1 for each speaker.
        return f32(x * m_[c] + y * m_[4 + c] + z * m_[8 + c] + m_[12 + c]);
    }

    uint32_t record_, listener_, matrix_;
    std::vector<double> cosines;
    const float m_[16] = {0.5f,  -0.25f, 0.125f, 0.0f,  0.75f, 1.5f,   -0.5f, 0.0f,
                          0.3f,  0.2f,   0.9f,   0.0f,  0.01f, -0.02f, 0.03f, 1.0f};
    std::unique_ptr<FakeFn> allocate_, normalise_, acos_, rotate_;
};

TEST_F(SpeakerGeometry, SetUpCopiesTheImageAndKeepsTheBlockEvenWhenAbsent) {
    EXPECT_EQ(rd32(record_), matrix_);
    EXPECT_EQ(rd32(record_ + 4), listener_);
    EXPECT_EQ(bytes(record_ + 8, 12), bytes(kInitialRight, 12));
    EXPECT_EQ(bytes(record_ + 20, 100), bytes(kInitialSpeakers, 100));
    ASSERT_EQ(allocate_->calls.size(), 1u);
    EXPECT_EQ(allocate_->calls[0].args, (std::vector<uint32_t>{64, 16, 4, 1}));

    allocate_->returns_eax(0);
    // A nonzero value is planted so that the zero checked below must come from the failed
    // allocation. The routine still returns the record.
    wr32(record_, 0x1234);
    EXPECT_EQ(GuestCall(0x0012BD84).ecx(record_).args({listener_}).pops(4).result(Result::Eax).run().eax, record_);
    EXPECT_EQ(rd32(record_), 0u);
}

TEST_F(SpeakerGeometry, FreeReleasesTheBlockOnce) {
    FakeFn free_block(0x0012BB2A, 4);
    GuestCall(0x0012BDBF).ecx(record_).run();
    // The first call clears the block pointer, so the second finds nothing to free.
    GuestCall(0x0012BDBF).ecx(record_).run();
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].arg(0), matrix_);
    EXPECT_EQ(rd32(record_), 0u);
}

TEST_F(SpeakerGeometry, WithoutTheOrientationBitNothingChanges) {
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        ImagePlanter().u32(kMode, mode);
        const std::vector<uint8_t> before = bytes(record_, 120);
        // Every bit except 0x400 is set, so no other flag can start a refresh.
        refresh(0xFFFFFBFF);
        EXPECT_EQ(bytes(record_, 120), before);
    }
    EXPECT_TRUE(normalise_->calls.empty());
}

TEST_F(SpeakerGeometry, ModesBelowTwoChangeOnlyTheRightVector) {
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ImagePlanter().u32(kMode, mode);
        const std::vector<uint8_t> speakers = bytes(record_ + 20, 100);
        refresh(0x400);
        EXPECT_EQ(right(), cross());
        EXPECT_EQ(bytes(record_ + 20, 100), speakers);
    }
    EXPECT_TRUE(normalise_->calls.empty());
    EXPECT_TRUE(rotate_->calls.empty());
}

// Mode 2 keeps the right vector; mode 3 recomputes it; both rotate every
// speaker from its initial place by the angle between the normalised front
// and the reference vector.
TEST_F(SpeakerGeometry, ModesFromTwoRotateTheSpeakers) {
    for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        ImagePlanter().u32(kMode, mode);
        // A mark in the right vector: mode 2 must leave it and mode 3 must overwrite it.
        wrf(record_ + 8, 9.0f);
        normalise_->calls.clear();
        rotate_->calls.clear();
        cosines.clear();
        refresh(0x400);
        if (mode == 2) {
            EXPECT_EQ(right()[0], 9.0f);
            // Still the value copied from the image at set-up. This relies on mode 2 running
            // before mode 3, which replaces the whole vector.
            EXPECT_EQ(rdf(record_ + 12), -0.0625f);
        } else {
            EXPECT_EQ(right(), cross());
        }
        ASSERT_EQ(normalise_->calls.size(), 1u);
        // The mode is still in ecx when the normaliser is called.
        EXPECT_EQ(normalise_->calls[0].ecx, mode);
        EXPECT_EQ(normalise_->calls[0].arg(1), listener_ + 28);
        // The expected value uses the normaliser's output and the planted reference, with float
        // constants widened to double, because the comparison is exact.
        const double dot = static_cast<double>(0.6f) * 0.3f + static_cast<double>(-0.48f) * -0.7f +
                           static_cast<double>(0.64f) * 0.11f;
        ASSERT_EQ(cosines.size(), 1u);
        EXPECT_EQ(cosines[0], dot);
        ASSERT_EQ(rotate_->calls.size(), 1u);
        EXPECT_EQ(rotate_->calls[0].arg(0), matrix_);
        EXPECT_EQ(rotate_->calls[0].arg(1), listener_ + 40);
        // The angle is passed as the bits of a float, rounded from the value the arc cosine left.
        EXPECT_EQ(rotate_->calls[0].arg(2), std::bit_cast<uint32_t>(f32(0.123456789012345)));
        for (uint32_t i = 0; i < 5; i++) {
            // The expectation starts from the image's initial places. Rotating the current entries
            // instead would add up, and the second pass of this loop would fail.
            for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(rdf(record_ + 20 + 20 * i + 4 * c), rotated(i, c)) << i << c;
            EXPECT_EQ(rd32(record_ + 36 + 20 * i), 0xA0 + i);  // only the initial copy sets it
        }
    }
}

TEST_F(SpeakerGeometry, RepeatedRefreshesGiveTheSameEntries) {
    ImagePlanter().u32(kMode, 3);
    refresh(0x400);
    const std::vector<uint8_t> first = bytes(record_, 120);
    refresh(0x400);
    // The extra low bit makes no difference once 0x400 is set.
    refresh(0x401);
    EXPECT_EQ(bytes(record_, 120), first);
}

TEST_F(SpeakerGeometry, VectorLengthPushesTheDoubleLength) {
    const uint32_t v = heap(12);
    wrf(v, 1.5f);
    wrf(v + 4, -2.25f);
    wrf(v + 8, 3.1f);
    const GuestCallResult r = GuestCall(0x0012BD5D).args({v}).pops(4).result(Result::X87).run();
    const double x = 1.5f, y = -2.25f, z = 3.1f;
    // The length comes back at double precision, without a rounding to float. The argument's
    // address is also left in eax.
    EXPECT_EQ(r.st0, std::sqrt(x * x + y * y + z * z));
    EXPECT_EQ(r.eax, v);
}

class Voice3DSource : public DSoundTest {};

TEST_F(Voice3DSource, ConstructorCopiesTheImageAndLinks) {
    // The two tables get different high bytes, so a word copied from the wrong one would show.
    // They fill 28 + 176 = 204 bytes of the record.
    for (uint32_t k = 0; k < 7; k++) ImagePlanter().u32(0x00133BB4 + 4 * k, 0x51000000 + k);
    for (uint32_t k = 0; k < 44; k++) ImagePlanter().u32(0x00133BD0 + 4 * k, 0x52000000 + k);
    const uint32_t source = heap(220);
    wr32(source + 204, 0x77);
    const uint32_t eax =
        GuestCall(0x0012BEB0).ecx(source).args({0x111, 0x222, 0x333}).pops(12).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, source);
    EXPECT_EQ(bytes(source, 28), bytes(0x00133BB4, 28));
    EXPECT_EQ(bytes(source + 28, 176), bytes(0x00133BD0, 176));
    // The word between the copied tables and the three links is not written by the constructor.
    EXPECT_EQ(rd32(source + 204), 0x77u);
    EXPECT_EQ(rd32(source + 208), 0x111u);
    EXPECT_EQ(rd32(source + 212), 0x222u);
    EXPECT_EQ(rd32(source + 216), 0x333u);
}

TEST_F(Voice3DSource, CalculationClearsTwoWordsAndCallsTheImagesRoutine) {
    FakeFn calculation(0x0016FF10, 8);
    calculation.returns_eax(0x1C);
    // The routine is reached through this pointer in the image, so the fake's address is planted
    // there.
    ImagePlanter().u32(0x00134110, 0x0016FF10);
    const uint32_t source = heap(220);
    for (uint32_t k = 0; k < 55; k++) wr32(source + 4 * k, 0x900 + k);
    const uint32_t eax = GuestCall(0x0012BEF0).ecx(source).args({0x3F}).pops(4).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, 0x1Cu);
    ASSERT_EQ(calculation.calls.size(), 1u);
    EXPECT_EQ(calculation.calls[0].args, (std::vector<uint32_t>{0x3F, source}));
    // Words 7 and 9, at offsets 28 and 36, are cleared. The other words of the 220-byte record
    // keep their planted values.
    for (uint32_t k = 0; k < 55; k++) EXPECT_EQ(rd32(source + 4 * k), (k == 7 || k == 9) ? 0u : 0x900 + k) << k;
}

}  // namespace
