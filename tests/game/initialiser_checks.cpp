/*
 * Works out what the guest's memory should hold once the static initialisers have run: a list of
 * address, value and mask, each entry tagged with the initialiser it belongs to. Computed
 * constants are redone here from the planted game's own words, with the rounding spelled out step
 * by step. Fills, built objects, screen elements and views come from tables that feed both this
 * list and a second one of marks for the same places, so that a zero left by an initialiser can be
 * told from a word nobody touched. Of repeated records the first and last stand for the rest.
 */
#include "game/initialiser_checks.h"

#include <cmath>
#include <cstring>
#include <set>

#include "game/planted_game.h"

namespace vavodo_game_test {

namespace {

// Guest addresses, not values: f(U), f(M) and f(V) read the words. In the constant groups the
// words at U and V are dividends and the word at M is a factor.
constexpr uint32_t U = 0x0018AC38, M = 0x0017056C, V = 0x00170570;
// The end is exclusive: 0x1A90 bytes of four-byte slots, 1700 in all.
constexpr uint32_t kThirdTable = 0x0018B6F0, kThirdTableEnd = 0x0018D180;

// Copies the representation, so expectations are compared as exact words: 1.0f becomes 0x3F800000,
// and -0.0f stays distinct from 0.0f.
uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Marks: a non-zero word that no store writes, different per address.
uint32_t mark(uint32_t at) {
    // The low 24 bits of the address keep marks apart as long as the marked addresses stay below
    // 0x01000000, as those here do. 0x003ABD20 gets 0xA53ABD20.
    return 0xA5000000u | (at & 0x00FFFFFFu);
}

// The fills: records of a table and the words each record gets.
struct Field {
    // The mask picks the bits the expectation covers. A field that is one byte wide uses 0xFF, so
    // the three bytes above it may hold anything.
    uint32_t offset, bits, mask;
};
// The stride is in bytes. The count must be at least 1, because the last record is found as count
// - 1 in unsigned arithmetic.
struct Fill {
    uint32_t initialiser, base, stride, count;
    std::vector<Field> fields;
};

// Marks and expectations both walk this table, so a row added here is covered by both. The first
// row's last record, for example, starts at 0x003ABD20 + 24 * 999 = 0x003B1AC8.
const std::vector<Fill>& fills() {
    static const std::vector<Fill> table = {
        {0x0010AA50, 0x003ABD20, 24, 1000, {{0, 0, ~0u}, {20, 0, ~0u}}},
        {0x0010AB50, 0x003B1B54, 72, 1000, {{0, 0, ~0u}, {12, 0, ~0u}, {16, 0xFFFFFFFF, ~0u}, {20, 0, 0xFF}}},
        {0x0010BB90, 0x004105D4, 4, 256, {{0, 0, ~0u}}},
        {0x0010BF30, 0x00410A60, 4, 257, {{0, 0, ~0u}}},
        // Bytes +10 and +11 keep their mark.
        {0x0010C2F0, 0x0041CC18, 12, 512, {{0, 0, ~0u}, {4, 0, ~0u}, {8, 0xFFFF, 0xFFFF}}},
        {0x0010C320, 0x0041E420, 16, 256, {{0, 3, ~0u}, {4, 0, ~0u}, {12, 0, ~0u}}},
        {0x0010C350, 0x004204B0, 4, 32, {{0, 0, ~0u}}},
        {0x0010E9C0, 0x00439A64, 64, 10, {{0, 0, ~0u}, {8, 0, ~0u}}},
        {0x00111170, 0x0043BD80, 40, 50,
         {{8, 0, ~0u}, {12, 0x3F800000, ~0u}, {20, 0, ~0u}, {24, 0, 0xFF}, {36, 0, 0xFF}}},
        {0x001123E0, 0x004A033C, 4, 16, {{0, 0, ~0u}}},
        {0x00112A30, 0x001BB370, 4, 5, {{0, 0, ~0u}}},
        // The word the three debug fonts' loop clears last.
        {0x00113A70, 0x004CFF44, 4, 1, {{0, 0, ~0u}}},
    };
    return table;
}

// Words the constructors leave in the objects the initialisers build: the
// initialiser, the first object, the distance to the next and how many,
// and the words of each.
struct Built {
    // A stride of 0 goes with a count of 1. Unlike a fill's fields, these words have no mask and
    // are expected in full.
    uint32_t initialiser, base, stride, count;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // offset, value
};
// Values are words, so 1.0 appears as its bit pattern; a plain 1 here would mean the integer.
const std::vector<Built>& built_objects() {
    constexpr uint32_t one = 0x3F800000;
    static const std::vector<Built> table = {
        // Mesh objects: the member at +4 cleared, then the virtual table.
        {0x00109DE0, 0x003A2FC0, 20, 16, {{0, 0x001709C4}, {4, 0}, {8, 0}, {12, 0}}},
        // Ground mark records, each starting with 1.0, 0, 0, 0, 1.0.
        {0x0010B800, 0x0040FA08, 168, 16, {{0, one}, {4, 0}, {8, 0}, {12, 0}, {16, one}}},
        // Model nodes: no owner, the identity matrix, heading and angles 0
        // with the angle record's fourth word 1.0, the position (0, 0, 0, 1),
        // no attachments.
        {0x0010ED60, 0x00439D80, 448, 8,
         {{0x00, 0}, {0x10, one}, {0x14, 0}, {0x20, 0}, {0x24, one}, {0x38, one}, {0x4C, one}, {0x50, 0},
          {0x54, 0}, {0x5C, 0}, {0x60, one}, {0x64, 0}, {0x6C, 0}, {0x70, one}, {0x74, 0}, {0x174, 0}}},
        {0x00113890, 0x004B8FC0, 0, 1, {{0, 0x0017C15C}}},
        // The three debug fonts.
        {0x00113A70, 0x004CAE70, 5148, 3, {{0, 36}, {4, 64}, {8, 64}, {5140, 0}}},
        {0x00114510, 0x008D2428, 0, 1, {{0, 0x00184308}}},
    };
    return table;
}

// The screen element records written whole: record, +0, +4, +8, +12, and
// whether +16 is the scale.
struct ElementRecord {
    // The record is the index into the element table and need not equal the word at +0: record 80
    // holds 41 there. The signed members allow coordinates such as -18.
    uint32_t initialiser, record, w0, w4;
    int32_t w8, w12;
    bool scaled;
};
// Records 25 and 79 are left out because just two of their words are expected; the functions below
// handle them by number.
const ElementRecord kElements[] = {
    {0x00111EB0, 26, 26, 314, 0, 0, false},     {0x00111EB0, 27, 27, 389, 320, 240, false},
    {0x00111EB0, 28, 28, 421, 91, 378, false},  {0x00111EB0, 29, 29, 422, 535, 378, false},
    {0x00111EB0, 30, 30, 433, 0, 0, false},     {0x00111EB0, 31, 31, 447, 136, 129, false},
    {0x00111EB0, 32, 32, 446, 504, 129, false}, {0x00111EB0, 33, 33, 314, 0, 0, false},
    {0x00111EB0, 34, 34, 434, 320, 240, true},  {0x00111EB0, 35, 35, 449, 121, -1, true},
    {0x00111EB0, 36, 36, 448, 618, 115, true},  {0x00111EB0, 37, 37, 450, -18, 335, true},
    {0x00111EB0, 38, 38, 451, 537, 453, true},  {0x001121C0, 80, 41, 449, 125, 5, true},
    {0x001121C0, 81, 42, 448, 623, 123, true},  {0x001121C0, 82, 43, 450, -10, 325, true},
    {0x001121C0, 83, 44, 451, 528, 451, true},  {0x001121C0, 84, 45, 433, 0, 0, false},
};
// Records are 32 bytes apart, so record 26 starts at 0x001B1668 + 832 = 0x001B19A8.
constexpr uint32_t kElementTable = 0x001B1668;

// The two views built in place, and the two their constructor builds.
constexpr uint32_t kViews[][2] = {{0x00111D30, 0x0049FBE0}, {0x00111D80, 0x0049F4C0}};
constexpr uint32_t kConstructedViews[][2] = {{0x0010D330, 0x004263D0}, {0x0010D7B0, 0x00430BD0}};

// Collects expectations in the order they are added, reading its inputs from the planted game. It
// keeps a reference, so the game must outlive it.
class Expectations {
public:
    explicit Expectations(const PlantedGame& game) : g_(game) {}

