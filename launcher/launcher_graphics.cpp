// The graphics settings dialog: 31 options, each a label and a drop-down
// list; nothing is written before OK.
#include <algorithm>

#include "launcher/launcher.h"
#include "ultra_build/pack_files.h"

std::vector<GfxOpt> g_gfx;
lui_wnd g_gfxWnd = 0;
bool g_gfxDone = false;

namespace {

struct OptDef {
    const char16_t* section;
    const char16_t* key;
    const char16_t* label;
    const char16_t* def;
    std::vector<GfxChoice> choices;
};

const std::vector<OptDef>& optionTable() {
    static const std::vector<OptDef> table = {
        {u"Display", u"renderer", u"Renderer", u"d3d11",
         {{u"Direct3D 11", u"d3d11"}, {u"Vulkan (DXVK, put in the dxvk folder)", u"vulkan"},
          {u"Software (no graphics card)", u"software"}}},
        {u"Display", u"fps", u"Frame rate", u"30",
         {{u"30 fps (as on the Xbox)", u"30"}, {u"60 fps (experimental)", u"60"}, {u"75 fps", u"75"},
          {u"90 fps", u"90"}, {u"100 fps", u"100"}, {u"120 fps", u"120"}, {u"144 fps", u"144"},
          {u"165 fps", u"165"}, {u"200 fps", u"200"}, {u"240 fps", u"240"}, {u"300 fps", u"300"},
          {u"Unlocked (experimental)", u"unlocked"}}},
        {u"Display", u"fullscreen", u"Display mode", u"0",
         {{u"Windowed", u"0"}, {u"Full screen (borderless)", u"1"}, {u"Exclusive full screen", u"2"}}},
        {u"Display", u"fs_resolution", u"Full-screen resolution (exclusive)", u"", {}},
        {u"Display", u"window_size", u"Window size", u"",
         {{u"Automatic", u""}, {u"1280 x 720", u"1280x720"}, {u"1280 x 960", u"1280x960"},
          {u"1600 x 900", u"1600x900"}, {u"1920 x 1080", u"1920x1080"}, {u"1920 x 1200", u"1920x1200"},
          {u"2560 x 1080", u"2560x1080"}, {u"2560 x 1440", u"2560x1440"}, {u"3440 x 1440", u"3440x1440"},
          {u"3840 x 2160", u"3840x2160"}, {u"5120 x 1440", u"5120x1440"}}},
        {u"Display", u"aspect", u"Aspect ratio", u"4:3",
         {{u"4:3 (original)", u"4:3"}, {u"16:9 widescreen", u"16:9"}, {u"16:10", u"16:10"},
          {u"21:9 ultrawide", u"21:9"}, {u"32:9 super ultrawide", u"32:9"}}},
        {u"Display", u"hud", u"HUD in widescreen", u"edges",
         {{u"At the screen's edges", u"edges"}, {u"Centred (4:3)", u"centre"}}},
        {u"Display", u"menu_fill", u"Menus", u"1",
         {{u"Fill the screen (past the old TV margin)", u"1"}, {u"Original (with a margin)", u"0"}}},
        {u"Display", u"movie_fill", u"Movies in widescreen", u"0",
         {{u"As made (4:3)", u"0"}, {u"Fill the width (black bands cut off)", u"1"}}},
        {u"Display", u"wide_scenes", u"Widescreen cutscenes", u"0",
         {{u"Off (4:3, side bars)", u"0"}, {u"On (the sky's edges can show)", u"1"}}},
        {u"Display", u"ultra_textures", u"Ultra textures", u"0",
         {{u"Off", u"0"}, {u"On (sharper menus and HUD; everything with the VANT58 pack)", u"1"}}},
        {u"Display", u"render_scale", u"Internal resolution", u"1",
         {{u"1x  (640 x 480, original)", u"1"}, {u"2x  (1280 x 960)", u"2"}, {u"3x  (1920 x 1440)", u"3"},
          {u"4x  (2560 x 1920)", u"4"}, {u"4.5x (2160 lines: 3840 x 2160 at 16:9)", u"4.5"},
          {u"5x  (3200 x 2400)", u"5"}, {u"6x  (3840 x 2880)", u"6"}, {u"7x  (4480 x 3360)", u"7"},
          {u"8x  (5120 x 3840)", u"8"}, {u"9x  (5760 x 4320)", u"9"}, {u"10x (6400 x 4800)", u"10"},
          {u"11x (7040 x 5280)", u"11"}, {u"12x (7680 x 5760)", u"12"}}},
        {u"Display", u"anisotropic", u"Anisotropic filtering", u"1",
         {{u"Off", u"1"}, {u"2x", u"2"}, {u"4x", u"4"}, {u"8x", u"8"}, {u"16x", u"16"}}},
        {u"Display", u"mipmaps", u"Mipmaps", u"1", {{u"On (less shimmer)", u"1"}, {u"Off", u"0"}}},
        {u"Display", u"antialiasing", u"Anti-aliasing", u"off",
         {{u"Off", u"off"}, {u"FXAA (the finished picture)", u"fxaa"}, {u"MSAA 2x", u"msaa2"},
          {u"MSAA 4x", u"msaa4"}, {u"MSAA 8x", u"msaa8"}, {u"MSAA 4x + FXAA", u"msaa4+fxaa"},
          {u"MSAA 8x + FXAA", u"msaa8+fxaa"}}},
        {u"Display", u"vsync", u"VSync", u"0", {{u"Off", u"0"}, {u"On (no tearing)", u"1"}}},
        {u"Display", u"stretch", u"Picture shape", u"0",
         {{u"Keep aspect (black bars)", u"0"}, {u"Stretch to fill", u"1"}}},
        {u"Display", u"vertex_programs", u"Vertex programs", u"gpu",
         {{u"Graphics card (faster)", u"gpu"}, {u"CPU (old method)", u"cpu"}}},
        {u"Display", u"brightness", u"Brightness", u"1",
         {{u"Darker", u"0.85"}, {u"Original", u"1"}, {u"Brighter", u"1.15"}, {u"Brighter +", u"1.3"},
          {u"Brightest", u"1.45"}}},
        {u"Display", u"sharpening", u"Sharpening", u"0",
         {{u"Off", u"0"}, {u"Low", u"0.4"}, {u"Medium", u"0.7"}, {u"High", u"1"}}},
        {u"Display", u"colour", u"Colour", u"1", {{u"Original", u"1"}, {u"Vivid", u"1.25"}, {u"Muted", u"0.8"}}},
        {u"Input", u"prompts", u"Button prompts", u"auto",
         {{u"Automatic (follows the pad or keys you use)", u"auto"}, {u"Xbox", u"xbox"}, {u"Xbox One", u"xboxone"},
          {u"PlayStation", u"playstation"}, {u"Keyboard / mouse (your bound keys)", u"keyboard"}}},
        {u"Input", u"menu_mouse", u"Mouse pointer in menus", u"1",
         {{u"On (point and click in the menus)", u"1"}, {u"Off (mouse buttons as bound)", u"0"}}},
        {u"Input", u"mouse_sensitivity", u"Mouse sensitivity", u"1",
         {{u"Low", u"0.5"}, {u"Medium", u"0.75"}, {u"Normal", u"1"}, {u"High", u"1.5"}, {u"Very high", u"2"}}},
        {u"Input", u"cursor_size", u"Pointer size", u"normal",
         {{u"Small", u"small"}, {u"Normal", u"normal"}, {u"Large", u"large"}, {u"Extra large", u"xlarge"}}},
        {u"Input", u"mouse_aim", u"Mouse aiming (ranged)", u"1",
         {{u"On (hold the ranged button, move the mouse)", u"1"}, {u"Off", u"0"}}},
        {u"Input", u"mouse_invert", u"Mouse aiming: invert", u"0",
         {{u"Off", u"0"}, {u"Up / down", u"y"}, {u"Left / right", u"x"}, {u"Both", u"xy"}}},
        {u"Input", u"mouse_steer", u"Mouse steering (movement)", u"0",
         {{u"Off", u"0"}, {u"On (hold W: he runs the way the mouse pushes; Walk walks)", u"1"}}},
        {u"Mods", u"e3_hud", u"Mod: ECTS 2002 HUD (experimental)", u"0",
         {{u"Off (retail HUD)", u"0"}, {u"On (ECTS 2002 demo HUD)", u"1"}}},
        {u"Mods", u"e3_pickups", u"Mod: Orange health pickups (shown in pre-release & making-of videos)", u"0",
         {{u"Off (green, as retail)", u"0"}, {u"On (orange health pickups)", u"1"}}},
        {u"Mods", u"extra_heroes", u"Mod: 13 extra heroes", u"3",
         {{u"Off (four heroes, as retail)", u"0"},
          {u"Unlock through Halvard and Obsidan victories (progress counts)", u"1"},
          {u"On, unlocked for testing (save not changed)", u"2"},
          {u"Extras unlocked from the start (progress counts)", u"3"}}},
    };
    return table;
}

bool equalsIgnoringCase(const char16_t* a, const std::u16string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); i++) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return a[i] == 0 && i == b.size();
}

