// The AimTable's static constructor and the AimContext's ordered offer: a
// context keeps the five best candidates of its aimer, best first, with the
// worst kept score cached for a fast reject.
#include "guest/targeting/aim_table.h"

using namespace aim;

namespace {

const uint32_t kContexts = AimTable::kContexts, kContextBytes = AimTable::kContextBytes,
               kContextCount = AimTable::kAimerCapacity;
const uint32_t kHead = AimContext::kHead, kTail = AimContext::kTail, kNodes = AimContext::kNodes,
               kNodeBytes = AimNode::kBytes, kNodeCount = AimContext::kNodeCount, kWorstScore = AimContext::kWorstScore;
const uint32_t kNodeNext = AimNode::kNext;

}  // namespace

// Node constructor: ecx the node; eax = the node, ecx = 0.
void sub_000598F0() {
    const uint32_t node = g_ecx;
    wr32(node + 0, 0);
    wr32(node + 4, 0xFFFFFFFFu);
    wr32(node + 8, 0xBF800000u);  // -1.0
    wr32(node + 12, 0);
    wr32(node + 16, 0);
    g_eax = node;
    g_ecx = 0;
    vavodo_ret();
}

// Static constructor: ecx the table. Each context's five nodes through the
// runtime's array-constructor iterator, then the context's reset.
void sub_00059980() {
    const uint32_t table = g_ecx;
    for (uint32_t i = 0; i < kContextCount; i++) {
        const uint32_t context = table + kContexts + kContextBytes * i;
        vavodo_call_args(sub_000174A0, 0x00059981, {context + kNodes, kNodeBytes, kNodeCount, 0x000598F0});
        g_ecx = context;
        vavodo_call(sub_000579A0, 0x00059982);
    }
    g_eax = table;
    vavodo_ret();
}

// Offer (payload): ecx the context; al 0 when the score is not strictly
// above the worst kept one (NaN rejects), else 1. The payload goes in front
// of the first node whose score is not above it (or is unordered with it),
// through the context's insert; then the worst score is refreshed.
void sub_00059910() {
    const uint32_t context = g_ecx, payload = vavodo_arg(0);
    const double score = rdf(payload);
    if (!(score > rdf(context + kWorstScore))) {
        vavodo_set_al(0);
        vavodo_ret(4);
        return;
    }
    uint32_t node = rd32(context + kHead);
    for (uint32_t walked = 0; walked < kNodeCount; walked++) {
        if (!(rdf(node) > score)) {
            g_ecx = context;
            vavodo_call_args(sub_00057910, 0x00059911, {node, payload});
            break;
        }
        if (node == rd32(context + kTail)) break;
        node = context + kNodes + kNodeBytes * rd8(node + kNodeNext);
    }
    wr32(context + kWorstScore, rd32(rd32(context + kTail)));
    vavodo_set_al(1);
    vavodo_ret(4);
}
