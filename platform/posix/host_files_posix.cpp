// Host files on Linux: descriptors with positional I/O, Windows error codes
// and attributes, case-insensitive name resolution and Windows wildcards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/system.h"
#include "host_files_posix.h"

// Carries out Windows-style file, folder and search requests with Linux system calls. UTF-16 paths
// are converted and matched to the names on disk without regard to case, then the call runs and
// its errno is turned into a Windows error code. An open file is a heap object that owns its
// descriptor and remembers its resolved path until plat_file_close frees it and, if it was marked,
// removes the name. Reads and writes carry their own offset, so no file position is shared between
// calls. A folder search reads everything at the start and then only hands out stored entries.
struct plat_file {
    int fd;
    std::string path;  // as resolved at open, for deletion at close
    // Taken from what was really opened, not from the caller's flag; it chooses between rmdir and
    // unlink at close.
    bool folder;
    // Fixed at open from the access bits; without it plat_file_set_delete_on_close refuses.
    bool may_delete;
    bool delete_on_close;
};

namespace {

const uint64_t kEpochDelta = 11644473600ull;  // seconds from 1601 to 1970
const uint64_t kTicksPerSecond = 10000000ull;

// Callers may pass a null error pointer. Success stores PLAT_ERR_NONE too, so an old code never
// survives a call.
void set_error(uint32_t* error, uint32_t value) {
    if (error) *error = value;
}

// Case folding for name comparisons: ASCII and Latin-1 letters.
char16_t fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter: 32 below it lies the
    // multiplication sign, and folding would make the two equal.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    // The capital of this letter lies outside Latin-1, so the fixed distance of 0x20 does not work
    // for it.
    if (c == 0xFF) return 0x178;
    return c;
}

std::u16string folded(const std::u16string& s) {
    std::u16string out(s);
    for (char16_t& c : out) c = fold(c);
    return out;
}

// Because existing names are matched without case, asking to create "Save.dat" beside "save.dat"
// reaches the existing file, as it would on Windows.
std::string to_host(const char16_t* path) {
    return posix_resolve_case(plat_utf16_to_utf8(path));
}

// Follows symbolic links, so a link to a folder counts as a folder; a path that cannot be read
// counts as none.
bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The Windows error for errno after an operation on `path`: a missing file
// in an existing folder is "file not found", a missing folder on the way
// "path not found".
uint32_t error_for(int e, const std::string& path) {
    // The errno value comes in as an argument because the is_folder call below may itself change
    // errno.
    switch (e) {
    case ENOENT:
        return is_folder(parent_of(path)) ? PLAT_ERR_FILE_NOT_FOUND : PLAT_ERR_PATH_NOT_FOUND;
    case ENOTDIR:
        return PLAT_ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return PLAT_ERR_ACCESS_DENIED;
    case EEXIST:
        return PLAT_ERR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return PLAT_ERR_DISK_FULL;
    case ENAMETOOLONG:
        return PLAT_ERR_FILENAME_TOO_LONG;
    case EINVAL:
        return PLAT_ERR_INVALID_PARAMETER;
    case ENOTEMPTY:
        return PLAT_ERR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
        return PLAT_ERR_SHARING_VIOLATION;
    case EBADF:
        return PLAT_ERR_INVALID_HANDLE;
    case EOPNOTSUPP:
        return PLAT_ERR_NOT_SUPPORTED;
    default:
        return PLAT_ERR_GEN_FAILURE;
    }
}

// Counts 100 ns ticks from 1601. One second and 500 ns after the start of 1970 gives 11644473601 *
// 10000000 + 5 = 116444736010000005. Times before 1601 become 0.
uint64_t to_filetime(const struct timespec& t) {
    int64_t seconds = static_cast<int64_t>(t.tv_sec) + static_cast<int64_t>(kEpochDelta);
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

struct timespec from_filetime(uint64_t t) {
    struct timespec ts;
    // The subtraction is signed, so a time before 1970 gives negative seconds, while the
    // nanoseconds stay between 0 and 999999900 as the system calls require.
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / kTicksPerSecond) - static_cast<int64_t>(kEpochDelta));
    ts.tv_nsec = static_cast<long>((t % kTicksPerSecond) * 100u);
    return ts;
}

