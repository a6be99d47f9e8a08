// Capture files and their replay: the file checks (a capture chooses guest
// addresses, lengths and counts), the stop count, and the round trip from a
// capture made in one process to a replay in another.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/capture.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/replay.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "gpu_test_util.h"
#include "platform/system.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Feeds capture files to the replay and checks what it refuses, loads and executes. capture_file
// writes the live s_gpu and s_3d through cap_state, then adds regions, method records and an end
// marker; replay_bytes runs the result and collects its stderr. Both ends work on the same
// globals, so the fixture resets them and a test changes them between capture and replay to see
// which values came from the file. The last test runs two child processes in order, the first
// leaving its capture, framebuffer and batch count in a shared folder for the second.
const char* const kSwitches[] = {"VAVODO_REPLAY_STOP",  "VAVODO_REPLAY_TRACE", "VAVODO_REPLAY_REPEAT",
                                 "VAVODO_REPLAY_ZETA",  "VAVODO_REPLAY_ZBMP",  "VAVODO_REPLAY_SBMP",
                                 "VAVODO_REPLAY_CLEARZ", "VAVODO_FB_DUMP",     "VAVODO_CAPTURE",
                                 "VAVODO_CAPTURE_FILE"};

// Clears every listed switch before setting the given ones, so nothing carries over from an
// earlier test or from the caller's environment. The environment reset comes last, so that reads
// after it see the new values.
void switches(std::initializer_list<std::pair<const char*, const char*>> env) {
    for (const char* name : kSwitches) mk_setenv(name, nullptr);
    for (const auto& e : env) mk_setenv(e.first, e.second);
    mk_env_reset_for_tests();
}

// Draws counted as batches (a begin/end pair with a single index never
// reaches the rasteriser, so the count is the test's own).
void count_batch(int kind) {
    if (kind == 2) s_3d.batch_number++;
}

// Write callback for a cap_stream whose context is the byte vector. It has no failure return,
// since a vector that cannot grow throws.
bool append(void* ctx, const void* p, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
}

// The announced length goes into the file as it stands, independent of how many bytes follow,
// which lets a test build a header that promises more than the file holds.
struct region {
    uint32_t address, length;
    std::vector<uint8_t> bytes;  // shorter than length: a short region
};
// Stored in the file as three 32-bit words in this order, 12 bytes a record.
struct method_record {
    uint32_t subchannel, method, parameter;
};

void add32(std::vector<uint8_t>& v, uint32_t x) {
    append(&v, &x, 4);
}

// A capture file of the current state with these regions and records.
std::vector<uint8_t> capture_file(const std::vector<region>& regions, const std::vector<method_record>& records,
                                  bool marker = true, uint32_t region_count = 3) {
    std::vector<uint8_t> v = {'T', 'C', 'P', '1'};
    cap_stream s{nullptr, append, &v, 0};
    // cap_state appends behind the magic already in the vector, so the offsets used by the tests
    // count from the start of the file.
    EXPECT_EQ(cap_state(&s, 1), 1);
    // The count is a parameter and not regions.size(), so a file can announce two or four regions
    // or leave announced ones out.
    add32(v, region_count);
    for (const region& r : regions) {
        add32(v, r.address);
        add32(v, r.length);
        v.insert(v.end(), r.bytes.begin(), r.bytes.end());
    }
    for (const method_record& m : records) {
        add32(v, m.subchannel);
        add32(v, m.method);
        add32(v, m.parameter);
    }
    // The marker is as long as one method record, so it reads as a record whose three words are
    // all 0xFFFFFFFF, and it closes the list.
    if (marker)
        for (int i = 0; i < 12; i++) v.push_back(0xFF);
    return v;
}

// The smallest complete set: one page at the start of RAM, one page of the contiguous window and
// an empty register aperture. The fill bytes 0x11 and 0x22 tell the two pages apart after a
// replay.
std::vector<region> small_regions() {
    return {{0, 0x1000, std::vector<uint8_t>(0x1000, 0x11)},
            {0x80000000u, 0x1000, std::vector<uint8_t>(0x1000, 0x22)},
            {0xFD000000u, 0, {}}};
}

