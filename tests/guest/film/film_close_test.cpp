// The close with its detach and the blocks it gives back, pause and resume,
// the volume of a track by id, the track lookup and the code sections.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "film_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class FilmClose : public FilmTest {
protected:
    // The second number is the stack bytes the routine pops: the detach takes four stack
    // arguments, besides the one in eax. Those with address 0 have no fixed place and are reached
    // through the operation slots of a track or the reader.
    struct Fakes {
        FakeFn timer{0x001482B0, 0}, detach{0x001434F0, 16}, feed{0x0013E450, 4};
        FakeFn track_close{0, 4}, set_paused{0, 8}, set_volume{0, 8}, reader_close{0, 4};
    };
    std::unique_ptr<Fakes> fk;
    // The timer fake reads this at each call, so a test moves time by assigning it before the
    // guest code runs.
    uint32_t clock = 1000;

    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->timer.body([this](const FakeCall&) { g_eax = clock; });
        fk->detach.returns_eax(0);
        // A recognisable answer, so the volume test can tell a result passed through from one the
        // routine made up.
        fk->set_volume.returns_eax(0x600D);
    }
    // A film on FilmHeap with `tracks` opened tracks (file ids given), each
    // with a decoder record and a ring, and its picture block.
    uint32_t film_with(const std::vector<uint32_t>& ids, uint32_t flags) {
        // Blocks from allocate are the ones the close has to give back; the track tables come from
        // heap, which the live count does not include.
        const uint32_t f = allocate(film_obj::kBytes);
        for (uint32_t k = 0; k < film_obj::kBytes; k += 4) wr32(f + k, 0);
        wr32(f + film_obj::kFlags, flags);
        const uint32_t n = static_cast<uint32_t>(ids.size());
        // One entry more than needed keeps the tables from being of size 0 for a film without
        // tracks.
        const uint32_t tracks = heap(track::kBytes * (n + 1)), files = heap(4 * (n + 1)),
                       id_table = heap(4 * (n + 1));
        wr32(f + film_obj::kTracks, tracks);
        wr32(f + film_obj::kOpenTrackFiles, files);
        wr32(f + film_obj::kTrackIds, id_table);
        wr32(f + film_obj::kOpenTracks, n);
        for (uint32_t k = 0; k < n; k++) {
            // Opened track k is file track n - 1 - k.
            wr32(files + 4 * k, n - 1 - k);
            // The order is reversed so that a lookup must go through the file index. With ids {0,
            // 2}, opened track 1 is file track 0, whose id is 2; reading the id table directly by
            // opened index would find 2 at index 0.
            wr32(id_table + 4 * (n - 1 - k), ids[k]);
            const uint32_t t = tracks + track::kBytes * k;
            FakeVtable(t)
                .slot(0x1C, fk->track_close)  // close
                .slot(0x14, fk->set_paused)  // set_paused
                .slot(0x0C, fk->set_volume);  // set_volume
            wr32(t + track::kDecoder, allocate(64));
            wr32(t + track::kRingStart, allocate(256));
        }
        // The operation pointers lie inside the film's own reader record, so the record's address
        // serves as the table.
        FakeVtable(f + film_obj::kReader).slot(reader::kClose, fk->reader_close);
        wr32(f + film_obj::kFrameBuffers, allocate(1024));
        return f;
    }
    static void close(uint32_t f) { GuestCall(0x00140990).args({f}).pops(4).result(Result::None).run(); }
    static uint32_t pause(uint32_t f, uint32_t p) {
        // The film comes in esi, not on the stack; the pause value is the only stack argument.
        g_esi = f;
        return GuestCall(0x00140BE0).args({p}).pops(4).result(Result::Eax).run().eax;
    }
};

