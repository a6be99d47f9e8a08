#include "game/planted_game.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include "game/initialiser_checks.h"
#include "support/import_slots.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The initialiser tables and the set-up routine the second walk runs first.
constexpr uint32_t kFirstTable = 0x0018B6E0, kFirstTableEnd = 0x0018B6EC;
constexpr uint32_t kSecondTable = 0x0018D184, kSecondTableEnd = 0x0018D198;
constexpr uint32_t kThirdTable = 0x0018B6F0, kThirdTableEnd = 0x0018D180;
constexpr uint32_t kSetUpRoutine = 0x001D86B0;
// Trap code addresses: the start of .text, where no routine lies, above the
// import slots' fake codes.
constexpr uint32_t kTrapCode = 0x00011400;
// The debug channels' table of the image, and the closing entry's name
// (in the free text area) and ring line count, odd.
constexpr uint32_t kChannelTable = 0x001C35A0, kChannelClosingNumber = 10;
constexpr uint32_t kChannelName = 0x001F0F00;
// The double whose tangent the two views built in place store.
constexpr uint32_t kViewAngle = 0x0017B520;
// The image's 5.0: the seconds the level's loading finish waits, the height
// above the player of the camera's first target, an octant offset of the
// angle measure, the debug camera's nearest orbit.
constexpr uint32_t kFive = 0x00170448;

// An odd float for each address: 1.2 to 4.3 in steps of 1/64, never a
// round value, different for neighbouring words.
float odd_float(uint32_t at) {
    return 1.2f + static_cast<float>((at >> 2) % 199) / 64.0f;
}

uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace

const std::vector<uint32_t>& static_initialiser_operands() {
    static const std::vector<uint32_t> operands = {
        0x0018AC38, 0x0017056C, 0x00170570,  // U, M and V
        0x001701A0, 0x001701A4,              // the first group's P and Q
        0x00170B54, 0x00170B58,              // the group at 0x0010A890
        0x001706B0, 0x001706E0, 0x0018AC68,
        // The Lagrange nodes.
        0x001706E4, 0x001706E8, 0x001706F4, 0x001706F8, 0x001706FC, 0x00170704, 0x00170708, 0x0017070C, 0x00170710,
        0x001709AC, 0x001709BC, 0x00170A90, 0x0018AC34, 0x00170620, 0x0018AC58, 0x00170A98, 0x00171174, 0x00170590,
        0x001711A4, 0x0017058C, 0x0018D74C, 0x00171260, 0x001711EC, 0x0018D750, 0x00171264, 0x001712EC, 0x0017220C,
        0x00172464, 0x00172468, 0x001744C4, 0x00174688, 0x0017A9A0, 0x0017A9A4, 0x0017AAD4, 0x0017AAE4, 0x0017AFC4,
        0x0017B554, 0x0017BC78, 0x0017CF10, 0x001D7E78,
        0x0017B52C,  // the screen element records' scale
        0x001744CC, 0x001744D0,  // the prop bodies' force divisor and default
    };
    return operands;
}

const std::vector<uint32_t>& game_start_operands() {
    static const std::vector<uint32_t> operands = {
        0x00184BA0, 0x00184BA8,  // the sine table's step, their product
    };
    return operands;
}

std::vector<uint32_t> known_static_initialisers() {
    return {VAVODO_STATIC_INITIALISERS};
}

namespace {

// The libraries' import slots with those the game's own code calls through.
ImportSlotTable game_import_slots() {
    ImportSlotTable slots = ImportSlotTable::guest_libraries();
    slots.add(0x0016FFAC, "RtlTryEnterCriticalSection");  // the loading screen's try of the game lock
    return slots;
}

}  // namespace

