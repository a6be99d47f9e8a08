// Opening files and folders: object attributes, host paths of objects, the
// host open with the console's dispositions, and the open bridges with the
// movie, asynchronous-handle and missing-file steps.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_objects.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/upper_hooks.h"
#include "kernel/path_mapping.h"
#include "platform/host_files.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/startup_failure.h"

// Both hooks are read with vavodo_hook_get and cleared with vavodo_hook_set, not touched directly.
xbox_on_missing_file_fn xbox_on_missing_file;
xbox_movie_skip_fn xbox_movie_skip_cb;

namespace {

// A later successful open leaves this value standing, unlike s_open_error, which each open clears
// first.
thread_local constinit uint32_t g_xbox_last_file_error;
// What this thread's current open did: its host error (0: none) and the host
// path it opened or failed to open (empty when it never got one).
thread_local constinit uint32_t s_open_error;
thread_local constinit char16_t s_open_path[XBOX_PATH_CHARS];
// The name of the object attributes being converted, per thread.
thread_local constinit char s_name[65536 + 1];

// 21 attempts have 20 waits of 25 ms between them, so a blocked open gives up after about 500 ms.
const int kSharingAttempts = 21;
const auto kSharingWait = std::chrono::milliseconds(25);
// The longest host path the movie player is handed, in characters.
const size_t kMoviePathChars = 519;

// Has to run before an open can return early, or the bridge would report the path and error of the
// thread's previous open.
void open_state_reset() {
    s_open_error = 0;
    s_open_path[0] = 0;
}

// Keeps at most XBOX_PATH_CHARS - 1 characters, so the terminator always fits; a longer path is
// cut.
void note_open_path(const std::u16string& path) {
    size_t n = path.size() < XBOX_PATH_CHARS - 1 ? path.size() : XBOX_PATH_CHARS - 1;
    std::memcpy(s_open_path, path.data(), n * sizeof(char16_t));
    s_open_path[n] = 0;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The loop stops at the first terminator, so the last comparison holds only if both strings ended
// together: "abc" against "abcd" compares 0 with 'd' and fails.
bool equals_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower_ascii(*a) != lower_ascii(*b)) return false;
    return *a == *b;
}

bool starts_nocase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (!*text || lower_ascii(*text) != lower_ascii(*prefix)) return false;
    return true;
}

// Errors without a case of their own, such as a sharing violation that outlasted the retries,
// become XSTATUS_UNSUCCESSFUL.
uint32_t status_for_host_error(uint32_t error) {
    switch (error) {
    case PLAT_ERR_FILE_NOT_FOUND:
        return XSTATUS_NAME_NOT_FOUND;
    case PLAT_ERR_PATH_NOT_FOUND:
        return XSTATUS_PATH_NOT_FOUND;
    case PLAT_ERR_ACCESS_DENIED:
        return XSTATUS_ACCESS_DENIED;
    // Create-only on an existing file: the host says "file exists" (80),
    // the console's status for it is the collision the library turns into
    // its own 80.
    case PLAT_ERR_FILE_EXISTS:
    case PLAT_ERR_ALREADY_EXISTS:
        return XSTATUS_NAME_COLLISION;
    default:
        return XSTATUS_UNSUCCESSFUL;
    }
}

// Disposition 1 has no case: it and unknown values take the default, which never creates or
// empties a file.
plat_creation creation_for(uint32_t disposition) {
    switch (disposition) {
    case 0:  // supersede
    case 5:  // overwrite if
        return PLAT_CREATE_ALWAYS;
    case 2:
        return PLAT_CREATE_NEW;
    case 3:
        return PLAT_OPEN_ALWAYS;
    case 4:
        return PLAT_TRUNCATE_EXISTING;
    default:
        return PLAT_OPEN_EXISTING;
    }
}