// Replays from memory and returns the replay's own result, 0 for success and 1 for a refused file.
// Stderr is captured around the replay alone, so the log holds no output from building the file.
int replay_bytes(const std::vector<uint8_t>& file, std::string* log = nullptr) {
    cap_memory m{file.data(), file.size(), 0};
    cap_stream s = cap_stream_memory(&m);
    testing::internal::CaptureStderr();
    int r = nv2a_replay_stream(&s);
    std::string text = testing::internal::GetCapturedStderr();
    if (log) *log = text;
    return r;
}

// The guest memory is a member, so it exists before SetUp touches any state and outlives TearDown.
// The draw probe is a global hook and is removed again, or later tests would go on counting
// batches.
class Replay : public ::testing::Test {
protected:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(false)};
    void SetUp() override {
        switches({});
        nv2a_state_reset_for_tests();
        gpu_written_reset_for_tests();
        sw3d_reset_for_tests();
        cap_reset_for_tests();
        g_draw_entry_probe = count_batch;
        xbox_ContiguousSetAllocatedBytes(0x00100000);
    }
    void TearDown() override {
        g_draw_entry_probe = nullptr;
        switches({});
        xbox_ContiguousReset();
    }
};

TEST_F(Replay, AnyWrongByteOfTheMagicIsABadFile) {
    std::vector<uint8_t> good = capture_file(small_regions(), {});
    for (int i = 0; i < 4; i++) {
        std::vector<uint8_t> bad = good;
        // Flipping one bit is enough to spoil a byte: 'T' (0x54) becomes 't' (0x74).
        bad[i] ^= 0x20;
        std::string log;
        EXPECT_EQ(replay_bytes(bad, &log), 1);
        EXPECT_NE(log.find("replay: bad file\n"), std::string::npos) << log;
    }
    EXPECT_EQ(replay_bytes({'T', 'C'}), 1) << "no magic at all";
    // The unchanged file must pass, which shows that the refusals above came from the flipped byte
    // alone.
    EXPECT_EQ(replay_bytes(good), 0);
}

TEST_F(Replay, AFileThatCannotBeOpenedIsReported) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(nv2a_replay("no/such/capture.bin"), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("replay: cannot open no/such/capture.bin"),
              std::string::npos);
}

TEST_F(Replay, AShortRegionEndsTheReplayWithOne) {
    std::vector<region> regions = small_regions();
    regions.resize(1);
    // The file stops 100 bytes into the 4096 announced. The other regions and the marker are left
    // out, so no later bytes can fill the gap.
    regions[0].bytes.resize(100);  // 0x1000 announced
    std::string log;
    EXPECT_EQ(replay_bytes(capture_file(regions, {}, false), &log), 1);
    EXPECT_NE(log.find("replay: short region"), std::string::npos) << log;
}

TEST_F(Replay, ATruncatedRegionHeaderEndsTheReplaySilently) {
    std::vector<uint8_t> file = capture_file({}, {}, false);
    // A region header is two words, so the file ends four bytes into an eight-byte header.
    add32(file, 0);  // address without a length
    std::string log;
    EXPECT_EQ(replay_bytes(file, &log), 1);
    EXPECT_EQ(log.find("replay:"), std::string::npos) << log;
}

TEST_F(Replay, RegionsOtherThanTheKnownOnesAreRefusedBeforeAnyByteIsWritten) {
    // Sentinel at the address the second row aims at; it must survive every refused file.
    wr32(0x1000, 0xA5A5A5A5u);
    // Each row breaks one rule. The sixth also wraps in 32 bits: 0xFFFFFF00 + 0x1000 gives 0xF00,
    // so an end computed without care would look like a low address.
    const struct {
        uint32_t address, length, count;
        const char* what;
    } rows[] = {
        {0x90000000u, 16, 3, "an address outside guest memory"},
        {0x00001000u, 16, 3, "inside RAM but not its start"},
        {0, (64u << 20) + 4096, 3, "longer than RAM"},
        {0x80000000u, 0x04000001u, 3, "longer than the contiguous window"},
        {0xFD000000u, 0x01000001u, 3, "longer than the register aperture"},
        {0xFFFFFF00u, 0x1000, 3, "past 4 GB"},
        {0, 16, 4, "four regions"},
        {0, 16, 2, "two regions"},
    };
    for (const auto& r : rows) {
        // Only 64 bytes follow the header whatever length it announces. The log must still say
        // "bad file" and not "short region", so the header has to be judged before the data is
        // read.
        std::vector<region> regions = {{r.address, r.length, std::vector<uint8_t>(64, 0xEE)}};
        std::string log;
        EXPECT_EQ(replay_bytes(capture_file(regions, {}, true, r.count), &log), 1) << r.what;
        EXPECT_NE(log.find("replay: bad file"), std::string::npos) << r.what;
    }
    // The same region twice.
    std::vector<region> twice = {{0, 4, {1, 2, 3, 4}}, {0, 4, {5, 6, 7, 8}}, {0xFD000000u, 0, {}}};
    EXPECT_EQ(replay_bytes(capture_file(twice, {})), 1);
    // The two equal terms cancel, leaving 0x04030201, which is the bytes 1, 2, 3, 4 of the first
    // copy in little-endian order.
    EXPECT_EQ(rd32(0), 0x08070605u ^ 0x08070605u ^ 0x04030201u) << "the first copy was read, the second refused";
    EXPECT_EQ(rd32(0x1000), 0xA5A5A5A5u);
}

