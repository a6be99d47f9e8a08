// The film's sound blocks: the coefficient runs and band steps, the float
// codes and band scales laid into the planes the transforms get, the sample
// converters under the control word, the bytes used, refused sizes, a block
// cut short, and whole blocks through the real transforms against direct sums.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sound_block_writer.h"
#include "film_fixture.h"
#include "guest/film/film_bits.h"
#include "guest/spectral/spectral_bench.h"
#include "runtime/x87.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kDecode = 0x00147530, kRuns = 0x00147240, kMono = 0x00147170, kStereo = 0x001471C0;
constexpr float kQuantiser = 0.75f;  // as plant_sound_block_tables() plants it

class SoundBlocks : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        plant_sound_block_tables(ImagePlanter());
    }
    static double exponent_scale(uint32_t e) { return std::ldexp(1.0, int(e) - 20) * 1.5; }

    // A FilmBitReader over the block at `data`.
    uint32_t reader_at(uint32_t data) {
        const uint32_t r = heap(bit_reader::kBytes);
        wr32(r + bit_reader::kNext, data);
        wr32(r + bit_reader::kStart, data);
        wr32(r + bit_reader::kCache, 0);
        wr32(r + bit_reader::kCount, 0);
        return r;
    }
    uint32_t edges(const std::vector<uint32_t>& e) {
        const uint32_t at = heap(4 * static_cast<uint32_t>(e.size()));
        for (uint32_t k = 0; k < e.size(); k++) wr32(at + 4 * k, e[k]);
        return at;
    }
    uint32_t floats(const std::vector<float>& v) {
        const uint32_t at = heap(4 * static_cast<uint32_t>(v.size()) + 16);
        for (uint32_t k = 0; k < v.size(); k++) wrf(at + 4 * k, v[k]);
        return at;
    }
    static std::vector<float> plane(uint32_t at, uint32_t n) {
        std::vector<float> v(n);
        for (uint32_t k = 0; k < n; k++) v[k] = rdf(at + 4 * k);
        return v;
    }
    // The runs of one channel from a0 + 2 on.
    static void runs(uint32_t reader, uint32_t a0, uint32_t n, uint32_t scales, uint32_t edge_table) {
        GuestCall(kRuns).edx(reader).args({a0, n, scales, edge_table}).pops(0).result(Result::None).run();
    }
    static uint32_t decode(const std::vector<uint32_t>& args) {
        return GuestCall(kDecode).args(args).pops(0).result(Result::Eax).run().eax;
    }
};

// Band count 0: only the first quantiser; a zero magnitude reads no sign, a
// width-0 run writes zeros and reads no values, a long run is cut at N.
TEST_F(SoundBlocks, RunsUnderTheFirstQuantiser) {
    BitWriter w;
    put_run(w, 3, {0, 1, -2, 3, 0, -5, 6, -7});
    put_run(w, 0, {});
    put_run(w, 2, {1, -1, 2, 0, 3, -3, 1, 1, 2, 2, 0, -2, 3, 1}, 3);  // 8 x 5 from 18, cut at 32
    w.put(0xABC, 12);                                                  // what follows the channel
    const uint32_t data = heap(64);
    w.plant(data, 1);
    const uint32_t r = reader_at(data), a0 = heap(4 * 40);
    vavodo_fill(a0, 0xEE, 4 * 40);
    runs(r, a0, 32, heap(4), edges({16}));
    const std::vector<int32_t> want = {0, 1, -2, 3, 0, -5, 6, -7, 0, 0, 0, 0, 0, 0, 0, 0,
                                       1, -1, 2, 0, 3, -3, 1, 1, 2, 2, 0, -2, 3, 1};
    for (uint32_t i = 0; i < 30; i++) EXPECT_EQ(rdf(a0 + 8 + 4 * i), want[i] * kQuantiser) << i + 2;
    EXPECT_EQ(rd32(a0), 0xEEEEEEEEu) << "a[0] and a[1] are not the runs'";
    EXPECT_EQ(rd32(a0 + 4 * 32), 0xEEEEEEEEu) << "nothing at N";
    FilmBits after(r);
    EXPECT_EQ(after.bits(12), 0xABCu) << "the reader stands right after the runs";
    EXPECT_FALSE(std::signbit(rdf(a0 + 8))) << "a zero magnitude is +0";
}

