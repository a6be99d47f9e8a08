// The rule table and the translation of console paths, and the start-up of
// the two roots.
#include "kernel/path_mapping.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/text_tables.h"
#include "input/pad_script.h"
#include "platform/host_files.h"
#include "runtime/hook_word.h"

// Turns console paths into host paths. The public calls lead to translate(), which tries a
// drive-letter link, a partition image, the redirect hook and then the rule table, and stops at
// the first that gives an answer or a refusal. The rules build on two roots that xbox_path_init
// sets; a translation that finds them unset runs it with defaults. The roots are shared by all
// threads, while the last host path and the write flag belong to each thread.
xbox_path_redirect_fn xbox_path_redirect;
thread_local constinit int xbox_file_open_write;

namespace {

std::u16string s_game_dir;
std::u16string s_save_dir;
// Set with release order once the roots are in place and read with acquire order without the lock,
// so a thread that sees true also sees the finished roots.
bool s_initialized;
std::mutex s_init_lock;
thread_local constinit char16_t s_last_host_path_shared[XBOX_PATH_CHARS];

// Links expand into paths that may name a drive letter again; a chain this
// long is a loop.
const int kMaxLinkDepth = 8;

struct path_rule {
    const char* prefix;
    bool save;             // save folder, else game folder
    const char16_t* sub;   // save folder rows: the subfolder, with its backslash
    bool whole_component;  // the prefix must end at a separator or the end
};

// The first matching row wins, so the order matters: the UDATA and TDATA rows must stand before
// the plain Partition1 row, which would otherwise send saves to the game folder.
const path_rule s_rules[22] = {
    {"\\Device\\CdRom0\\", false, nullptr, false},
    {"\\Device\\Harddisk0\\Partition1\\UDATA", true, u"\\UDATA", true},
    {"\\Device\\Harddisk0\\Partition1\\TDATA", true, u"\\TDATA", true},
    {"\\Device\\Harddisk0\\Partition1\\", false, nullptr, false},
    {"\\Device\\Harddisk0\\Partition2\\", false, nullptr, false},
    {"C:\\", false, nullptr, false},
    {"\\??\\C:\\", false, nullptr, false},
    {"\\Device\\Harddisk0\\Partition2", true, u"\\SystemData", false},
    {"\\Device\\Harddisk0\\Partition3", true, u"\\Cache", false},
    {"\\Device\\Harddisk0\\Partition4", true, u"\\Cache", false},
    {"\\Device\\Harddisk0\\Partition5", true, u"\\Cache", false},
    {"D:\\", false, nullptr, false},
    {"d:\\", false, nullptr, false},
    {"Y:\\", false, nullptr, false},
    {"y:\\", false, nullptr, false},
    {"T:\\", true, u"\\TitleData", false},
    {"U:\\", true, u"\\UserData", false},
    {"Z:\\", true, u"\\Cache", false},
    {"\\??\\D:\\", false, nullptr, false},
    {"\\??\\Y:\\", false, nullptr, false},
    {"\\??\\y:\\", false, nullptr, false},
    {"\\??\\T:\\", true, u"\\TitleData", false},
};

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True only if the whole prefix was matched, so a caller may then step over strlen(prefix)
// characters of the text.
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (!*text || lower_ascii(*text) != lower_ascii(*prefix)) return false;
    return true;
}

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

bool is_sep16(char16_t c) {
    return c == u'\\' || c == u'/';
}

std::u16string from_ansi(const char* text) {
    return xbox_path_from_ansi(text);
}

std::string utf8(const std::u16string& s) {
    return plat_utf16_to_utf8(s.c_str());
}

// Keeps at most 259 characters and always terminates; a longer path is cut here, though the
// caller's own result is not.
void remember_last(const std::u16string& host) {
    size_t n = host.size() < XBOX_PATH_CHARS - 1 ? host.size() : XBOX_PATH_CHARS - 1;
    std::memcpy(s_last_host_path_shared, host.data(), n * sizeof(char16_t));
    s_last_host_path_shared[n] = 0;
}

bool begins_with_any_rule(const char* path) {
    for (const path_rule& r : s_rules)
        if (starts_with_nocase(path, r.prefix)) return true;
    return false;
}

