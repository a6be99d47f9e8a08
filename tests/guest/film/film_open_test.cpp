// The film open over a film in memory: the film object and its fields, the
// track opened through planted openers, the sound service; the refused
// headers; a track without a decoder record; the index analysis, the work
// buffer sizes and the services' creation and registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "film_fixture.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

std::string guest_text(uint32_t at) { return film_guest_text(at); }

// A film the fuzz target found, from its bytes in hex, as the target planted
// it: the file size word the input's length less 8. Its address.
uint32_t plant_found(uint32_t at, const std::string& hex) {
    const uint32_t size = static_cast<uint32_t>(hex.size() / 2);
    for (uint32_t k = 0; k < size; k++) wr8(at + k, static_cast<uint8_t>(std::stoul(hex.substr(2 * k, 2), nullptr, 16)));
    wr32(at + 4, size - 8);
    return at;
}

class FilmOpen : public FilmTest {
protected:
    struct Fakes {
        FakeFn timer{0x001482B0, 0}, thread{0x000F9F56, 24}, mutex{0x000F8D77, 12}, event{0x000F8CD8, 16},
            resume{0x000F9DAB, 4};
    };
    std::unique_ptr<Fakes> fk;
    std::unique_ptr<FakeSoundBackEnd> back;
    uint32_t track_opener_address = 0;

    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->timer.returns_eax(1000);
        fk->thread.returns_eax(0x7707);
        fk->mutex.returns_eax(0x3303);
        fk->event.returns_eax(0xE0E0);
        back = std::make_unique<FakeSoundBackEnd>(heap(4));
        back->latency_ms = 250;
        track_opener_address = back->track_opener_address;
        ImagePlanter()
            .cstr(0x0018AC20, "open failed?")
            .cstr(0x0018AC0C, "bad tag?")
            .cstr(0x0018ABD8, "bad header?")
            .cstr(0x0018ABC8, "no memory?");
    }
    struct Header {
        uint32_t tag = 0x694B4942;  // "BIKi"
        uint32_t frames = 3, largest = 64, index_frames = 3, width = 64, height = 48, num = 30, den = 1;
        uint32_t header_flags = 0, tracks = 1;
        uint32_t track_size = 4000, format = 0x60000000u | 0x10000000u | 22050, id = 0;
        bool all_key = false;
        int64_t file_size = -1;  // -1: the real size
    };
    // A film image: header, tables, index, frames of 16 bytes each.
    uint32_t image(const Header& h) {
        const uint32_t tables = 44 + 12 * h.tracks, frames_at = tables + 4 * (h.index_frames + 1);
        const uint32_t size = frames_at + 16 * h.index_frames;
        const uint32_t at = heap(size + 64);
        wr32(at + 0, h.tag);
        wr32(at + 4, h.file_size < 0 ? size - 8 : static_cast<uint32_t>(h.file_size));
        const uint32_t words[] = {h.frames, h.largest, h.index_frames, h.width, h.height, h.num, h.den,
                                  h.header_flags, h.tracks};
        for (uint32_t k = 0; k < 9; k++) wr32(at + 8 + 4 * k, words[k]);
        for (uint32_t k = 0; k < h.tracks; k++) {
            wr32(at + 44 + 4 * k, h.track_size);
            wr32(at + 44 + 4 * h.tracks + 4 * k, h.format);
            wr32(at + 44 + 8 * h.tracks + 4 * k, h.id + k);
        }
        for (uint32_t k = 0; k <= h.index_frames; k++)
            wr32(at + tables + 4 * k, (frames_at + 16 * k) | ((k == 0 || h.all_key) && k < h.index_frames ? 1 : 0));
        return at;
    }
    static uint32_t open(uint32_t name, uint32_t flags) {
        return GuestCall(0x0013E9E0).args({name, flags}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(FilmOpen, FilmInMemoryWithOneTrack) {
    const uint32_t at = image(Header{});
    const uint32_t f = open(at, open_flag::kInMemory);
    ASSERT_NE(f, 0u) << guest_text(kFilmErrorText);
    EXPECT_EQ(rd32(f + film_obj::kFrameCount), 3u);
    EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), 1u);
    EXPECT_EQ(rd32(f + film_obj::kLumaStride), 64u);
    EXPECT_EQ(rd32(f + film_obj::kLumaRows), 48u);
    EXPECT_EQ(rd32(f + film_obj::kBlockMapSize), 12u);
    EXPECT_EQ(rd32(f + film_obj::kFramesPerSecond), 30u);
    EXPECT_EQ(rd32(f + film_obj::kHistoryBytes), 116u);
    EXPECT_EQ(rd32(f + film_obj::kLateLimit), 66u);
    EXPECT_EQ(rd32(f + film_obj::kFlags), open_flag::kInMemory);  // version i adds nothing
    EXPECT_EQ(rd32(f + film_obj::kMemoryFrames), at + 44 + 12 + 16);
    EXPECT_EQ(rd32(f + film_obj::kFrameData), at + 44 + 12 + 16);
    EXPECT_EQ(rd32(f + film_obj::kFrameIndex), at + 56);
    EXPECT_EQ(rd32(f + 0x128), f);
    EXPECT_NE(rd32(f + film_obj::kFrameBuffers), rd32(f + film_obj::kFrameBuffers + 4));
    EXPECT_EQ(rd32(f + film_obj::kOpenTracks), 1u);
    EXPECT_EQ(rd32(kFilmOpenTracks), 1u);
    EXPECT_EQ(rd32(kFilmTrackOpener), track_opener_address);
    EXPECT_EQ(rd32(f + film_obj::kSoundOn), 1u);
    const uint32_t t = rd32(f + film_obj::kTracks);
    EXPECT_EQ(rd32(t + track::kRingSize), 4096u);
    EXPECT_NE(rd32(t + track::kRingStart), 0u);
    EXPECT_NE(rd32(t + track::kDecoder), 0u);
    EXPECT_EQ(rd32(t + track::kBlockMask), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(t + track::kRateFactor), 0x10000u);
    EXPECT_EQ(rd32(t + track::kFrameMark), 3u - 22);  // 3 - (90 / 4), wrapping as the guest's words do
    EXPECT_EQ(rd32(t + track::kPrefillBytes), 4096u);  // 22050 x 4 x 500 / 1000 = 44100: at most the ring
    ASSERT_EQ(back->track_opener.count(), 1u);
    EXPECT_EQ(back->track_opener.calls[0].args,
              (std::vector<uint32_t>{t, 22050, 16, 2, open_flag::kInMemory, f}));
    // The sound service: created at 20 a second, started, the film's client registered.
    const uint32_t s = rd32(kFilmSoundService);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rd32(s + service::kPeriodMs), 50u);
    EXPECT_EQ(rd32(s + service::kState), 1u);
    EXPECT_EQ(rd32(s + service::kClients), f + 0x34C);
    EXPECT_EQ(rd32(s + service::kClientCount), 1u);
    EXPECT_EQ(rd32(f + 0x35C), 0x0013E980u);
    EXPECT_EQ(rd32(f + 0x360), 0x0013E9A0u);
    EXPECT_EQ(rd32(kFilmReadService), 0u);  // in memory: no reading
    ASSERT_EQ(fk->thread.count(), 1u);
    EXPECT_EQ(fk->thread.calls[0].args, (std::vector<uint32_t>{0, 0x3000, 0x143250, s, 4, s + 0x10}));
    EXPECT_EQ(rd32(f + 0x1FC), 0x0013E900u);
    EXPECT_EQ(rd32(kFilmTrackRequestCount), 1u);
}