PlantedGame::PlantedGame() : image_(system_library_image(game_import_slots())) {
    plant_process_initialisation(image_);

    // The static initialisers in address order, so every writer runs before
    // the initialisers that read its store.
    initialisers_ = known_static_initialisers();
    uint32_t slot = kThirdTable;
    for (uint32_t initialiser : initialisers_) {
        plant(slot, initialiser);
        slot += 4;
    }
    // The rest of the table holds initialisers not built yet: left 0, which
    // the walk skips.
    (void)kThirdTableEnd;

    // No description names what the first two tables and the set-up
    // routine hold.
    for (uint32_t s = kFirstTable; s < kFirstTableEnd; s += 4) plant_trap(s, "first initialiser table");
    // The sound library's counter pointers are set before main by four
    // routines nothing calls: the second table's, by the nearest reading.
    const uint32_t library_initialisers[] = {0x0012BD47, 0x0012BD52, 0x00130E00, 0x00130E0B};
    uint32_t second = kSecondTable;
    for (uint32_t initialiser : library_initialisers) {
        plant(second, initialiser);
        second += 4;
    }
    open_data_.push_back("the second initialiser table at 0x0018D184: the sound library's counter set-ups 0x0012BD47, "
                         "0x0012BD52, 0x00130E00 and 0x00130E0B, then a trap");
    for (uint32_t s = second; s < kSecondTableEnd; s += 4) plant_trap(s, "second initialiser table");
    plant_trap(kSetUpRoutine, "set-up routine before the second table");

    // The stores' destinations marked, so that a store of 0 shows.
    for (const auto& [at, w] : initialiser_marks()) plant(at, w);
    for (uint32_t at : static_initialiser_operands()) plant_float(at, odd_float(at));
    for (uint32_t at : game_start_operands()) plant_float(at, odd_float(at));
    // The copied words keep their bits whatever they are: not a float.
    for (uint32_t at : {0x00171264u, 0x0017220Cu, 0x0017B554u, 0x0017CF10u, 0x001D7E78u, 0x0017D6B8u})
        plant(at, 0x7FC0A5A5u ^ at);
    // The model nodes' reset publishes a debug value on its first run when
    // the image's switch byte asks for it, under the image's name.
    plant(0x0018D2BC, 1);
    ImageTexts(image_).bytes(0x0017076C, "node_publish");
    const double angle = 0.6172839;  // not a round angle
    uint64_t angle_bits;
    memcpy(&angle_bits, &angle, 8);
    plant(kViewAngle, static_cast<uint32_t>(angle_bits));
    plant(kViewAngle + 4, static_cast<uint32_t>(angle_bits >> 32));

    plant_game_start_up();
}

void PlantedGame::plant(uint32_t at, uint32_t word) {
    image_.poke32(at, word);
    words_[at] = word;
}

void PlantedGame::plant_float(uint32_t at, float v) {
    plant(at, bits_of(v));
}

void PlantedGame::plant_trap(uint32_t slot, const std::string& what, uint32_t pops) {
    const uint32_t code = kTrapCode + 4 * static_cast<uint32_t>(traps_.size());
    plant(slot, code);
    traps_.push_back({slot, what, code, pops});
}

void PlantedGame::plant_shared_trap(const std::vector<uint32_t>& slots, const std::string& what, uint32_t pops) {
    plant_trap(slots.front(), what, pops);
    for (size_t k = 1; k < slots.size(); k++) plant(slots[k], traps_.back().code);
}

void PlantedGame::plant_slots(uint32_t table, uint32_t slots, const std::vector<std::pair<uint32_t, uint32_t>>& named,
                              const std::string& what, const std::vector<uint32_t>& own) {
    std::vector<uint32_t> unnamed;
    for (uint32_t k = 0; k < slots; k++) {
        uint32_t routine = 0;
        for (const auto& [slot, r] : named)
            if (slot == k) routine = r;
        if (routine != 0)
            plant(table + 4 * k, routine);
        else if (std::find(own.begin(), own.end(), k) == own.end())
            unnamed.push_back(table + 4 * k);
    }
    plant_shared_trap(unnamed, what);
}

void PlantedGame::plant_game_start_up() {
    // The debug channels' table: only its closing entry, whose name and
    // ring count every channel then takes; its other entries are not known.
    plant(kChannelTable, kChannelClosingNumber);
    plant(kChannelTable + 4, kChannelName);
    plant(kChannelTable + 8, kChannelShownLines);
    ImageTexts(image_).bytes(kChannelName, kChannelNameText);
    open_data_.push_back("the debug channel table at 0x001C35A0 holds only its closing entry (number 10)");
    plant_float(kFive, 5.0f);
    open_data_.push_back("0x00170448 holds 5.0 (the debug camera's orbit distance that replaces a smaller one is 5.0)");

    plant_render_device();
    plant_sound();
    plant_front_end();
}

uint32_t PlantedGame::word(uint32_t at) const {
    auto it = words_.find(at);
    return it == words_.end() ? 0 : it->second;
}

float PlantedGame::value(uint32_t at) const {
    const uint32_t w = word(at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

double PlantedGame::double_value(uint32_t at) const {
    const uint64_t bits = uint64_t{word(at)} | uint64_t{word(at + 4)} << 32;
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

void PlantedGame::write(const std::filesystem::path& program_dir) const {
    const std::filesystem::path game = program_dir / "game_files";
    std::filesystem::create_directories(game);
    const std::vector<uint8_t> bytes = image();
    std::ofstream(game / "default.xbe", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const auto& [name, data] : files_) std::ofstream(game / name, std::ios::binary) << data;
}

}  // namespace vavodo_game_test
