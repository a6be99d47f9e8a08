// The console's partition table and the partition images in the save folder.
#include <cstring>
#include <string>

#include "kernel/bridge.h"
#include "kernel/path_mapping.h"
#include "platform/host_files.h"

const uint32_t part_sectors[6] = {0, 0x465400, 0xFA000, 0x177000, 0x177000, 0x177000};

namespace {

struct partition_row {
    const char* name;
    uint32_t first_sector;
    uint32_t sector_count;
};

const partition_row kRows[5] = {
    {"XBOX_PART_X", 0x400, 0x177000},   {"XBOX_PART_Y", 0x177400, 0x177000}, {"XBOX_PART_Z", 0x2EE400, 0x177000},
    {"XBOX_PART_C", 0x465400, 0xFA000}, {"XBOX_PART_E", 0x55F400, 0x465400},
};

const uint64_t kTableOffset = 2048;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The system library keeps the title's cache-partition assignments in the
// same 512 bytes when its table device is the raw disk: a valid record
// (magic, version 2, signature) is the title's and must survive a start.
bool holds_assignment_record(const uint8_t block[512]) {
    return get32(block) == 0x97315286u && get32(block + 4) == 2 && get32(block + 504) == 0xAA550000u;
}

// A sparse image whose disk use is more than this is reported: the host file
// system wrote the whole length out.
const uint64_t kSparseSlack = 64ull << 20;

}  // namespace

void xbox_partition_table_block(uint8_t block[512]) {
    std::memset(block, 0, 512);
    std::memcpy(block, "****PARTINFO****", 16);
    for (int i = 0; i < 5; i++) {
        uint8_t* e = block + 48 + 32 * i;
        std::memset(e, ' ', 16);
        std::memcpy(e, kRows[i].name, strlen(kRows[i].name));
        put32(e + 16, 0x80000000u);
        put32(e + 20, kRows[i].first_sector);
        put32(e + 24, kRows[i].sector_count);
    }
}

void xbox_partition_images_create(const std::u16string& save_root) {
    uint32_t error;
    std::u16string table_path = save_root + u"\\Partition0.img";
    if (plat_file* f = plat_file_open(table_path.c_str(), 0xC0000000u, 1, PLAT_OPEN_ALWAYS, 0, &error)) {
        uint8_t block[512] = {};
        if (plat_file_pread(f, block, sizeof block, kTableOffset, &error) == sizeof block &&
            holds_assignment_record(block)) {
            xbox_log(XBOX_LOG_INFO, "PATH", "Partition0.img: kept the partition assignment record at offset %llu",
                     static_cast<unsigned long long>(kTableOffset));
        } else {
            xbox_partition_table_block(block);
            plat_file_pwrite(f, block, sizeof block, kTableOffset, &error);
        }
        plat_file_close(f);
    }
    for (int n = 1; n <= 5; n++) {
        std::u16string path = save_root + u"\\Partition" + static_cast<char16_t>(u'0' + n) + u".img";
        plat_file* f = plat_file_open(path.c_str(), 0x40000000u, 1, PLAT_OPEN_ALWAYS, 0, &error);
        if (!f) continue;
        plat_file_set_sparse(f, &error);
        uint64_t size = uint64_t{part_sectors[n]} * 512u;
        plat_file_set_size(f, size, &error);
        uint64_t allocated = 0;
        if (plat_file_allocated_bytes(f, &allocated, &error) && allocated > kSparseSlack)
            xbox_log(XBOX_LOG_WARN, "PATH",
                     "Partition%d.img is not sparse on this file system: %llu of %llu bytes take disk space", n,
                     static_cast<unsigned long long>(allocated), static_cast<unsigned long long>(size));
        plat_file_close(f);
    }
}
