/*
 * Runs an allocator from several threads at once and checks that no live block is handed out twice
 * or overwritten. Each worker allocates, fills the block with its own tag and frees random blocks,
 * comparing the tags just before the free. Failures from the workers meet in one locked list,
 * which is returned after they have all been joined; an empty list means success.
 */
#include "support/alloc_stress.h"

#include <mutex>
#include <thread>

#include "runtime/guest_memory.h"

namespace vavodo_test {

std::vector<std::string> run_alloc_stress(const AllocStress& stress, int threads, int rounds, unsigned seed) {
    std::mutex failures_lock;
    std::vector<std::string> failures;
    auto fail = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(failures_lock);
        // Keeps the first ten messages, so a broken allocator does not flood the result.
        if (failures.size() < 10) failures.push_back(what);
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        // t is copied because the loop goes on changing it; the other captures outlive the
        // workers, which are joined below.
        workers.emplace_back([&, t] {
            std::function<void(const std::string&)> fail_fn = fail;
            std::mt19937 rng(seed + static_cast<unsigned>(t));
            struct Live {
                uint32_t address, size, tag;
            };
            std::vector<Live> live;
            uint32_t state = 0;
            auto release = [&](size_t k) {
                const Live& l = live[k];
                for (uint32_t i = 0; i + 4 <= l.size; i += stress.tag_stride)
                    if (rd32(l.address + i) != l.tag) {
                        fail("thread " + std::to_string(t) + ": block overwritten");
                        break;
                    }
                if (!stress.free(l.address)) fail("free of a live block refused");
                // Fills the gap with the last entry; order does not matter, since victims are
                // picked at random.
                live[k] = live.back();
                live.pop_back();
            };
            for (int r = 0; r < rounds; r++) {
                if (live.size() >= stress.max_live || (!live.empty() && rng() % stress.free_one_in == 0))
                    release(rng() % live.size());
                uint32_t tagged = 0;
                uint32_t a = stress.alloc(rng, &tagged);
                if (!a) {
                    fail("allocator ran out");
                    break;
                }
                // Thread 2 in round 5 writes 0x02000005. Tags stay distinct while rounds fit in 24
                // bits.
                uint32_t tag = (static_cast<uint32_t>(t) << 24) | static_cast<uint32_t>(r);
                for (uint32_t i = 0; i + 4 <= tagged; i += stress.tag_stride) wr32(a + i, tag);
                live.push_back({a, tagged, tag});
                if (stress.on_round) stress.on_round(r, tag, state, fail_fn);
            }
            while (!live.empty()) release(live.size() - 1);
            // Round -1 tells the callback that this worker is finished and its blocks are
            // released.
            if (stress.on_round) stress.on_round(-1, 0, state, fail_fn);
        });
    }
    for (std::thread& w : workers) w.join();
    return failures;
}

}  // namespace vavodo_test