// Another program holding the file is waited out for about half a second.
plat_file* open_waiting_out_sharing(const std::u16string& path, uint32_t access, uint32_t share,
                                    plat_creation creation, uint32_t flags, uint32_t* error) {
    for (int attempt = 1;; attempt++) {
        plat_file* f = plat_file_open(path.c_str(), access, share, creation, flags, error);
        // Only a sharing violation is worth another try. Other errors return at once, and the last
        // attempt returns without sleeping, with its error left in *error.
        if (f || *error != PLAT_ERR_SHARING_VIOLATION || attempt >= kSharingAttempts) return f;
        std::this_thread::sleep_for(kSharingWait);
    }
}

// Needs a character before the extension, so ".bik" alone does not count. Each letter matches in
// either case, 'b' also as 'B'.
bool ends_with_bik(const char16_t* path) {
    size_t n = std::char_traits<char16_t>::length(path);
    if (n < 5) return false;
    const char16_t* e = path + n - 4;
    auto is = [](char16_t c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
    return e[0] == u'.' && is(e[1], 'b') && is(e[2], 'i') && is(e[3], 'k');
}

// Works on UTF-8 bytes: the four compared are ASCII, which never occur inside a multi-byte
// character.
bool ends_with_wmv(const std::string& path) {
    if (path.size() < 5) return false;
    const char* e = path.c_str() + path.size() - 4;
    auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
    return e[0] == '.' && is(e[1], 'w') && is(e[2], 'm') && is(e[3], 'v');
}

// Searches the whole path, folders included, for the two spellings given; a mixed-case "Death"
// does not match.
bool names_death(const char16_t* path) {
    std::u16string p(path);
    return p.find(u"death") != std::u16string::npos || p.find(u"DEATH") != std::u16string::npos;
}

// Zero marks a free slot, which note_async can fill again.
void remove_async(uint32_t handle) {
    for (uint32_t& h : g_async_handles)
        if (h == handle) h = 0;
}

// The whole table is searched for the handle before a free slot is taken, because a cleared slot
// may lie ahead of an existing entry. With no slot free the handle is not recorded.
void note_async(uint32_t handle) {
    for (uint32_t h : g_async_handles)
        if (h == handle) return;
    for (uint32_t& h : g_async_handles) {
        if (h == 0) {
            h = handle;
            return;
        }
    }
}

}  // namespace

// The defaults come first so that an early return or an unusable name leaves a null Buffer, which
// callers take as "no name". out->attributes stays 0 whatever the guest record holds.
void bridge_build_oa(uint32_t guest, xbox_object_attributes* out) {
    out->root = 0;
    out->name.Length = 0;
    out->name.MaximumLength = 1;
    out->name.Buffer = nullptr;
    out->attributes = 0;
    if (!guest || !guest_span_ok(guest, 12)) return;
    uint32_t root = rd32(guest);
    uint32_t name = rd32(guest + 4);
    if (name && guest_span_ok(name, 8)) {
        uint16_t length = rd16(name), maximum = rd16(name + 2);
        uint32_t buffer = rd32(name + 4);
        // A zero length with a non-null buffer passes and gives an empty name, which differs from
        // no name: together with a root it means the root folder itself.
        if (buffer && maximum >= length && (length == 0 || bridge_buf_ok(buffer, length, "ObjectAttributes"))) {
            vavodo_copy_out(s_name, buffer, length);
            s_name[length] = 0;
            // The name ends at its first zero byte even if the guest counted more: "abc", a zero
            // and "def" have length 7 but give 3.
            size_t n = strlen(s_name);
            out->name.Length = static_cast<uint16_t>(n);
            // A name of 65535 characters would need 65536 here, which wraps to 0 in 16 bits, hence
            // the cap.
            out->name.MaximumLength = static_cast<uint16_t>(n + 1 > 0xFFFF ? 0xFFFF : n + 1);
            // Points into the thread's one buffer, so the next conversion on this thread
            // overwrites the name.
            out->name.Buffer = s_name;
        }
    }
    // Both 0 and 0xFFFFFFFD leave the root at 0, and the name is then translated as a full path.
    if (root != 0 && root != 0xFFFFFFFDu) out->root = handle_to_host(root);
}