// Which services the detach is given, which globals its answer clears, and
// what is given back.
TEST_F(FilmClose, CloseDetachesAndGivesEveryBlockBack) {
    // Arbitrary distinct values for the two globals, so that a read service passed or cleared in
    // place of the sound service is noticed.
    constexpr uint32_t kRead = 0x0A0A0, kSound = 0x0B0B0;
    struct Case {
        const char* what;
        uint32_t flags;
        bool in_memory, tracks;
        // The detach's answer as bits: 1 says the read service went, 2 the sound service, 3 both.
        // The close clears just the globals whose bit is set, so a service that another film still
        // uses stays known.
        uint32_t destroyed;
        // A 0 argument means the film does not use that service: no read service with its flag set
        // or with the frames in memory, no sound service without tracks.
        uint32_t read_arg, sound_arg, read_after, sound_after;
    };
    const Case cases[] = {
        {"streaming, last film", 0, false, true, 3, kRead, kSound, 0, 0},
        {"streaming, one of two", 0, false, true, 0, kRead, kSound, kRead, kSound},
        {"read service went", 0, false, true, 1, kRead, kSound, 0, kSound},
        {"sound service went", 0, false, true, 2, kRead, kSound, kRead, 0},
        {"no read service", open_flag::kNoReadService, false, true, 0, 0, kSound, kRead, kSound},
        {"preloaded", 0, true, true, 0, 0, kSound, kRead, kSound},
        {"caller's image", open_flag::kInMemory, true, false, 0, 0, 0, kRead, kSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(kFilmReadService, kRead);
        wr32(kFilmSoundService, kSound);
        const uint32_t f = film_with(c.tracks ? std::vector<uint32_t>{0, 2} : std::vector<uint32_t>{}, c.flags);
        const uint32_t caller_image = heap(64);
        if (c.in_memory) {
            // A preloaded image belongs to the film and must be given back. The caller's image
            // comes from heap instead, as it is not the film's to free.
            wr32(f + film_obj::kMemoryFrames, c.flags & open_flag::kInMemory ? caller_image : allocate(4096));
        } else {
            wr32(f + film_obj::kReadBuffer, allocate(2048));
        }
        // The row scratch is shared by way of globals and not held in the film, yet the close
        // gives it back and clears both words.
        wr32(kFilmRowScratch, allocate(640));
        wr32(kFilmRowScratchSize, 640);
        fk->detach.returns_eax(c.destroyed);
        const size_t before = fk->detach.count();
        close(f);
        ASSERT_EQ(fk->detach.count(), before + 1);
        const FakeCall& d = fk->detach.calls.back();
        EXPECT_EQ(d.eax, c.read_arg);
        // The read service travels in eax; the stack carries the two addresses inside the film,
        // with the sound service between them, and a final 1.
        EXPECT_EQ(d.args, (std::vector<uint32_t>{f + 0x20C, c.sound_arg, f + 0x34C, 1}));
        EXPECT_EQ(rd32(kFilmReadService), c.read_after);
        EXPECT_EQ(rd32(kFilmSoundService), c.sound_after);
        EXPECT_EQ(rd32(kFilmRowScratch), 0u);
        EXPECT_EQ(rd32(kFilmRowScratchSize), 0u);
        EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
        // The film's own block has been given back by now, so finding only zeros shows that it was
        // wiped before the release.
        for (uint32_t k = 0; k < film_obj::kBytes; k += 4) ASSERT_EQ(rd32(f + k), 0u) << k;
        // Keeps blocks left over by a failing case from being reported again by the next one.
        live.clear();
    }
    // Tracks closed with themselves, paused first; the reader closed only
    // while streaming (five streaming cases).
    EXPECT_EQ(fk->track_close.count(), 12u);
    // Six of the seven cases have two tracks each, which makes 12. The two cases with frames in
    // memory never touch the reader.
    EXPECT_EQ(fk->set_paused.count(), 12u);
    for (const FakeCall& p : fk->set_paused.calls) EXPECT_EQ(p.arg(1), 1u);
    EXPECT_EQ(fk->reader_close.count(), 5u);
}

TEST_F(FilmClose, CloseOfNoFilmDoesNothing) {
    close(0);
    // Not even the timer is read, so the null check comes before any other work.
    EXPECT_EQ(fk->timer.count() + fk->detach.count(), 0u);
}

// The reader is closed with its own address, the tracks with theirs.
TEST_F(FilmClose, CloseCallsTheOperationsWithTheirRecords) {
    const uint32_t f = film_with({5}, 0);
    close(f);
    ASSERT_EQ(fk->reader_close.count(), 1u);
    EXPECT_EQ(fk->reader_close.calls[0].arg(0), f + 0x110);
    ASSERT_EQ(fk->track_close.count(), 1u);
    EXPECT_NE(fk->track_close.calls[0].arg(0), 0u);
}

// A resume restarts the clock; a second pause does not; the time outside
// the decodes and the longest frames are booked.
TEST_F(FilmClose, PauseAndResume) {
    const uint32_t f = film_with({0}, 0);
    // 77 and 88 are markers: they survive both pauses and are zeroed only by the change from
    // paused to playing.
    wr32(f + film_obj::kClockStart, 77);
    wr32(f + film_obj::kClockAdjust, 88);
    EXPECT_EQ(pause(f, 1), 1u);
    EXPECT_EQ(pause(f, 1), 1u);
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 77u);
    EXPECT_EQ(rd32(f + film_obj::kClockAdjust), 88u);
    EXPECT_EQ(pause(f, 0), 0u);
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 0u);
    EXPECT_EQ(rd32(f + film_obj::kClockAdjust), 0u);
    wr32(f + film_obj::kClockStart, 77);
    EXPECT_EQ(pause(f, 0), 0u);  // resume while playing: nothing restarts
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 77u);
    // The value is neither reduced to 0 or 1 nor changed on the way: the track gets 5 and the
    // caller gets 5 back.
    EXPECT_EQ(pause(f, 5), 5u);
    // One track and five calls so far: the tracks are told each time, even when the state does not
    // change.
    EXPECT_EQ(fk->set_paused.count(), 5u);
    EXPECT_EQ(fk->set_paused.calls[4].arg(1), 5u);
    EXPECT_EQ(fk->feed.count(), 0u);  // nothing decoded yet

    wr32(f + film_obj::kFramesDecoded, 3);
    // The film is still paused by the 5 above. The last decode ended at 900 and the clock reads
    // 1000, so 100 is added to the 10 already booked.
    wr32(f + film_obj::kDecodeEndTime, 900);
    wr32(f + film_obj::kOutsideTime, 10);
    EXPECT_EQ(pause(f, 0), 0u);
    EXPECT_EQ(rd32(f + film_obj::kOutsideTime), 110u);
    // Clearing the end time keeps the same stretch from being booked twice.
    EXPECT_EQ(rd32(f + film_obj::kDecodeEndTime), 0u);
    // The earlier resume did not feed because no frame was decoded; with frames decoded, the
    // resume calls it once with the film.
    ASSERT_EQ(fk->feed.count(), 1u);
    EXPECT_EQ(fk->feed.calls[0].arg(0), f);
    EXPECT_EQ(pause(0, 1), 0u);
}

