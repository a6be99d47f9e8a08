// The whole start-up as the game program runs it, in a child process: the
// runtime's main with its default services on a program folder holding a
// synthetic default.xbe, the real kernel bound to the image's import table,
// the system library's process initialisation with the hard-disk steps on
// the folders and the partition image behind them, the initialiser tables
// with translated and unknown entries, a recording main, then the boot to
// the dashboard ending the title with the start-up failure message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/program/program_table.h"
#include "runtime/startup.h"
#include "runtime/supported_release.h"
#include "support/fake_fn.h"
#include "support/import_slots.h"
#include "support/startup_image.h"
#include "support/child_folder.h"
#include "support/test_files.h"
#include "support/xbe_builder.h"

namespace fs = std::filesystem;
using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// runtime_main returning (instead of the title ending the process) shows as
// this exit code plus its result.
constexpr int kReturned = 100;

float as_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The system library's image with what start-up reads planted (the drive
// texts, the empty thread notification list, the initialisation flags asking
// for the utility drive), the third initialiser table (two translated
// initialisers of the first group, two addresses without a translation, and
// the constructors of the settings object, the debug fonts and the save-game
// manager) and their operands.
std::vector<uint8_t> game_image() {
    XbeBuilder b = system_library_image(ImportSlotTable::system_library());
    plant_process_initialisation(b);
    b.poke32(0x0018B6F0, 0x00108840);
    b.poke32(0x0018B6F4, 0x00108940);
    b.poke32(0x0018B6F8, 0x00108850);
    b.poke32(0x0018B6FC, 0x00108950);
    b.poke32(0x0018B700, 0x00113890);  // the settings file object
    b.poke32(0x0018B704, 0x00113A70);  // the three debug fonts
    b.poke32(0x0018B708, 0x00114410);  // the save-game manager
    b.poke32(0x001701A0, bits_of(1.5f));
    b.poke32(0x0018AC38, bits_of(1.25f));
    return b.build();
}

void box_to_stderr(const char* caption, const char* text) {
    fprintf(stderr, "[BOX] %s: %s\n", caption, text);
}
void abi_report(const char* line) {
    fprintf(stderr, "[ABI] %s\n", line);
}

// The child's whole life: the generated dispatch table and checked calls as
// every translated-code test has them, a recording main, and the start.
void run_game(const std::string& program_dir) {
    for (const char* name : {"MK_NO_FLAT_DISPATCH", "VAVODO_REPLAY", "MK_EXIT_CLEANUP", "MARROWGATE_GAME_DIR",
                             "VAVODO_AC97_READY", "VAVODO_TEX_DUMP"})
        mk_setenv(name, nullptr);
    plat_set_message_box_hook(box_to_stderr);
    // The kernel opens its log in the current folder: keep it with the rest.
    fs::current_path(program_dir);
    vavodo_bind_program();
    g_vavodo_checked = 1;
    g_vavodo_abi_report = abi_report;
    FakeFn main_fn(0x000DFE40, 0);
    main_fn.args(3).body([](const FakeCall& call) {
        fprintf(stderr, "[main] %u %u %u from 0x%08X; 0x001D9968=%g 0x001D9964=%g heap=%d\n", call.arg(0),
                call.arg(1), call.arg(2), call.ra, as_float(rd32(0x001D9968)), as_float(rd32(0x001D9964)),
                rd32(0x008D91D0) != 0);
        // What the constructing initialisers made: the settings object's
        // table and each debug font's first words.
        fprintf(stderr, "[main] settings table 0x%08X\n", rd32(0x004B8FC0));
        for (uint32_t font = 0x004CAE70; font < 0x004CAE70 + 3 * 5148; font += 5148)
            fprintf(stderr, "[main] font 0x%08X: %u %u %u %u %u\n", font, rd32(font), rd32(font + 4), rd32(font + 8),
                    rd32(font + 5140), rd32(font + 5144));
        // The save-game manager as its static initialiser left it.
        const uint32_t loader = 0x006B9AC0;
        uint32_t empty = 0;
        for (uint32_t i = 0; i < 4096; i++) {
            const uint32_t entry = loader + 1104 + 536 * i;
            if (rd16(entry) == 0 && rd32(entry + 516) == 0xFFFFFFFF && rd32(entry + 520) == 0) empty++;
        }
        fprintf(stderr, "[main] saves: size=%u data=0x%08X language=%u empty entries=%u\n",
                rd32(loader + 0x218830), rd32(loader + 0x21882C), rd32(loader), empty);
    });
    const int rc = runtime_main(runtime_default_services(), program_dir.c_str());
    plat_exit_now(kReturned + rc);
}