uint32_t translate_obj_path(const xbox_object_attributes* attributes, std::u16string* host) {
    if (!attributes || !attributes->name.Buffer) return XSTATUS_PATH_NOT_FOUND;
    const char* name = attributes->name.Buffer;
    // A name is joined to the root only if it has no leading backslash and no colon in second
    // place: "media\a.bin" is joined, "D:\a.bin" is translated on its own.
    if (attributes->root && (name[0] == 0 || (name[0] != '\\' && name[1] != ':'))) {
        // The reference must outlive `base`, which points into the kfile.
        kfile_ref root(attributes->root);
        if (!root.get()) return XSTATUS_PATH_NOT_FOUND;
        const std::u16string& base = root.get()->path;
        if (base.empty() || base.size() > 258) return XSTATUS_PATH_NOT_FOUND;
        std::u16string tail = xbox_path_from_ansi(name);
        // Checked before joining, as a '..' in the tail could lead out of the root folder.
        if (xbox_path_has_parent_ref(tail)) {
            xbox_log(XBOX_LOG_WARN, "FILE", "Refused name with '..' below an open folder: %s", name);
            return XSTATUS_NAME_NOT_FOUND;
        }
        *host = base;
        // Avoids a doubled separator when the root is a drive such as "X:\".
        if (base.back() != u'\\') *host += u'\\';
        *host += tail;
        return XSTATUS_SUCCESS;
    }
    uint32_t status = xbox_translate_path_status(name, host);
    // A path of exactly XBOX_PATH_CHARS is refused too, since the terminator needs a place;
    // note_open_path therefore never cuts a translated path.
    if (status == XSTATUS_SUCCESS && host->size() >= XBOX_PATH_CHARS) return XSTATUS_PATH_NOT_FOUND;
    return status;
}