TEST_F(FilmOpen, AllKeyFramesShareOneFrameBuffer) {
    Header h;
    h.all_key = true;
    const uint32_t f = open(image(h), open_flag::kInMemory);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(rd32(f + film_obj::kFrameBuffers), rd32(f + film_obj::kFrameBuffers + 4));
}

// Refused headers: each with its text, nothing left allocated.
TEST_F(FilmOpen, RefusedHeaders) {
    struct Case {
        const char* what;
        Header h;
        const char* text;
    };
    std::vector<Case> cases;
    auto with = [](auto change) {
        Header h;
        change(h);
        return h;
    };
    cases.push_back({"tag", with([](Header& h) { h.tag = 0x6A4B4942; }), "bad tag?"});
    cases.push_back({"version before f", with([](Header& h) { h.tag = 0x654B4942; }), "bad tag?"});
    cases.push_back({"frame count 0", with([](Header& h) { h.frames = 0; }), "bad header?"});
    cases.push_back({"rate_num 0", with([](Header& h) { h.num = 0; }), "bad header?"});
    cases.push_back({"rate_den 0", with([](Header& h) { h.den = 0; }), "bad header?"});
    cases.push_back({"frames above the index", with([](Header& h) { h.frames = 4; }), "bad header?"});
    cases.push_back({"tables beyond the file", with([](Header& h) { h.file_size = 44 + 12 + 16 - 8 - 1; }),
                     "bad header?"});
    cases.push_back({"a plane past 32 bits", with([](Header& h) { h.width = 0x10000; h.height = 0x10000; }),
                     "no memory?"});
    // Rounded to whole blocks, these wrap to 0 rows or a stride of 0 (the
    // second is the fuzz target's find: its chroma planes had 2^31 rows).
    cases.push_back({"the first height that wraps", with([](Header& h) { h.height = 0xFFFFFFF1u; }), "no memory?"});
    cases.push_back({"a height that wraps", with([](Header& h) { h.height = 0xFFFFFFFAu; }), "no memory?"});
    cases.push_back({"the first width that wraps", with([](Header& h) { h.width = 0xFFFFFFF1u; }), "no memory?"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(image(c.h), open_flag::kInMemory), 0u);
        EXPECT_EQ(guest_text(kFilmErrorText), c.text);
        EXPECT_TRUE(live.empty());
        EXPECT_EQ(rd32(kFilmRequestCount), 0u);
    }
    // The tables ending exactly at the file's end are accepted.
    Header fits;
    fits.file_size = 44 + 12 + 16 - 8;
    EXPECT_NE(open(image(fits), open_flag::kInMemory), 0u);
}