// \Device\Harddisk0\Partition<digit> with at most one separator after it.
bool partition_image_path(const char* path, char* digit) {
    static const char kDevice[] = "\\Device\\Harddisk0\\Partition";
    if (!starts_with_nocase(path, kDevice)) return false;
    // sizeof counts the terminator, so the - 1 lands on the character right after "Partition".
    const char* p = path + sizeof kDevice - 1;
    if (*p < '0' || *p > '9') return false;
    *digit = *p++;
    if (is_sep(*p)) p++;
    // Just one digit and one separator may follow: "Partition1\" names the image, while
    // "Partition12" and "Partition1\a" go on to the later steps.
    return *p == 0;
}

// A path that names something outside every rule: refused outright when it
// is absolute on the host or on the network, or climbs with "..".
uint32_t unrecognised_status(const char* path) {
    // With no matching rule, "\Device\Foo" gives XSTATUS_NAME_NOT_FOUND because of its leading
    // separator, and "Q:\a" gives XSTATUS_PATH_NOT_FOUND.
    if (is_sep(path[0]) || xbox_path_has_parent_ref(from_ansi(path))) return XSTATUS_NAME_NOT_FOUND;
    return XSTATUS_PATH_NOT_FOUND;
}

uint32_t translate(const char* path, std::u16string* host, int depth);

// Step 2: a drive letter named by a link whose target a rule knows.
bool expand_drive_link(const char* path, std::u16string* host, int depth, uint32_t* status) {
    const char* letter = nullptr;
    const char* rest = nullptr;
    if (path[0] && path[1] == ':') {
        letter = path;
        rest = path + 2;
    } else if (starts_with_nocase(path, "\\??\\") && path[4] && path[5] == ':') {
        letter = path + 4;
        rest = path + 6;
    } else {
        return false;
    }
    // translate() and this function call each other with depth + 1. At the limit the link is
    // ignored and the path goes on to the remaining steps as it stands.
    if (depth >= kMaxLinkDepth) {
        xbox_log(XBOX_LOG_WARN, "PATH", "Link chain too deep at %s; links ignored", path);
        return false;
    }
    char name[8] = {'\\', '?', '?', '\\', 0, ':', 0, 0};
    char c = *letter;
    name[4] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    std::string t;
    if (!xbox_symlink_target(name, &t) || t.empty()) return false;
    while (is_sep(*rest)) rest++;
    size_t rest_len = strlen(rest);
    if (t.size() + rest_len > 510) return false;
    std::string expanded = t;
    // The separators before the rest were skipped, so one is added unless the target ends in one:
    // "\Device\CdRom0" and "\a.bin" give "\Device\CdRom0\a.bin".
    if (!is_sep(t.back())) expanded += '\\';
    expanded += rest;
    // A target that begins with no rule's prefix is not followed, even if it names another linked
    // drive; the original path is then tried as it is.
    if (!begins_with_any_rule(expanded.c_str())) return false;
    *status = translate(expanded.c_str(), host, depth + 1);
    // True means the link decided the outcome: a refusal of the expanded path is final and the
    // original is not tried again.
    return true;
}

