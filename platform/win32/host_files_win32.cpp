// Host files on Windows: wide long paths ("\\?\"), positional I/O through
// OVERLAPPED offsets, handle information classes, FindFirstFileW searches.
#include <windows.h>

#include <winioctl.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/system.h"

struct plat_file {
    HANDLE h;
};

namespace {

void set_error(uint32_t* error, uint32_t value) {
    if (error) *error = value;
}

uint32_t last_error(uint32_t* error) {
    uint32_t e = GetLastError();
    if (e == 0) e = PLAT_ERR_GEN_FAILURE;
    set_error(error, e);
    return e;
}

// A host call that answers failure through GetLastError, as the plat_ answer.
bool outcome(BOOL ok, uint32_t* error) {
    if (!ok) {
        last_error(error);
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

const wchar_t* W(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::u16string U(const wchar_t* s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}

bool is_sep(char16_t c) {
    return c == u'\\' || c == u'/';
}

// The long-path form of `path`: absolute, "\\" separators, empty and "."
// components dropped, ".." taken lexically (never above the volume root),
// prefixed "\\?\" (or "\\?\UNC\") so the host reinterprets nothing.
std::u16string long_path(const char16_t* path) {
    std::u16string p(path ? path : u"");
    if (p.size() >= 4 && p[0] == u'\\' && p[1] == u'\\' && p[2] == u'?' && p[3] == u'\\') return p;
    bool drive = p.size() >= 3 && p[1] == u':' && is_sep(p[2]);
    bool unc = p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]);
    if (!drive && !unc) p = plat_full_path(p.c_str());
    drive = p.size() >= 3 && p[1] == u':' && is_sep(p[2]);
    unc = p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]);
    std::u16string head;
    size_t pos;
    int fixed = 0;  // components that ".." never removes (server and share)
    if (drive) {
        head = u"\\\\?\\" + p.substr(0, 2);
        pos = 3;
    } else if (unc) {
        head = u"\\\\?\\UNC";
        pos = 2;
        fixed = 2;
    } else {
        return p;  // nothing better known; the host decides
    }
    std::vector<std::u16string> parts;
    while (pos <= p.size()) {
        size_t end = pos;
        while (end < p.size() && !is_sep(p[end])) end++;
        std::u16string part = p.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (static_cast<int>(parts.size()) > fixed) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string out = head;
    for (const std::u16string& part : parts) out += u"\\" + part;
    if (drive && parts.empty()) out += u"\\";
    return out;
}

uint64_t filetime(const FILETIME& t) {
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

FILETIME to_filetime(uint64_t t) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t);
    f.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return f;
}

// The fields every host answer about a file carries; a folder's size is 0.
void fill_info(plat_file_info* info, const FILETIME& creation, const FILETIME& last_access,
               const FILETIME& last_write, DWORD attributes, DWORD size_high, DWORD size_low, uint32_t links) {
    info->creation = filetime(creation);
    info->last_access = filetime(last_access);
    info->last_write = filetime(last_write);
    info->size = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : (uint64_t{size_high} << 32) | size_low;
    info->attributes = attributes;
    info->links = links;
}

}  // namespace

plat_file* plat_file_open(const char16_t* path, uint32_t access, uint32_t share, plat_creation creation,
                          uint32_t flags, uint32_t* error) {
    std::u16string p = long_path(path);
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags & PLAT_OPEN_READONLY) attributes |= FILE_ATTRIBUTE_READONLY;
    if (flags & PLAT_OPEN_NO_BUFFERING) attributes |= FILE_FLAG_NO_BUFFERING;
    if (flags & PLAT_OPEN_FOLDER) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE h = CreateFileW(W(p), access, share, nullptr, static_cast<DWORD>(creation), attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        last_error(error);
        return nullptr;
    }
    plat_file* f = new (std::nothrow) plat_file;
    if (!f) {
        CloseHandle(h);
        set_error(error, PLAT_ERR_GEN_FAILURE);
        return nullptr;
    }
    f->h = h;
    set_error(error, PLAT_ERR_NONE);
    return f;
}

void plat_file_close(plat_file* f) {
    if (!f) return;
    CloseHandle(f->h);
    delete f;
}

int64_t plat_file_pread(plat_file* f, void* buffer, uint32_t length, uint64_t offset, uint32_t* error) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        OVERLAPPED ov = {};
        uint64_t at = offset + done;
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(f->h, out + done, static_cast<DWORD>(length - done), &got, &ov)) {
            DWORD e = GetLastError();
            if (e == ERROR_HANDLE_EOF) break;
            set_error(error, e ? e : PLAT_ERR_GEN_FAILURE);
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    set_error(error, PLAT_ERR_NONE);
    return static_cast<int64_t>(done);
}