// Longest and second-longest frame times, by the pause and the routine of
// its own (eax film, ecx now).
TEST_F(FilmClose, LongestFrameRecord) {
    struct Case {
        uint32_t start, now, frame;
        uint32_t longest, longest_frame, second, second_frame;
    };
    // The cases build on each other in this order. The last one, 960 - 900 = 60, beats the
    // longest, so the old 50 of frame 4 moves to second place and pushes out the equal 50 of frame
    // 6.
    const Case cases[] = {
        {900, 950, 4, 50, 4, 0, 0},   // first: longest
        {900, 930, 5, 50, 4, 30, 5},  // shorter: second
        {900, 950, 6, 50, 4, 50, 6},  // equal to the longest: the second
        {0, 5000, 7, 50, 4, 50, 6},   // no decode timed
        {900, 960, 8, 60, 8, 50, 4},  // longer: the old longest becomes second
    };
    const uint32_t f = film_with({}, 0);
    for (const bool by_pause : {false, true}) {
        // Starts each round from an empty record, as both ways of booking must produce the same
        // sequence. The loop relies on the four fields lying next to each other.
        for (uint32_t k = film_obj::kLongestTime; k <= film_obj::kSecondFrame; k += 4) wr32(f + k, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << by_pause << " " << c.frame);
            wr32(f + film_obj::kTimingStart, c.start);
            wr32(f + film_obj::kCurrentFrame, c.frame);
            if (by_pause) {
                clock = c.now;
                pause(f, 1);
            } else {
                GuestCall(0x00140B80).eax(f).ecx(c.now).pops(0).result(Result::None).run();
            }
            // The start is zeroed after booking, and a start of 0 books nothing, so one frame
            // cannot be counted twice.
            EXPECT_EQ(rd32(f + film_obj::kTimingStart), 0u);
            EXPECT_EQ(rd32(f + film_obj::kLongestTime), c.longest);
            EXPECT_EQ(rd32(f + film_obj::kLongestFrame), c.longest_frame);
            EXPECT_EQ(rd32(f + film_obj::kSecondTime), c.second);
            EXPECT_EQ(rd32(f + film_obj::kSecondFrame), c.second_frame);
        }
    }
}