uint32_t translate(const char* path, std::u16string* host, int depth) {
    uint32_t status;
    if (expand_drive_link(path, host, depth, &status)) return status;

    char digit;
    // Returns without remember_last, so xbox_LastHostPath still gives the path from before.
    if (partition_image_path(path, &digit)) {
        *host = s_save_dir + u"\\Partition" + static_cast<char16_t>(digit) + u".img";
        fprintf(stderr, "  [PATH] %s -> partition image\n", path);
        fflush(stderr);
        return XSTATUS_SUCCESS;
    }

    // The hook is read once into a local, so the pointer tested is the one called. A null answer
    // falls through to the rules.
    if (xbox_path_redirect_fn hook = vavodo_hook_get(xbox_path_redirect)) {
        if (const char* answer = hook(path)) {
            std::u16string redirected = plat_utf8_to_utf16(answer);
            if (xbox_path_has_parent_ref(redirected)) {
                xbox_log(XBOX_LOG_WARN, "PATH", "Redirect of %s refused: '..' in %s", path, answer);
                return XSTATUS_NAME_NOT_FOUND;
            }
            // A relative answer would name a file in whatever folder is current
            // (and a marker such as "::NAME::" is a legal file name on Linux).
            if (!xbox_host_path_absolute(redirected)) {
                xbox_log(XBOX_LOG_WARN, "PATH", "Redirect of %s refused: not an absolute host path: %s", path, answer);
                return XSTATUS_NAME_NOT_FOUND;
            }
            fprintf(stderr, "  [PATH] %s -> %s\n", path, answer);
            fflush(stderr);
            *host = redirected;
            remember_last(redirected);
            return XSTATUS_SUCCESS;
        }
    }

    for (const path_rule& r : s_rules) {
        if (!starts_with_nocase(path, r.prefix)) continue;
        const char* rest = path + strlen(r.prefix);
        if (r.whole_component) {
            // "UDATA\a" passes, but "UDATAX\a" only shares the letters and goes on to the
            // Partition1 row, which puts it in the game folder.
            if (*rest && !is_sep(*rest)) continue;
            while (is_sep(*rest)) rest++;
        }
        fprintf(stderr, "  [PATH] %s\n", path);
        fflush(stderr);
        std::u16string tail = from_ansi(rest);
        for (char16_t& c : tail)
            if (c == u'/') c = u'\\';
        // Checked before the save folders are created, so a refused path leaves nothing on disk.
        if (xbox_path_has_parent_ref(tail)) {
            xbox_log(XBOX_LOG_WARN, "PATH", "Refused Xbox path with '..': %s", path);
            return XSTATUS_NAME_NOT_FOUND;
        }
        std::u16string result;
        if (r.save) {
            uint32_t ignored;
            plat_create_folder(s_save_dir.c_str(), &ignored);
            // A failure does not stop the translation, which only has to produce a path. `sub`
            // brings its own backslash: "T:\a" becomes the save root, "\TitleData", "\" and "a".
            plat_create_folder((s_save_dir + r.sub).c_str(), &ignored);
            result = s_save_dir + r.sub + u"\\" + tail;
        } else {
            result = s_game_dir + u"\\" + tail;
        }
        while (result.size() > 1 && is_sep16(result.back())) result.pop_back();
        // "D:\" has lost its trailing separator by now and is the game root itself, which counts
        // as confined.
        if (!xbox_path_confined(result)) {
            xbox_log(XBOX_LOG_WARN, "PATH", "Refused Xbox path outside the game and save folders: %s", path);
            return XSTATUS_NAME_NOT_FOUND;
        }
        *host = result;
        remember_last(result);
        return XSTATUS_SUCCESS;
    }

    xbox_log(XBOX_LOG_WARN, "PATH", "Unrecognized Xbox path: %s", path);
    return unrecognised_status(path);
}

// A root as given (UTF-8), absolute, without one trailing separator.
std::u16string make_root(const std::u16string& given) {
    std::u16string root = plat_full_path(given.c_str());
    // A root that is a single separator is kept, since removing it would leave an empty root, and
    // under() matches nothing against that.
    if (root.size() > 1 && is_sep16(root.back())) root.pop_back();
    if (root.size() >= XBOX_PATH_CHARS) root.resize(XBOX_PATH_CHARS - 1);
    return root;
}

bool under(const std::u16string& host, const std::u16string& root) {
    if (root.empty() || host.size() < root.size()) return false;
    for (size_t i = 0; i < root.size(); i++) {
        char16_t a = host[i], b = root[i];
        if (is_sep16(a) && is_sep16(b)) continue;
        if (a != b) return false;
    }
    // The match must end at a component boundary: with the root "C:\game", "C:\game\a" is inside
    // and "C:\game2\a" is not.
    return host.size() == root.size() || is_sep16(host[root.size()]) || is_sep16(root.back());
}

}  // namespace

std::u16string xbox_path_from_ansi(const char* text) {
    std::u16string out;
    // Read as unsigned so that bytes from 0x80 up reach the table as 128 to 255 and not as
    // negative values.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        out += static_cast<char16_t>(text_ansi_to_wide(*p));
    return out;
}

std::string xbox_path_to_ansi(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(text_wide_to_ansi(c));
    return out;
}