int64_t plat_file_pwrite(plat_file* f, const void* buffer, uint32_t length, uint64_t offset, uint32_t* error) {
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        OVERLAPPED ov = {};
        uint64_t at = offset + done;
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD put = 0;
        if (!WriteFile(f->h, in + done, static_cast<DWORD>(length - done), &put, &ov)) {
            last_error(error);
            return -1;
        }
        if (put == 0) {
            set_error(error, PLAT_ERR_GEN_FAILURE);
            return -1;
        }
        done += put;
    }
    set_error(error, PLAT_ERR_NONE);
    return static_cast<int64_t>(done);
}

bool plat_file_query(plat_file* f, plat_file_info* info, uint32_t* error) {
    BY_HANDLE_FILE_INFORMATION bh;
    if (!outcome(GetFileInformationByHandle(f->h, &bh), error)) return false;
    fill_info(info, bh.ftCreationTime, bh.ftLastAccessTime, bh.ftLastWriteTime, bh.dwFileAttributes, bh.nFileSizeHigh,
              bh.nFileSizeLow, bh.nNumberOfLinks);
    return true;
}

bool plat_file_set_times(plat_file* f, uint64_t creation, uint64_t last_access, uint64_t last_write,
                         uint32_t* error) {
    FILETIME c = to_filetime(creation), a = to_filetime(last_access), w = to_filetime(last_write);
    return outcome(SetFileTime(f->h, creation ? &c : nullptr, last_access ? &a : nullptr, last_write ? &w : nullptr),
                   error);
}

bool plat_file_set_attributes(plat_file* f, uint32_t attributes, uint32_t* error) {
    FILE_BASIC_INFO b = {};  // zero times: left as they are
    b.FileAttributes = attributes & 0x27u ? attributes & 0x27u : FILE_ATTRIBUTE_NORMAL;
    return outcome(SetFileInformationByHandle(f->h, FileBasicInfo, &b, sizeof b), error);
}

bool plat_file_set_size(plat_file* f, uint64_t size, uint32_t* error) {
    FILE_END_OF_FILE_INFO eof;
    eof.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (size > static_cast<uint64_t>(INT64_MAX) ||
        !SetFileInformationByHandle(f->h, FileEndOfFileInfo, &eof, sizeof eof)) {
        if (size > static_cast<uint64_t>(INT64_MAX))
            set_error(error, PLAT_ERR_INVALID_PARAMETER);
        else
            last_error(error);
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_preallocate(plat_file* f, uint64_t bytes, uint32_t* error) {
    // An allocation below the end of file would cut the file: only grow it.
    plat_file_info info;
    if (!plat_file_query(f, &info, error)) return false;
    if (bytes <= info.size) {
        set_error(error, PLAT_ERR_NONE);
        return true;
    }
    if (bytes > static_cast<uint64_t>(INT64_MAX)) {
        set_error(error, PLAT_ERR_INVALID_PARAMETER);
        return false;
    }
    FILE_ALLOCATION_INFO a;
    a.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
    return outcome(SetFileInformationByHandle(f->h, FileAllocationInfo, &a, sizeof a), error);
}

bool plat_file_set_delete_on_close(plat_file* f, bool on, uint32_t* error) {
    FILE_DISPOSITION_INFO d;
    d.DeleteFile = on ? TRUE : FALSE;
    return outcome(SetFileInformationByHandle(f->h, FileDispositionInfo, &d, sizeof d), error);
}

bool plat_file_flush(plat_file* f, uint32_t* error) {
    return outcome(FlushFileBuffers(f->h), error);
}

bool plat_file_set_sparse(plat_file* f, uint32_t* error) {
    DWORD returned = 0;
    return outcome(DeviceIoControl(f->h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr), error);
}

bool plat_file_allocated_bytes(plat_file* f, uint64_t* bytes, uint32_t* error) {
    FILE_STANDARD_INFO s;
    if (!outcome(GetFileInformationByHandleEx(f->h, FileStandardInfo, &s, sizeof s), error)) return false;
    *bytes = static_cast<uint64_t>(s.AllocationSize.QuadPart);
    return true;
}

bool plat_path_query(const char16_t* path, plat_file_info* info, uint32_t* error) {
    std::u16string p = long_path(path);
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!outcome(GetFileAttributesExW(W(p), GetFileExInfoStandard, &d), error)) return false;
    fill_info(info, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, d.dwFileAttributes, d.nFileSizeHigh,
              d.nFileSizeLow, 1);
    return true;
}

bool plat_create_folder(const char16_t* path, uint32_t* error) {
    std::u16string p = long_path(path);
    if (CreateDirectoryW(W(p), nullptr)) {
        set_error(error, PLAT_ERR_NONE);
        return true;
    }
    DWORD e = GetLastError();
    DWORD attributes = GetFileAttributesW(W(p));
    if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        set_error(error, PLAT_ERR_NONE);
        return true;
    }
    set_error(error, e ? e : PLAT_ERR_GEN_FAILURE);
    return false;
}