// Bands step at their doubled edges: one step per coefficient in a coded run,
// every edge passed in a zero run; an edge of 0 takes the first scale at once.
TEST_F(SoundBlocks, RunsStepThroughTheBands) {
    BitWriter w;
    put_run(w, 2, {1, 1, 1, 1, -1, 1, 1, 1});  // 2..9: q0 until 6, then q1
    put_run(w, 0, {});                         // 10..17 passes the edge at 10
    put_run(w, 2, {1, 1, 1, 1, 1, 1, 1, 1});   // 18..25: q2
    put_run(w, 1, {1, 0, 0, 0, 0, 0});          // 26..31 (cut), q2 still
    const uint32_t data = heap(64);
    w.plant(data, 1);
    const uint32_t a0 = heap(4 * 32);
    const uint32_t scales = floats({2.0f, 4.0f, 8.0f, 99.0f});
    runs(reader_at(data), a0, 32, scales, edges({0, 3, 5, 16}));
    const std::vector<float> got = plane(a0, 32);
    for (uint32_t i = 2; i < 6; i++) EXPECT_EQ(got[i], 2.0f) << i;
    EXPECT_EQ(got[6], -4.0f);
    for (uint32_t i = 7; i < 10; i++) EXPECT_EQ(got[i], 4.0f) << i;
    for (uint32_t i = 10; i < 18; i++) EXPECT_EQ(got[i], 0.0f) << i;
    for (uint32_t i = 18; i < 27; i++) EXPECT_EQ(got[i], 8.0f) << i;
    // Nothing is read when N is below 3.
    const uint32_t r = reader_at(data);
    runs(r, a0, 2, scales, edges({1}));
    EXPECT_EQ(rd32(r + bit_reader::kNext), data);
}

// Samples: value x scale rounded under the control word, the 64-bit
// integer's low half clamped; outside 64 bits, 0.
TEST_F(SoundBlocks, Converters) {
    const std::vector<float> values = {16383.8f, -16384.2f, 10153587.0f, 3e38f, 50.35f, -0.25f, 0.0f, 1.0f};
    const struct {
        float scale;
        uint16_t control;
        std::vector<int16_t> want;
    } cases[] = {
        {2.0f, 0x027F, {32767, -32768, 32767, 0, 101, 0, 0, 2}},
        {2.0f, 0x067F, {32767, -32768, 32767, 0, 100, -1, 0, 2}},  // rounding down
        {423.0f, 0x027F, {32767, -32768, 5, 0, 21298, -106, 0, 423}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.control);
        g_fp_control_word = c.control;
        const uint32_t p = floats(values), out = heap(64);
        vavodo_fill(out, 0xEE, 64);
        GuestCall(kMono).eax(8).ecx(out).edx(p).args({vavodo_bits(c.scale)}).pops(0).result(Result::None).run();
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(static_cast<int16_t>(rd16(out + 2 * k)), c.want[k]) << k;
        EXPECT_EQ(rd16(out + 16), 0xEEEEu);
        // Two planes, 4 samples each: plane 1 four values on.
        vavodo_fill(out, 0xEE, 64);
        g_esi = 4;
        GuestCall(kStereo).ecx(out).edx(p).args({vavodo_bits(c.scale)}).pops(0).result(Result::None).run();
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(static_cast<int16_t>(rd16(out + 4 * k)), c.want[k]) << k;
            EXPECT_EQ(static_cast<int16_t>(rd16(out + 4 * k + 2)), c.want[k + 4]) << k;
        }
        EXPECT_EQ(rd16(out + 16), 0xEEEEu);
    }
    g_fp_control_word = 0x027F;
}