// A film in memory whose first frame lies past its file's end is refused;
// one starting at the end opens. The last film is the fuzz target's find, as
// it planted it (its frames' address wrapped to 0: no frames in memory).
TEST_F(FilmOpen, FirstFramePastTheFileIsRefused) {
    const uint32_t at = image(Header{});
    const uint32_t end = rd32(at + 4) + 8, first = at + 44 + 12;
    wr32(first, end | 1);
    EXPECT_NE(open(at, open_flag::kInMemory), 0u) << guest_text(kFilmErrorText);
    const size_t kept = live.size();
    wr32(first, (end + 2) | 1);
    EXPECT_EQ(open(at, open_flag::kInMemory), 0u);
    EXPECT_EQ(guest_text(kFilmErrorText), "bad header?");
    EXPECT_EQ(live.size(), kept);
    const std::string found =
        "42494b69a000000003000000200000000300000020000000100000001e000000fffa0000005d000001000000002000002456"
        "007000000000490000fcff0000000800000000000000";
    EXPECT_EQ(open(plant_found(heap(static_cast<uint32_t>(found.size()) / 2 + 64), found), open_flag::kInMemory), 0u);
    EXPECT_EQ(guest_text(kFilmErrorText), "bad header?");
    EXPECT_EQ(live.size(), kept);
}

TEST_F(FilmOpen, NoFilmBlockFailsWithItsText) {
    runtime_refuses = true;
    EXPECT_EQ(open(image(Header{}), open_flag::kInMemory), 0u);
    EXPECT_EQ(guest_text(kFilmErrorText), "no memory?");
}

