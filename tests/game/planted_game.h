// The planted game: a synthetic default.xbe built from what the game's code
// is known to read, for runs of the whole program from its entry point. The
// system library's image (sections as the translation has them, the kernel
// import table of the game's libraries, the certificate), what process
// initialisation reads, the three initialiser tables with every built static
// initialiser in address order, and the image constants those read, each
// planted with an odd value the tests compute their expectations from.
//
// A slot whose content no description names gets the address of a trap of
// its own: a run that calls it records which slot it needed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/xbe_builder.h"

namespace vavodo_game_test {

// A slot left to the image: where it lies, what it is, and the code address
// planted in it, which leads to a recording trap.
struct TrapSlot {
    uint32_t slot;
    std::string what;
    uint32_t code;
    uint32_t pops;  // the argument bytes the slot's callers hand it
};

class PlantedGame {
public:
    // Return addresses of the three initialiser walks' calls.
    static const uint32_t kFirstTableCall = 0x000FEE22;
    static const uint32_t kSecondTableCall = 0x000FEDD5;
    static const uint32_t kThirdTableCall = 0x000FEDF9;

    // The debug channels' closing entry: its name and ring line count.
    static constexpr const char* kChannelNameText = "chan_planted";
    static const uint32_t kChannelShownLines = 7;
    // The debug font strip's line height and its two glyphs' widths (the
    // codes 32 and 33).
    static constexpr uint32_t kFontLineHeight = 5, kFontSpaceWidth = 3, kFontBangWidth = 4;
    // The loading screen's picture, drawn with its lower right corner at
    // (530, 441).
    static constexpr uint32_t kPictureWidth = 37, kPictureHeight = 23;
    // The hero's spawn point (on the ground, z 0) and the play camera's type
    // 0 parameters the follow behaviours read: the eye's height, the
    // look-ahead, the field of view, the eye's radius, the target's rate,
    // the height range and rate, the orbit distance and the pull-in rate.
    static constexpr float kHeroSpawnX = 3.5f, kHeroSpawnY = -2.25f;
    static constexpr float kCameraEyeHeight = 1.75f, kCameraLookAhead = 0.5f, kCameraOrbit = 6.25f;
    // Track t's base position, which the sound start-up subtracts once
    // from its loop length and its marks past it.
    static constexpr uint32_t track_base(uint32_t t) { return 1000 + 37 * t; }

    PlantedGame();

    // The built static initialisers planted in the third table, in slot order.
    const std::vector<uint32_t>& initialisers() const { return initialisers_; }
    const std::vector<TrapSlot>& traps() const { return traps_; }
    // Data no description gives that the image still needs a value for
    // (not a code slot, so no trap can stand in): what was planted, told.
    const std::vector<std::string>& open_data() const { return open_data_; }
    // The word planted at `at` (a constant of the image; 0 where none was).
    uint32_t word(uint32_t at) const;
    float value(uint32_t at) const;
    double double_value(uint32_t at) const;

    // One more word of the image, for a stage (or a test of the harness)
    // that needs it.
    void plant(uint32_t at, uint32_t word);

    // For a stage driven by the pad script: the units the controls and the
    // frame clock are named as, in place of their odd plantings (the one,
    // the zero, the half, the minus one; a thousand milliseconds to the
    // second and its inverse), the world step's frame-length limit, and the
    // stick scale, dead zone and stretch no description gives, read so that
    // a full push reaches exactly one.
    void plant_named_units();
    // For a stage of play: the hero's spawn in level 0's world package, and
    // what placing a character reads; the hero's animation machine, placed
    // from its record and built by the level's script (planted_level.cpp).
    void plant_hero_spawn();

    std::vector<uint8_t> image() const { return image_.build(); }
    // game_files/default.xbe and the game's other files under `program_dir`.
    void write(const std::filesystem::path& program_dir) const;

private:
    void plant_float(uint32_t at, float v);
    void plant_trap(uint32_t slot, const std::string& what, uint32_t pops = 0);
    // One trap for several slots of a table (the run has room for a limited
    // number of traps): a call through any of them counts as the first's.
    void plant_shared_trap(const std::vector<uint32_t>& slots, const std::string& what, uint32_t pops = 0);
    void plant_game_start_up();
    // By area (planted_graphics.cpp, planted_sound.cpp, planted_front_end.cpp).
    void plant_render_device();
    void plant_sound();
    void plant_front_end();
    void plant_font_strip();
    void plant_loading_screen();
    void plant_film_sections();
    void plant_sound_start_up();
    void plant_sound_sets();
    void plant_start_screen();
    void plant_main_menu();
    void plant_screens();
    void plant_front_end_package();
    void plant_loading_screen_of_levels();
    void plant_level_file_names();
    void plant_level_world();  // planted_level.cpp
    void plant_hero_classes();  // planted_hero.cpp
    // The road from a won level to the save screen (planted_saves.cpp).
    void plant_saving();
    // The interpreter's image data and the level's script image, whose
    // machine table `machine` builds a standing state of the animation and
    // gives the machine to `hero` (planted_script.cpp); its bytes.
    std::string plant_level_script(const std::string& machine, const std::string& hero, uint32_t standing_animation);
    void plant_controls();
    void plant_storage();
    void plant_screen_shaders();
    void plant_formats();

    vavodo_test::XbeBuilder image_;
    std::vector<uint32_t> initialisers_;
    std::vector<TrapSlot> traps_;
    std::vector<std::string> open_data_;
    std::map<uint32_t, uint32_t> words_;
    std::map<std::string, std::string> files_;  // the game folder's other files, by name
};

// A 32 x 32 linear A8R8G8B8 "xb" file of a gradient tinted by `tint`: the
// front end's pictures and the hero's texture.
std::string gradient_picture(uint32_t tint);

// The static initialisers whose work is known, from the project's list
// (guest/xapi/static_initialisers.tsv, compiled in): the initialiser's
// address each, in the list's order.
std::vector<uint32_t> known_static_initialisers();

// The image constants the built static initialisers read, and those the
// game's start-up in main reads (the sine table's besides 0x0018AC58).
const std::vector<uint32_t>& static_initialiser_operands();
const std::vector<uint32_t>& game_start_operands();

}  // namespace vavodo_game_test