bool plat_create_folders(const char16_t* path, uint32_t* error) {
    std::u16string p = long_path(path);
    // Skip the prefix and the volume ("\\?\C:\" or "\\?\UNC\server\share\").
    size_t start = 4;
    if (p.compare(0, 8, u"\\\\?\\UNC\\") == 0) {
        start = 8;
        for (int k = 0; k < 2 && start < p.size(); k++) {
            size_t next = p.find(u'\\', start);
            start = next == std::u16string::npos ? p.size() : next + 1;
        }
    } else {
        start = p.size() >= 7 ? 7 : p.size();
    }
    for (size_t pos = start; pos <= p.size(); pos++) {
        if (pos < p.size() && p[pos] != u'\\') continue;
        std::u16string prefix = p.substr(0, pos);
        if (prefix.size() <= start - 1) continue;
        uint32_t e = 0;
        if (!plat_create_folder(prefix.c_str(), &e) && pos == p.size()) {
            set_error(error, e);
            return false;
        }
    }
    DWORD attributes = GetFileAttributesW(W(p));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        set_error(error, PLAT_ERR_PATH_NOT_FOUND);
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_delete_file(const char16_t* path, uint32_t* error) {
    std::u16string p = long_path(path);
    return outcome(DeleteFileW(W(p)), error);
}

bool plat_remove_folder(const char16_t* path, uint32_t* error) {
    std::u16string p = long_path(path);
    return outcome(RemoveDirectoryW(W(p)), error);
}

bool plat_rename(const char16_t* from, const char16_t* to, uint32_t* error) {
    std::u16string a = long_path(from), b = long_path(to);
    return outcome(MoveFileExW(W(a), W(b), 0), error);
}

bool plat_copy_file(const char16_t* from, const char16_t* to, uint32_t* error) {
    std::u16string a = long_path(from), b = long_path(to);
    return outcome(CopyFileW(W(a), W(b), FALSE), error);
}

bool plat_volume_space(const char16_t* path, uint64_t* total_bytes, uint64_t* available_bytes, uint32_t* error) {
    std::u16string p = long_path(path);
    if (p.empty() || p.back() != u'\\') p += u'\\';
    ULARGE_INTEGER available, total;
    if (!outcome(GetDiskFreeSpaceExW(W(p), &available, &total, nullptr), error)) return false;
    *total_bytes = total.QuadPart;
    *available_bytes = available.QuadPart;
    return true;
}

// A search through FindFirstFileW, or, when that cannot open the folder
// (another handle of it has delete access and the system's search does not
// share delete, as under Wine), through a folder handle of its own that
// shares everything, its entries read in blocks and matched here.
struct plat_dir_search {
    HANDLE h = INVALID_HANDLE_VALUE;
    HANDLE folder = INVALID_HANDLE_VALUE;
    std::u16string mask;  // upper case, for the folder read
    std::vector<unsigned char> block;
    size_t at = 0, end = 0;
};

namespace {

void fill_entry(const WIN32_FIND_DATAW& d, plat_dir_entry* e) {
    e->name = U(d.cFileName);
    fill_info(&e->info, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, d.dwFileAttributes, d.nFileSizeHigh,
              d.nFileSizeLow, 1);
}

FILETIME as_filetime(const LARGE_INTEGER& t) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t.QuadPart);
    f.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t.QuadPart) >> 32);
    return f;
}

std::u16string upper(std::u16string text) {
    if (!text.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(&text[0]), static_cast<DWORD>(text.size()));
    return text;
}