// A track whose decoder record cannot be had is closed and dropped.
TEST_F(FilmOpen, TrackWithoutDecoderRecordIsDropped) {
    FakeFn decoder(0x001477F0, 8);
    decoder.returns_eax(0);
    const uint32_t f = open(image(Header{}), open_flag::kInMemory);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(rd32(f + film_obj::kOpenTracks), 0u);
    EXPECT_EQ(rd32(kFilmOpenTracks), 0u);
    EXPECT_EQ(rd32(f + film_obj::kSoundOn), 0u);
    ASSERT_EQ(back->close.count(), 1u);
    EXPECT_EQ(back->close.calls[0].arg(0), rd32(f + film_obj::kTracks));
    EXPECT_EQ(live.size(), 2u);  // the film and its pictures: the ring went back
}

// A streaming film through the default open routine and a fake reader.
class FilmOpenStreaming : public FilmOpen {
protected:
    struct Reader {
        FakeFn open{0x001481F0, 12}, read{0, 16}, read_frame{0, 20}, set_buffer{0, 8}, start{0, 20}, service{0, 4},
            close{0, 4};
    };
    std::unique_ptr<Reader> rd;
    uint32_t film = 0, position = 0, grant = 0, opens = 1;
    void SetUp() override {
        FilmOpen::SetUp();
        rd = std::make_unique<Reader>();
        rd->open.body([this](const FakeCall& c) {
            FakeVtable(c.arg(0))
                .slot(0x00, rd->read)
                .slot(0x04, rd->read_frame)
                .slot(0x08, rd->set_buffer)
                .slot(0x0C, rd->start)
                .slot(0x10, rd->service)
                .slot(0x14, rd->close);
            g_eax = opens;
        });
        rd->read.body([this](const FakeCall& c) {
            if (c.arg(1) != 0xFFFFFFFFu) position = c.arg(1);
            for (uint32_t k = 0; k < c.arg(3); k++) wr8(c.arg(2) + k, rd8(film + position + k));
            position += c.arg(3);
        });
        rd->set_buffer.body([this](const FakeCall&) { g_eax = grant; });
        rd->service.returns_eax(0);
    }
};

TEST_F(FilmOpenStreaming, ReadsTheTablesAndStartsTheReader) {
    film = image(Header{});
    const uint32_t file_size = rd32(film + 4);
    grant = file_size * 9 / 10 - 1;  // the last grant that keeps streaming
    ImagePlanter().u32(kFilmOpenOverride, 0x5EED);  // not taken without its flag, but consumed
    const uint32_t f = open(0x4E4E, 0);
    ASSERT_NE(f, 0u) << guest_text(kFilmErrorText);
    EXPECT_EQ(rd32(kFilmOpenOverride), 0u);
    EXPECT_EQ(rd->open.calls[0].args, (std::vector<uint32_t>{rd->open.calls[0].arg(0), 0x4E4E, 0}));
    EXPECT_EQ(rd32(f + film_obj::kMemoryFrames), 0u);
    EXPECT_EQ(rd32(rd32(f + film_obj::kFrameIndex) + 4), rd32(film + 60));
    EXPECT_EQ(rd32(rd32(f + film_obj::kTrackFormats)), rd32(film + 48));
    EXPECT_NE(rd32(f + film_obj::kFrameData), 0u);
    EXPECT_NE(rd32(f + film_obj::kReadBuffer), 0u);
    EXPECT_EQ(rd32(f + film_obj::kReadBufferSize), grant);
    ASSERT_EQ(rd->start.count(), 1u);
    EXPECT_EQ(rd->start.calls[0].args,
              (std::vector<uint32_t>{f + 0x110, rd32(f + film_obj::kReadBuffer), grant, file_size + 8, 0}));
    ASSERT_EQ(rd->read_frame.count(), 1u);  // frame 1 positioned
    EXPECT_EQ(rd->read_frame.calls[0].args,
              (std::vector<uint32_t>{f + 0x110, 0, 72, rd32(f + film_obj::kFrameData), 16}));
    EXPECT_GE(rd->service.count(), 1u);  // filled before returning
    const uint32_t s = rd32(kFilmReadService);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rd32(s + service::kPeriodMs), 200u);
    EXPECT_EQ(rd32(s + service::kClients), f + 0x20C);
    EXPECT_EQ(rd32(f + 0x21C), 0x0013E890u);
}