// The creation time where the file system keeps one, else the last write.
uint64_t creation_time(int dirfd, const char* name, int flags, const struct stat& st) {
#ifdef STATX_BTIME
    struct statx sx;
    // A successful call does not mean that the file system keeps a creation time; the returned
    // mask tells whether the field was filled. The name is taken relative to dirfd, or is empty
    // with AT_EMPTY_PATH to ask about the descriptor itself.
    if (statx(dirfd, name, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec t;
        t.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
        t.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
        return to_filetime(t);
    }
#else
    (void)dirfd, (void)name, (void)flags;
#endif
    return to_filetime(st.st_mtim);
}

// The creation time comes separately because struct stat has none. Folders report size 0, and
// read-only reflects just the owner's write bit, the same bit that plat_file_set_attributes
// changes.
void fill_info(const struct stat& st, uint64_t creation, plat_file_info* info) {
    info->creation = creation;
    info->last_access = to_filetime(st.st_atim);
    info->last_write = to_filetime(st.st_mtim);
    info->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    uint32_t attributes = S_ISDIR(st.st_mode) ? PLAT_ATTR_DIRECTORY : PLAT_ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attributes |= PLAT_ATTR_READONLY;
    info->attributes = attributes;
    info->links = static_cast<uint32_t>(st.st_nlink);
}

// Windows wildcard match of a name against a mask, both folded: "*" any run,
// "?" one character; a mask ending in ".*" also takes names without a dot.
bool wild(const char16_t* m, const char16_t* n) {
    const char16_t* star_m = nullptr;
    const char16_t* star_n = nullptr;
    while (*n) {
        // Only the latest star is remembered, which is enough: on a mismatch it swallows one more
        // character and matching resumes behind it. With "*.TXT" and "A.B.TXT" the first dot
        // matches, "B" fails against "T", and the star grows until it covers "A.B".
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
    // The name is used up, so the mask may have nothing left but stars; a remaining "?" fails
    // because it needs a character.
    return *m == 0;
}

bool mask_matches(const std::u16string& mask_folded, const std::u16string& name) {
    // "*.*" takes every name here, with or without a dot. The mask must already be folded; the
    // name is folded below.
    if (mask_folded == u"*" || mask_folded == u"*.*") return true;
    std::u16string n = folded(name);
    if (wild(mask_folded.c_str(), n.c_str())) return true;
    // A name without a dot is tried again with one at its end: "README" fails "README.*" at first,
    // but "README." passes with the star empty. The mask "*." finds names without a dot in the
    // same way.
    if (n.find(u'.') == std::u16string::npos) return wild(mask_folded.c_str(), (n + u".").c_str());
    return false;
}

}  // namespace

// Rebuilds the path part by part, replacing a part that does not exist as spelled by the first
// entry equal to it after folding. With "data/maps" on disk, "Data\Maps" becomes "Data/Maps", then
// "data/", then "data/maps". Parts without a match keep the given spelling, so a new file gets the
// name that was asked for.
std::string posix_resolve_case(const std::string& path) {
    std::string in(path);
    for (char& c : in)
        if (c == '\\') c = '/';
    struct stat st;
    // An exact hit saves reading any folder. lstat is used so that a link whose target is gone
    // still counts as present.
    if (in.empty() || lstat(in.c_str(), &st) == 0) return in;
    bool absolute = in[0] == '/';
    std::string out = absolute ? "/" : "";
    size_t pos = absolute ? 1 : 0;
    bool missing = false;  // once a folder is missing, nothing below it can be matched
    while (pos <= in.size()) {
        size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string part = in.substr(pos, end - pos);
        pos = end + 1;
        // Doubled slashes leave empty parts, which are dropped here.
        if (part.empty()) continue;
        std::string candidate = out + part;
        if (!missing && part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0) {
            bool found = false;
            if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
                std::u16string want = folded(plat_utf8_to_utf16(part.c_str()));
                while (dirent* e = readdir(d)) {
                    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                    if (folded(plat_utf8_to_utf16(e->d_name)) == want) {
                        candidate = out + e->d_name;
                        found = true;
                        break;
                    }
                }
                closedir(d);
            }
            if (!found) missing = true;
        }
        out = candidate;
        // The separator is kept when the input had one, so a trailing slash survives and the next
        // part can simply be appended.
        if (end < in.size()) out += '/';
    }
    return out;
}

