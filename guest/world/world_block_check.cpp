// The world block's check before relocation: a walk over the block in file
// form in the relocation's own order, which keeps every offset, count and
// record inside the block's size word, every relocated word relocated once
// and every word the relocation reads (a count, an offset) unrelocated when
// it is read.
#include <set>
#include <vector>

#include "guest/app/package_area.h"
#include "guest/world/word_overlap.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

namespace world {
namespace {

// Walks the block from its header outwards, following each offset to the record it names, and
// writes nothing to guest memory. The typed steps (areas, tree, resources and so on) fetch words
// through read, move and field, which record in two sets which words are used as they stand and
// which get relocated; a clash between the sets is a fault. Record extents go through span. The
// first fault sticks in fault_, makes later fetches yield 0 and ends the loops that test it, so
// steps need no error paths of their own. An object serves one run, because the sets are not
// cleared.
class BlockWalk {
public:
    explicit BlockWalk(uint32_t block) : base_(block) {}

    bool run() {
        // The size word is read as signed, so a value with its top bit set is negative and falls
        // under the header minimum. The end address is summed in 64 bits: base 0xFFFFFF00 with
        // size 0x100 ends exactly at 4 GiB and passes, where a 32-bit sum would wrap to 0.
        const int32_t size = static_cast<int32_t>(rd32(base_ + World::kSize));
        if (size < static_cast<int32_t>(World::kHeaderBytes) ||
            static_cast<uint64_t>(base_) + static_cast<uint32_t>(size) > 0x100000000ull)
            return fail("block size", World::kSize);
        size_ = static_cast<uint32_t>(size);
        // The level build hands the block on without a size: a block from the
        // level package may reach no further than the package's end.
        uint32_t room = 0;
        if (app::in_level_package(base_, room) && size_ > room) {
            fail("block size past its package", World::kSize);
            return report();
        }
        // areas() has to run before area_records(), which goes through the offsets it collects.
        areas();
        portals();
        anim_slots();
        // Nothing behind this word is walked, so only its start is checked; zero passes.
        inside(field(World::kWord3C), World::kWord3C);
        resources();
        const uint32_t root = field(World::kTree);
        if (root) node(root, 0);
        colours();
        resource_words();
        const uint32_t settings = field(World::kSettings);
        if (settings) span(settings, World::kSettingsBytes, World::kSettings);
        backdrop();
        area_records();
        grid();
        inside(field(World::kDrawRecord), World::kDrawRecord);
        generators();
        const uint32_t params = field(World::kRenderParams);
        if (params) span(params, WorldRenderParams::kBytes, World::kRenderParams);
        return report();
    }

private:
    bool report() const {
        if (fault_) {
            VAVODO_LOG_ONCE("[WORLD] world block refused: %s at +0x%X\n", fault_, fault_at_);
            return false;
        }
        return true;
    }
    // Keeps the first fault only, since later ones may merely follow from the zeros handed out
    // after it. The constant false lets callers return the call directly.
    bool fail(const char* what, uint32_t at) {
        if (!fault_) {
            fault_ = what;
            fault_at_ = at;
        }
        return false;
    }
    bool span(uint32_t offset, uint64_t bytes, uint32_t at) {
        // Testing the offset first keeps the subtraction from wrapping. With size 0x200 and offset
        // 0x1F0, 16 bytes fit and 17 do not; an offset equal to the size passes for zero bytes.
        if (offset <= size_ && bytes <= size_ - offset) return true;
        return fail("record outside the block", at);
    }
    bool array(uint32_t offset, int32_t count, uint32_t stride, uint32_t at) {
        if (count < 0) return fail("negative count", at);
        // The product is taken in 64 bits so that a huge count cannot wrap to a small extent.
        return span(offset, static_cast<uint64_t>(count) * stride, at);
    }
    // An array whose loops run for a positive count only: a negative one is none.
    bool loop_array(uint32_t offset, int32_t count, uint32_t stride, uint32_t at) {
        return array(offset, count < 0 ? 0 : count, stride, at);
    }
    bool inside(uint32_t offset, uint32_t at) { return span(offset, 0, at); }
    // A word the relocation reads: it must lie in the block and be unrelocated.
    uint32_t peek(uint32_t offset) {
        // Zero after a fault looks like an absent offset or an empty count, so callers stop
        // descending.
        if (fault_ || !span(offset, 4, offset)) return 0;
        // With a relocated word at 0x44, a read at any offset from 0x41 to 0x47 is refused, as it
        // would see at least one changed byte.
        if (word_overlaps(moved_, offset, true)) {
            fail("word read after its relocation", offset);
            return 0;
        }
        return rd32(base_ + offset);
    }
    // A count or offset the relocation and the later readers use as it stands.
    uint32_t read(uint32_t offset) {
        const uint32_t v = peek(offset);
        // Reading the same word again is allowed; only a relocation touching it is a fault.
        if (!fault_) read_.insert(offset);
        return v;
    }
    int32_t count(uint32_t offset) { return static_cast<int32_t>(read(offset)); }
    // A word the relocation changes; its file value. It may share no byte
    // with a word read as it stands (a count read before would change under
    // the readers) nor, at unaligned offsets, with another relocated word.
    uint32_t move(uint32_t offset) {
        const uint32_t v = peek(offset);
        if (fault_) return 0;
        // If the count at 0x10 has been read, moving a word at 0x12 is refused because it would
        // change the count's upper two bytes.
        if (word_overlaps(read_, offset, true)) fail("relocated word also read as it stands", offset);
        else if (word_overlaps(moved_, offset, false)) fail("relocated word overlaps another word", offset);
        moved_.insert(offset);
        return v;
    }
    // An offset field, relocated when non-zero.
    uint32_t field(uint32_t offset) {
        const uint32_t v = peek(offset);
        // A zero word is not entered in moved_, so it may be read again; move() called directly
        // records zero words too.
        if (v) move(offset);
        return fault_ ? 0 : v;
    }

