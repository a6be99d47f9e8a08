// Export of the settings to the environment, in one fixed order: every later
// reader sees a setting only through its variable, and a variable already set
// by the user wins over the file (the window title excepted).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/affinity.h"
#include "input/gfx_settings.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/service_threads.h"
#include "runtime/settings.h"
#include "runtime/settings_internal.h"

namespace {

// One row of kSimple. The loop in mk_settings_export checks a row's value against the overlay's
// choices only where overlay_reads says so, and passes the others on unchecked.
struct simple_export {
    const char* section;
    const char* key;
    const char* variable;
};

// Exported as they stand when not empty.
const simple_export kSimple[] = {
    {"Display", "brightness", "VAVODO_BRIGHTNESS"},
    {"Display", "sharpening", "VAVODO_SHARPEN"},
    {"Display", "colour", "VAVODO_SATURATION"},
    {"Mods", "e3_hud", "MK_E3HUD"},
    {"Mods", "e3_pickups", "MK_E3PICKUPS"},
    {"Mods", "e3_pickup_textures", "MK_E3PICKUP_TEX"},
    {"Input", "prompts", "MK_PROMPTS"},
    {"Input", "ps_pad", "MK_PS_PAD"},
    {"Display", "hud", "VAVODO_HUD_ANCHOR"},
    {"Display", "menu_fill", "VAVODO_MENU_FILL"},
    {"Display", "movie_fill", "VAVODO_MOVIE_FILL"},
    {"Input", "menu_mouse", "MK_MENU_MOUSE"},
    {"Input", "mouse_sensitivity", "MK_MOUSE_SENS"},
    {"Input", "cursor_size", "MK_CURSOR_SIZE"},
    {"Input", "mouse_aim", "MK_MOUSE_AIM"},
    {"Input", "mouse_invert", "MK_MOUSE_INVERT"},
    {"Input", "sprint", "MK_SPRINT"},
    {"Input", "mouse_steer", "MK_MOUSE_STEER"},
    {"Display", "ultra_textures", "MK_ULTRA_TEX"},
    {"Display", "wide_scenes", "VAVODO_WIDE_SCENES"},
};

// Meaningful only while s_tex_dump_on is true: a path too long for the buffer leaves cut text here
// with the flag still false.
char s_tex_dump_dir[260];
bool s_tex_dump_on;

// The test of text[0] is needed because strchr also finds the terminating zero, so an empty text
// would match any set of letters.
bool starts_with_any(const char* text, const char* letters) {
    return text[0] && strchr(letters, text[0]);
}

// "w:h" with h > 0 gives w / h; anything else reads as one number.
double aspect_of(const char* text) {
    // "16:9" stops the first strtod at the colon with w = 16, then gives 16 / 9 = 1.7778. "16:0"
    // falls through to atof, which reads 16, and text without a number reads as 0; export_aspect
    // turns both away as out of range.
    char* end;
    double w = strtod(text, &end);
    if (end != text && *end == ':') {
        const char* h_text = end + 1;
        double h = strtod(h_text, &end);
        if (end != h_text && h > 0) return w / h;
    }
    return atof(text);
}

void export_aspect() {
    char text[64];
    settings_str("Display", "aspect", "4:3", text, sizeof text);
    double aspect = aspect_of(text);
    // Written as a negated range so that a not-a-number, for which both comparisons are false, is
    // refused too. A missing key reads as 4:3, which is in range, and so never gets here.
    if (!(aspect > 1.0 && aspect < 6.0) && !settings_env_is_set("VAVODO_ASPECT")) {
        const std::string whole = settings_str_whole("Display", "aspect", "");
        if (!whole.empty())
            settings_refuse("Display", "aspect", whole, "w:h or a number, wider than 1 and narrower than 6", "4:3");
    }
    if (aspect > 1.0 && aspect < 6.0) {
        char value[32];
        snprintf(value, sizeof value, "%.4f", aspect);
        settings_env_default("VAVODO_ASPECT", value);
        settings_env_default("MK_ASPECT", value);
    }
}

// True when the overlay menu alone reads `variable`, matching it against its
// row's choices for `key`: a value it would pass over is one to refuse.
bool overlay_reads(const char* key, const char* variable) {
    // A key without a row gives null, and matched stays null unless the call fills it, so both are
    // tested before strcmp may read it.
    const char* matched = nullptr;
    return xbox_GfxStoredValues(key, nullptr, nullptr, &matched) && matched && strcmp(matched, variable) == 0;
}

void export_more_keys() {
    for (const char* key : mk_more_keys) {
        char name[64];
        int n = snprintf(name, sizeof name, "VAVODO_OPT_");
        // "fps_counter" becomes VAVODO_OPT_FPS_COUNTER. The prefix takes 11 of the 64 bytes and
        // the bound keeps one for the terminating zero, so a key in mk_more_keys may have up to 52
        // characters before it is cut.
        for (const char* k = key; *k && n + 1 < static_cast<int>(sizeof name); k++)
            name[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*k)));
        name[n] = '\0';
        std::string value;
        if (overlay_reads(key, name)) {
            value = settings_checked_overlay(mk_more_section(key), key, name);
        } else {
            char text[260];
            settings_str(mk_more_section(key), key, "", text, sizeof text);
            value = text;
        }
        if (!value.empty()) settings_env_default(name, value.c_str());
    }
}