// A grant of nine tenths of the file preloads it: the reader reads it all
// and is closed.
TEST_F(FilmOpenStreaming, NineTenthsPreloadsTheFile) {
    film = image(Header{});
    const uint32_t file_size = rd32(film + 4);
    grant = file_size * 9 / 10;
    const uint32_t f = open(0x4E4E, 0);
    ASSERT_NE(f, 0u);
    EXPECT_NE(rd32(f + film_obj::kFlags) & open_flag::kPreload, 0u);
    EXPECT_NE(rd32(f + film_obj::kMemoryFrames), 0u);
    EXPECT_EQ(rd->close.count(), 1u);
    ASSERT_EQ(rd->read_frame.count(), 1u);
    EXPECT_EQ(rd->read_frame.calls[0].args,
              (std::vector<uint32_t>{f + 0x110, 0, 72, rd32(f + film_obj::kMemoryFrames), file_size - 72 + 8}));
    EXPECT_EQ(rd32(kFilmReadService), 0u);
}

// The open routine failing leaves its text or the image's; a refused header
// closes the reader.
TEST_F(FilmOpenStreaming, Failures) {
    film = image(Header{});
    opens = 0;
    EXPECT_EQ(open(0x4E4E, 0), 0u);
    EXPECT_EQ(guest_text(kFilmErrorText), "open failed?");
    EXPECT_EQ(rd->close.count(), 0u);
    opens = 1;
    wr32(film + 8, 0);
    EXPECT_EQ(open(0x4E4E, 0), 0u);
    EXPECT_EQ(guest_text(kFilmErrorText), "bad header?");
    ASSERT_EQ(rd->close.count(), 1u);
    EXPECT_TRUE(live.empty());
}

// Version letters and scale modes in the film's flags and size.
TEST_F(FilmOpen, VersionAndScale) {
    struct Case {
        uint32_t tag, open_flags, header_flags;
        uint32_t flags_kept, width, height;
    };
    const Case cases[] = {
        {0x664B4942, 0, 0, 0x18000, 64, 48},            // f
        {0x674B4942, 0, 0, 0x18000, 64, 48},            // g
        {0x684B4942, 0, 0, 0x8000, 64, 48},             // h
        {0x694B4942, 0, 0x40000000, 0x40000000, 128, 96},  // the header's scale
        {0x694B4942, 0x70000000, 0x40000000, 0, 64, 48},   // none: the header ignored
        {0x694B4942, 0x30000000, 0, 0x30000000, 128, 48},
        {0x694B4942, 0x10000000, 0, 0x10000000, 64, 96},
        {0x694B4942, 0x60000000, 0, 0x60000000, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.open_flags << " " << c.header_flags);
        Header h;
        h.tag = c.tag;
        h.header_flags = c.header_flags;
        const uint32_t f = open(image(h), open_flag::kInMemory | c.open_flags);
        ASSERT_NE(f, 0u);
        EXPECT_EQ(rd32(f + film_obj::kFlags) & ~open_flag::kInMemory, c.flags_kept);
        EXPECT_EQ(rd32(f + film_obj::kWidth), c.width);
        EXPECT_EQ(rd32(f + film_obj::kHeight), c.height);
    }
}