    void areas() {
        const int32_t n = count(World::kAreaCount);
        if (n < 0) fail("negative count", World::kAreaCount);
        const uint32_t list = field(World::kAreas);
        if (!list) {
            if (n > 0) fail("areas without an area array", World::kAreas);
            return;
        }
        if (!array(list, n, 4, World::kAreas)) return;
        for (int32_t i = 0; i < n && !fault_; i++) {
            // The file offset is kept here because the list word now counts as relocated and can't
            // be fetched again.
            const uint32_t area = move(list + 4 * i);
            if (span(area, WorldArea::kBytes, list + 4 * i)) areas_.push_back(area);
        }
    }
    void portals() {
        const int32_t n = count(World::kPortalCount);
        const uint32_t list = field(World::kPortals);
        if (!list && n > 0) fail("portals without a portal array", World::kPortals);
        else if (list) loop_array(list, n, WorldPortal::kBytes, World::kPortals);
    }
    void anim_slots() {
        const uint32_t slots = field(World::kAnimSlots);
        if (!slots) return;
        const int32_t n = count(World::kAnimSlotCount);
        if (!loop_array(slots, n, World::kAnimSlotBytes, World::kAnimSlotCount)) return;
        // In each 16-byte slot the words at +4, +8 and +12 are relocated when non-zero; only the
        // state at +4 has a known extent to check.
        for (int32_t k = 0; k < n && !fault_; k++) {
            const uint32_t slot = slots + World::kAnimSlotBytes * k;
            const uint32_t state = field(slot + World::kAnimSlotState);
            if (state) span(state, TextureAnimState::kBytes, slot + World::kAnimSlotState);
            inside(field(slot + 8), slot + 8);
            inside(field(slot + 12), slot + 12);
        }
    }
    void resources() {
        const uint32_t r = field(World::kResources);
        if (!r || !span(r, WorldRenderResources::kBytes, World::kResources)) return;
        uint32_t words[6];
        for (uint32_t k = 0; k < 6; k++) {
            words[k] = move(r + WorldRenderResources::kTextures + 4 * k);
            inside(words[k], r + WorldRenderResources::kTextures + 4 * k);
        }
        using R = WorldRenderResources;
        const uint32_t textures = read(r + R::kTextureCount), vertex = read(r + R::kVertexCount),
                       index = read(r + R::kIndexCount);
        if (words[4] > words[5]) fail("data region ends before it starts", r + R::kDataStart);
        // The counts are unsigned, so widening is the only guard: 0x02000000 textures of 128 bytes
        // make 0x100000000, which would be 0 in 32 bits.
        span(words[0], static_cast<uint64_t>(textures) * R::kTextureBytes, r + R::kTextureCount);
        span(words[2], static_cast<uint64_t>(vertex) * R::kBufferBytes, r + R::kVertexCount);
        span(words[3], static_cast<uint64_t>(index) * R::kBufferBytes, r + R::kIndexCount);
    }
    void node(uint32_t n, int depth) {
        using N = CollisionNode;
        if (fault_ || !span(n, N::kBytes, n)) return;
        // The root has depth 0, so depth 64 is accepted and 65 refused, which bounds the
        // recursion.
        if (depth > N::kMaxDepth) {
            fail("collision tree too deep", n);
            return;
        }
        const uint32_t leaf = field(n + N::kLeafList);
        if (leaf) leaf_list(leaf);
        const uint32_t parent = field(n + N::kParent);
        // The parent is checked for extent but not walked, as that would lead back up the tree.
        if (parent) span(parent, N::kBytes, n + N::kParent);
        int32_t children = count(n + N::kChildCount);
        if (children > N::kMaxChildren) children = N::kMaxChildren;
        // Child words are moved even when zero. A cycle ends in a fault, because coming round
        // again moves a child word a second time.
        for (int32_t k = 0; k < children && !fault_; k++) node(move(n + N::kChildren + 4 * k), depth + 1);
    }
    void leaf_list(uint32_t leaf) {
        using L = CollisionLeafList;
        if (!span(leaf, L::kBytes, leaf)) return;
        const int32_t entries = count(leaf + L::kCount);
        // With no entries the entries word stays unrelocated and unchecked.
        if (entries <= 0) return;
        const uint32_t first = move(leaf + L::kEntries);
        if (!array(first, entries, L::kEntryBytes, leaf + L::kEntries)) return;
        for (int32_t j = 0; j < entries && !fault_; j++) {
            const uint32_t mesh = field(first + L::kEntryBytes * j + L::kEntryMesh);
            if (!mesh || !span(mesh, CollisionMesh::kBytes, first + L::kEntryBytes * j)) continue;
            // Two entries naming one mesh are refused when its triangle offset is non-zero, since
            // that word would be relocated twice.
            const uint32_t triangles = field(mesh + CollisionMesh::kTriangles);
            const int32_t n = count(mesh + CollisionMesh::kCount);
            if (triangles) loop_array(triangles, n, CollisionTriangle::kBytes, mesh);
            else if (n > 0) fail("mesh without triangles", mesh);
        }
    }
    void colours() {
        const uint32_t records = field(World::kColours);
        const int32_t highest = count(World::kHighestColour);
        if (records && highest >= 0) array(records, highest + 1, World::kColourBytes, World::kHighestColour);
    }
    void resource_words() {
        const uint32_t list = field(World::kResourceWords);
        if (!list) return;
        const int32_t n = count(World::kExtraCount) > 0 ? 12 : 6;
        if (!array(list, n, 4, World::kResourceWords)) return;
        for (int32_t k = 0; k < n; k++) inside(field(list + 4 * k), list + 4 * k);
    }
    void backdrop() {
        const uint32_t b = field(World::kBackdrop);
        if (!b || !span(b, 4, World::kBackdrop)) return;
        const int32_t n = count(b);
        if (!loop_array(b + 4, n, World::kBackdropEntryBytes, b)) return;
        for (int32_t i = 0; i < n && !fault_; i++) {
            // Entries start at b + 4, so this is the last word of entry i: entry 1 covers b + 0x24
            // to b + 0x43 and its word is at b + 0x40.
            const uint32_t at = b + World::kBackdropWord + World::kBackdropEntryBytes * i;
            inside(move(at), at);
        }
    }
    void area_records() {
        for (uint32_t area : areas_) {
            if (fault_) return;
            const uint32_t tree = peek(area + WorldArea::kDrawTree);
            // The marker value means no draw tree, like zero, and must not be relocated as an
            // offset.
            if (tree && tree != World::kNoDrawTree) {
                move(area + WorldArea::kDrawTree);
                span(tree, WorldArea::kDrawNodeBytes, area + WorldArea::kDrawTree);
            }
            const uint32_t list = field(area + WorldArea::kPortalList);
            const int32_t n = count(area + WorldArea::kPortalCount);
            // A negative node count is a fault, whereas a negative portal count is taken as an
            // empty list.
            if (count(area + WorldArea::kBitCount) < 0) fail("negative count", area + WorldArea::kBitCount);
            if (list) loop_array(list, n, 4, area + WorldArea::kPortalCount);
            else if (n > 0) fail("area portals without a list", area + WorldArea::kPortalList);
        }
    }
    void grid() {
        using G = WorldHeightGrid;
        const uint32_t g = field(World::kGrid);
        if (!g || !span(g, G::kBytes, World::kGrid)) return;
        // The heights word is relocated whatever the dimensions are, so it is claimed before the
        // early return for an empty grid.
        const uint32_t heights = field(g + G::kHeights);
        const int32_t nx = count(g + G::kNx), ny = count(g + G::kNy);
        if (nx < 1 || ny < 1) return;  // read as no grid
        // Each cell takes two bytes: 100 by 50 cells need 10000.
        if (!heights) fail("grid without heights", g + G::kHeights);
        else span(heights, static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * 2, g);
    }
    void generators() {
        const uint32_t records = field(World::kGenerators);
        const int32_t n = count(World::kGeneratorCount);
        if (records) loop_array(records, n, World::kGeneratorBytes, World::kGeneratorCount);
        else if (n > 0) fail("generators without records", World::kGenerators);
    }

    uint32_t base_, size_ = 0;
    std::vector<uint32_t> areas_;
    // Block offsets of words relocated and words read as they stand; no word of one set may share
    // a byte with a word of the other.
    std::set<uint32_t> moved_, read_;
    const char* fault_ = nullptr;
    uint32_t fault_at_ = 0;
};

}  // namespace

bool world_block_fits(uint32_t block) { return BlockWalk(block).run(); }

}  // namespace world