// Each part found after the previous one.
testing::AssertionResult in_order(const std::string& text, std::initializer_list<std::string> parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "\"" << part << "\" missing after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
    return testing::AssertionSuccess();
}

// The program folder the test and its death-test children share.
class StartupEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<ChildFolder>("VAVODO_END_TO_END_DIR", "vavodo_end_to_end");
        path_ = folder_->path();
        // The image is the test's own: a build given the release's digest takes it too.
        built_digest_ = g_supported_release_digest;
        g_supported_release_digest.clear();
    }
    void TearDown() override { g_supported_release_digest = built_digest_; }
    std::string log() const { return slashes(read_all(path_ / "marrowgate_log.txt")); }

    std::unique_ptr<ChildFolder> folder_;
    fs::path path_;
    std::string built_digest_;
};

TEST_F(StartupEndToEnd, RunsFromTheProgramFolderToMainAndEndsWithTheMessage) {
    const fs::path game = path_ / "game_files";
    fs::create_directories(game);
    const std::vector<uint8_t> image = game_image();
    std::ofstream(game / "default.xbe", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    EXPECT_EXIT(run_game(path_.string()), testing::ExitedWithCode(1), "");
    const std::string text = log();
    // The image's table, filled out to the entries the translated game calls through.
    const std::string slots = std::to_string(supported_release::kImportSlotsUsed);
    EXPECT_TRUE(in_order(
        text, {
                  "XBE loaded: " + std::to_string(image.size()) + " bytes\n",
                  "Kernel thunk bridge: " + slots + "/" + slots + " resolved (" + slots + " bridged, 0 stub)\n",
                  "\nStarting game...\n",
                  // Process initialisation: the heap's reserve, the volume check,
                  // the DVD link, the title data drives (folder, then link), the
                  // utility drive (its partition read, formatted, linked).
                  "NtAllocateVirtualMemory: base=0x00000000 size=1048576 type=0x2000",
                  "[PATH] /Device/Harddisk0/Partition1/ -> partition image\n",
                  "ordinal 67 (slot 60)",
                  "ret=0x000FE4FA\n",
                  "[PATH] /Device/Harddisk0/Partition1/TDATA/4D530064\n",
                  "ordinal 67 (slot 60)",
                  "ret=0x000FE2A7\n",
                  "[PATH] /Device/Harddisk0/Partition1/UDATA/4D530064\n",
                  "ordinal 67 (slot 60)",
                  "ret=0x000FE2A7\n",
                  "[PATH] /Device/Harddisk0/Partition0 -> partition image\n",
                  "[PATH] /Device/Harddisk0/Partition5 -> partition image\n",
                  "ordinal 67 (slot 60)",
                  "ret=0x000FA4A4\n",
                  "[BOOT] 7 static initialisers: 5 translated, 0 derived from the image, 2 have no translation; "
                  "their constants keep the image's values: 0x00108940 (matches no form at +0x0) 0x00108950 "
                  "(matches no form at +0x0)\n",
                  "[main] 0 0 0 from 0x000FB70A; 0x001D9968=3 0x001D9964=0.833333 heap=1\n",
                  "[main] settings table 0x0017C15C\n",
                  "[main] font 0x004CAE70: 36 64 64 0 0\n",
                  "[main] font 0x004CC28C: 36 64 64 0 0\n",
                  "[main] font 0x004CD6A8: 36 64 64 0 0\n",
                  "[main] saves: size=808 data=0x006B7AA8 language=1 empty entries=4096\n",
                  // The boot to the dashboard: reason 1, then the arguments 1 and 0.
                  "[KERNEL] launch data page 0x80001000: type=1 titleid=0x4D530064 path=''\n",
                  "[KERNEL]   launch data: 00000001 00000000 00000001 00000000 00000000",
                  "[BOOT] start-up failed: the game's main function returned\n",
                  "[BOX] Vavodo: start-up failed: the game's main function returned",
              }));
    for (const char* fault : {"[ABI]", "[CRASH]", "[ICALL]", "Cannot start"})
        EXPECT_EQ(text.find(fault), std::string::npos) << fault << " in:\n" << text;
    // The drives on disk: the title's data folders and the formatted cache
    // partition behind the utility drive.
    const fs::path saves = path_ / "saves";
    EXPECT_TRUE(fs::is_directory(saves / "TDATA" / "4D530064"));
    EXPECT_TRUE(fs::is_directory(saves / "UDATA" / "4D530064"));
    std::ifstream partition(saves / "Partition5.img", std::ios::binary);
    char magic[5] = {};
    partition.read(magic, 4);
    EXPECT_STREQ(magic, "FATX");
}

}  // namespace