TEST_F(Replay, AbsurdCountsInTheStateAreRefusedAndNothingIsLoaded) {
    // The magic and two size words take 4 bytes each, so the register state starts at 12 and the
    // draw state follows it directly.
    const size_t gpu_at = 12, d3_at = 12 + sizeof(nv2a_gpu_state);
    // 336 bytes lie between the draw state and this tail. The tail starts with the contiguous
    // bytes in use, then the depth buffer's width at +4 and its height at +8.
    const size_t tail_at = d3_at + sizeof(nv2a_3d_state) + 256 + 64 + 8 + 8;  // contiguous bytes in use
    // Each row overwrites one 32-bit word of a good file. Several values sit just past a limit,
    // such as 0x04000001 for the 64 MB window; program_start is tried at 136 but program_load at
    // 137.
    const struct {
        size_t at;
        uint32_t value;
        const char* what;
    } rows[] = {
        {4, sizeof(nv2a_gpu_state) + 4, "register record size of another build"},
        {8, sizeof(nv2a_3d_state) - 4, "draw state size of another build"},
        {gpu_at + offsetof(nv2a_gpu_state, index_count), NV2A_BUF_MAX + 1, "index_count"},
        {gpu_at + offsetof(nv2a_gpu_state, inline_count), 0xFFFFFFFFu, "inline_count"},
        {gpu_at + offsetof(nv2a_gpu_state, imm_count), NV2A_BUF_MAX / 7 + 1, "imm_count"},
        {gpu_at + offsetof(nv2a_gpu_state, attr) + 8, 16, "attribute size"},
        {gpu_at + offsetof(nv2a_gpu_state, clip_w), 0x10000, "clip width"},
        {d3_at + offsetof(nv2a_3d_state, program_start), 136, "program_start"},
        {d3_at + offsetof(nv2a_3d_state, program_load), 137, "program_load"},
        {d3_at + offsetof(nv2a_3d_state, program_word), 4, "program_word"},
        {d3_at + offsetof(nv2a_3d_state, constant_load), 193, "constant_load"},
        {d3_at + offsetof(nv2a_3d_state, constant_word), 4, "constant_word"},
        {d3_at + offsetof(nv2a_3d_state, exec_mode), 4, "exec_mode"},
        {tail_at, 0x04000001u, "contiguous bytes past the window"},
        {tail_at + 4, 5000, "depth buffer wider than any surface"},
        {tail_at + 4, 4096, "depth buffer larger than the file"},
    };
    // 7 goes into the file, and the live value is set to 3 before each replay. A refused file must
    // leave the 3, and the good one at the end must bring back the 7.
    s_gpu.index_count = 7;
    std::vector<uint8_t> good = capture_file(small_regions(), {});
    // With width 0 this height describes no pixels, so the good file stays valid. Once a row sets
    // the width to 4096, the same height announces 4096 x 4096 pixels, far more than the file
    // holds.
    uint32_t h = 4096;
    memcpy(&good[tail_at + 8], &h, 4);  // height for the two depth rows (width 0 in the good file)
    for (const auto& r : rows) {
        std::vector<uint8_t> bad = good;
        memcpy(&bad[r.at], &r.value, 4);
        s_gpu.index_count = 3;
        std::string log;
        EXPECT_EQ(replay_bytes(bad, &log), 1) << r.what;
        EXPECT_NE(log.find("replay: bad file"), std::string::npos) << r.what;
        EXPECT_EQ(s_gpu.index_count, 3u) << r.what << ": the state was not loaded";
    }
    EXPECT_EQ(replay_bytes(good), 0);
    EXPECT_EQ(s_gpu.index_count, 7u);
}

