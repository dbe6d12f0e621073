// Build-time construction: byte classes, subset construction, minimisation.
//
// A DFA state is the empty-move closure of a set of NFA states, kept sorted
// so that equal sets compare equal. The empty set is the dead state and is
// numbered first, the start closure second; minimisation keeps that order,
// because the engine relies on the dead state being 0 and the start being 1.
#include "scanner/dfa.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

using state_set = std::vector<int>;

// Bytes that lie in exactly the same NFA character sets share a class.
void fold_bytes(const nfa &machine, dfa &out) {
    std::vector<std::vector<bool>> membership(256);
    for (const nfa_state &s : machine.states) {
        if (s.on.none())
            continue;
        for (int b = 0; b < 256; ++b)
            membership[b].push_back(s.on.test(b));
    }
    std::map<std::vector<bool>, int> class_of;
    for (int b = 0; b < 256; ++b) {
        auto [it, added] = class_of.try_emplace(membership[b], static_cast<int>(class_of.size()));
        out.byte_class[b] = static_cast<std::uint8_t>(it->second);
    }
    out.class_count = static_cast<int>(class_of.size());
}

state_set closure(const nfa &machine, state_set seeds) {
    std::vector<bool> seen(machine.states.size());
    state_set result;
    while (!seeds.empty()) {
        int s = seeds.back();
        seeds.pop_back();
        if (seen[s])
            continue;
        seen[s] = true;
        result.push_back(s);
        for (int t : machine.states[s].empty)
            seeds.push_back(t);
    }
    std::sort(result.begin(), result.end());
    return result;
}

int lowest_rule(const nfa &machine, const state_set &set) {
    int rule = 0;
    for (int s : set) {
        int r = machine.states[s].accepts;
        if (r != 0 && (rule == 0 || r < rule))
            rule = r;
    }
    return rule;
}

// One representative byte per class, to ask the NFA's sets about the class.
std::vector<int> class_representatives(const dfa &out) {
    std::vector<int> byte_of(out.class_count, -1);
    for (int b = 255; b >= 0; --b)
        byte_of[out.byte_class[b]] = b;
    return byte_of;
}

std::size_t distinct_count(const std::vector<int> &values) {
    return std::set<int>(values.begin(), values.end()).size();
}

}  // namespace

bool dfa::has_exit(int state) const {
    for (int c = 0; c < class_count; ++c)
        if (next[state * class_count + c] != dead_dfa_state)
            return true;
    return false;
}

dfa build_dfa(const nfa &machine) {
    dfa out;
    fold_bytes(machine, out);
    std::vector<int> byte_of = class_representatives(out);
    std::map<state_set, int> number;
    std::vector<state_set> sets;
    auto intern = [&](const state_set &set) {
        auto [it, added] = number.try_emplace(set, static_cast<int>(sets.size()));
        if (added) {
            sets.push_back(set);
            out.accepts.push_back(lowest_rule(machine, set));
        }
        return it->second;
    };
    intern({});
    intern(closure(machine, {machine.start}));
    for (std::size_t d = 0; d < sets.size(); ++d) {
        for (int c = 0; c < out.class_count; ++c) {
            state_set moved;
            for (int s : sets[d]) {
                const nfa_state &ns = machine.states[s];
                if (ns.on.test(byte_of[c]))
                    moved.push_back(ns.next);
            }
            int target = intern(closure(machine, moved));
            out.next.push_back(target);
        }
    }
    return out;
}

// One round of Moore's refinement: states stay together only while they sit in
// one block and move into the same blocks on every class. Blocks are numbered
// in order of their lowest state, so dead (0) and start (1) keep their numbers.
static std::vector<int> refine(const dfa &machine, const std::vector<int> &block) {
    std::map<std::vector<int>, int> block_of_signature;
    std::vector<int> refined(block.size());
    for (int s = 0; s < machine.state_count(); ++s) {
        std::vector<int> signature = {block[s]};
        for (int c = 0; c < machine.class_count; ++c)
            signature.push_back(block[machine.next[s * machine.class_count + c]]);
        auto [it, added] = block_of_signature.try_emplace(signature, static_cast<int>(block_of_signature.size()));
        refined[s] = it->second;
    }
    return refined;
}

static dfa merge_blocks(const dfa &machine, const std::vector<int> &block) {
    int blocks = 1 + *std::max_element(block.begin(), block.end());
    dfa out;
    out.class_count = machine.class_count;
    std::copy(std::begin(machine.byte_class), std::end(machine.byte_class), out.byte_class);
    out.accepts.assign(blocks, 0);
    out.next.assign(static_cast<std::size_t>(blocks) * out.class_count, dead_dfa_state);
    for (int s = 0; s < machine.state_count(); ++s) {
        out.accepts[block[s]] = machine.accepts[s];
        for (int c = 0; c < out.class_count; ++c)
            out.next[block[s] * out.class_count + c] = block[machine.next[s * machine.class_count + c]];
    }
    return out;
}

dfa minimise(const dfa &machine) {
    std::vector<int> block = machine.accepts;  // first split: by accepted rule
    for (;;) {
        std::vector<int> refined = refine(machine, block);
        bool stable = distinct_count(refined) == distinct_count(block);
        block = std::move(refined);
        if (stable)
            return merge_blocks(machine, block);
    }
}