// The block's layout, with the transforms faked: the planes they get, the
// cosine mode's two bits once per block, the converter chosen by channels.
class SoundBlockLayout : public SoundBlocks {
protected:
    struct Fakes {
        FakeFn dct{0x00012310, 20}, dft{0x000121D0, 16};
    };
    std::unique_ptr<Fakes> fakes;
    std::vector<std::vector<float>> seen;  // each plane as the transform got it
    uint32_t ip = 0, w = 0;
    void SetUp() override {
        SoundBlocks::SetUp();
        fakes = std::make_unique<Fakes>();
        ip = heap(64);
        w = heap(64);
        // Each transform writes sample k = 1000 c + k over the plane it gets.
        auto transform = [this](const FakeCall& c) {
            const uint32_t n = c.arg(0), p = c.arg(2);
            seen.push_back(plane(p, n));
            const uint32_t channel = static_cast<uint32_t>(seen.size() - 1);
            for (uint32_t k = 0; k < n; k++) wrf(p + 4 * k, static_cast<float>(1000 * channel + k));
        };
        fakes->dct.body(transform);
        fakes->dft.body(transform);
    }
};

TEST_F(SoundBlockLayout, CosineModeOneChannel) {
    BitWriter b;
    b.put(3, 2);  // the two bits of the block
    put_float(b, 3, 0x123456, false);
    put_float(b, 7, 5, true);
    b.put(16, 8);  // band 0: 2^(16/8) = 4
    put_run(b, 1, {1, 0, 1, 0, 1, 0, 1, 0});
    put_run(b, 0, {}, 15);  // to N
    const uint32_t block = heap(64);
    b.plant(block);
    const uint32_t out = heap(64);
    const uint32_t used = decode({16, vavodo_bits(0.5f), 1, 1, ip, w, out, block, 1, edges({0, 8})});
    EXPECT_EQ(used, 4 * ((b.bit_count() + 31) / 32));
    ASSERT_EQ(fakes->dct.count(), 1u);
    EXPECT_EQ(fakes->dft.count(), 0u);
    const FakeCall& c = fakes->dct.calls[0];
    EXPECT_EQ(c.args, (std::vector<uint32_t>{16, 1, c.arg(2), ip, w}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][0], static_cast<float>(0x123456 * exponent_scale(3)));
    EXPECT_EQ(seen[0][1], -static_cast<float>(5 * exponent_scale(7)));
    for (uint32_t i = 2; i < 10; i++) EXPECT_EQ(seen[0][i], i % 2 == 0 ? 4.0f : 0.0f) << i;
    for (uint32_t i = 10; i < 16; i++) EXPECT_EQ(seen[0][i], 0.0f) << i;
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd16(out + 2 * k), std::nearbyint(0.5 * k)) << k;  // ties to even
}

// Two channels of 2048 fill the 4096 values: plane 1 4 N bytes after plane 0,
// each its own float codes, interleaved by the two-channel converter.
TEST_F(SoundBlockLayout, FourierModeTwoFullChannels) {
    BitWriter b;
    for (uint32_t c = 0; c < 2; c++) {
        put_float(b, 20, 100 + c, false);
        put_float(b, 20, 200 + c, c == 1);
        put_run(b, 0, {}, 15);  // 8 x 17 per run
        for (uint32_t i = 2 + 136; i < 2048; i += 136) put_run(b, 0, {}, 15);
    }
    const uint32_t block = heap(4 * 64);
    b.plant(block);
    const uint32_t out = heap(4 * 4096 + 16);
    vavodo_fill(out, 0xEE, 4 * 4096 + 16);
    decode({2048, vavodo_bits(1.0f), 2, 0, ip, w, out, block, 0, edges({1024})});
    ASSERT_EQ(fakes->dft.count(), 2u);
    EXPECT_EQ(fakes->dct.count(), 0u);
    const FakeCall &first = fakes->dft.calls[0], &second = fakes->dft.calls[1];
    EXPECT_EQ(first.args, (std::vector<uint32_t>{2048, 0xFFFFFFFFu, first.arg(2), ip}));
    EXPECT_EQ(first.eax, w);
    EXPECT_EQ(second.arg(2), first.arg(2) + 4 * 2048);
    EXPECT_EQ(second.eax, w);
    EXPECT_EQ(seen[0][0], static_cast<float>(100 * 1.5));
    EXPECT_EQ(seen[1][1], -static_cast<float>(201 * 1.5));
    for (uint32_t k = 0; k < 2048; k += 511) {
        EXPECT_EQ(rd16(out + 4 * k), k) << k;
        EXPECT_EQ(rd16(out + 4 * k + 2), 1000 + k) << k;
    }
    EXPECT_EQ(rd16(out + 4 * 2048), 0xEEEEu);
}