uint32_t xbox_NtCreateFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                           xbox_io_status* io, uint64_t /*allocation*/, uint32_t file_attributes, uint32_t share,
                           uint32_t disposition, uint32_t options) {
    open_state_reset();
    if (!handle || !attributes) return XSTATUS_INVALID_PARAMETER;
    // Raised only around the translation and lowered before the status is tested, so the error
    // return cannot leave it set. Any disposition but 1 raises it, even with read access alone.
    xbox_file_open_write = (access & 0x40000116u) || disposition != 1;
    std::u16string path;
    uint32_t status = translate_obj_path(attributes, &path);
    xbox_file_open_write = 0;
    if (status != XSTATUS_SUCCESS) {
        xbox_log(XBOX_LOG_ERROR, "FILE", "NtCreateFile: path translation failed");
        return status;
    }
    // Noted before the host is asked, so that the bridge can name the file when the open fails.
    note_open_path(path);

    uint32_t host_access = access & 0xD0110187u;
    // The second mask lacks bit 0x00100000, so a request for that bit alone still gains read
    // access: 0x00100000 becomes 0x80100000.
    if (!(access & 0xD0010187u)) host_access |= 0x80000000u;
    uint32_t host_share = share & 7u;
    bool folder = options & 0x1u;
    // Backup intent without the non-directory option opens an existing
    // folder as a folder (the library's directory touch opens one so).
    if (!folder && (options & 0x4040u) == 0x4000u) {
        plat_file_info existing;
        uint32_t ignored;
        // A missing path or a plain file leaves `folder` false and goes through the file branch,
        // with its own creation rules.
        folder = plat_path_query(path.c_str(), &existing, &ignored) && (existing.attributes & PLAT_ATTR_DIRECTORY);
    }
    plat_file* f = nullptr;
    uint32_t error = PLAT_ERR_NONE;
    if (folder) {
        plat_file_info info;
        uint32_t ignored;
        const bool exists = plat_path_query(path.c_str(), &info, &ignored);
        // Create only: an existing folder is a collision, as for files.
        if (exists && disposition == 2 && (info.attributes & PLAT_ATTR_DIRECTORY)) return XSTATUS_NAME_COLLISION;
        if (exists && !(info.attributes & PLAT_ATTR_DIRECTORY)) {
            // "X:\game\disc.iso" is cut to "X:\game". The kfile gets this shorter path, so names
            // relative to the handle resolve beside the image, while s_open_path keeps the full
            // one.
            size_t cut = path.find_last_of(u'\\');
            if (cut != std::u16string::npos && cut != 0) path.resize(cut);
            xbox_log(XBOX_LOG_INFO, "FILE",
                     "NtCreateFile: directory open of a device image, using its containing directory instead");
        }
        // The result is ignored because the open below decides: if the folder could not be made,
        // that open fails and supplies the error.
        if (disposition == 2 || disposition == 3) plat_create_folder(path.c_str(), &ignored);
        f = open_waiting_out_sharing(path, host_access, host_share, PLAT_OPEN_EXISTING, PLAT_OPEN_FOLDER, &error);
    } else {
        // Without any of these access bits the two low share bits are added to what the game asked
        // for: a share of 0 becomes 3, and 4 becomes 7.
        if (!(host_access & 0x40010006u)) host_share |= 0x3u;
        uint32_t flags = 0;
        if (file_attributes & 0x1u) flags |= PLAT_OPEN_READONLY;
        if (options & 0x8u) flags |= PLAT_OPEN_NO_BUFFERING;
        f = open_waiting_out_sharing(path, host_access, host_share, creation_for(disposition), flags, &error);
    }
    if (!f) {
        // Two copies with different lives: this one lasts until the next failed host open, the
        // other only until the next open starts.
        g_xbox_last_file_error = error;
        s_open_error = error;
        xbox_log(XBOX_LOG_WARN, "FILE", "NtCreateFile FAILED: %s (err=%u)", plat_utf16_to_utf8(path.c_str()).c_str(),
                 error);
        return status_for_host_error(error);
    }
    host_handle h = kfile_create(f, path, folder);
    // kfile_create has already closed the file on failure, so closing it here would close it
    // twice.
    if (!h) return XSTATUS_INSUFFICIENT_RESOURCES;
    *handle = h;
    if (io) {
        io->status = XSTATUS_SUCCESS;
        io->information = disposition == 2 ? 2u : 1u;
    }
    return XSTATUS_SUCCESS;
}

uint32_t xbox_NtOpenFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                         xbox_io_status* io, uint32_t share, uint32_t options) {
    // Disposition 1 opens only what exists, and passing it keeps a plain read from counting as a
    // write during translation.
    return xbox_NtCreateFile(handle, access, attributes, io, 0, 0, share, 1, options);
}

uint32_t xbox_IoCreateFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                           xbox_io_status* io, uint64_t allocation, uint32_t file_attributes, uint32_t share,
                           uint32_t disposition, uint32_t options, uint32_t /*io_options*/) {
    return xbox_NtCreateFile(handle, access, attributes, io, allocation, file_attributes, share, disposition, options);
}

uint32_t xbox_LastFileError() {
    return g_xbox_last_file_error;
}

int xbox_MoviePlaying() {
    // Relaxed order is enough, as the handle is only compared with zero and no other data is read
    // on the strength of it.
    return __atomic_load_n(&g_movie_handle, __ATOMIC_RELAXED) != 0;
}

