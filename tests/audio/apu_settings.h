// Settings the audio tests vary: each change drops the settings cache and the
// audio switches read from it, and a fixture's SavedSettings puts the values
// it found back, so no test decides another's switches.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "audio/apu_switches.h"
#include "audio/apu_vp_diag.h"
#include "runtime/env.h"

namespace apu_test {

// Drops every cached setting so the next use reads the environment again.
inline void reread_settings() {
    mk_env_reset_for_tests();
    apu_switches_reset_for_tests();
    apu_vp_diag_reset_for_tests();
}

// Sets (null: removes) one setting and makes the audio code see it.
inline void set_setting(const char* name, const char* value) {
    mk_setenv(name, value);
    reread_settings();
}

// Records the named settings and restores them when it ends.
class SavedSettings {
public:
    SavedSettings(std::initializer_list<const char*> names) {
        mk_env_reset_for_tests();
        for (const char* name : names) {
            const char* v = mk_getenv(name);
            saved_.push_back({name, {v != nullptr, v ? v : ""}});
        }
    }
    ~SavedSettings() {
        for (const auto& [name, value] : saved_) mk_setenv(name, value.first ? value.second.c_str() : nullptr);
        reread_settings();
    }
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;

private:
    std::vector<std::pair<const char*, std::pair<bool, std::string>>> saved_;
};

}  // namespace apu_test