void gfxSave() {
    const std::u16string before = iniGet(u"Display", u"ultra_textures", u"0");
    for (const GfxOpt& o : g_gfx) {
        const int s = g_ui->combo_selection(o.comboWnd);
        std::u16string value;
        if (s < 0)
            value = o.def;
        else if (static_cast<size_t>(s) < o.choices.size())
            value = o.choices[static_cast<size_t>(s)].value;
        else
            value = o.custom;
        iniSet(o.section, o.key, value);
    }
    g_ui->destroy(g_gfxWnd);
    if (before != u"1" && iniGet(u"Display", u"ultra_textures", u"0") == u"1" &&
        ultra_build::find_pack(exeDir()).empty()) {
        std::u16string text = T(u"Ultra textures are on: the menus, level select and HUD are sharper.\n\n");
        text += T(u"For every texture, download the GameCube high-resolution texture pack (VANT58) ");
        text += T(u"from its author and put its VANT58 folder here:\n\n");
        text += exeDir().u16string();
        text += T(u"\n\nThe launcher makes it ready the next time you press Play (once; a few minutes).");
        g_ui->message_box(g_hwnd, kLauncherTitle, text, lui_box::Information);
    }
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> listModes(const std::vector<lui_mode>& modes) {
    using Size = std::pair<uint32_t, uint32_t>;
    static const Size pref[] = {{3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1680, 1050},
                                {1600, 900},  {1440, 900},  {1366, 768},  {1280, 1024}, {1280, 800},  {1280, 720},
                                {1024, 768},  {960, 540},   {800, 600},   {640, 480}};
    std::vector<Size> kept;
    for (const lui_mode& m : modes) {
        if (m.bits != 32 || m.width < 640 || m.height < 480) continue;
        const Size s{m.width, m.height};
        if (std::find(kept.begin(), kept.end(), s) == kept.end()) kept.push_back(s);
    }
    auto pixels = [](const Size& s) { return static_cast<int32_t>(s.first * s.second); };
    std::sort(kept.begin(), kept.end(), [&](const Size& a, const Size& b) {
        if (pixels(a) != pixels(b)) return pixels(a) > pixels(b);
        return a.first > b.first;
    });
    std::vector<bool> chosen(kept.size(), false);
    size_t count = 0;
    auto choose = [&](size_t i) {
        if (!chosen[i] && count < 23) {
            chosen[i] = true;
            count++;
        }
    };
    if (!kept.empty()) choose(0);
    for (const Size& p : pref) {
        auto it = std::find(kept.begin(), kept.end(), p);
        if (it != kept.end()) choose(static_cast<size_t>(it - kept.begin()));
    }
    for (size_t i = 0; i < kept.size() && count < 23; i++) choose(i);
    std::vector<Size> out;
    for (size_t i = 0; i < kept.size(); i++)
        if (chosen[i]) out.push_back(kept[i]);
    std::reverse(out.begin(), out.end());
    return out;
}

void gfxBuildOptions() {
    static bool listed = false;
    static std::vector<std::u16string> names, vals;
    g_gfx.clear();
    if (!listed) {
        // The fs_resolution choices point into these strings: they never move.
        names.reserve(24);
        vals.reserve(24);
        for (const auto& [w, h] : listModes(g_ui->display_modes(4000))) {
            const std::u16string ws = W(std::to_string(w)), hs = W(std::to_string(h));
            names.push_back(ws + u" x " + hs);
            vals.push_back(ws + u"x" + hs);
        }
        listed = true;
    }
    for (const OptDef& d : optionTable()) {
        GfxOpt o;
        o.label = d.label;
        o.key = d.key;
        o.def = d.def;
        o.section = d.section;
        o.choices = d.choices;
        if (std::u16string(d.key) == u"fs_resolution") {
            o.choices.push_back({u"The desktop's", u""});
            for (size_t i = 0; i < names.size(); i++) o.choices.push_back({names[i].c_str(), vals[i].c_str()});
        }
        g_gfx.push_back(std::move(o));
    }
    if (!g_tr.empty()) {
        for (GfxOpt& o : g_gfx) {
            o.label = T(o.label);
            for (GfxChoice& c : o.choices) c.label = T(c.label);
        }
    }
}

void gfxLoad(bool defaults) {
    for (GfxOpt& o : g_gfx) {
        const std::u16string value = defaults ? std::u16string(o.def) : iniGet(o.section, o.key, o.def);
        g_ui->combo_clear(o.comboWnd);
        int sel = -1;
        for (size_t i = 0; i < o.choices.size(); i++) {
            g_ui->combo_add(o.comboWnd, o.choices[i].label);
            if (equalsIgnoringCase(o.choices[i].value, value)) sel = static_cast<int>(i);
        }
        o.custom.clear();
        if (sel < 0 && !value.empty()) {
            o.custom = value;
            sel = g_ui->combo_add(o.comboWnd, std::u16string(T(u"Custom: ")) + value);
        }
        g_ui->combo_select(o.comboWnd, sel < 0 ? 0 : sel);
    }
}

GfxMetrics gfxMetrics(int F) {
    GfxMetrics k;
    k.m = F >= 15 ? F : 14;
    k.g = F / 2 >= 7 ? F / 2 : 6;
    k.c = F + F / 2 + 8;
    k.W = 28 * F + k.g;
    k.clientW = 2 * k.W + 4 * k.m;
    return k;
}

lui_rect placeDialog(const lui_rect& owner, int w, int h, const lui_rect& work) {
    int x = owner.left + ((owner.right - owner.left) - w) / 2;
    int y = owner.top + ((owner.bottom - owner.top) - h) / 2;
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    return {x, y, x + w, y + h};
}

bool gfxProc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    (void)lparam;
    switch (message) {
    case LUI_WM_CLOSE:
        g_ui->destroy(wnd);
        return true;
    case LUI_WM_DESTROY:
        g_gfxDone = true;
        return true;
    case LUI_WM_COMMAND:
        switch (static_cast<int>(wparam & 0xFFFF)) {
        case LUI_IDCANCEL:
        case 301: g_ui->destroy(wnd); return true;
        case 302: gfxLoad(true); return true;
        case 300: gfxSave(); return true;
        default: return false;
        }
    default:
        return false;
    }
}