TEST_F(FilmClose, VolumeByTrackId) {
    const uint32_t f = film_with({0, 2}, 0);
    auto volume = [](uint32_t film, uint32_t id) {
        // eax is filled beforehand because a null film leaves it as it was; the check below looks
        // for this very value.
        return GuestCall(0x00140CD0).eax(0xEA5EEA5E).args({film, id, 0x7F}).pops(12).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(volume(f, 7), 0xFFFFFFFFu);
    EXPECT_EQ(fk->set_volume.count(), 0u);
    EXPECT_EQ(volume(f, 2), 0x600Du);
    ASSERT_EQ(fk->set_volume.count(), 1u);
    // 376 is the size of one track record, so this is opened track 1, the one with id 2. The
    // operation gets the track's address and the volume, not the id.
    EXPECT_EQ(fk->set_volume.calls[0].args, (std::vector<uint32_t>{rd32(f + film_obj::kTracks) + 376, 0x7F}));
    const uint32_t second = rd32(f + film_obj::kTracks) + 376;
    wr32(second + track::kSetVolume, 0);
    EXPECT_EQ(volume(f, 2), second);  // no volume operation: the track
    EXPECT_EQ(volume(0, 2), 0xEA5EEA5Eu);
    // An empty track list answers 0, unlike an id that is not found, which answers all ones.
    wr32(f + film_obj::kOpenTracks, 0);
    EXPECT_EQ(volume(f, 2), 0u);
    wr32(f + film_obj::kOpenTracks, 0x80000000u);  // negative: no track
    EXPECT_EQ(volume(f, 0), 0xFFFFFFFFu);
}

TEST_F(FilmClose, TrackLookup) {
    // File indices are {2, 1, 0} here, so the ids match their opened index only when looked up
    // through the file table.
    const uint32_t f = film_with({0, 2, 9}, 0);
    for (const auto& [id, index] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {2, 1}, {9, 2}, {7, 0xFFFFFFFFu}}) {
        // The id comes in edi and the film in ecx. edx comes back as the number of opened tracks
        // whether or not the id is found.
        g_edi = id;
        const GuestCallResult r = GuestCall(0x00140C90).ecx(f).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, index) << id;
        EXPECT_EQ(r.edx, 3u);
    }
}

class FilmSections : public FilmTest {
protected:
    struct Fakes {
        FakeFn load{0x000F9CE1, 4}, free{0x000F9CFC, 4};
    };
    std::unique_ptr<Fakes> fk;
    std::vector<std::string> names;
    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        // Both fakes write to one list with a letter in front, so the order of the calls and any
        // mix of loads and frees can be seen.
        fk->load.body([this](const FakeCall& c) { names.push_back("L " + film_guest_text(c.arg(0))); });
        fk->free.body([this](const FakeCall& c) { names.push_back("F " + film_guest_text(c.arg(0))); });
        // Prefix and suffixes share no text, so a recorded name shows exactly which parts were
        // joined and in what order.
        ImagePlanter().cstr(kFilmSectionPrefix, "Qz9_").cstr(kFilmSectionSuffixA, "aB3").cstr(kFilmSectionSuffixB, "yX");
        for (uint32_t h = 0; h < 16; h++) {
            const uint32_t text = heap(16);
            ImagePlanter().cstr(text, "n" + std::to_string(h));
            ImagePlanter().u32(kFilmSectionNames + 4 * h, text);
        }
    }
    void sections(uint32_t bits, uint32_t load) {
        GuestCall(0x00140E60).args({bits, load}).pops(8).result(Result::None).run();
    }
};

// Bit 0x100 goes through names 1 to 15 and skips name 0; the low four bits pick a single name.
// With 0x160 each name comes in four forms, 60 calls in all. Without 0x40 there are three, the
// form with the first suffix coming twice.
TEST_F(FilmSections, NamesInOrder) {
    struct Case {
        uint32_t bits, load;
        std::vector<std::string> per_name;  // %: the name
    };
    const Case cases[] = {
        {0x160, 0, {"F Qz9_%", "F Qz9_%aB3", "F Qz9_%yX", "F Qz9_%yXaB3"}},
        {0x160, 1, {"L Qz9_%", "L Qz9_%aB3", "L Qz9_%yX", "L Qz9_%yXaB3"}},
        {0x120, 1, {"L Qz9_%", "L Qz9_%aB3", "L Qz9_%aB3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        names.clear();
        sections(c.bits, c.load);
        std::vector<std::string> want;
        // All forms of one name come before the next name. The string is taken by value, so
        // replacing its % leaves the pattern whole for the other names.
        for (uint32_t h = 1; h < 16; h++)
            for (std::string n : c.per_name) want.push_back(n.replace(n.find('%'), 1, "n" + std::to_string(h)));
        EXPECT_EQ(names, want);
    }
    names.clear();
    // 0xD is name 13 with no suffix bits, which gives the plain form once.
    sections(0xD, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"L Qz9_n13"}));
    names.clear();
    sections(0x40, 1);  // no name bits, no recursion
    EXPECT_TRUE(names.empty());
}

}  // namespace