namespace {

// The open shared by the three open bridges; the guest handle goes into the
// game's variable, the status block gets {status, information}.
uint32_t bridge_create_file_impl(uint32_t handle_out, uint32_t access, uint32_t guest_attributes, uint32_t guest_io,
                                 uint32_t file_attributes, uint32_t share, uint32_t disposition, uint32_t options) {
    // Needed although xbox_NtCreateFile resets too: the returns before that call would otherwise
    // leave the previous open's state for bridge_NtCreateFile to read.
    open_state_reset();
    xbox_object_attributes attributes;
    bridge_build_oa(guest_attributes, &attributes);
    if (!attributes.name.Buffer) {
        bridge_write_io(guest_io, XSTATUS_PATH_NOT_FOUND, 0);
        return XSTATUS_PATH_NOT_FOUND;
    }
    const char* name = attributes.name.Buffer;
    // The object-manager form names it too.
    if (equals_nocase(starts_nocase(name, "\\??\\") ? name + 3 : name, "\\Device\\CdRom0")) {
        fprintf(stderr, "  [FILE] %s -> synthetic DVD device handle\n", name);
        fflush(stderr);
        // This handle is a fixed value with no host file behind it, so nothing goes into the
        // handle table and s_open_path stays empty.
        if (handle_out && guest_span_ok(handle_out, 4)) wr32(handle_out, GUEST_HANDLE_DVD_DEVICE);
        bridge_write_io(guest_io, XSTATUS_SUCCESS, 1);
        return XSTATUS_SUCCESS;
    }
    // Without a variable for it the handle could never be closed.
    if (!handle_out || !guest_span_ok(handle_out, 4)) {
        bridge_write_io(guest_io, XSTATUS_INVALID_PARAMETER, 0);
        return XSTATUS_INVALID_PARAMETER;
    }
    host_handle host = 0;
    xbox_io_status io = {XSTATUS_SUCCESS, 0};
    uint32_t status =
        xbox_NtCreateFile(&host, access, &attributes, &io, 0, file_attributes, share, disposition, options);
    if (status != XSTATUS_SUCCESS) {
        bridge_write_io(guest_io, status, 0);
        return status;
    }
    uint32_t guest = handle_insert(host);
    if (!guest) {
        // Without a guest handle the game could never close the file, so the host handle is closed
        // here.
        host_handle_close(host);
        bridge_write_io(guest_io, XSTATUS_INSUFFICIENT_RESOURCES, 0);
        return XSTATUS_INSUFFICIENT_RESOURCES;
    }
    // Reached only on success; a failed open leaves the game's variable as it was.
    wr32(handle_out, guest);
    bridge_write_io(guest_io, io.status, io.information);
    return XSTATUS_SUCCESS;
}

}  // namespace

