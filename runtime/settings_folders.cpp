// The game, image and saves folders, and the helpers the settings files share.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/settings.h"
#include "runtime/settings_internal.h"

char g_xbe_path[260];
char g_save_dir[260];
char g_ini_path[260];

void settings_str(const char* section, const char* key, const char* def, char* out, size_t size) {
    plat_profile_get_string(section, key, def, out, size, g_ini_path);
}

std::string settings_whole_at(const char* path, const char* section, const char* key, const char* def) {
    // The profile functions cut a value at the buffer and give its size
    // less one then: read again in a larger one until the value fits.
    constexpr size_t kLargest = size_t{1} << 26;
    std::vector<char> buf(256);
    for (;;) {
        const size_t n = plat_profile_get_string(section, key, def, buf.data(), buf.size(), path);
        if (n + 1 < buf.size() || buf.size() >= kLargest) return std::string(buf.data(), n < buf.size() ? n : 0);
        buf.resize(buf.size() * 4);
    }
}

std::string settings_str_whole(const char* section, const char* key, const char* def) {
    return settings_whole_at(g_ini_path, section, key, def);
}

int settings_int(const char* section, const char* key, int def) {
    return plat_profile_get_int(section, key, def, g_ini_path);
}

bool settings_env_is_set(const char* name) {
    char* value = plat_env_get(name);
    free(value);
    return value != nullptr;
}

void settings_env_default(const char* name, const char* value) {
    if (!settings_env_is_set(name)) mk_setenv(name, value);
}

// "<folder>", this host's separator, "<name>"; a path that does not fit is
// left empty rather than cut, so that it names nothing instead of some other file.
static void join(char* out, size_t size, const char* folder, const char* name) {
    int n = snprintf(out, size, "%s%c%s", folder, PLAT_PATH_SEP, name);
    if (n < 0 || static_cast<size_t>(n) >= size) out[0] = '\0';
}

static std::string s_game_folder;
static game_folder_source s_game_folder_source = game_folder_source::beside_program;

const char* mk_settings_game_folder() {
    return s_game_folder.c_str();
}

game_folder_source mk_settings_game_folder_source() {
    return s_game_folder_source;
}

void mk_settings_folders() {
    char* env_dir = plat_env_get("MARROWGATE_GAME_DIR");
    // Whole, so that a long value is never cut into another path and its
    // length is said as it was written.
    const std::string ini_dir = settings_str_whole("Paths", "game_dir", "");
    char own[sizeof g_game_dir];
    join(own, sizeof own, g_exe_dir, "game_files");
    if (env_dir && *env_dir) {
        s_game_folder = env_dir;
        s_game_folder_source = game_folder_source::variable;
    } else if (!ini_dir.empty()) {
        s_game_folder = ini_dir;
        s_game_folder_source = game_folder_source::settings_file;
    } else {
        s_game_folder = own;
        s_game_folder_source = game_folder_source::beside_program;
    }
    free(env_dir);
    // A folder that does not fit names nothing rather than some other folder.
    if (s_game_folder.size() < sizeof g_game_dir)
        snprintf(g_game_dir, sizeof g_game_dir, "%s", s_game_folder.c_str());
    else
        g_game_dir[0] = '\0';
    if (g_game_dir[0])
        join(g_xbe_path, sizeof g_xbe_path, g_game_dir, "default.xbe");
    else
        g_xbe_path[0] = '\0';
    join(g_save_dir, sizeof g_save_dir, g_exe_dir, "saves");
    if (g_save_dir[0]) plat_make_folder(g_save_dir);
}