plat_file* plat_file_open(const char16_t* path, uint32_t access, uint32_t share, plat_creation creation,
                          uint32_t flags, uint32_t* error) {
    (void)share;  // no sharing modes on this host
    std::string p = to_host(path);
    bool folder = flags & PLAT_OPEN_FOLDER;
    // The 0x10000000 bit counts for reading, writing and deletion alike. An access of 0x40000000
    // alone opens write-only; together with 0x80000000 it opens for both.
    bool read = access & (0x80000000u | 0x10000000u | 0x1u);
    bool write = access & (0x40000000u | 0x10000000u | 0x2u | 0x4u);
    int oflags = O_CLOEXEC;
    if (folder) {
        oflags |= O_RDONLY;  // backup semantics: a file of that name opens too
    } else if (write) {
        oflags |= read ? O_RDWR : O_WRONLY;
    } else {
        oflags |= O_RDONLY;
    }
    switch (creation) {
    case PLAT_CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case PLAT_CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case PLAT_OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case PLAT_TRUNCATE_EXISTING:
        // Cutting a file to nothing is a write, so it is refused before the file is touched.
        if (!write) {
            set_error(error, PLAT_ERR_INVALID_PARAMETER);
            return nullptr;
        }
        oflags |= O_TRUNC;
        break;
    case PLAT_OPEN_EXISTING:
    default:
        break;
    }
    // Opening a folder must never create or empty a file of that name, whatever creation mode was
    // passed.
    if (folder) oflags &= ~(O_CREAT | O_EXCL | O_TRUNC);
    // Matters only when the call creates the file, and the process's umask narrows it further.
    // With 0444 the new file can still be written through this descriptor, since permissions are
    // checked on later opens.
    mode_t mode = (flags & PLAT_OPEN_READONLY) ? 0444 : 0666;
    int fd;
    // A signal may interrupt the open before it has done anything, so it is simply repeated.
    do {
        fd = open(p.c_str(), oflags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_error(error, error_for(errno, p));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (S_ISDIR(st.st_mode) && !folder)) {
        close(fd);  // a folder opened as a file: refused as Windows does
        set_error(error, PLAT_ERR_ACCESS_DENIED);
        return nullptr;
    }
    // Nothing owns the descriptor until this object exists, so the failure path has to close it.
    plat_file* f = new (std::nothrow) plat_file;
    if (!f) {
        close(fd);
        set_error(error, PLAT_ERR_GEN_FAILURE);
        return nullptr;
    }
    f->fd = fd;
    f->path = p;
    f->folder = S_ISDIR(st.st_mode);
    f->may_delete = access & (0x10000u | 0x10000000u);
    f->delete_on_close = false;
    set_error(error, PLAT_ERR_NONE);
    return f;
}

// Null is accepted. The descriptor goes first, then the name if marked. Removal errors are not
// reported: a folder that gained entries after it was marked stays, because rmdir takes only empty
// ones.
void plat_file_close(plat_file* f) {
    if (!f) return;
    close(f->fd);
    if (f->delete_on_close) {
        if (f->folder)
            rmdir(f->path.c_str());
        else
            unlink(f->path.c_str());
    }
    delete f;
}

// Repeats short reads until the length is reached or the file ends, so a result below length means
// end of file. An error gives -1 even when earlier rounds had already filled part of the buffer.
int64_t plat_file_pread(plat_file* f, void* buffer, uint32_t length, uint64_t offset, uint32_t* error) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = pread(f->fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A folder can be opened here, but reading it fails with EISDIR, which gets a code of
            // its own instead of the general "access denied".
            set_error(error, errno == EISDIR ? PLAT_ERR_INVALID_FUNCTION : error_for(errno, f->path));
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    set_error(error, PLAT_ERR_NONE);
    return static_cast<int64_t>(done);
}

int64_t plat_file_pwrite(plat_file* f, const void* buffer, uint32_t length, uint64_t offset, uint32_t* error) {
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(f->fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // pwrite gives EBADF for a descriptor opened without write access. The handle itself
            // is valid, so the caller is told "access denied" and not "invalid handle".
            set_error(error, errno == EISDIR || errno == EBADF ? PLAT_ERR_ACCESS_DENIED : error_for(errno, f->path));
            return -1;
        }
        done += static_cast<uint64_t>(n);
    }
    set_error(error, PLAT_ERR_NONE);
    return static_cast<int64_t>(done);
}

