// Key bindings handed to the input layer, and the two handlers through which
// the overlay menu and the bindings write settings back to the file.
#include <cstring>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "platform/profile.h"
#include "runtime/env.h"
#include "runtime/settings.h"
#include "runtime/settings_internal.h"

// The last six are saved by the overlay like the others, so they are exported
// and read back the same way: a choice made in the game survives a restart.
const char* const mk_more_keys[15] = {"colour_look",    "look_strength",     "movie_sharpening", "vibration",
                                      "stick_deadzone", "pause_unfocused",   "mute_unfocused",   "achievements",
                                      "fps_counter",    "hdr",               "hdr_paper",        "lod_bias",
                                      "damage_taken",   "enemy_damage",      "trigger_threshold"};

namespace {

bool is_more_key(const char* key) {
    for (const char* k : mk_more_keys)
        if (strcmp(k, key) == 0) return true;
    return false;
}

bool starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

const char* section_of(const char* key) {
    if (starts_with(key, "e3_")) return "Mods";
    if (strcmp(key, "prompts") == 0 || strcmp(key, "cursor_size") == 0 || strcmp(key, "sprint") == 0 ||
        strcmp(key, "mouse_steer") == 0 || starts_with(key, "menu_mouse") || starts_with(key, "mouse_"))
        return "Input";
    return "Display";
}

}  // namespace

const char* mk_more_section(const char* key) {
    if (!key) return "Display";
    if (strcmp(key, "damage_taken") == 0 || strcmp(key, "enemy_damage") == 0 || strcmp(key, "achievements") == 0)
        return "Gameplay";
    if (strcmp(key, "vibration") == 0 || strcmp(key, "stick_deadzone") == 0 || strcmp(key, "trigger_threshold") == 0)
        return "Input";
    if (strcmp(key, "pause_unfocused") == 0 || strcmp(key, "mute_unfocused") == 0) return "Window";
    return "Display";
}

void mk_gfx_save(const char* key, const char* value) {
    if (!key || !value) return;
    if (is_more_key(key)) {
        plat_profile_write(mk_more_section(key), key, value, g_ini_path);
        // The input layer reads the dead zone live.
        if (strcmp(key, "stick_deadzone") == 0) mk_setenv("VAVODO_STICK_DEADZONE", value);
        return;
    }
    plat_profile_write(section_of(key), key, value, g_ini_path);
}

void mk_bind_save(const char* key, const char* value) {
    if (!key || !value) return;
    plat_profile_write("Controls", key, value, g_ini_path);
}

std::string mk_settings_layout() {
    return settings_checked_choice("Input", "layout", "wasd", {"wasd", "classic"}, true);
}

void mk_settings_bindings() {
    const std::string layout = mk_settings_layout();
    xbox_BindDefaults(layout[0] == 'c' || layout[0] == 'C' ? 1 : 0);

    char lines[8192];
    plat_profile_get_section("Controls", lines, sizeof lines, g_ini_path);
    for (const char* line = lines; *line; line += strlen(line) + 1) {
        if (line[0] == ';') continue;
        const char* eq = strchr(line, '=');
        if (!eq || eq - line > 63) continue;
        char name[64];
        size_t n = static_cast<size_t>(eq - line);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) n--;
        memcpy(name, line, n);
        name[n] = '\0';
        xbox_BindSet(name, eq + 1);
    }
    // Only now: loading the lines above must not write them back.
    xbox_BindSetSaveHandler(mk_bind_save);
}
