/*
 * Reads the pack index and finds the record that fits a texture, by look or by name. A texture is
 * reduced to a signature of 16 × 16 mean colours, which is compared with the stored signature of
 * each record of the same proportions. The nearest few are kept, and the best is accepted only if
 * it is close enough and stands clear of different pictures. Pairing text is resolved against the
 * same records, so the results are record indices in both cases.
 */
#include "gpu/ultra_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "runtime/env.h"

namespace {

constexpr float kPerSum = 0.0012755102f;  // 1 / 784
constexpr int kBest = 8;

uint32_t rd32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Compares proportions by cross-multiplying, so a 64 × 32 texture fits a 2 × 1 shape: 32 * 2 = 64
// * 1. The products are 64 bits wide so they cannot overflow. A 1 × 0 shape fits no texture with a
// height.
bool shape_matches(const ultra_record& r, uint32_t width, uint32_t height) {
    return uint64_t{height} * r.shape_w == uint64_t{width} * r.shape_h;
}

const char* file_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

// Accepts only relative names without a colon or a ".." part, as callers append them to a folder.
// "a/../b" is refused; "a/..b/c" passes, since only a whole part of two dots counts.
bool ultra_name_safe(const char* name) {
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return false;
    for (const char* p = name; *p;) {
        const size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p += n;
        if (*p) p++;
    }
    return true;
}

ultra_index_result ultra_read_index(const std::string& path, std::vector<ultra_record>* records) {
    records->clear();
    FILE* f = plat_fopen_read(path.c_str());
    if (!f) return ULTRA_INDEX_MISSING;
    uint8_t head[8];
    ultra_index_result result = ULTRA_INDEX_NOT_INDEX;
    if (fread(head, 1, 8, f) == 8 && memcmp(head, "MKU1", 4) == 0) {
        // The count comes from the file, so it is capped before memory is sized by it.
        const uint32_t count = std::min(rd32(head + 4), ULTRA_MAX_RECORDS);
        records->resize(count);
        uint8_t raw[ULTRA_RECORD_BYTES];
        uint32_t got = 0;
        for (; got < count && fread(raw, 1, sizeof raw, f) == sizeof raw; got++) {
            ultra_record& r = (*records)[got];
            memcpy(r.name, raw, ULTRA_NAME_BYTES);
            r.name[ULTRA_NAME_BYTES - 1] = 0;  // an unterminated field ends here
            r.shape_w = rd16(raw + 124);
            r.shape_h = rd16(raw + 126);
            memcpy(r.sig, raw + 128, sizeof r.sig);
            if (r.name[0] && !ultra_name_safe(r.name)) {
                mk_dbg("  [ULTRA] %s: picture name \"%s\" refused (record %u)\n", path.c_str(), r.name, got);
                // The refused record is blanked but keeps its place, so the indices of the records
                // after it do not shift.
                memset(&r, 0, sizeof r);
                r.shape_w = 1;  // 1 × 0: never matched by look
            }
        }
        if (got == count)
            result = ULTRA_INDEX_OK;
        else
            records->clear();
    }
    fclose(f);
    return result;
}

void ultra_sig(const uint32_t* pixels, uint32_t width, uint32_t height, float out[ULTRA_SIG_CELLS * 4]) {
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t y0 = height * i / 16;
        uint32_t y1 = height * (i + 1) / 16;
        // Below 16 texels a cell can come out empty, so it takes one texel. With width 4, cell 0
        // spans 0 to 0 and is widened to 0 to 1; neighbouring cells then share texels.
        if (y1 <= y0) y1 = y0 + 1;
        for (uint32_t j = 0; j < 16; j++) {
            const uint32_t x0 = width * j / 16;
            uint32_t x1 = width * (j + 1) / 16;
            if (x1 <= x0) x1 = x0 + 1;
            float r = 0, g = 0, b = 0, a = 0;
            for (uint32_t y = y0; y < y1 && y < height; y++)
                for (uint32_t x = x0; x < x1 && x < width; x++) {
                    const uint32_t p = pixels[size_t{y} * width + x];
                    r += static_cast<float>((p >> 16) & 0xFF);
                    g += static_cast<float>((p >> 8) & 0xFF);
                    b += static_cast<float>(p & 0xFF);
                    a += static_cast<float>(p >> 24);
                }
            const float n = static_cast<float>((y1 - y0) * (x1 - x0));
            float* c = out + (i * 16 + j) * 4;
            c[0] = r / n;
            c[1] = g / n;
            c[2] = b / n;
            c[3] = a / n;
        }
    }
}

float ultra_distance(const float* sig, const uint8_t* record_sig, float give_up) {
    float sum = 0;
    for (int c = 0; c < ULTRA_SIG_CELLS; c++) {
        const float* s = sig + c * 4;
        const uint8_t* r = record_sig + c * 4;
        sum += std::fabs(s[0] - r[0]) + std::fabs(s[1] - r[1]) + std::fabs(s[2] - r[2]) + 0.5f * std::fabs(s[3] - r[3]);
        // The sum only grows, so a record already past the limit can be left early. The value
        // returned is then partial: good for rejecting, not for ranking.
        if (sum * kPerSum > give_up) return sum * kPerSum;
    }
    return sum * kPerSum;
}