    float f(uint32_t at) const { return g_.value(at); }
    // Appends without looking for an earlier entry at the same address, so two entries for one
    // address must agree.
    void word(uint32_t initialiser, uint32_t at, uint32_t value, uint32_t mask = ~0u) {
        out_.push_back({initialiser, at, value, mask});
    }
    // The value is already rounded to single precision on arrival; a caller working in double
    // decides where that one rounding happens.
    void single(uint32_t initialiser, uint32_t at, float value) { word(initialiser, at, bits(value)); }

    // A constant group: P at s, Q at s + 4, its first initialiser g and its
    // eight destinations in the order of the steps.
    void group(uint32_t g, uint32_t s, const uint32_t (&d)[8]) {
        // All inputs are singles. With P = 2 and Q = 3 the eight results are 4, U/2, U/4, 6, 3M,
        // V/3, 3M and V/3.
        const float p = f(s), q = f(s + 4), u = f(U), m = f(M), v = f(V);
        const float x = p + p;
        single(g, d[0], x);
        // Each step is an initialiser of its own at a fixed distance from the first. These
        // distances must match the list the caller checks against the third table.
        single(g + 0x10, d[1], u / p);
        single(g + 0x30, d[2], u / x);
        single(g + 0x50, d[3], q + q);
        single(g + 0x60, d[4], q * m);
        // Steps five and seven store the same product, and six and eight the same quotient, at
        // different destinations; all four are listed so that each initialiser is checked.
        single(g + 0x80, d[5], v / q);
        single(g + 0xA0, d[6], q * m);
        single(g + 0xC0, d[7], v / q);
    }

