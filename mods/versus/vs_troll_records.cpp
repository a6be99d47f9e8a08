// The troll battle records file: one line "index value tag date" per record.
#include "mods/versus/vs_troll_records.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/line_scanner.h"

namespace {

constexpr const char* kFileName = "troll_records.txt";
constexpr size_t kLineChars = 159;  // the longest line read at once
constexpr int64_t kLargestValue = 2147483647;
// The largest file read (its lines are a few dozen bytes), as online.ini's.
constexpr size_t kMostFileBytes = 64 * 1024;

TrollRecord s_trec[kTrollRecords];  // not per player
bool s_trec_loaded;                 // not per player

void parse_line(const char* line, size_t length, TrollRecord records[kTrollRecords]) {
    // A zero byte ends the line's text, as it ends a C string.
    if (const void* zero = std::memchr(line, 0, length)) length = static_cast<size_t>(static_cast<const char*>(zero) - line);
    // One line as "%d %ld %3s %11s" reads it.
    LineScanner s{line, line + length};
    int64_t index = 0, value = 0;
    TrollRecord r{};
    if (!s.number(index) || !s.number(value) || !s.word(r.tag, 3) || !s.word(r.date, 11)) return;
    if (index < 0 || index >= kTrollRecords || value < 1 || value > kLargestValue) return;
    r.value = static_cast<int32_t>(value);
    records[index] = r;
}

std::string file_path() { return std::string(g_exe_dir) + PLAT_PATH_SEP + kFileName; }

void today(char* out, size_t size) {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = now == static_cast<std::time_t>(-1) ? nullptr : std::localtime(&now);
    if (!local) {
        std::snprintf(out, size, "-");
        return;
    }
    if (!std::strftime(out, size, "%m/%d/%y", local)) std::snprintf(out, size, "-");
}

// Every record with a value, in index order, replacing the old file whole.
void trec_save() {
    std::string text;
    for (int i = 0; i < kTrollRecords; i++) {
        const TrollRecord& r = s_trec[i];
        if (r.value == 0) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%d %ld %s %s\n", i, static_cast<long>(r.value), r.tag, r.date);
        text += line;
    }
    plat_file_write_replace(file_path().c_str(), text.data(), text.size());
}

bool better(int index, int32_t value, int32_t record) {
    if (record == 0) return true;
    return index == 1 ? value < record : value > record;
}

}  // namespace

void trec_parse(const char* text, size_t length, TrollRecord records[kTrollRecords]) {
    size_t at = 0;
    while (at < length) {
        // One line as a reader of 160-byte lines takes it: through its
        // newline, or its first 159 characters.
        size_t n = 0;
        while (at + n < length && n < kLineChars) {
            if (text[at + n++] == '\n') break;
        }
        parse_line(text + at, n, records);
        at += n;
    }
}

void trec_load() {
    if (s_trec_loaded) return;
    s_trec_loaded = true;
    FILE* file = mk_exe_fopen(kFileName);
    if (!file) return;
    // Read to one byte past the bound: a larger file is refused whole.
    std::string text;
    char chunk[4096];
    for (size_t n; text.size() <= kMostFileBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);
    if (text.size() > kMostFileBytes) {
        mk_dbg("[VS] %s is larger than %u bytes: not read\n", kFileName, static_cast<unsigned>(kMostFileBytes));
        return;
    }
    trec_parse(text.data(), text.size(), s_trec);
}

int mk_troll_record(int index, int32_t value, int player) {
    if (index < 0 || index >= kTrollRecords || value <= 0 || player < 0 || player > 3) return 0;
    trec_load();
    TrollRecord& r = s_trec[index];
    if (!better(index, value, r.value)) return 0;
    r.value = value;
    std::snprintf(r.tag, sizeof r.tag, "P%d", player + 1);
    today(r.date, sizeof r.date);
    trec_save();
    mk_dbg("[VS] Troll Battle record %d: %ld by %s\n", index, static_cast<long>(value), r.tag);
    return 1;
}

long mk_troll_record_get(int index, const char** tag, const char** date) {
    trec_load();
    if (index < 0 || index >= kTrollRecords) return 0;
    const TrollRecord& r = s_trec[index];
    if (tag) *tag = r.tag;
    if (date) *date = r.date;
    return r.value;
}

void vs_troll_records_reset_for_tests() {
    std::memset(s_trec, 0, sizeof s_trec);
    s_trec_loaded = false;
}