// NtCreateFile(handle out, access, attributes, status block, allocation size,
// file attributes, share access, disposition, create options)
void bridge_NtCreateFile() {
    uint32_t handle_out = bridge_arg(0), guest_io = bridge_arg(3), options = bridge_arg(8);
    uint32_t status = bridge_create_file_impl(handle_out, bridge_arg(1), bridge_arg(2), guest_io, bridge_arg(5),
                                              bridge_arg(6), bridge_arg(7), options);
    // The shared open returns only a status, so the handle is read back from the game's variable.
    uint32_t handle = status == XSTATUS_SUCCESS && handle_out ? rd32(handle_out) : 0;

    // One of the two bits is enough to keep a handle out of the table: options 0x20 is not noted,
    // options 0 is.
    if (status == XSTATUS_SUCCESS && handle && !(options & 0x30u)) note_async(handle);

    if (status == XSTATUS_SUCCESS && handle && ends_with_bik(s_open_path)) {
        // The environment setting is looked at first; the hook is asked only without it.
        bool skip = mk_getenv("MK_SKIPMOVIES") != nullptr;
        if (!skip) {
            if (xbox_movie_skip_fn cb = vavodo_hook_get(xbox_movie_skip_cb)) skip = cb() != 0;
        }
        if (skip && !names_death(s_open_path)) {
            // The open itself succeeded, so s_open_error is still 0. That keeps the missing-file
            // step below from reporting a skipped movie, although its status says not found.
            status = XSTATUS_NAME_NOT_FOUND;
            fprintf(stderr, "  [MOVIE] skipped (MK_SKIPMOVIES)\n");
            fflush(stderr);
            // The game treats the open as failed and will never close it.
            remove_async(handle);
            // The handle leaves the guest table before its host handle is closed, so the table
            // never names a closed one.
            host_handle host = handle_take(handle);
            if (host) host_handle_close(host);
            // Undoes what the shared open already stored in guest memory: first the handle, then
            // the status block.
            wr32(handle_out, 0);
            bridge_write_io(guest_io, status, 0);
            handle = 0;
        } else {
            // One movie is remembered at a time; opening another replaces it.
            __atomic_store_n(&g_movie_handle, handle, __ATOMIC_RELAXED);
        }
    }

    if (status == XSTATUS_SUCCESS && mk_getenv("VAVODO_FMV_HOST")) {
        // The player takes the host path as UTF-8 (a folder named outside
        // ASCII must still open), whole: a cut path would name another file.
        const size_t chars = std::char_traits<char16_t>::length(s_open_path);
        std::string movie = plat_utf16_to_utf8(s_open_path);
        if (ends_with_wmv(movie) && !g_kernel_movie.playing()) {
            // The limit counts UTF-16 units, not the UTF-8 bytes passed on. A path over it only
            // keeps the player from starting; the game's open still succeeds.
            if (chars > kMoviePathChars) {
                fprintf(stderr, "  [FILE] movie path of %zu characters is too long for the player\n", chars);
            } else {
                g_kernel_movie.play(movie.c_str());
            }
        }
    }

    // A failed translation leaves s_open_error at 0 and a missing folder gives another error, so
    // neither is reported as a missing game file.
    if (status != XSTATUS_SUCCESS && s_open_error == PLAT_ERR_FILE_NOT_FOUND && s_open_path[0]) {
        runtime_note_missing_game_file(plat_utf16_to_utf8(s_open_path).c_str());
        if (xbox_on_missing_file_fn hook = vavodo_hook_get(xbox_on_missing_file)) {
            std::string narrow = xbox_path_to_ansi(s_open_path);
            // The hook gets at most 299 bytes, in a local string that is gone once this block
            // ends.
            if (narrow.size() > 299) narrow.resize(299);
            hook(narrow.c_str());
        }
    }

    if (status == XSTATUS_SUCCESS) {
        fprintf(stderr, "  [FILE] -> 0x%08X\n", handle);
    } else {
        // Zero here with a failed status means the host open was not what failed, as with a
        // refused path or a skipped movie.
        uint32_t e = s_open_error;
        const char* what = e == PLAT_ERR_SHARING_VIOLATION ? " ERROR_SHARING_VIOLATION"
                           : e == PLAT_ERR_FILE_NOT_FOUND  ? " ERROR_FILE_NOT_FOUND"
                           : e == PLAT_ERR_PATH_NOT_FOUND  ? " ERROR_PATH_NOT_FOUND"
                                                           : "";
        fprintf(stderr, "  [FILE] -> 0x%08X FAILED (win32 err=%u%s)\n", status, e, what);
    }
    fflush(stderr);
    g_eax = status;
}

// NtOpenFile(handle out, access, attributes, status block, share access, open options)
void bridge_NtOpenFile() {
    // Takes only the shared open: the asynchronous-handle, movie and missing-file steps belong to
    // bridge_NtCreateFile.
    g_eax = bridge_create_file_impl(bridge_arg(0), bridge_arg(1), bridge_arg(2), bridge_arg(3), 0, bridge_arg(4), 1,
                                    bridge_arg(5));
}

// IoCreateFile(handle out, access, attributes, status block, allocation size,
// file attributes, share access, disposition, create options, options)
void bridge_IoCreateFile() {
    // Arguments 4 and 9, the allocation size and the last options, are not read.
    g_eax = bridge_create_file_impl(bridge_arg(0), bridge_arg(1), bridge_arg(2), bridge_arg(3), bridge_arg(5),
                                    bridge_arg(6), bridge_arg(7), bridge_arg(8));
}

// The errors and the path are per thread, so only the calling thread's are cleared; the hooks are
// shared by all threads.
void file_open_reset_for_tests() {
    g_xbox_last_file_error = 0;
    open_state_reset();
    vavodo_hook_set(xbox_on_missing_file, xbox_on_missing_file_fn{});
    vavodo_hook_set(xbox_movie_skip_cb, xbox_movie_skip_fn{});
}