    std::vector<ExpectedWord> out_;

private:
    const PlantedGame& g_;
};

}  // namespace

// Each row is a whole group, including steps the table lists on its own account. Destinations are
// in step order, as group() takes them, not in address order.
const std::vector<PlantedGroup>& planted_derived_groups() {
    static const std::vector<PlantedGroup> groups = {
        // All eight derived: the second group's place, the pair after the first's.
        {0x00108920, 0x001701A8,
         {0x001D9A14, 0x001D9A10, 0x001D9A08, 0x001D9A00, 0x001D9A18, 0x001D9A04, 0x001D9A1C, 0x001D9A0C}},
        // Steps 1 to 7 derived; the last is the table's (its gap entry's too).
        {0x00109100, 0x001706AC,
         {0x001E7814, 0x001E7810, 0x001E7808, 0x001E7800, 0x001E7818, 0x001E7804, 0x001E781C, 0x001E780C}},
        // Steps 2, 3 and 4 derived between the table's.
        {0x00110450, 0x0017A9A0,
         {0x0043B984, 0x0043B980, 0x0043B978, 0x0043B970, 0x0043B988, 0x0043B974, 0x0043B98C, 0x0043B97C}},
    };
    return groups;
}

std::vector<std::pair<uint32_t, uint32_t>> initialiser_marks() {
    std::vector<std::pair<uint32_t, uint32_t>> marks;
    for (const Fill& fill : fills())
        for (uint32_t i : {0u, fill.count - 1})
            for (const Field& field : fill.fields) {
                // A narrow field still marks its whole word, so the bytes outside its mask can
                // show whether a store was too wide. A fill with one record passes here twice and
                // repeats the same mark, which changes nothing.
                const uint32_t at = fill.base + fill.stride * i + field.offset;
                marks.push_back({at, mark(at)});
            }
    // All eight words of these records are expected, so all eight are marked.
    for (const ElementRecord& e : kElements)
        for (uint32_t off = 0; off < 32; off += 4) {
            const uint32_t at = kElementTable + 32 * e.record + off;
            marks.push_back({at, mark(at)});
        }
    // These two match the expectations for the same records, which cover +16 and +28 and nothing
    // else.
    for (uint32_t record : {25u, 79u})
        for (uint32_t off : {16u, 28u}) {
            const uint32_t at = kElementTable + 32 * record + off;
            marks.push_back({at, mark(at)});
        }
    // The arrays decay to pointers in this list and lose their length, which is why the inner loop
    // states 2 itself. A row added to either array needs that bound changed, here and in the
    // expectations.
    for (const auto& views : {kViews, kConstructedViews})
        for (size_t v = 0; v < 2; v++)
            for (uint32_t off = 0x6F0; off <= 0x700; off += 4)
                marks.push_back({views[v][1] + off, mark(views[v][1] + off)});
    // The sixteen words of the identity matrix. Twelve of them end as zero, so without marks a
    // skipped store could pass unseen.
    for (uint32_t at = 0x002011A0; at < 0x002011E0; at += 4) marks.push_back({at, mark(at)});
    for (const Built& b : built_objects())
        for (uint32_t i : {0u, b.count - 1})
            for (const auto& [offset, value] : b.words) {
                const uint32_t at = b.base + b.stride * i + offset;
                marks.push_back({at, mark(at)});
            }
    return marks;
}

// Gathers every expectation for one planted game. Inputs are read from that game and not written
// here as numbers, so a change to a planted word carries through to the results.
std::vector<ExpectedWord> initialiser_expectations(const PlantedGame& game) {
    Expectations e(game);
    auto f = [&](uint32_t at) { return e.f(at); };
    const float u = f(U), m = f(M), v = f(V);

    // These two groups are expected without a look at the table, unlike the derived groups below.
    e.group(0x00108840, 0x001701A0,
            {0x001D9968, 0x001D9964, 0x001D995C, 0x001D9954, 0x001E5D70, 0x001D9958, 0x001E5D74, 0x001D9960});
    e.group(0x0010A890, 0x00170B54,
            {0x003ABD08, 0x003ABD04, 0x003A7BA8, 0x003A7BA0, 0x003ABD0C, 0x003A7BA4, 0x003ABD10, 0x003ABD00});
    // Reads the table as this game has it, so the derived groups are judged by what was really
    // planted.
    std::set<uint32_t> listed;
    for (uint32_t slot = kThirdTable; slot < kThirdTableEnd; slot += 4) listed.insert(game.word(slot));
    for (const PlantedGroup& g : planted_derived_groups()) {
        bool whole = true;
        // One absent step drops the whole group, since group() adds all eight. For the first
        // derived group the addresses sought run from 0x00108920 to 0x001089E0.
        for (uint32_t off : {0x00u, 0x10u, 0x30u, 0x50u, 0x60u, 0x80u, 0xA0u, 0xC0u}) whole &= listed.count(g.first + off) > 0;
        if (whole) e.group(g.first, g.pair, g.dests);
    }

    // The last step of the second derived group, expected even if that group is not whole. If it
    // is, the entry appears twice with the same value.
    e.single(0x001091C0, 0x001E780C, v / f(0x001706B0));
    e.single(0x00109570, 0x00201118, f(0x001706E0) * f(0x0018AC68));

    // The Lagrange denominators: double precision, one rounding at the store.
    {
        // Holding the inputs as doubles makes the differences, products and quotients below double
        // too; with floats each step would round and the last bit could differ.
        const double U1 = u;
        const double x0 = f(0x001706E4), x1 = f(0x001706E8);
        const double y0 = f(0x001706F4), y1 = f(0x001706F8), y2 = f(0x001706FC);
        const double z0 = f(0x00170704), z1 = f(0x00170708), z2 = f(0x0017070C), z3 = f(0x00170710);
        auto store = [&](uint32_t at, double value) { e.single(0x00109590, at, static_cast<float>(value)); };
        // Each denominator is the product of one node's distances to the others. Nodes 0 and 1
        // give -U and U here; nodes 0, 1 and 2 in the next three give U/2, -U and U/2.
        store(0x0018D28C, U1 / (x0 - x1));
        store(0x0018D290, U1 / (x1 - x0));
        store(0x0018D29C, U1 / ((y0 - y1) * (y0 - y2)));
        store(0x0018D2A0, U1 / ((y1 - y0) * (y1 - y2)));
        store(0x0018D2A4, U1 / ((y2 - y0) * (y2 - y1)));
        // The brackets fix the order of multiplication, which can affect the rounding even in
        // double. Keep them when editing.
        store(0x0018D2AC, U1 / ((z0 - z1) * ((z0 - z2) * (z0 - z3))));
        store(0x0018D2B0, U1 / ((z1 - z0) * ((z1 - z2) * (z1 - z3))));
        store(0x0018D2B4, U1 / ((z2 - z0) * ((z2 - z1) * (z2 - z3))));
        store(0x0018D2B8, U1 / ((z3 - z0) * ((z3 - z1) * (z3 - z2))));
    }

    // The identity matrix.
    for (uint32_t i = 0; i < 16; i++) e.single(0x00109A90, 0x002011A0 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);

    e.single(0x00109C80, 0x002A9678, f(0x001709AC) * m);
    e.single(0x00109CA0, 0x002A9664, v / f(0x001709AC));
    e.single(0x00109CC0, 0x002A967C, f(0x001709AC) * m);
    e.single(0x00109D60, 0x003A3118, f(0x001709BC) * m);

    {
        const float s = f(0x00170A90);
        // The same word is taken twice, as a float for the products and raw for the places that
        // receive it unchanged.
        const uint32_t w = game.word(0x00170A90);
        e.single(0x0010A190, 0x003A31F8, s * f(0x0018AC34));
        e.word(0x0010A190, 0x003A3200, w);
        e.single(0x0010A190, 0x003A3204, s * f(0x00170620));
        e.single(0x0010A190, 0x003A320C, s * f(0x0018AC58));
        e.single(0x0010A190, 0x003A3218, s * f(0x0018AC34));
        e.single(0x0010A190, 0x003A3224, s * f(0x00170620));
        e.word(0x0010A190, 0x003A3230, w);
    }
    {
        const float t = f(0x00170A98);
        e.single(0x0010A1F0, 0x003A3244, t * f(0x00170620));
        e.single(0x0010A1F0, 0x003A3250, t * f(0x00170620));
        const uint32_t w = game.word(0x00170A98);
        for (uint32_t at : {0x0018D66C, 0x0018D670, 0x0018D680, 0x0018D690, 0x0018D694, 0x0018D698, 0x0018D6A4,
                            0x0018D6A8})
            e.word(0x0010A210, at, w);
        // Flipping the top bit negates a single without arithmetic: 0x3F800000 becomes 0xBF800000.
        for (uint32_t at : {0x0018D668, 0x0018D67C, 0x0018D684, 0x0018D6AC}) e.word(0x0010A210, at, w ^ 0x80000000u);
    }
    {
        const float s = f(0x00171174);
        const uint32_t w = game.word(0x00171174);
        const float lo = f(0x0018AC58), half = f(0x0018AC34), c = f(0x00170590);
        // Ten words in a row: a pattern of four that comes twice, then two that both take the
        // first product. The last does not continue the pattern.
        e.single(0x0010B360, 0x00408B18, s * lo);
        e.single(0x0010B360, 0x00408B1C, s * half);
        e.word(0x0010B360, 0x00408B20, w);
        e.single(0x0010B360, 0x00408B24, s * c);
        e.single(0x0010B360, 0x00408B28, s * lo);
        e.single(0x0010B360, 0x00408B2C, s * half);
        e.word(0x0010B360, 0x00408B30, w);
        e.single(0x0010B360, 0x00408B34, s * c);
        e.single(0x0010B360, 0x00408B38, s * lo);
        e.single(0x0010B360, 0x00408B3C, s * lo);
    }
    e.single(0x0010B3D0, 0x0040E9C4, f(0x001711A4) + f(0x001711A4));
    // Rounded to single here, and the sine below is taken of this rounded value, the same one
    // expected at 0x0040F7C8. Feeding it the unrounded product could change the result.
    const float wave = f(0x001711A4) * f(0x0017058C);
    e.single(0x0010B4B0, 0x0040F7C8, wave);
    e.single(0x0010B4D0, 0x0040E970, static_cast<float>(std::sin(static_cast<double>(wave))));
    {
        const float r = f(0x0018D74C);
        const float product = r * f(0x00171260);
        // The cast on the first operand makes the subtraction double as well, so the quotient is
        // rounded once. The product above is rounded as a single instead.
        const float quotient =
            static_cast<float>(static_cast<double>(r) / (static_cast<double>(f(0x001711EC)) - f(0x0018D750)));
        for (uint32_t at : {0x0040F7D8, 0x0040F7DC, 0x0040F7E8, 0x0040F7FC}) e.single(0x0010B4E0, at, product);
        for (uint32_t at : {0x0040F7EC, 0x0040F7F8, 0x0040F808, 0x0040F80C}) e.single(0x0010B4E0, at, quotient);
    }
    // Entries that use word() with game.word() are plain copies, expected bit for bit.
    e.word(0x0010B620, 0x0040F81C, game.word(0x00171264));
    e.single(0x0010B710, 0x0040F994, f(0x001712EC) + f(0x001712EC));
    e.word(0x0010C1F0, 0x00418B78, game.word(0x0017220C));
    e.single(0x0010CB50, 0x00420704, f(0x00172464) + f(0x00172464));
    e.single(0x0010CBF0, 0x0042071C, f(0x00172468) * m);
    e.single(0x0010E500, 0x00438438, f(0x001744C4) + f(0x001744C4));
    e.single(0x0010E8B0, 0x00439A28, f(0x00174688) + f(0x00174688));
    // Steps one and five to eight of the third derived group, which the table lists anyway. Steps
    // two to four are expected only through group(), when all eight are listed.
    e.single(0x00110450, 0x0043B984, f(0x0017A9A0) + f(0x0017A9A0));
    e.single(0x001104B0, 0x0043B988, f(0x0017A9A4) * m);
    e.single(0x001104D0, 0x0043B974, v / f(0x0017A9A4));
    e.single(0x001104F0, 0x0043B98C, f(0x0017A9A4) * m);
    e.single(0x00110510, 0x0043B97C, v / f(0x0017A9A4));
    e.single(0x00110590, 0x0043B9A8, f(0x0017AAD4) * m);
    e.single(0x00110750, 0x0043B9E8, f(0x0017AAE4) * m);
    e.single(0x00110DB0, 0x0043BAE0, f(0x0017AFC4) * m);
    e.word(0x001124E0, 0x004A90D0, game.word(0x0017B554));
    e.single(0x00112D00, 0x004ACF84, f(0x0017BC78) + f(0x0017BC78));
    e.word(0x001142C0, 0x006B2D50, game.word(0x0017CF10));
    e.word(0x00114300, 0x006B2D4C, game.word(0x001D7E78));

    for (const Fill& fill : fills())
        for (uint32_t i : {0u, fill.count - 1})
            for (const Field& field : fill.fields)
                e.word(fill.initialiser, fill.base + fill.stride * i + field.offset, field.bits, field.mask);

    // Shared by records 25 and 79 and by each element flagged as scaled.
    const float scale = f(0x0017B52C) * f(0x0018AC34);
    for (const auto& [initialiser, record] : {std::pair{0x00111EB0u, 25u}, std::pair{0x001121C0u, 79u}}) {
        e.single(initialiser, kElementTable + 32 * record + 16, scale);
        e.word(initialiser, kElementTable + 32 * record + 28, 0);
    }
    for (const ElementRecord& r : kElements) {
        const uint32_t at = kElementTable + 32 * r.record;
        e.word(r.initialiser, at, r.w0);
        e.word(r.initialiser, at + 4, r.w4);
        // The cast keeps the two's complement pattern: -18 is expected as 0xFFFFFFEE.
        e.word(r.initialiser, at + 8, static_cast<uint32_t>(r.w8));
        e.word(r.initialiser, at + 12, static_cast<uint32_t>(r.w12));
        // Unscaled elements must hold 0.0 here, which is the all-zero word, so their mark has to
        // be gone too.
        e.single(r.initialiser, at + 16, r.scaled ? scale : 0.0f);
        for (uint32_t off : {20u, 24u, 28u}) e.word(r.initialiser, at + off, 0);
    }

    // The view defaults; the views built in place take the tangent, their
    // constructor a sine divided by a cosine.
    const double angle = game.double_value(0x0017B520);
    // The two formulas are kept apart because a tangent and a sine over a cosine can round
    // differently. Both work in double and round once at the end.
    for (const auto& [views, tangent] : {std::pair{kViews, static_cast<float>(std::tan(angle))},
                                         std::pair{kConstructedViews, static_cast<float>(std::sin(angle) / std::cos(angle))}})
        for (size_t v = 0; v < 2; v++) {
            const uint32_t initialiser = views[v][0], view = views[v][1];
            // Given as words, so no conversion of a decimal literal can shift the last bit.
            e.word(initialiser, view + 0x6F0, 0x3F490FD8);
            e.word(initialiser, view + 0x6F4, 0x3FAAAAAB);
            e.word(initialiser, view + 0x6F8, 0x40000000);
            e.word(initialiser, view + 0x6FC, 0x43960000);
            e.single(initialiser, view + 0x700, tangent);
        }

    // The sixteen prop records: the force term (a double quotient rounded
    // once) and the roll scale's word, from the image.
    const float force = static_cast<float>(static_cast<double>(f(0x001744D0)) / static_cast<double>(f(0x001744CC)));
    // The first and the last of the sixteen, 192 bytes apart: the last starts at 0x00438F80.
    for (uint32_t record : {0x00438440u, 0x00438440u + 15 * 192}) {
        e.single(0x0010E5E0, record + 0x18, force);
        e.word(0x0010E5E0, record + 0xA4, game.word(0x001744C4));
    }
    for (const Built& b : built_objects())
        for (uint32_t i : {0u, b.count - 1})
            for (const auto& [offset, value] : b.words) e.word(b.initialiser, b.base + b.stride * i + offset, value);

    // The first node reset cleared the publishing switch.
    e.word(0x0010ED60, 0x0018D2BC, 0, 0xFF);

    // The file loader keeps the image's reset word.
    e.word(0x00114410, 0x006B9AC0 + 0x2186A0, game.word(0x0017D6B8));
    // Entries come back in the order added, repeats included.
    return e.out_;
}

}  // namespace vavodo_game_test