TEST_F(Replay, MethodRecordsOutsideTheExecutorsRangeAreABadFile) {
    // One fault each: subchannel 8, a method at 0x2000, and a method address that is not a
    // multiple of four.
    for (method_record bad : {method_record{8, 0x0300, 0}, method_record{0, 0x2000, 0}, method_record{0, 0x0302, 0}}) {
        std::string log;
        EXPECT_EQ(replay_bytes(capture_file(small_regions(), {bad}), &log), 1);
        EXPECT_NE(log.find("replay: bad file"), std::string::npos);
    }
}

TEST_F(Replay, RegionsAndStateAreLoadedAndTheMethodsExecutedExceptFlips) {
    s_gpu.clip_w = 640;
    s_3d.batch_number = 9;
    // The three records are a flip, a surface offset and a horizontal clip whose upper half is the
    // width. 0x00800000 gives 0x80, which must replace the 640 from the captured state, so the
    // methods have to run after the state is loaded.
    std::vector<uint8_t> file = capture_file(small_regions(), {{0, 0x0130, 0}, {0, 0x0210, 0x1234}, {0, 0x0200, 0x00800000}});
    // Wipes the live state after the capture, so the values checked below can only come from the
    // file.
    nv2a_state_reset_for_tests();
    uint32_t flips = g_nv2a_flips;
    std::string log;
    EXPECT_EQ(replay_bytes(file, &log), 0);
    EXPECT_EQ(rd8(0x0FFF), 0x11);
    EXPECT_EQ(rd8(0x80000FFFu), 0x22);
    // The byte just past the one-page region stays zero: the copy ends at the announced length.
    EXPECT_EQ(rd8(0x80001000u), 0x00);
    EXPECT_EQ(g_nv2a_flips, flips) << "flips are skipped";
    EXPECT_EQ(s_gpu.color_offset, 0x1234u);
    EXPECT_EQ(s_gpu.clip_w, 0x80u);
    EXPECT_NE(log.find("replay: state loaded, 9 batches before"), std::string::npos) << log;
    // The skipped flip is not counted, leaving 2 methods of 3. The batch count is that of this
    // replay, 0, and does not include the 9 already in the loaded state.
    EXPECT_NE(log.find("replay: 2 methods, 0 batches; surface 0x00001234"), std::string::npos) << log;
}

// Four records a batch: begin, one index, end, then a clear colour of i + 1. The colour comes
// after the end, so the last value stored tells how many whole groups were executed.
std::vector<method_record> batches(int n) {
    std::vector<method_record> r;
    for (int i = 0; i < n; i++) {
        r.push_back({0, 0x17FC, 5});
        r.push_back({0, 0x1808, 0});
        r.push_back({0, 0x17FC, 0});
        r.push_back({0, 0x1D90, static_cast<uint32_t>(i + 1)});
    }
    return r;
}

TEST_F(Replay, StopAfterTheGivenNumberOfBatches) {
    std::vector<uint8_t> file = capture_file(small_regions(), batches(40));
    // The value is read with its 0x prefix, so it means 16 batches.
    switches({{"VAVODO_REPLAY_STOP", "0x10"}});
    std::string log;
    EXPECT_EQ(replay_bytes(file, &log), 0);
    EXPECT_EQ(s_3d.batch_number, 16u);
    // Fifteen whole groups make 60 methods, and the sixteenth adds begin, index and end, 63 in
    // all. The stop takes effect as soon as that end has counted the batch, before colour 16 is
    // stored.
    EXPECT_EQ(s_gpu.clear_color, 15u) << "nothing after the 16th batch ran";
    EXPECT_NE(log.find("63 methods, 16 batches"), std::string::npos) << log;

    nv2a_state_reset_for_tests();
    switches({});
    EXPECT_EQ(replay_bytes(file), 0);
    EXPECT_EQ(s_3d.batch_number, 40u) << "0: every batch";
}