std::vector<std::pair<float, int32_t>> ultra_best8(const float* sig, uint32_t width, uint32_t height,
                                                   const ultra_record* records, int count, bool early) {
    std::vector<std::pair<float, int32_t>> best;
    for (int i = 0; i < count; i++) {
        const ultra_record& r = records[i];
        if (!r.name[0] || !shape_matches(r, width, height)) continue;
        // Only with a full list is the worst kept distance a limit; before that each fitting
        // record must get in.
        const float bound = early && best.size() == kBest ? best.back().first : 1e30f;
        const float d = ultra_distance(sig, r.sig, bound);
        if (best.size() == kBest && !(d < best.back().first)) continue;
        // Keeps the list in rising order. An equal distance goes behind the earlier one, so the
        // lower record index wins a tie.
        auto at = std::upper_bound(best.begin(), best.end(), d,
                                   [](float v, const std::pair<float, int32_t>& e) { return v < e.first; });
        best.insert(at, {d, i});
        if (best.size() > kBest) best.pop_back();
    }
    return best;
}

int32_t ultra_match(const float* sig, uint32_t width, uint32_t height, const ultra_record* records, int count,
                    bool early) {
    const auto best = ultra_best8(sig, width, height, records, count, early);
    if (best.empty()) return -1;
    // The colour spread of the texture: flat textures need a closer match.
    double mean = 0, sq = 0;
    for (int c = 0; c < ULTRA_SIG_CELLS; c++)
        for (int k = 0; k < 3; k++) mean += sig[c * 4 + k];
    mean /= 768.0;
    for (int c = 0; c < ULTRA_SIG_CELLS; c++)
        for (int k = 0; k < 3; k++) sq += (sig[c * 4 + k] - mean) * (sig[c * 4 + k] - mean);
    const double sigma = std::sqrt(sq / 768.0);
    // Second opinion: the nearest clearly different candidate.
    const float d = best[0].first;
    float second = 1e9f;
    float first_sig[ULTRA_SIG_CELLS * 4];
    for (int c = 0; c < ULTRA_SIG_CELLS * 4; c++) first_sig[c] = records[best[0].second].sig[c];
    for (size_t k = 1; k < best.size(); k++)
        if (ultra_distance(first_sig, records[best[k].second].sig, 1e30f) > 4.0f) {
            second = best[k].first;
            break;
        }
    bool take;
    // Flat textures resemble many pictures, so only a distance below 3 counts. Otherwise below 6
    // is enough, and a weaker match needs a distant rival: 8 needs a second of at least 16, and 11
    // at least 33. Without a different candidate, second stays 1e9 and passes.
    if (sigma < 6.0)
        take = d < 3.0f;
    else
        take = d < 6.0f || (d < 10.0f && second >= 2 * d) || (d < 12.0f && second >= 3 * d);
    return take ? best[0].second : -1;
}

bool ultra_alpha_agrees(const float* sig, const uint8_t* record_sig) {
    for (int c = 0; c < ULTRA_SIG_CELLS; c++) {
        const float a = sig[c * 4 + 3], b = record_sig[c * 4 + 3];
        // One cell is enough to disagree. A texture alpha of 50 rejects a record above 130, and
        // 220 rejects one below 140; values from 100 to 200 reject nothing.
        if ((a < 100 && b > a + 80) || (a > 200 && b < a - 80)) return false;
    }
    return true;
}

int32_t ultra_find_name(const char* name, const ultra_record* records, int count) {
    for (int i = 0; i < count; i++)
        if (records[i].name[0] && strcmp(records[i].name, name) == 0) return i;
    return -1;
}

// Each line holds a hexadecimal key and a name; text after them is ignored, and lines that do not
// parse are skipped. A repeated key is stored twice, and the lookups, which search from the front,
// use the first.
int ultra_parse_pairs(const std::string& text, const ultra_record* records, int count, ultra_pair* out) {
    int n = 0;
    size_t at = 0;
    while (at < text.size() && n < ULTRA_MAX_PAIRS) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, std::min<size_t>(end - at, 399));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        char key_text[16], name[300];
        if (sscanf(line.c_str(), " %15s %299s", key_text, name) != 2) continue;
        char* stop = nullptr;
        const unsigned long key = strtoul(key_text, &stop, 16);
        if (stop == key_text || *stop) continue;
        int32_t index = -1;
        // A "-" keeps index -1, which ultra_lookup takes as a decision to leave the texture alone.
        if (strcmp(name, "-") != 0) {
            index = ultra_find_name(name, records, count);
            // If the full path is unknown, the first pack record with the same file name is taken,
            // so a picture in another subfolder is still found.
            if (index < 0 && strncmp(name, "VANT58/", 7) == 0) {
                const char* file = file_name(name);
                for (int i = 0; i < count && index < 0; i++) {
                    const char* r = records[i].name;
                    if (r[0] && strncmp(r, "textures_ultra/", 15) != 0 && strstr(r, "VANT58/") &&
                        strcmp(file_name(r), file) == 0)
                        index = i;
                }
            }
            // An unknown name is left out instead of stored as -1, so the texture can still be
            // matched by look.
            if (index < 0) continue;
        }
        out[n++] = {static_cast<uint32_t>(key), index};
    }
    return n;
}