// Windows wildcards on upper-cased text: "*" any run, "?" one character.
bool wild(const char16_t* m, const char16_t* n) {
    const char16_t* star_m = nullptr;
    const char16_t* star_n = nullptr;
    while (*n) {
        if (*m == u'*') {
            star_m = ++m;
            star_n = n;
        } else if (*m == u'?' || *m == *n) {
            m++;
            n++;
        } else if (star_m) {
            m = star_m;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (*m == u'*') m++;
    return *m == 0;
}

// As FindFirstFileW matches: "*" and "*.*" take everything; a name without
// a dot also matches as if it ended in one.
bool mask_matches(const std::u16string& mask, const std::u16string& name) {
    if (mask == u"*" || mask == u"*.*") return true;
    const std::u16string n = upper(name);
    if (wild(mask.c_str(), n.c_str())) return true;
    return n.find(u'.') == std::u16string::npos && wild(mask.c_str(), (n + u".").c_str());
}

// The next matching entry of a folder read; false at the end.
bool folder_read_next(plat_dir_search* s, plat_dir_entry* e) {
    for (;;) {
        if (s->at >= s->end) {
            const bool first = s->end == 0 && s->at == 0;
            if (!GetFileInformationByHandleEx(s->folder, first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                                              s->block.data(), static_cast<DWORD>(s->block.size())))
                return false;
            s->at = 0;
            s->end = s->block.size();
        }
        const auto* d = reinterpret_cast<const FILE_FULL_DIR_INFO*>(s->block.data() + s->at);
        s->at = d->NextEntryOffset ? s->at + d->NextEntryOffset : s->end;
        std::u16string name(reinterpret_cast<const char16_t*>(d->FileName), d->FileNameLength / 2);
        if (!mask_matches(s->mask, name)) continue;
        e->name = name;
        const LARGE_INTEGER size = d->EndOfFile;
        fill_info(&e->info, as_filetime(d->CreationTime), as_filetime(d->LastAccessTime),
                  as_filetime(d->LastWriteTime), d->FileAttributes, static_cast<DWORD>(size.QuadPart >> 32),
                  static_cast<DWORD>(size.QuadPart), 1);
        return true;
    }
}

plat_dir_search* folder_read_start(const std::u16string& folder, const char16_t* mask, plat_dir_entry* first,
                                   uint32_t* error) {
    HANDLE h = CreateFileW(W(folder), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        last_error(error);
        return nullptr;
    }
    plat_dir_search* s = new (std::nothrow) plat_dir_search;
    if (!s) {
        CloseHandle(h);
        set_error(error, PLAT_ERR_GEN_FAILURE);
        return nullptr;
    }
    s->folder = h;
    s->mask = upper(mask ? std::u16string(mask) : std::u16string(u"*"));
    s->block.resize(64 * 1024);
    if (!folder_read_next(s, first)) {
        CloseHandle(h);
        delete s;
        set_error(error, PLAT_ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    set_error(error, PLAT_ERR_NONE);
    return s;
}

}  // namespace

plat_dir_search* plat_dir_search_start(const char16_t* folder, const char16_t* mask, plat_dir_entry* first,
                                       uint32_t* error) {
    std::u16string p = long_path(folder);
    if (p.empty() || p.back() != u'\\') p += u'\\';
    p += mask ? std::u16string(mask) : std::u16string(u"*");
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(W(p), &d);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            std::u16string f = long_path(folder);
            while (f.size() > 1 && f.back() == u'\\') f.pop_back();
            return folder_read_start(f, mask, first, error);
        }
        last_error(error);
        return nullptr;
    }
    plat_dir_search* s = new (std::nothrow) plat_dir_search;
    if (!s) {
        FindClose(h);
        set_error(error, PLAT_ERR_GEN_FAILURE);
        return nullptr;
    }
    s->h = h;
    fill_entry(d, first);
    set_error(error, PLAT_ERR_NONE);
    return s;
}

bool plat_dir_search_next(plat_dir_search* search, plat_dir_entry* entry) {
    if (!search) return false;
    if (search->folder != INVALID_HANDLE_VALUE) return folder_read_next(search, entry);
    WIN32_FIND_DATAW d;
    if (!FindNextFileW(search->h, &d)) return false;
    fill_entry(d, entry);
    return true;
}

void plat_dir_search_close(plat_dir_search* search) {
    if (!search) return;
    if (search->folder != INVALID_HANDLE_VALUE)
        CloseHandle(search->folder);
    else
        FindClose(search->h);
    delete search;
}

std::u16string plat_current_folder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return u".";
    std::vector<wchar_t> buffer(n + 1);
    DWORD got = GetCurrentDirectoryW(n + 1, buffer.data());
    if (got == 0 || got > n) return u".";
    return U(buffer.data());
}

std::u16string plat_local_data_folder() {
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (n == 0) return std::u16string();
    std::vector<wchar_t> buffer(n + 1);
    DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), n + 1);
    if (got == 0 || got > n) return std::u16string();
    return U(buffer.data());
}

std::u16string plat_full_path(const char16_t* path) {
    std::u16string p(path ? path : u"");
    if (p.empty()) return plat_current_folder();
    const wchar_t* in = W(p);
    DWORD n = GetFullPathNameW(in, 0, nullptr, nullptr);
    if (n == 0) return p;
    std::vector<wchar_t> buffer(n + 1);
    DWORD got = GetFullPathNameW(in, n + 1, buffer.data(), nullptr);
    if (got == 0 || got > n) return p;
    return U(buffer.data());
}