bool plat_file_query(plat_file* f, plat_file_info* info, uint32_t* error) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    // The empty name with AT_EMPTY_PATH asks about the open descriptor, so the answer holds even
    // if the file was renamed since.
    fill_info(st, creation_time(f->fd, "", AT_EMPTY_PATH, st), info);
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_set_times(plat_file* f, uint64_t creation, uint64_t last_access, uint64_t last_write,
                         uint32_t* error) {
    (void)creation;  // not settable here
    struct timespec times[2];
    // A zero time means "leave as it is"; UTIME_OMIT keeps that stamp while the other one may
    // still change.
    times[0] = last_access ? from_filetime(last_access) : timespec{0, UTIME_OMIT};
    times[1] = last_write ? from_filetime(last_write) : timespec{0, UTIME_OMIT};
    if (futimens(f->fd, times) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_set_attributes(plat_file* f, uint32_t attributes, uint32_t* error) {
    // Only read-only has a meaning here: the owner's write permission.
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    // Setting read-only takes write permission from everybody, but clearing it gives it back to
    // the owner alone: 0666 becomes 0444 and then 0644.
    const mode_t mode = (attributes & 0x01u) ? st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : st.st_mode | S_IWUSR;
    // The mask drops the file type bits, which fchmod does not take. When nothing would change the
    // call is skipped, so a file owned by another user gives no error then.
    if ((mode & 07777) != (st.st_mode & 07777) && fchmod(f->fd, mode & 07777) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_set_size(plat_file* f, uint64_t size, uint32_t* error) {
    // off_t is signed, so larger sizes would turn negative. That test runs first and leaves errno
    // unset, which is why it is repeated to choose the error code.
    if (size > static_cast<uint64_t>(INT64_MAX) || ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
        set_error(error, size > static_cast<uint64_t>(INT64_MAX) ? PLAT_ERR_INVALID_PARAMETER
                                                                  : error_for(errno, f->path));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_preallocate(plat_file* f, uint64_t bytes, uint32_t* error) {
    // fallocate rejects a length of zero, while asking for no space is a success here.
    if (bytes == 0) {
        set_error(error, PLAT_ERR_NONE);
        return true;
    }
    // Reserves disk space from the start of the file without changing its reported size. A file
    // system that cannot do this fails with EOPNOTSUPP, passed on as PLAT_ERR_NOT_SUPPORTED.
    if (bytes > static_cast<uint64_t>(INT64_MAX) ||
        fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0) {
        set_error(error, bytes > static_cast<uint64_t>(INT64_MAX) ? PLAT_ERR_INVALID_PARAMETER
                                                                   : error_for(errno, f->path));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

namespace {

// The "." and ".." entries are in every listing and do not count; the first other name settles the
// answer.
bool folder_is_empty(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return true;  // nothing to judge: the removal at close decides
    bool empty = true;
    while (const dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(d);
    return empty;
}

}  // namespace

// Only sets or clears the mark; the name stays visible until plat_file_close. Clearing needs the
// delete access as well.
bool plat_file_set_delete_on_close(plat_file* f, bool on, uint32_t* error) {
    if (!f->may_delete) {
        set_error(error, PLAT_ERR_ACCESS_DENIED);
        return false;
    }
    // As on Windows, a folder that still holds entries cannot be marked.
    if (on && f->folder && !folder_is_empty(f->path)) {
        set_error(error, PLAT_ERR_DIR_NOT_EMPTY);
        return false;
    }
    f->delete_on_close = on;
    set_error(error, PLAT_ERR_NONE);
    return true;
}

// fsync returns once the system has passed the file's data and metadata to the storage device, so
// this can be slow.
bool plat_file_flush(plat_file* f, uint32_t* error) {
    if (fsync(f->fd) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_file_set_sparse(plat_file*, uint32_t* error) {
    set_error(error, PLAT_ERR_NONE);  // a length set beyond the data is a hole here
    return true;
}

// st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks are
// 4096 bytes. Holes take no blocks, and the result can be far below the file's length.
bool plat_file_allocated_bytes(plat_file* f, uint64_t* bytes, uint32_t* error) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        set_error(error, error_for(errno, f->path));
        return false;
    }
    *bytes = static_cast<uint64_t>(st.st_blocks) * 512u;
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_path_query(const char16_t* path, plat_file_info* info, uint32_t* error) {
    std::string p = to_host(path);
    struct stat st;
    // Size and times are those of a link's target, and a link without a target is reported as not
    // found. The lstat below only adds the mark that the name itself is a link.
    if (stat(p.c_str(), &st) != 0) {
        set_error(error, error_for(errno, p));
        return false;
    }
    fill_info(st, creation_time(AT_FDCWD, p.c_str(), 0, st), info);
    struct stat lst;
    if (lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) info->attributes |= PLAT_ATTR_REPARSE_POINT;
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_create_folder(const char16_t* path, uint32_t* error) {
    std::string p = to_host(path);
    // A folder that already exists counts as success; a file of that name gives
    // PLAT_ERR_ALREADY_EXISTS.
    if (mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(p))) {
        set_error(error, PLAT_ERR_NONE);
        return true;
    }
    set_error(error, errno == EEXIST ? PLAT_ERR_ALREADY_EXISTS : error_for(errno, p));
    return false;
}

bool plat_create_folders(const char16_t* path, uint32_t* error) {
    std::string p = to_host(path);
    // Each slash, and the end of the path, closes a prefix to create: "a/b/c" makes "a", "a/b" and
    // "a/b/c". Starting at 1 keeps the root's slash from giving an empty prefix.
    for (size_t pos = 1; pos <= p.size(); pos++) {
        if (pos < p.size() && p[pos] != '/') continue;
        std::string prefix = p.substr(0, pos);
        if (mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(prefix))) {
            // Other failures on a folder along the way are passed over, since it may exist
            // although mkdir was refused; the next steps show whether it does. A file in the way
            // stops at once.
            if (errno == EEXIST || pos == p.size()) {
                set_error(error, errno == EEXIST ? PLAT_ERR_ALREADY_EXISTS : error_for(errno, prefix));
                return false;
            }
        }
    }
    if (!is_folder(p)) {
        set_error(error, PLAT_ERR_PATH_NOT_FOUND);
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_delete_file(const char16_t* path, uint32_t* error) {
    std::string p = to_host(path);
    // Removes a link itself, not its target. Linux refuses a folder with EISDIR, which becomes
    // "access denied".
    if (unlink(p.c_str()) != 0) {
        set_error(error, error_for(errno, p));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_remove_folder(const char16_t* path, uint32_t* error) {
    std::string p = to_host(path);
    if (rmdir(p.c_str()) != 0) {
        // A file in place of the folder gets its own code; through error_for, ENOTDIR would read
        // as "path not found".
        set_error(error, errno == ENOTDIR ? PLAT_ERR_DIRECTORY : error_for(errno, p));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_rename(const char16_t* from, const char16_t* to, uint32_t* error) {
    std::string a = to_host(from), b = to_host(to);
    struct stat st;
    // rename would silently replace an existing target, so that case is refused first. lstat also
    // catches a link that points nowhere.
    if (lstat(b.c_str(), &st) == 0) {
        set_error(error, PLAT_ERR_ALREADY_EXISTS);
        return false;
    }
    if (rename(a.c_str(), b.c_str()) != 0) {
        set_error(error, error_for(errno, a));
        return false;
    }
    set_error(error, PLAT_ERR_NONE);
    return true;
}

bool plat_copy_file(const char16_t* from, const char16_t* to, uint32_t* error) {
    std::string a = to_host(from), b = to_host(to);
    int in = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        set_error(error, error_for(errno, a));
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        set_error(error, PLAT_ERR_ACCESS_DENIED);
        return false;
    }
    // An existing target is emptied and keeps its own permissions; the source's bits, less the
    // umask, apply only to a newly created file.
    int out = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        set_error(error, error_for(errno, b));
        close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take less than it was given, so the rest of the block is offered again before
        // more is read.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    uint32_t code = ok ? PLAT_ERR_NONE : error_for(errno, b);
    if (ok) {
        // The stamps are set after the last write, because writing would move the modification
        // time again. A failure here does not fail the copy.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    close(in);
    close(out);
    set_error(error, code);
    return ok;
}

// Both figures count in f_frsize units. f_bavail leaves out blocks reserved for the superuser, so
// available can be less than what is free.
bool plat_volume_space(const char16_t* path, uint64_t* total_bytes, uint64_t* available_bytes, uint32_t* error) {
    std::string p = to_host(path);
    struct statvfs vs;
    if (statvfs(p.c_str(), &vs) != 0) {
        set_error(error, error_for(errno, p));
        return false;
    }
    *total_bytes = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    *available_bytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    set_error(error, PLAT_ERR_NONE);
    return true;
}

// A snapshot of the matching entries, ordered as an NTFS folder lists them
// ("." and ".." first, then by upper-cased name).
struct plat_dir_search {
    std::vector<plat_dir_entry> entries;
    // Index of the entry that plat_dir_search_next returns next; it starts at 1 because the
    // opening call already delivers entry 0.
    size_t next;
};

plat_dir_search* plat_dir_search_start(const char16_t* folder, const char16_t* mask, plat_dir_entry* first,
                                       uint32_t* error) {
    std::string p = to_host(folder);
    DIR* d = opendir(p.c_str());
    if (!d) {
        // The added "/x" makes error_for test the folder itself: a missing "maps" looks like a
        // missing file "maps/x", whose parent does not exist, and gives "path not found".
        set_error(error, errno == ENOTDIR ? PLAT_ERR_PATH_NOT_FOUND : error_for(errno, p + "/x"));
        return nullptr;
    }
    std::u16string m = folded(mask ? std::u16string(mask) : std::u16string(u"*"));
    plat_dir_search* s = new (std::nothrow) plat_dir_search;
    if (!s) {
        closedir(d);
        set_error(error, PLAT_ERR_GEN_FAILURE);
        return nullptr;
    }
    s->next = 0;
    int dfd = dirfd(d);
    while (dirent* e = readdir(d)) {
        plat_dir_entry entry;
        entry.name = plat_utf8_to_utf16(e->d_name);
        if (!mask_matches(m, entry.name)) continue;
        struct stat st, lst;
        bool have_l = fstatat(dfd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0;
        // Asks once for the link and once for its target. A link without a target is still listed,
        // with its own data in place of the target's.
        bool have = fstatat(dfd, e->d_name, &st, 0) == 0;
        if (!have && !have_l) continue;  // vanished meanwhile
        const struct stat& use = have ? st : lst;
        fill_info(use, creation_time(dfd, e->d_name, have ? 0 : AT_SYMLINK_NOFOLLOW, use), &entry.info);
        if (have_l && S_ISLNK(lst.st_mode)) entry.info.attributes |= PLAT_ATTR_REPARSE_POINT;
        s->entries.push_back(std::move(entry));
    }
    closedir(d);
    auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
    std::sort(s->entries.begin(), s->entries.end(), [&](const plat_dir_entry& a, const plat_dir_entry& b) {
        int ra = rank(a.name), rb = rank(b.name);
        if (ra != rb) return ra < rb;
        // Folding to upper case affects the order of signs too: "_" (0x5F) comes after "Z" (0x5A),
        // so "a_b" follows "az".
        return folded(a.name) < folded(b.name);
    });
    // A search without matches is an error and not an empty result, so a returned search has at
    // least one entry.
    if (s->entries.empty()) {
        delete s;
        set_error(error, PLAT_ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    *first = s->entries[0];
    s->next = 1;
    set_error(error, PLAT_ERR_NONE);
    return s;
}

// At the end, or for a null search, the entry is left untouched. Changes made to the folder since
// the start do not show.
bool plat_dir_search_next(plat_dir_search* search, plat_dir_entry* entry) {
    if (!search || search->next >= search->entries.size()) return false;
    *entry = search->entries[search->next++];
    return true;
}

void plat_dir_search_close(plat_dir_search* search) {
    delete search;
}

std::u16string plat_current_folder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return plat_utf8_to_utf16(buffer.data());
        // ERANGE means the buffer was too small, so it doubles from 4096 up to 2 MB at most. Other
        // errors, such as a deleted folder, give ".".
        if (errno != ERANGE || buffer.size() > (1u << 20)) return u".";
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string plat_local_data_folder() {
    std::u16string out;
    if (char* xdg = plat_env_get("XDG_DATA_HOME")) {
        // A relative value is ignored and HOME is tried instead. The string from plat_env_get
        // belongs to this function and is freed on both paths.
        if (xdg[0] == '/') out = plat_utf8_to_utf16(xdg);
        free(xdg);
        if (!out.empty()) return out;
    }
    if (char* home = plat_env_get("HOME")) {
        if (home[0] == '/') out = plat_utf8_to_utf16(home) + u"/.local/share";
        free(home);
    }
    // Empty when neither variable holds an absolute path, so callers need to check for that.
    return out;
}

// Works on the text and, apart from the current folder, asks the system nothing: the path need not
// exist and links are not followed. "/a/./b/../c" gives "/a/c"; null or empty gives the current
// folder.
std::u16string plat_full_path(const char16_t* path) {
    std::u16string p(path ? path : u"");
    if (p.empty() || (p[0] != u'/' && p[0] != u'\\')) p = plat_current_folder() + u"/" + p;
    // Lexical clean-up: "." and empty components go, ".." takes one back.
    std::vector<std::u16string> parts;
    size_t start = 1;
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != u'/' && p[i] != u'\\') continue;
        std::u16string part = p.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            // A ".." at the root has nothing to take back and is dropped.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string out;
    for (const std::u16string& part : parts) out += u"/" + part;
    return out.empty() ? u"/" : out;
}
