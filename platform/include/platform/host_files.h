// Host files and folders for the guest file system. Paths are UTF-16 with
// "\\" (or "/") between components, as the kernel builds them. On Windows
// they are opened as wide long paths ("\\?\"), so no device name, trailing
// dot or ".." is reinterpreted by the host; on Linux "\\" separates folders
// and a component that does not exist as written is matched in its folder
// without regard to case (the game names its files in any case).
//
// Errors are Windows error codes on every host (the PLAT_ERR_ values), so the
// kernel maps them to console status codes one way.
#pragma once
#include <cstdint>
#include <string>

enum : uint32_t {
    PLAT_ERR_NONE = 0,
    PLAT_ERR_INVALID_FUNCTION = 1,
    PLAT_ERR_FILE_NOT_FOUND = 2,
    PLAT_ERR_PATH_NOT_FOUND = 3,
    PLAT_ERR_ACCESS_DENIED = 5,
    PLAT_ERR_INVALID_HANDLE = 6,
    PLAT_ERR_NO_MORE_FILES = 18,
    PLAT_ERR_GEN_FAILURE = 31,
    PLAT_ERR_SHARING_VIOLATION = 32,
    PLAT_ERR_HANDLE_EOF = 38,
    PLAT_ERR_NOT_SUPPORTED = 50,
    PLAT_ERR_FILE_EXISTS = 80,
    PLAT_ERR_INVALID_PARAMETER = 87,
    PLAT_ERR_DISK_FULL = 112,
    PLAT_ERR_DIR_NOT_EMPTY = 145,
    PLAT_ERR_ALREADY_EXISTS = 183,
    PLAT_ERR_FILENAME_TOO_LONG = 206,
    PLAT_ERR_DIRECTORY = 267,  // a folder was expected
};

// How an open treats an existing or missing file (the Windows values).
enum plat_creation : int {
    PLAT_CREATE_NEW = 1,         // fails with PLAT_ERR_FILE_EXISTS when it exists
    PLAT_CREATE_ALWAYS = 2,      // created, or an existing one emptied
    PLAT_OPEN_EXISTING = 3,
    PLAT_OPEN_ALWAYS = 4,        // opened, or created when missing
    PLAT_TRUNCATE_EXISTING = 5,  // emptied; needs write access
};

// Open flags.
enum : uint32_t {
    PLAT_OPEN_FOLDER = 1u << 0,        // a folder (a file of that name opens too)
    PLAT_OPEN_NO_BUFFERING = 1u << 1,  // unbuffered where the host has it (Windows)
    PLAT_OPEN_READONLY = 1u << 2,      // a file it creates gets the read-only attribute
};

// Access masks are the Windows ones (GENERIC_READ 0x80000000, GENERIC_WRITE
// 0x40000000, GENERIC_ALL 0x10000000, DELETE 0x10000, FILE_READ_DATA 1,
// FILE_WRITE_DATA 2, FILE_APPEND_DATA 4, ...); sharing 1 read, 2 write,
// 4 delete. Hosts without sharing modes ignore the sharing argument.

// Windows attribute bits as the host reports them.
enum : uint32_t {
    PLAT_ATTR_READONLY = 0x1,
    PLAT_ATTR_DIRECTORY = 0x10,
    PLAT_ATTR_ARCHIVE = 0x20,
    PLAT_ATTR_NORMAL = 0x80,
    PLAT_ATTR_SPARSE = 0x200,
    PLAT_ATTR_REPARSE_POINT = 0x400,  // a link or junction
};

// Times are 100-nanosecond units since 1601-01-01 UTC.
struct plat_file_info {
    uint64_t creation;
    uint64_t last_access;
    uint64_t last_write;
    uint64_t size;
    uint32_t attributes;
    uint32_t links;
};

struct plat_file;

// Opens or creates a file (or a folder with PLAT_OPEN_FOLDER); null with the
// host error in *error.
plat_file* plat_file_open(const char16_t* path, uint32_t access, uint32_t share, plat_creation creation,
                          uint32_t flags, uint32_t* error);
// Closes; a file marked for deletion on close is deleted now.
void plat_file_close(plat_file* f);