// The frame rate goes to MK_FPS as written, and the frame clock reads it by
// its own rule: a value that starts with 6 is its 60 mode, one that starts
// with r or u (unlocked) its unlocked mode, and any other a whole number n:
// up to 60 the game's own 30, above 60 unlocked, capped at n when n is one of
// the overlay menu's rates. So every whole number is taken, not only the
// rates the menus offer (a file may hold 70 or 45); what is none of these,
// text or a number too long for an int, is refused.
bool fps_readable(const std::string& value) {
    // The first character alone decides for these letters and for 6, so "60fps" passes; "45"
    // passes as a number and "7x" is refused. The value is not empty here, since
    // settings_checked_rule answers an empty one itself.
    const char first = value[0];
    if (first == '6' || first == 'r' || first == 'R' || first == 'u' || first == 'U') return true;
    return settings_whole_number(value, nullptr);
}

void export_fps() {
    std::string start;
    settings_overlay_choices("fps", &start);
    if (start.empty()) start = "30";
    const std::string fps =
        settings_checked_rule("Display", "fps", start.c_str(), fps_readable, "a whole number, or unlocked", "MK_FPS");
    // Exported even when the file says nothing. With MK_FPS already set, the check above answers
    // the start value without reading the file, and this call leaves the user's variable alone.
    settings_env_default("MK_FPS", fps.c_str());
}

void pin_processors() {
    int single_cpu = settings_checked_int("Compat", "single_cpu", 1, 0, 2, "MARROWGATE_MULTICORE");
    // With the variable set, the read above answers its default of 1, so it is this second test
    // that keeps the processors unpinned, whatever the variable holds.
    if (single_cpu == 0 || settings_env_is_set("MARROWGATE_MULTICORE")) return;
    // The first of the process's own processors: a program started on some
    // processors stays on them.
    const uint64_t main = xbox_MainProcessor();
    if (!main) return;
    if (single_cpu == 2) {
        plat_restrict_process(main);
    } else {
        // Only the calling thread is pinned here, so this step must run on the main thread; the
        // flag tells of the choice to the code that handles the other program threads. With a
        // process mask of 0b1100 the main thread gets 0b0100, and xbox_UnpinServiceThread moves
        // service threads to 0b1000.
        g_mk_pin_threads = 1;
        plat_set_thread_affinity(main);
    }
}

void texture_dump() {
    // The key is accepted in three sections and any one of them can switch dumping on: a 0 in
    // Developer does not overrule a 1 in Mods. When the user has set the variable, all three reads
    // answer false.
    bool on = settings_checked_flag("Developer", "texture_dump", false, "VAVODO_TEX_DUMP") ||
              settings_checked_flag("Mods", "texture_dump", false, "VAVODO_TEX_DUMP") ||
              settings_checked_flag("Display", "texture_dump", false, "VAVODO_TEX_DUMP");
    if (!on || settings_env_is_set("VAVODO_TEX_DUMP")) return;
    int n = snprintf(s_tex_dump_dir, sizeof s_tex_dump_dir, "%s%ctexture_dump", g_exe_dir, PLAT_PATH_SEP);
    // snprintf returns the length it needed, so 260 or more means a cut path; leaving here avoids
    // creating a folder under the wrong name.
    if (n < 0 || static_cast<size_t>(n) >= sizeof s_tex_dump_dir) return;
    plat_make_folder(s_tex_dump_dir);
    mk_setenv("VAVODO_TEX_DUMP", s_tex_dump_dir);
    s_tex_dump_on = true;
}

}  // namespace

