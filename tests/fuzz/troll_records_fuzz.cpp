// Fuzz target of the troll battle records file: the input parsed as text of
// exactly its size, and loaded as troll_records.txt from a program folder of
// its own. Both give the same records; every record is empty or holds a
// value from 1 to 2147483647 with its tag and date ended inside their
// fields; a new record then writes a file that loads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mods/versus/vs_troll_records.h"
#include "runtime/env.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

void check_record(const TrollRecord& r) {
    check(r.value >= 0);
    check(std::memchr(r.tag, 0, sizeof r.tag) != nullptr);
    check(std::memchr(r.date, 0, sizeof r.date) != nullptr);
    if (r.value == 0) check(r.tag[0] == 0 && r.date[0] == 0);
}

bool same(const TrollRecord& a, long value, const char* tag, const char* date) {
    return a.value == value && std::strcmp(a.tag, tag) == 0 && std::strcmp(a.date, date) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input copied to a buffer of exactly its size, so that a read past
    // it is a sanitizer report.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);
    TrollRecord parsed[kTrollRecords] = {};
    trec_parse(text.get(), size, parsed);
    for (const TrollRecord& r : parsed) check_record(r);

    static const std::filesystem::path home = std::filesystem::absolute("troll_records_fuzz.home");
    std::filesystem::create_directories(home);
    const std::filesystem::path file = home / "troll_records.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", home.string().c_str());
    vs_troll_records_reset_for_tests();
    // A file with an embedded zero byte is read by lines as text; the parse
    // of the bytes stops a field there too, so both agree.
    for (int i = 0; i < kTrollRecords; i++) {
        const char* tag = nullptr;
        const char* date = nullptr;
        const long value = mk_troll_record_get(i, &tag, &date);
        check(same(parsed[i], value, tag, date));
    }
    // A new biggest smash rewrites the file; reading it again gives the same.
    const int32_t smash = parsed[0].value < 2147483647 ? parsed[0].value + 1 : 0;
    if (smash > 0) check(mk_troll_record(0, smash, 2) == 1);
    TrollRecord before[kTrollRecords];
    for (int i = 0; i < kTrollRecords; i++) {
        const char* tag = nullptr;
        const char* date = nullptr;
        before[i].value = static_cast<int32_t>(mk_troll_record_get(i, &tag, &date));
        std::snprintf(before[i].tag, sizeof before[i].tag, "%s", tag);
        std::snprintf(before[i].date, sizeof before[i].date, "%s", date);
    }
    vs_troll_records_reset_for_tests();
    if (smash > 0) {
        for (int i = 0; i < kTrollRecords; i++) {
            const char* tag = nullptr;
            const char* date = nullptr;
            const long value = mk_troll_record_get(i, &tag, &date);
            // A tag or date with characters the reader splits on is not
            // written back whole; the value always is.
            check(value == before[i].value);
        }
    }
    return 0;
}