// Positional reads and writes; the host file position is not used. A read
// returns the bytes read (fewer only at the end of the file, 0 there); both
// return -1 with *error on failure.
int64_t plat_file_pread(plat_file* f, void* buffer, uint32_t length, uint64_t offset, uint32_t* error);
int64_t plat_file_pwrite(plat_file* f, const void* buffer, uint32_t length, uint64_t offset, uint32_t* error);

bool plat_file_query(plat_file* f, plat_file_info* info, uint32_t* error);
// Sets the times that are non-zero; a host that keeps no creation time
// ignores that one.
bool plat_file_set_times(plat_file* f, uint64_t creation, uint64_t last_access, uint64_t last_write,
                         uint32_t* error);
// Sets the file's attributes (the console's bits: 0x01 read-only, 0x02
// hidden, 0x04 system, 0x20 archive, 0x80 normal); a host that keeps only
// the read-only bit sets that one.
bool plat_file_set_attributes(plat_file* f, uint32_t attributes, uint32_t* error);
bool plat_file_set_size(plat_file* f, uint64_t size, uint32_t* error);
// Reserves disk space for `bytes` without ever changing the file's size;
// false where the host cannot (nothing changed then).
bool plat_file_preallocate(plat_file* f, uint64_t bytes, uint32_t* error);
// Marks the file (or folder) for deletion when it is closed; needs DELETE
// (or GENERIC_ALL) access as on Windows.
bool plat_file_set_delete_on_close(plat_file* f, bool on, uint32_t* error);
bool plat_file_flush(plat_file* f, uint32_t* error);
// Marks a file sparse (hosts whose files are sparse by nature succeed).
bool plat_file_set_sparse(plat_file* f, uint32_t* error);
// Bytes of disk the file really occupies.
bool plat_file_allocated_bytes(plat_file* f, uint64_t* bytes, uint32_t* error);

// Path operations.
bool plat_path_query(const char16_t* path, plat_file_info* info, uint32_t* error);
// Creates one folder; an existing folder is success.
bool plat_create_folder(const char16_t* path, uint32_t* error);
// Creates a folder and every missing parent.
bool plat_create_folders(const char16_t* path, uint32_t* error);
bool plat_delete_file(const char16_t* path, uint32_t* error);
// Removes an empty folder.
bool plat_remove_folder(const char16_t* path, uint32_t* error);
// Renames a file or folder; never replaces an existing target.
bool plat_rename(const char16_t* from, const char16_t* to, uint32_t* error);
// Copies a file, replacing the target, keeping the last-write time.
bool plat_copy_file(const char16_t* from, const char16_t* to, uint32_t* error);
// Size and space available to this user of the volume holding `path`.
bool plat_volume_space(const char16_t* path, uint64_t* total_bytes, uint64_t* available_bytes, uint32_t* error);

// Folder search with the Windows wildcard rules ("*", "?", "*.*" matches
// every name, case ignored). Entries "." and ".." are reported as the host
// has them. Each entry's info carries PLAT_ATTR_REPARSE_POINT for links.
struct plat_dir_entry {
    std::u16string name;
    plat_file_info info;
};
struct plat_dir_search;
// Starts a search of `folder` for `mask` and gives the first entry; null when
// nothing matches (or the folder cannot be read), with the host error.
plat_dir_search* plat_dir_search_start(const char16_t* folder, const char16_t* mask, plat_dir_entry* first,
                                       uint32_t* error);
// The next entry; false at the end.
bool plat_dir_search_next(plat_dir_search* search, plat_dir_entry* entry);
void plat_dir_search_close(plat_dir_search* search);

// Folders of the host.
std::u16string plat_current_folder();
// The user's folder for local application data; empty when unknown.
std::u16string plat_local_data_folder();
// An absolute form of `path` (relative paths are taken from the current folder).
std::u16string plat_full_path(const char16_t* path);

// UTF-8 <-> UTF-16 (invalid sequences become U+FFFD); pure functions.
inline std::u16string plat_utf8_to_utf16(const char* text) {
    std::u16string out;
    if (!text) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0) {
            out += u'\uFFFD';
            continue;
        }
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        bool ok = true;
        for (int k = 0; k < more; k++) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
        } else if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

inline std::string plat_utf16_to_utf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (const char16_t* p = text; *p; p++) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            p++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