// The bytes used: up to the word after the last one taken.
TEST_F(SoundBlockLayout, BytesUsed) {
    for (const uint32_t extra : {0u, 1u}) {
        BitWriter b;
        put_float(b, 0, 1, false);
        put_float(b, 0, 2, false);
        put_run(b, 1, {static_cast<int32_t>(extra)});  // 58 + 5 + 1 bits: 64; a sign bit makes 65
        const uint32_t block = heap(64);
    b.plant(block, 2);
        const uint32_t used = decode({3, vavodo_bits(1.0f), 1, 0, ip, w, heap(16), block, 0, edges({1})});
        EXPECT_EQ(used, extra ? 12u : 8u);
    }
}

// Sizes from a damaged track table: no samples, 0 used; 4096 values pass.
TEST_F(SoundBlockLayout, RefusedSizes) {
    const uint32_t block = heap(64), out = heap(64);
    vavodo_fill(out, 0xEE, 64);
    const struct {
        uint32_t n, channels, bands;
    } refused[] = {{2048, 3, 0}, {4096, 2, 0}, {1024, 1, 26}, {1, 1, 0}, {0x80000000u, 2, 0}};
    testing::internal::CaptureStderr();
    for (const auto& r : refused) {
        EXPECT_EQ(decode({r.n, vavodo_bits(1.0f), r.channels, 0, ip, w, out, block, r.bands, edges({1})}), 0u)
            << r.n << " " << r.channels << " " << r.bands;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] sound block of 3 channels of 2048 values and 0 bands refused"), std::string::npos);
    EXPECT_EQ(rd32(out), 0xEEEEEEEEu);
    EXPECT_EQ(fakes->dft.count() + fakes->dct.count(), 0u);
    // 58 + 25 x 8 bits, then 512 runs of 5 bits: 2818 bits, 89 words.
    const uint32_t zeros = heap(4 * 1100);
    vavodo_fill(zeros, 0, 4 * 1100);
    EXPECT_EQ(decode({4096, vavodo_bits(1.0f), 1, 0, ip, w, heap(2 * 4096), zeros, 25,
                      edges(std::vector<uint32_t>(26, 2048))}),
              4u * 89);
    EXPECT_EQ(fakes->dft.count(), 1u);
}

// A block cut short by the packet's end reads zeros from there: zero flags
// make runs of 8 and the channel ends.
TEST_F(SoundBlockLayout, BlockCutShort) {
    BitWriter b;
    put_float(b, 20, 7, false);
    const uint32_t block = heap(4 * 600);
    vavodo_fill(block, 0xFF, 4 * 600);
    b.plant(block);
    set_sound_data_bound(block, block + 4);
    testing::internal::CaptureStderr();
    const uint32_t used = decode({1024, vavodo_bits(1.0f), 1, 0, ip, w, heap(2048), block, 0, edges({512})});
    const std::string log = testing::internal::GetCapturedStderr();
    set_sound_data_bound(0, 0);
    EXPECT_NE(log.find("[FILM] sound data read past the packet\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[FILM] picture data read past the frame"), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][0], static_cast<float>(7 * 1.5f));
    for (uint32_t i = 1; i < 1024; i++) ASSERT_EQ(seen[0][i], 0.0f) << i;
    EXPECT_GT(used, 4u);
}

