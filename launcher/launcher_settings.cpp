// Settings access, translated texts and the language list.
#include <algorithm>
#include <system_error>

#include "launcher/launcher.h"
#include "platform/host_files.h"
#include "platform/profile.h"
#include "runtime/settings_lang_code.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

// Maps the English text to its translation; empty means English. T() hands out pointers into the
// values, so the map must not change while such a pointer is in use.
std::map<std::u16string, std::u16string> g_tr;
bool g_rtl = false;
std::vector<LangItem> g_langs;

// Set by launcherMain before anything else runs; the paths of the settings, the log and the game
// files are built on it.
static fs::path s_exeDir;

void setExeDir(const fs::path& dir) {
    s_exeDir = dir;
}

fs::path exeDir() {
    return s_exeDir;
}

fs::path iniPath() {
    return exeDir() / "marrowgate_vavodo.ini";
}

std::u16string W(const std::string& utf8) {
    if (utf8.empty()) return {};
    return plat_utf8_to_utf16(utf8.c_str());
}

std::string U8(const std::u16string& text) {
    // Passing a C string ends the text at its first zero character.
    return plat_utf16_to_utf8(text.c_str());
}

std::u16string iniGet(const std::u16string& section, const std::u16string& key, const std::u16string& def) {
    // The value has to fit here as UTF-8, so letters outside ASCII take more than one byte each.
    char buf[1024];
    const std::string path = ultra_build::path_utf8(iniPath());
    plat_profile_get_string(U8(section).c_str(), U8(key).c_str(), U8(def).c_str(), buf, sizeof buf, path.c_str());
    return W(buf);
}

bool iniSet(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    const std::string path = ultra_build::path_utf8(iniPath());
    return plat_profile_write(U8(section).c_str(), U8(key).c_str(), U8(value).c_str(), path.c_str());
}

// Reads the check boxes themselves, so callers run it before they destroy the window.
void saveSettings() {
    iniSet(u"Display", u"window", g_ui->checked(g_wide) ? u"1" : u"0");
    iniSet(u"Developer", u"logging", g_ui->checked(g_log) ? u"1" : u"0");
}

std::u16string unesc(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        char16_t c = s[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        char16_t n = s[++i];
        // Any other escaped character stands for itself: two backslashes give one, and \q gives q.
        out += n == u'n' ? u'\n' : n == u't' ? u'\t' : n == u'r' ? u'\r' : n;
    }
    return out;
}

// Returns either the argument itself or text owned by g_tr, so the caller frees nothing. Null
// comes back as null.
const char16_t* T(const char16_t* text) {
    if (!text || g_tr.empty()) return text;
    auto it = g_tr.find(text);
    return it == g_tr.end() ? text : it->second.c_str();
}

std::string T8(const std::string& text) {
    if (g_tr.empty()) return text;
    // The whole text is the key, so callers translate the fixed part and append names afterwards,
    // as in T8("Extracting ") + path.
    auto it = g_tr.find(W(text));
    return it == g_tr.end() ? text : U8(it->second);
}

void postStatus(const std::string& text) {
    // Ownership travels with the message: proc() deletes the string after showing it. This lets a
    // worker thread report without touching the controls.
    auto* s = new std::u16string(W(text));
    // A message that could not be posted is never handed over: free it here.
    if (!g_ui || !g_ui->post(g_hwnd, kMsgStatus, 0, reinterpret_cast<intptr_t>(s))) delete s;
}

// Lines split at LF, one CR at the end of a line removed.
static std::vector<std::string> splitLines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(std::move(cur));
            // A moved-from string has no specified content, so it is emptied before the next line.
            cur.clear();
        } else {
            cur += static_cast<char>(b);
        }
    }
    // The last line needs no LF: "a", CR, LF, "b" gives the lines a and b.
    if (!cur.empty()) {
        if (cur.back() == '\r') cur.pop_back();
        lines.push_back(std::move(cur));
    }
    return lines;
}

void parseTextTxt(const std::vector<uint8_t>& bytes, std::map<std::u16string, std::u16string>& map) {
    for (const std::string& line : splitLines(bytes)) {
        if (line.compare(0, 2, "L:") != 0) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // For "L:Play", a tab and the translation, the tab is at 6 and the key is the 4 characters
        // from 2. Escapes are resolved after the split, so an escaped tab inside the key does not
        // end it.
        std::u16string key = unesc(W(line.substr(2, tab - 2)));
        // A key that appears twice keeps its last translation.
        map[key] = unesc(W(line.substr(tab + 1)));
    }
}

// Either pointer may be null when the caller does not want that value. rtl is set and not cleared,
// so the caller provides the false.
void parseInfoTxt(const std::vector<uint8_t>& bytes, std::u16string* name, bool* rtl) {
    for (const std::string& line : splitLines(bytes)) {
        if (line.compare(0, 5, "name=") == 0 && name) *name = W(line.substr(5));
        if (line.compare(0, 5, "rtl=1") == 0 && rtl) *rtl = true;
    }
}

// Must run before the controls are made, because mk() translates captions and passes g_rtl at
// creation.
void loadTranslation() {
    const std::u16string code = iniGet(u"Language", u"language", u"en");
    if (code.empty() || code == u"en") return;
    // The code is joined to lang/ as it stands: only one the game program
    // takes as well can name nothing but a folder there.
    if (!mk_lang_code_accepted(U8(code))) return;
    const fs::path dir = exeDir() / "lang" / fs::path(code);
    std::vector<uint8_t> bytes;
    if (ultra_build::read_file(dir / "text.txt", bytes)) parseTextTxt(bytes, g_tr);
    bytes.clear();
    if (ultra_build::read_file(dir / "info.txt", bytes)) parseInfoTxt(bytes, nullptr, &g_rtl);
}

std::vector<LangItem> langList() {
    // English comes first and needs no folder; its index 0 is what launcherStart selects when the
    // saved code is not in the list.
    std::vector<LangItem> list{{u"en", u"English"}};
    std::vector<LangItem> found;
    std::error_code ec;
    fs::directory_iterator it(exeDir() / "lang", ec);
    // The error code form ends the loop instead of throwing, so without a lang folder the list is
    // English alone.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec)) continue;  // follows links
        const std::u16string code = it->path().filename().u16string();
        if (!mk_lang_code_accepted(U8(code))) continue;  // a folder the game program would not read
        std::vector<uint8_t> bytes;
        if (!ultra_build::read_file(it->path() / "info.txt", bytes)) continue;
        std::u16string name;
        parseInfoTxt(bytes, &name, nullptr);
        if (name.empty()) continue;
        found.push_back({code, name});
    }
    // A directory is read in no specified order; sorting by code keeps the list the same from
    // start to start.
    std::stable_sort(found.begin(), found.end(), [](const LangItem& a, const LangItem& b) { return a.code < b.code; });
    list.insert(list.end(), found.begin(), found.end());
    return list;
}

// The code must match exactly: "zh" alone finds no entry and gives an empty name.
std::u16string fontFaceFor(const std::u16string& code) {
    static const std::pair<const char16_t*, const char16_t*> faces[] = {
        {u"ja", u"Meiryo UI"},         {u"ko", u"Malgun Gothic"},
        {u"zh-Hans", u"Microsoft YaHei UI"}, {u"zh-Hant", u"Microsoft JhengHei UI"},
        {u"th", u"Leelawadee UI"},     {u"hi", u"Nirmala UI"},
    };
    for (const auto& f : faces)
        if (code == f.first) return std::u16string(f.second).substr(0, 31);
    return {};
}