// Null also when the user named the folder through VAVODO_TEX_DUMP, since texture_dump then
// returns early. The pointer is to static storage, so the caller must not free it.
const char* marrowgate_texture_dump_dir() {
    return s_tex_dump_on ? s_tex_dump_dir : nullptr;
}

void (*mk_settings_hud_init)();

// Checked reads answer their default when the variable is already set, and settings_env_default
// then keeps the user's value. Many switches are exported in one direction only: window exports
// just "1" and mipmaps just "0", and the opposite choice leaves the variable unset. A new switch
// must follow what its reader does with an unset variable.
void mk_settings_export() {
    char text[1024];
    char value[300];

    if (settings_checked_flag("Display", "window", true, "VAVODO_FB_WINDOW"))
        settings_env_default("VAVODO_FB_WINDOW", "1");

    export_fps();

    mk_setenv("VAVODO_WINDOW_TITLE", "The Thornveil: The Marrowgate (Vavodoiled)");

    int fullscreen = settings_checked_int("Display", "fullscreen", 0, 0, 2, "VAVODO_FULLSCREEN");
    if (fullscreen == 1 || fullscreen == 2) settings_env_default("VAVODO_FULLSCREEN", fullscreen == 1 ? "1" : "2");

    settings_str("Display", "fs_resolution", "", text, sizeof text);
    if (text[0]) settings_env_default("VAVODO_FS_RES", text);
    settings_str("Display", "window_size", "", text, sizeof text);
    if (text[0]) settings_env_default("VAVODO_WINDOW_SIZE", text);

    settings_env_default("VAVODO_ULTRA_ROOT", g_exe_dir);
    char builder[700];
    snprintf(builder, sizeof builder, "\"%s\\The Marrowgate Vavodoiled.exe\" --build-ultra", g_exe_dir);
    settings_env_default("VAVODO_ULTRA_BUILDER", builder);

    settings_str("Mods", "e3_pickup_textures", "", text, sizeof text);
    // At most 299 characters: a longer list is cut.
    const int skip = snprintf(value, sizeof value, "71C950C7%s%s", text[0] ? "," : "", text);
    if (skip < 0) value[0] = '\0';
    // The 300 bytes hold the terminating zero, the fixed 8-character entry and a comma, which
    // leaves 290 for the user's list. A list of 290 needs 299 characters and fits; one of 291
    // needs 300, is cut and reported, and its cut form is still exported.
    if (skip >= static_cast<int>(sizeof value))
        settings_refuse("Mods", "e3_pickup_textures", settings_str_whole("Mods", "e3_pickup_textures", ""),
                        "at most 290 characters", "its first " + std::to_string(sizeof value - 10) + " characters");
    settings_env_default("VAVODO_ULTRA_SKIP", value);

    export_aspect();

    const double scale = settings_checked_number("Display", "render_scale", 1.0, 1.0, 12.0, "VAVODO_RENDER_SCALE");
    // A number out of range is clamped, not dropped: 20 is reported and exported as "12", while
    // 0.5 becomes 1, which exports nothing.
    if (scale > 1.0) {
        snprintf(value, sizeof value, "%g", scale);
        settings_env_default("VAVODO_RENDER_SCALE", value);
    }

    int aniso = settings_checked_int("Display", "anisotropic", 1, 1, 16, "VAVODO_ANISO");
    // Unlike render_scale, a value out of range falls back to the default: 32 is reported, becomes
    // 1 and leaves the variable unset.
    if (aniso > 1) {
        snprintf(value, sizeof value, "%d", aniso);
        settings_env_default("VAVODO_ANISO", value);
    }

    if (!settings_checked_flag("Display", "mipmaps", true, "VAVODO_MIPMAPS"))
        settings_env_default("VAVODO_MIPMAPS", "0");

    std::string aa_start;
    const std::vector<const char*> aa_choices = settings_overlay_choices("antialiasing", &aa_start);
    const std::string aa =
        settings_checked_choice("Display", "antialiasing", aa_start.c_str(), aa_choices, false, "VAVODO_AA");
    // A choice starting with any other letter leaves VAVODO_AA unset.
    if (starts_with_any(aa.c_str(), "fFmM")) settings_env_default("VAVODO_AA", aa.c_str());

    if (settings_checked_flag("Display", "vsync", false, "VAVODO_VSYNC")) settings_env_default("VAVODO_VSYNC", "1");
    if (settings_checked_flag("Display", "stretch", false, "VAVODO_PRESENT_STRETCH"))
        settings_env_default("VAVODO_PRESENT_STRETCH", "1");

    for (const simple_export& e : kSimple) {
        if (overlay_reads(e.key, e.variable)) {
            // Empty for a missing key, a refused value or a variable already set; in each case
            // nothing is exported.
            const std::string v = settings_checked_overlay(e.section, e.key, e.variable);
            if (!v.empty()) settings_env_default(e.variable, v.c_str());
            continue;
        }
        settings_str(e.section, e.key, "", text, sizeof text);
        if (text[0]) settings_env_default(e.variable, text);
    }

    export_more_keys();

    xbox_GfxSetSaveHandler(mk_gfx_save);
    // The hook is read once into a local, so the pointer tested is the pointer called.
    if (void (*hud_init)() = vavodo_hook_get(mk_settings_hud_init)) hud_init();

    mk_settings_bindings();

    const std::string vertex_programs =
        settings_checked_choice("Display", "vertex_programs", "gpu", {"gpu", "cpu"}, true, "VAVODO_HW_VP");
    // The first letter is enough because the check accepts "c" or "CPU" as well as "cpu". The gpu
    // choice exports nothing.
    if (starts_with_any(vertex_programs.c_str(), "cC")) settings_env_default("VAVODO_HW_VP", "0");

    // Here the whole word must match, though in any case, and it is passed on as written: "Vulkan"
    // keeps its capital, so readers of the variable must not depend on case.
    const std::string renderer = settings_checked_choice("Display", "renderer", "d3d11",
                                                         {"d3d11", "vulkan", "software"}, false, "VAVODO_RENDERER");
    settings_env_default("VAVODO_RENDERER", renderer.c_str());

    // These four have no key in the settings file; only the environment can change them.
    settings_env_default("VAVODO_VBLANK", "1");
    settings_env_default("VAVODO_PB_EXEC", "1");
    settings_env_default("VAVODO_PB_RANGE", "0x389000-0x999000");
    settings_env_default("VAVODO_D3D_IDLE_EVENT", "0x124180,0x2564");

    if (settings_checked_flag("Input", "keyboard", true, "VAVODO_KEYBOARD"))
        settings_env_default("VAVODO_KEYBOARD", "1");
    if (settings_checked_flag("Input", "background_input", false, "VAVODO_BACKGROUND_INPUT"))
        settings_env_default("VAVODO_BACKGROUND_INPUT", "1");

    // The dead zones the input layer offers.
    std::string deadzone_start;
    const std::vector<const char*> deadzones = settings_overlay_choices("stick_deadzone", &deadzone_start);
    const std::string deadzone = settings_checked_choice("Input", "stick_deadzone", deadzone_start.c_str(), deadzones,
                                                         false, "VAVODO_STICK_DEADZONE");
    // export_more_keys has already read this key for its VAVODO_OPT_ variable. An unusable value
    // is still reported once, because refusals are remembered by section and key. A change made in
    // the game overwrites this variable through mk_gfx_save.
    settings_env_default("VAVODO_STICK_DEADZONE", deadzone.c_str());

    // A second read, after the one in mk_settings_bindings, so that the variable names the layout
    // whose defaults were bound.
    const std::string layout = mk_settings_layout();
    settings_env_default("VAVODO_KB_LAYOUT", layout.c_str());

    if (!settings_checked_flag("Audio", "output", true, "VAVODO_AUDIO_OUT"))
        settings_env_default("VAVODO_AUDIO_OUT", "0");
    if (settings_checked_flag("Input", "usb", true, "VAVODO_USB")) settings_env_default("VAVODO_USB", "1");

    settings_env_default("VAVODO_AC97_READY", "1");
    settings_env_default("VAVODO_DSP_ACK", "0x82E90810");

    pin_processors();
    texture_dump();

    if (settings_checked_flag("Developer", "profile", false, "VAVODO_PROFILE"))
        settings_env_default("VAVODO_PROFILE", "all");
}

bool mk_settings_logging_on() {
    // An unreadable value counts as on, so the line refusing it reaches the log.
    return settings_checked_flag("Developer", "logging", true);
}

// The order matters: migration may rewrite the file that the later steps read, and the log is
// redirected before the two reports so that their lines land in it. The refusal report comes last
// because the logging switch itself can add a refusal, and because it empties the list.
void marrowgate_setup_paths_and_log() {
    mk_settings_migrate(g_ini_path);
    mk_settings_folders();
    mk_settings_export();
    if (mk_settings_logging_on()) mk_log_redirect(g_exe_dir);
    mk_settings_migration_report(stdout);
    mk_settings_refusal_report(stdout);
}