void graphicsSettings() {
    static std::u16string note;
    const int F = g_fontH;
    gfxBuildOptions();
    const int n = static_cast<int>(g_gfx.size());
    const int k = (n + 1) / 2;
    const GfxMetrics mt = gfxMetrics(F);
    const int m = mt.m, g = mt.g, c = mt.c;
    // The combo boxes are as wide as their widest choice (measured in the
    // dialog's font, with room for the drop-down button), and the labels as
    // tall as their wrapped text: translations and fonts differ in length.
    const int labelW = 11 * F;
    int comboW = mt.W - labelW - g;
    for (const GfxOpt& o : g_gfx) {
        for (const GfxChoice& choice : o.choices) comboW = std::max(comboW, g_ui->text_extent(choice.label) + 2 * F + 4);
        const std::u16string value = iniGet(o.section, o.key, o.def);
        comboW = std::max(comboW, g_ui->text_extent(std::u16string(T(u"Custom: ")) + value) + 2 * F + 4);
    }
    const int Wc = labelW + g + comboW;
    std::vector<int> h(static_cast<size_t>(n));
    int S1 = 0, S2 = 0;
    for (int i = 0; i < n; i++) {
        const int t = g_ui->text_height(g_gfx[static_cast<size_t>(i)].label, labelW) + 4;
        h[static_cast<size_t>(i)] = t > c ? t : c;
        (i < k ? S1 : S2) += h[static_cast<size_t>(i)] + g;
    }
    const int S = std::max(S1, S2);
    int w = 2 * Wc + 4 * m, wh = 2 * m + S + 3 * F + g + c;
    g_ui->window_size_for_client(lui_frame::Dialog, &w, &wh);
    const lui_rect at = placeDialog(g_ui->window_rect(g_hwnd), w, wh, g_ui->work_area());
    g_gfxWnd = g_ui->create_window(u"MarrowgateGfx", gfxProc, lui_frame::Dialog, T(u"Graphics settings"), g_hwnd,
                                   at.left, at.top, w, wh);
    int y[2] = {m, m};
    for (int i = 0; i < n; i++) {
        GfxOpt& o = g_gfx[static_cast<size_t>(i)];
        const int col = i < k ? 0 : 1;
        const int x = col == 0 ? m : Wc + 3 * m;
        const int hi = h[static_cast<size_t>(i)];
        // A label that fits the combo box's height is centred on it, as tall as its text.
        const int textH = std::min(hi, g_ui->text_height(o.label, labelW) + 4);
        o.labelWnd = g_ui->create_control(g_gfxWnd, lui_control::Static, o.label, LUI_NOPREFIX, -1, g_rtl, x,
                                          y[col] + (hi - textH) / 2, labelW, textH);
        o.comboWnd = g_ui->create_control(g_gfxWnd, lui_control::ComboBox, u"", LUI_DROPDOWN | LUI_TABSTOP, 400 + i,
                                          g_rtl, x + labelW + g, y[col] + (hi - c) / 2, comboW, 14 * F + c);
        y[col] += hi + g;
    }
    note = std::u16string(T(u"All but the mods can also be changed while playing: press F10 (or hold Back and press "
                            u"Start). ")) +
           T(u"The mods are set here and take effect when the game starts.");
    g_ui->create_control(g_gfxWnd, lui_control::Static, T(note.c_str()), 0, -1, g_rtl, m, m + S, 2 * Wc + 2 * m, 3 * F);
    const int by = m + S + 3 * F + g;
    g_ui->create_control(g_gfxWnd, lui_control::Button, T(u"Defaults"), LUI_TABSTOP, 302, g_rtl, m, by, 6 * F, c);
    g_ui->create_control(g_gfxWnd, lui_control::Button, T(u"OK"), LUI_TABSTOP | LUI_DEFAULT, 300, g_rtl,
                         2 * Wc + 3 * m - 12 * F - g, by, 6 * F, c);
    g_ui->create_control(g_gfxWnd, lui_control::Button, T(u"Cancel"), LUI_TABSTOP, 301, g_rtl, 2 * Wc + 3 * m - 6 * F,
                         by, 6 * F, c);
    gfxLoad(false);
    g_ui->enable(g_hwnd, false);
    g_ui->show(g_gfxWnd, true);
    g_gfxDone = false;
    lui_msg msg;
    while (g_ui->get_message(&msg)) {
        if (!g_ui->dialog_message(g_gfxWnd, msg)) g_ui->dispatch(msg);
        if (g_gfxDone) break;
    }
    g_ui->enable(g_hwnd, true);
    g_ui->to_foreground(g_hwnd);
    g_gfxWnd = 0;
}