// Picture sizes rounded to whole 16 x 16 blocks, and the rate's rounded
// frames per second (at least 1), its history and the late limit (a 64-bit
// product). Worked by hand from the header.
TEST_F(FilmOpen, SizesAndRateFromTheHeader) {
    struct Case {
        uint32_t width, height, num, den;
        uint32_t stride, rows, blocks_across, map_size;
        uint32_t fps, history_bytes, late_limit, frame_mark;
    };
    const Case cases[] = {
        {640, 480, 30, 1, 640, 480, 40, 1200, 30, 116, 66, 3u - 22},
        {641, 1, 1, 3, 656, 16, 41, 41, 1, 0, 6000, 3},                 // (1 + 1) / 3 = 0, raised to 1
        {641, 1, 30000, 1001, 656, 16, 41, 41, 30, 116, 66, 3u - 22},    // 30500 / 1001
        {641, 1, 2997, 100, 656, 16, 41, 41, 30, 116, 66, 3u - 22},      // 29.97 rounds up
        {641, 1, 90000000, 3000000, 656, 16, 41, 41, 30, 116, 66, 3u - 22},  // 6e9 past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.num << "/" << c.den);
        Header h;
        h.width = c.width;
        h.height = c.height;
        h.num = c.num;
        h.den = c.den;
        const uint32_t f = open(image(h), open_flag::kInMemory);
        ASSERT_NE(f, 0u) << guest_text(kFilmErrorText);
        EXPECT_EQ(rd32(f + film_obj::kWidth), c.width);
        EXPECT_EQ(rd32(f + film_obj::kHeight), c.height);
        EXPECT_EQ(rd32(f + film_obj::kLumaStride), c.stride);
        EXPECT_EQ(rd32(f + film_obj::kLumaRows), c.rows);
        EXPECT_EQ(rd32(f + film_obj::kChromaStride), c.stride / 2);
        EXPECT_EQ(rd32(f + film_obj::kChromaRows), c.rows / 2);
        EXPECT_EQ(rd32(f + film_obj::kBlocksAcross), c.blocks_across);
        EXPECT_EQ(rd32(f + film_obj::kBlockMapSize), c.map_size);
        EXPECT_EQ(rd32(f + film_obj::kRateNum), c.num);
        EXPECT_EQ(rd32(f + film_obj::kRateDen), c.den);
        EXPECT_EQ(rd32(f + film_obj::kFramesPerSecond), c.fps);
        EXPECT_EQ(rd32(f + film_obj::kHistoryBytes), c.history_bytes);
        EXPECT_EQ(rd32(f + film_obj::kLateLimit), c.late_limit);
        EXPECT_EQ(rd32(rd32(f + film_obj::kTracks) + track::kFrameMark), c.frame_mark);
    }
}

// Ids 7 and 7 requested: file track 0 (id 7) opened twice; the request is
// consumed.
TEST_F(FilmOpen, TrackRequestIsConsumed) {
    Header h;
    h.tracks = 2;
    h.id = 7;  // ids 7 and 8
    ImagePlanter().u32(kFilmTrackRequestCount, 2).u32(kFilmTrackRequestIds, 7).u32(kFilmTrackRequestIds + 4, 7);
    const uint32_t f = open(image(h), open_flag::kInMemory | open_flag::kKeepTrackRequest);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(rd32(f + film_obj::kOpenTracks), 2u);
    EXPECT_EQ(rd32(rd32(f + film_obj::kOpenTrackFiles)), 0u);
    EXPECT_EQ(rd32(rd32(f + film_obj::kOpenTrackFiles) + 4), 0u);
    EXPECT_EQ(rd32(kFilmTrackRequestCount), 1u);
    EXPECT_EQ(rd32(kFilmTrackRequestIds), 0u);
}