class SoundBlocksDeathTest : public SoundBlocks {};
TEST_F(SoundBlocksDeathTest, TheBlockLoopsEntriesAreUnreached) { expect_unreached({0x00147593, 0x00147690, 0x001476A6}); }

// Whole blocks on the decoder record the film's set-up makes, through the
// real transforms: one coefficient per band, against the direct sums.
class SoundBlockTransforms : public SoundBlocks {
protected:
    void SetUp() override {
        SoundBlocks::SetUp();
        plant_sound_setup_and_transforms(ImagePlanter(), ImagePlanter::natural());
    }
};

TEST_F(SoundBlockTransforms, OneCoefficientPerBandMatchesTheDirectSums) {
    for (const uint32_t flags : {1u, 0u}) {
        SCOPED_TRACE(flags ? "cosine" : "Fourier");
        const uint32_t d = GuestCall(0x001477F0).ecx(22050).args({1, flags}).pops(8).result(Result::Eax).run().eax;
        ASSERT_NE(d, 0u);
        const uint32_t n = rd32(d + audio_decoder::kTransformSize), bands = rd32(d + audio_decoder::kBandCount);
        const uint32_t edge_table = rd32(d + audio_decoder::kBandTable);
        ASSERT_EQ(n, 1024u);
        ASSERT_EQ(bands, 22u);
        std::vector<uint32_t> edge(bands + 1);
        for (uint32_t k = 0; k <= bands; k++) edge[k] = rd32(edge_table + 4 * k);
        // Coefficient values as integers x the band's scale at the band's start.
        std::vector<int32_t> q(n, 0);
        std::vector<long double> a(n, 0);
        BitWriter b;
        if (flags) b.put(0, 2);
        put_float(b, 20, 40, false);
        put_float(b, 20, 12, true);
        a[0] = 40 * 1.5;
        a[1] = -12 * 1.5;
        std::vector<float> scale(bands);
        for (uint32_t k = 0; k < bands; k++) {
            const uint32_t byte = 8 + k;
            b.put(byte, 8);
            scale[k] = static_cast<float>(std::pow(2.0, 0.125 * byte));
            const uint32_t at = 2 * edge[k] < 2 ? 2 : 2 * edge[k];
            q[at] = (k % 2 ? -1 : 1) * static_cast<int32_t>(1 + k % 7);
            a[at] = static_cast<long double>(static_cast<float>(q[at] * static_cast<double>(scale[k])));
        }
        for (uint32_t i = 2; i < n; i += 8) {
            std::vector<int32_t> run(q.begin() + i, q.begin() + std::min(i + 8, n));
            int32_t top = 0;
            for (int32_t v : run) top = std::max(top, std::abs(v));
            put_run(b, top ? 3 : 0, run);
        }
        const uint32_t block = heap(4 * 600);
    b.plant(block);
        const uint32_t out = rd32(d + audio_decoder::kOutput);
        const float pcm = rdf(d + audio_decoder::kScale);
        const uint32_t used = GuestCall(kDecode)
                                  .args({n, vavodo_bits(pcm), 1, flags, rd32(d + audio_decoder::kTransformIndex),
                                         rd32(d + audio_decoder::kTransformTables), out, block, bands, edge_table})
                                  .pops(0)
                                  .result(Result::Eax)
                                  .run()
                                  .eax;
        EXPECT_EQ(used, 4 * ((b.bit_count() + 31) / 32));
        const std::vector<long double> want = flags ? reference_dct(a, false) : reference_real_dft(a, false);
        for (uint32_t k = 0; k < n; k++) {
            const long double s = std::nearbyint(want[k] * pcm);
            ASSERT_NEAR(static_cast<int16_t>(rd16(out + 2 * k)), std::max(-32768.0L, std::min(32767.0L, s)), 1.0)
                << k;
        }
        ASSERT_GT(std::abs(static_cast<int16_t>(rd16(out))), 10) << "not silence";
    }
}

}  // namespace