TEST_F(Replay, TraceLogsTheMethodsInTheRange) {
    std::vector<uint8_t> file = capture_file(small_regions(), batches(2));
    // The range is hexadecimal without a prefix and includes both ends: 1808 and 1D90 are logged,
    // 17FC just below it is not.
    switches({{"VAVODO_REPLAY_TRACE", "1808,1d90"}});
    std::string log;
    EXPECT_EQ(replay_bytes(file, &log), 0);
    EXPECT_NE(log.find("M 0 0 1808 00000000\n"), std::string::npos) << log;
    // The first number is the count of batches finished so far. The index of the first batch is
    // logged under 0, the colour after its end under 1.
    EXPECT_NE(log.find("M 1 0 1D90 00000001\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("M 0 0 17FC"), std::string::npos) << log;
}

// --- round trip in two processes ----------------------------------------------------------

// The capture child and the replay child share a folder named by the parent.
const char kDirVar[] = "VAVODO_REPLAY_TEST_DIR";
// kFb is the contiguous window's base 0x80000000 plus kFbOffset, the form in which the methods
// name it. A pitch of 256 holds 64 four-byte pixels, and 64 rows make 0x4000 bytes.
const uint32_t kFb = 0x80400000u, kFbOffset = 0x400000, kPitch = 256, kRows = 64;
const uint32_t kSource = 0x80200000u;

// The string from plat_env_get belongs to the caller, so it is copied into the path before it is
// freed. Without the variable the path is empty.
fs::path shared_dir() {
    char* d = plat_env_get(kDirVar);
    fs::path p = d ? d : "";
    free(d);
    return p;
}

// The length is passed on explicitly, so zero bytes in the framebuffer do not cut the file short.
void save(const fs::path& p, const void* data, size_t n) {
    vavodo_test::write_all(p, std::string(static_cast<const char*>(data), n));
}

// Capture child: one frame between two flips, walked from a pushbuffer:
// surface set-up, a clear, blits, semaphore releases into the framebuffer
// and draws; then the framebuffer and the batch count are saved.
[[noreturn]] void capture_child() {
    vavodo_test::Nv2aMemory memory(false);
    const fs::path dir = shared_dir();
    // A stem only: the capture adds a number and extension, and the first file is capture_0.bin.
    const std::string base = (dir / "capture").string();
    gpu_test::fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_CAPTURE", "1"},
                     {"VAVODO_CAPTURE_FILE", base.c_str()}});
    g_nv2a_exec_probe = nullptr;
    g_draw_entry_probe = count_batch;
    // 8 MB in use takes in both the blit source at 2 MB and the framebuffer at 4 MB.
    xbox_ContiguousSetAllocatedBytes(0x00800000);
    for (uint32_t i = 0; i < 0x4000; i++) wr8(kSource + i, static_cast<uint8_t>(i * 13 + 5));
    // A DMA object for the semaphore whose base is the framebuffer.
    wr32(0xFD002210u, 0);
    // 0x10 is the handle that method 0x01A4 names further down, before the releases that write
    // through this object.
    wr32(0xFD700000u, 0x10);
    wr32(0xFD700004u, 0x0100);
    wr32(0xFD701000u, 0);
    wr32(0xFD701008u, kFbOffset);

    vavodo_test::PushbufferBuilder pb(0x80100000u);
    pb.method(0, 0x0130, {0});  // the first flip: the capture starts
    // The upper half of each clip word is the size and the lower half the origin: 64 pixels by
    // kRows rows from 0, 0.
    pb.method(0, 0x0200, {(64u << 16) | 0}).method(0, 0x0204, {(kRows << 16) | 0});
    pb.method(0, 0x0208, {0x128}).method(0, 0x020C, {(kPitch << 16) | kPitch}).method(0, 0x0210, {kFbOffset});
    pb.method(0, 0x1D90, {0xFF336699}).method(0, 0x1D94, {0xF0});  // colour clear
    // Pitches and offsets for both blits: 256 bytes a row in the destination, 128 in the source,
    // which lies at offset 0x200000, the address kSource.
    pb.method(3, 0x0300, {0x0A, (kPitch << 16) | 128, 0x200000, kFbOffset});
    // Source point, destination point and size, each with y or height in the upper half: 20 x 9
    // pixels from x 3, y 2 to x 7, y 5.
    pb.method(2, 0x0300, {(2u << 16) | 3, (5u << 16) | 7, (9u << 16) | 20});
    // The second blit sets only a new destination, x 1, y 30, and a size of 8 x 4. It keeps the
    // source point of the first, and the replay child checks one of its pixels.
    pb.method(2, 0x0304, {(30u << 16) | 1}).method(2, 0x0308, {(4u << 16) | 8});
    pb.method(0, 0x01A4, {0x10});
    for (uint32_t i = 0; i < 5; i++) {
        // Each pass writes a marker into its own row, from 50 to 54, at byte 16; i = 2 puts
        // 0xC0DE0002 into row 52. One draw follows each release, which gives the five batches both
        // processes must count.
        pb.method(0, 0x1D6C, {kPitch * (50 + i) + 16}).method(0, 0x1D70, {0xC0DE0000u + i});
        pb.method(0, 0x17FC, {5}).method(0, 0x1808, {i}).method(0, 0x17FC, {0});
    }
    pb.method_ni(0, 0x1818, {1, 2, 3});  // inline words outside a begin/end pair
    pb.method(0, 0x0130, {0});  // the second flip closes it
    // The read pointer is set to the start of the pushbuffer before put() and the kick, so the
    // walk begins with the first flip.
    wr32(vavodo_test::NV2A_GET_REG, 0x00100000u);
    pb.put();
    uint32_t before = s_3d.batch_number;
    xbox_Nv2aKickNow();
    // Counted as a difference, so only batches of this walk are saved.
    uint32_t batches = s_3d.batch_number - before;
    save(dir / "fb_capture.bin", vavodo_host(kFb), kPitch * kRows);
    save(dir / "batches.txt", std::to_string(batches).data(), std::to_string(batches).size());
    plat_exit_now(fs::exists(base + "_0.bin") ? 0 : 3);
}