TEST_F(FilmOpen, IndexAnalysis) {
    const uint32_t index = heap(64), first = heap(4), key = heap(4);
    auto analyse = [&](std::vector<uint32_t> entries, uint32_t n, uint32_t k) {
        for (size_t j = 0; j < entries.size(); j++) wr32(index + 4 * j, entries[j]);
        g_ebx = index;
        return GuestCall(0x0013E800).args({n, k, first, key}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(analyse({1, 100, 200, 300}, 3, 5), 299u * 5 / 3);  // fewer frames than a window
    EXPECT_EQ(rd32(first), 0u);
    EXPECT_EQ(rd32(key), 0u);
    EXPECT_EQ(analyse({0, 100, 300, 400, 600}, 4, 2), 300u);  // two windows of 300: the first
    EXPECT_EQ(rd32(first), 0u);
    EXPECT_EQ(analyse({0, 100, 200, 500, 600}, 4, 2), 400u);
    EXPECT_EQ(rd32(first), 1u);
    EXPECT_EQ(analyse({0, 0, 0, 0, 90}, 4, 1), 22u);  // every window empty: the average
    EXPECT_EQ(rd32(first), 0u);
    analyse({1, 3, 5, 8}, 3, 1);
    EXPECT_EQ(rd32(key), 1u);  // the end entry's bit does not count
}

TEST_F(FilmOpen, WorkBufferSizes) {
    const uint32_t sizes = heap(36);
    GuestCall(0x00144FB0).eax(sizes).ecx(640).pops(0).result(Result::None).run();
    const uint32_t want[9] = {(80 + 515) & ~3u, (40 + 515) & ~3u, 640 * 8 + 512, 640 + 512, (80 + 515) & ~3u,
                              (80 + 515) & ~3u, (160 + 1026) & ~3u, (160 + 1026) & ~3u, 640 * 48 / 8 + 512};
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(rd32(sizes + 4 * k), want[k]) << k;
}

TEST_F(FilmOpen, ServiceCreationStartAndRegistration) {
    const uint32_t s = GuestCall(0x001432C0).args({5}).pops(4).result(Result::Eax).run().eax;
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rd32(s + service::kPeriodMs), 200u);
    EXPECT_EQ(rd32(s + service::kPasses), 1u);
    EXPECT_EQ(rd32(s + service::kThread), 0x7707u);
    EXPECT_EQ(rd32(s + service::kLock), 0x3303u);
    EXPECT_EQ(rd32(s + service::kWakeEvent), 0xE0E0u);
    EXPECT_EQ(fk->event.calls[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
    GuestCall(0x00143780).eax(s).pops(0).result(Result::None).run();
    EXPECT_EQ(fk->resume.calls[0].arg(0), 0x7707u);
    EXPECT_EQ(rd32(s), 1u);
    const uint32_t a = heap(24), b = heap(24);
    for (const uint32_t c : {a, b}) {
        g_esi = c;
        g_edi = s;
        GuestCall(0x001433C0).eax(0x1111).ecx(0x2222).pops(0).result(Result::Eax).run();
    }
    EXPECT_EQ(rd32(s + service::kClients), b);
    EXPECT_EQ(rd32(b), a);
    EXPECT_EQ(rd32(s + service::kClientCount), 2u);
    EXPECT_EQ(rd32(a + 0x10), 0x1111u);
    EXPECT_EQ(rd32(a + 0x14), 0x2222u);
    // A thread that cannot be made gives the record back.
    fk->thread.returns_eax(0);
    const size_t blocks = live.size();
    EXPECT_EQ(GuestCall(0x001432C0).args({20}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(live.size(), blocks);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Films the fuzz target found, as it planted them (its four flag bytes
// dropped, the file size word the input's length less 8): each opens, and
// its first decode keeps every read inside the film's bytes.
TEST_F(FilmOpen, FoundFilmsDecodeInsideTheirBytes) {
    struct Case {
        const char* what;
        const char* hex;
        const char* line;
    };
    const Case cases[] = {
        {"a frame index entry past the file",
         "42494b699c00000002000000300000000200000040000000300000001e00000001000000000000000100000000200000225600"
         "70000000004500000074000000a40000000c0000008000",
         "[FILM] frame 1 ends at byte 116, past the file's end"},
        {"a luma length word past the frame",
         "42494b69a000000003000000200000000300000020000000103f00001e0000000100000000003d000100000000200000225600"
         "7000000000490000006800000088000000a80000000c000000800000000000000000000000000100000000003d000100000000"
         "2000002256007000000000490000006800000088000000a80000000c00000080000000000000000000000008000000000000"
         "0000000000000000400c000000000000",
         "[FILM] frame 1: the picture's length words run past the frame"},
    };
    FakeFn feed(0x0013E450, 4), start_stop(0x00140D20, 4), picture(0x00146FF0, 44), block(0x00147AD0, 16),
        wait_one(0x000F8F05, 8), release(0x000F8DCF, 4);
    release.returns_eax(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hex = c.hex;
        const uint32_t f = open(plant_found(heap(static_cast<uint32_t>(hex.size()) / 2 + 64), hex), open_flag::kInMemory);
        ASSERT_NE(f, 0u) << guest_text(kFilmErrorText);
        picture.calls.clear();
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        EXPECT_EQ(GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
        EXPECT_EQ(picture.count(), 0u);
    }
}

}  // namespace
