// The fixture of the versus sound tests: the versus fixture with a
// temporary program folder (mk_exe_dir: versus/, music/,
// troll_records.txt), a game folder that the kernel's path table maps
// (\Device\CdRom0\sound\... for the wave banks), the host mixer emptied
// before and after each test, and the mixer's voices read back after a play.
// The files themselves come from the builders of sound_files.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "kernel/path_mapping.h"
#include "mods/versus/vs_cues.h"
#include "runtime/env.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "mods/versus/sound_files.h"
#include "mods/versus/versus_test.h"

namespace vavodo_test {

// The cue files asked for since the cues' table was last emptied, in the
// order first asked (a name asked twice stands once).
inline std::vector<std::string> cues_asked() {
    std::vector<std::string> out;
    for (int i = 0; i < s_nsnd; i++) out.emplace_back(s_snd[i].name);
    return out;
}

class SoundBench : public VersusTest {
protected:
    void SetUp() override {
        VersusTest::SetUp();
        apu_mixer_reset_for_tests();
        folder_ = std::make_unique<TempDir>("sound_bench");
        program = folder_->path() / "program";
        game = folder_->path() / "game";
        save = folder_->path() / "save";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(game / "sound");
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.string().c_str());
        xbox_path_reset_for_tests();
        xbox_path_init(game.string().c_str(), save.string().c_str());
    }
    void TearDown() override {
        VersusTest::TearDown();  // the sounds' statics first: they stop their voices
        apu_mixer_reset_for_tests();
        xbox_path_reset_for_tests();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        folder_.reset();
    }

    // A file under `root`, its folders made; the path back.
    static std::filesystem::path put(const std::filesystem::path& root, const std::string& relative,
                                     const std::string& bytes) {
        const std::filesystem::path p = root / relative;
        std::filesystem::create_directories(p.parent_path());
        write_all(p, bytes);
        return p;
    }
    // A cue file in versus/ beside the program.
    std::filesystem::path cue_file(const std::string& name, const std::string& bytes) const {
        return put(program, "versus/" + name, bytes);
    }
    // The path the cues log for `name` (the program folder's own separator).
    std::string cue_path(const std::string& name) const {
        const char sep = std::string(g_exe_dir).find('\\') != std::string::npos ? '\\' : '/';
        return std::string(g_exe_dir) + sep + "versus" + sep + name;
    }
    // A credits song in music/ beside the program (number 2 or 3).
    std::filesystem::path song_file(int number, const std::string& bytes) const {
        return put(program, "music/credits" + std::to_string(number) + ".wav", bytes);
    }
    // A file of the game's sound folder (\Device\CdRom0\sound\<name>).
    std::filesystem::path sound_file(const std::string& name, const std::string& bytes) const {
        return put(game, "sound/" + name, bytes);
    }
    // An in-memory bank "WB_<name>.xwb" with its cue table "<name>.tbl"
    // (ids[i] names wave i).
    void memory_bank_files(const std::string& name, const std::vector<BankWave>& waves,
                           const std::vector<uint32_t>& ids) const {
        sound_file("WB_" + name + ".xwb", memory_bank(waves));
        sound_file(name + ".tbl", cue_table(ids));
    }
    // A streaming bank "<name>.xwb" ("S_WB_..." by the game's naming).
    void stream_bank_file(const std::string& name, const std::vector<StreamWave>& waves) const {
        sound_file(name + ".xwb", stream_bank(waves));
    }

    // The host mixer's voice i.
    static const apu_mixer_voice& mixer_voice(int i) { return g_mixer_voices[i]; }
    // The voices playing now, in index order.
    static std::vector<int> playing_voices() {
        std::vector<int> out;
        for (int i = 0; i < APU_MIXER_VOICES; i++)
            if (g_mixer_voices[i].playing) out.push_back(i);
        return out;
    }
    // The samples a voice was given (16-bit, channels interleaved).
    static std::vector<int16_t> voice_samples(int i) {
        const apu_mixer_voice& v = g_mixer_voices[i];
        if (!v.samples) return {};
        return std::vector<int16_t>(v.samples, v.samples + v.size / 2);
    }
    // The voice's position in whole frames.
    static uint64_t voice_frame(int i) { return g_mixer_voices[i].position >> 16; }

    std::filesystem::path program, game, save;

private:
    std::unique_ptr<TempDir> folder_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

}  // namespace vavodo_test