// Replay child: a different process with other bytes in guest memory.
[[noreturn]] void replay_child() {
    vavodo_test::Nv2aMemory memory(false);
    const fs::path dir = shared_dir();
    // Turns the capture and replay switches off in this process. The folder variable is not in
    // that list and stays set.
    switches({});
    nv2a_state_reset_for_tests();
    g_draw_entry_probe = count_batch;
    // Both areas get bytes the capture child never had there, so the source pattern has to come
    // from the file and the frame from the replayed methods.
    vavodo_fill(kFb, 0x5A, kPitch * kRows);
    vavodo_fill(kSource, 0, 0x4000);
    int result = nv2a_replay((dir / "capture_0.bin").string().c_str());
    // Each failed step leaves with its own exit code: 11 for a refused replay, 4 for a different
    // frame, 5 and 6 for missing content, 7 for the batch count.
    if (result != 0) plat_exit_now(10 + result);
    std::string expected = vavodo_test::read_all(dir / "fb_capture.bin");
    std::string got(reinterpret_cast<const char*>(vavodo_host(kFb)), kPitch * kRows);
    if (expected.size() != got.size() || expected != got) plat_exit_now(4);
    // What the scene wrote, so an empty frame cannot pass.
    if (rd32(kFb + 30 * kPitch + 4) != rd32(kSource + 2 * 128 + 12) || rd32(kFb + 4) != 0xFF336699u) plat_exit_now(5);
    if (rd32(kFb + 52 * kPitch + 16) != 0xC0DE0002u) plat_exit_now(6);
    uint32_t batches = static_cast<uint32_t>(std::stoul(vavodo_test::read_all(dir / "batches.txt")));
    plat_exit_now(batches == 5 && s_3d.batch_number == batches ? 0 : 7);
}

TEST(ReplayRoundTrip, CaptureInOneProcessReplaysByteIdenticalInAnother) {
    // In this style gtest starts the test program anew for each child, so the two share no memory
    // and only the folder links them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<vavodo_test::TempDir> dir;
    // The flag is empty only in the parent. It alone makes the folder and sets the variable, which
    // the children inherit; a child making its own would not find the other's files.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
        dir = std::make_unique<vavodo_test::TempDir>("vavodo_replay");
        mk_setenv(kDirVar, dir->path().string().c_str());
    }
    // (Patterns stay within what both gtest regex flavours read.)
    EXPECT_EXIT(capture_child(), ::testing::ExitedWithCode(0), "\\[CAPTURE\\] frame written");
    EXPECT_EXIT(replay_child(), ::testing::ExitedWithCode(0), "methods, 5 batches; surface 0x00400000");
}

}  // namespace