bool xbox_path_has_parent_ref(const std::u16string& path) {
    size_t start = 0;
    // Runs one step past the end so that the last component is tested too: "a\.." is caught at i =
    // 4 with start = 2. Names such as "..." or "a..b" pass.
    for (size_t i = 0; i <= path.size(); i++) {
        if (i < path.size() && !is_sep16(path[i])) continue;
        if (i - start == 2 && path[start] == u'.' && path[start + 1] == u'.') return true;
        start = i + 1;
    }
    return false;
}

bool xbox_host_path_absolute(const std::u16string& path) {
    if (!path.empty() && is_sep16(path[0])) return true;
    const bool letter = path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return letter && path[1] == u':' && is_sep16(path[2]);
}

bool xbox_path_confined(const std::u16string& host) {
    if (xbox_path_has_parent_ref(host)) return false;
    return under(host, s_game_dir) || under(host, s_save_dir);
}

const std::u16string& xbox_game_root() {
    return s_game_dir;
}

const std::u16string& xbox_save_root() {
    return s_save_dir;
}

void xbox_path_init(const char* game_dir, const char* save_dir) {
    std::lock_guard<std::mutex> lock(s_init_lock);
    // Null and an empty string both mean the default. The save folder falls back to the local data
    // folder, or to SaveData in the current folder if there is none.
    std::u16string game = game_dir && game_dir[0] ? plat_utf8_to_utf16(game_dir) : plat_current_folder();
    std::u16string save;
    if (save_dir && save_dir[0]) {
        save = plat_utf8_to_utf16(save_dir);
    } else {
        std::u16string local = plat_local_data_folder();
        save = local.empty() ? plat_current_folder() + u"\\SaveData" : local + u"\\kelvane";
    }
    s_game_dir = make_root(game);
    s_save_dir = make_root(save);

    uint32_t error;
    plat_create_folders(s_save_dir.c_str(), &error);
    for (const char16_t* sub : {u"TitleData", u"UserData", u"Cache", u"SystemData"})
        plat_create_folder((s_save_dir + u"\\" + sub).c_str(), &error);
    xbox_partition_images_create(s_save_dir);

    // Compared without regard to case. When both roots are the same folder, the migration would
    // copy the saves onto themselves, so it is skipped.
    bool same = s_game_dir.size() == s_save_dir.size();
    for (size_t i = 0; same && i < s_game_dir.size(); i++)
        same = text_wide_upper(s_game_dir[i]) == text_wide_upper(s_save_dir[i]);
    if (!same) xbox_migrate_saves(s_game_dir, s_save_dir);

    // Set last, after the folders, images and migration, so that no other thread takes a
    // half-finished setup for a complete one.
    __atomic_store_n(&s_initialized, true, __ATOMIC_RELEASE);
    xbox_log(XBOX_LOG_INFO, "PATH", "Path init: game=%s, save=%s", utf8(s_game_dir).c_str(), utf8(s_save_dir).c_str());
}

uint32_t xbox_translate_path_status(const char* path, std::u16string* host) {
    if (!path) return XSTATUS_PATH_NOT_FOUND;
    if (!__atomic_load_n(&s_initialized, __ATOMIC_ACQUIRE)) xbox_path_init(nullptr, nullptr);
    xbox_PadScriptNotePath(path);  // scripted input may wait for the game to touch a file
    return translate(path, host, 0);
}

int xbox_translate_path(const char* path, char16_t* buffer, uint32_t size) {
    if (!path || !buffer || size == 0) return 0;
    buffer[0] = 0;
    std::u16string host;
    if (xbox_translate_path_status(path, &host) != XSTATUS_SUCCESS) return 0;
    // The terminator needs room as well: a buffer of 260 takes a path of up to 259 characters. A
    // longer one fails whole and is not cut.
    if (host.size() + 1 > size) return 0;
    std::memcpy(buffer, host.c_str(), (host.size() + 1) * sizeof(char16_t));
    return 1;
}

// Points into the calling thread's own buffer, which that thread's next successful rule or
// redirect translation overwrites.
const char16_t* xbox_LastHostPath() {
    return s_last_host_path_shared;
}

void xbox_path_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_init_lock);
    s_game_dir.clear();
    s_save_dir.clear();
    __atomic_store_n(&s_initialized, false, __ATOMIC_RELEASE);
    // Clears the calling thread's copy only; other threads keep theirs.
    s_last_host_path_shared[0] = 0;
    vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
    xbox_symlinks_reset_for_tests();
}
