// pack_tables: the construction's states in the engine's table format.
//
// The shift rows (token -> target) and goto rows (source state -> target) of
// all states and nonterminals share one action_table. A shift row sits at
// shift_base + token, a goto row at goto_base + source + 1 with its default
// target at goto_base itself. Rows are placed first-fit, widest first; a
// position is filled once, and unequal shift rows never share an offset
// (equal rows share one). Then a lookup can only hit its own row: a hit
// needs the target's accessing symbol to be the token or nonterminal looked
// up, and only its own row stores such a target at that position.
#include "parser/construction.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Row = std::vector<std::pair<int, int>>;   // (column, target), ascending columns

std::vector<bool> filled;
std::set<int> shift_offsets;

int action_code(const Action &action) {
    return action.kind == ActionKind::accept ? accept_code : action.value;
}

int accessing_symbol_of(const State &state) {
    if (state.accessing_symbol < 0) return no_shift_marker;
    if (is_terminal(state.accessing_symbol)) return grammar.token_numbers[state.accessing_symbol];
    return -nonterminal_number(state.accessing_symbol);
}

void fill_state_and_rule_tables() {
    automaton.accessing_symbol.clear();
    automaton.default_action.clear();
    for (const State &state : automaton.states) {
        automaton.accessing_symbol.push_back(accessing_symbol_of(state));
        automaton.default_action.push_back(state.has_exception_group ? exception_group_marker : state.default_production);
    }
    automaton.rule_lhs.clear();
    automaton.rule_length_code.clear();
    for (int r = 0; r < production_count(); ++r) {   // the side starts' productions are never reduced
        const Production &p = grammar.productions[r];
        automaton.rule_lhs.push_back(nonterminal_number(p.lhs));
        automaton.rule_length_code.push_back(2 * static_cast<int>(p.rhs.size()) + (p.action.empty() ? 0 : 1));
    }
}

void fill_exception_table() {
    std::vector<int> &table = automaton.exception_table;
    table.clear();
    for (const ExceptionGroup &group : automaton.exception_groups) {
        table.insert(table.end(), {group_start_code, group.state});
        for (const auto &[terminal, action] : group.entries)
            table.insert(table.end(), {grammar.token_numbers[terminal], action_code(action)});
        table.insert(table.end(), {group_end_code, automaton.states[group.state].default_production});
    }
}

Row shift_row(const State &state) {
    Row row;
    for (const Transition &t : state.transitions)
        if (is_terminal(t.symbol)) row.push_back({grammar.token_numbers[t.symbol], t.target});
    return row;
}

void make_goto_rows() {
    automaton.goto_rows.assign(nonterminal_count() + 1, GotoRow());
    std::vector<std::vector<GotoEntry>> sources(nonterminal_count() + 1);
    for (size_t s = 0; s < automaton.states.size(); ++s)
        for (const Transition &t : automaton.states[s].transitions)
            if (!is_terminal(t.symbol)) sources[nonterminal_number(t.symbol)].push_back({static_cast<int>(s), t.target});
    for (int a = 1; a <= nonterminal_count(); ++a) {
        std::map<int, int> uses;
        for (const GotoEntry &e : sources[a]) ++uses[e.target];
        GotoRow &row = automaton.goto_rows[a];
        for (const auto &[target, count] : uses)
            if (row.default_target < 0 || count > uses[row.default_target]) row.default_target = target;
        for (const GotoEntry &e : sources[a])
            if (e.target != row.default_target) row.entries.push_back(e);
    }
}

bool is_free(int position) {
    return position >= 0 && (position >= static_cast<int>(filled.size()) || !filled[position]);
}

bool fits(const Row &row, int offset) {
    return std::all_of(row.begin(), row.end(), [&](const auto &entry) { return is_free(offset + entry.first); });
}

void store(int position, int target, PositionOwner owner) {
    if (position >= static_cast<int>(filled.size())) {
        filled.resize(position + 1, false);
        automaton.action_table.resize(position + 1, 0);
        automaton.position_owners.resize(position + 1);
    }
    filled[position] = true;
    automaton.action_table[position] = target;
    automaton.position_owners[position] = owner;
}

int place_shift_row(const Row &row, int state) {
    int offset = -row.front().first;
    while (shift_offsets.count(offset) || !fits(row, offset)) ++offset;
    shift_offsets.insert(offset);
    for (const auto &[token, target] : row) store(offset + token, target, {PositionOwner::shift_row, state});
    return offset;
}

// The default at column 0, every other source u at column u + 1.
Row goto_columns(const GotoRow &row) {
    Row columns{{0, row.default_target}};
    for (const GotoEntry &e : row.entries) columns.push_back({e.source + 1, e.target});
    return columns;
}

int place_goto_row(const GotoRow &row, int nonterminal) {
    Row columns = goto_columns(row);
    int offset = 0;
    while (!fits(columns, offset)) ++offset;
    store(offset, row.default_target, {PositionOwner::goto_default, nonterminal});
    for (size_t i = 1; i < columns.size(); ++i)
        store(offset + columns[i].first, columns[i].second, {PositionOwner::goto_entry, nonterminal});
    return offset;
}

struct PendingRow {
    bool is_shift;
    int index;   // first state with this shift row, or a nonterminal number
    int width;
};

std::vector<PendingRow> rows_widest_first(const std::map<Row, int> &shift_rows) {
    std::vector<PendingRow> pending;
    for (const auto &[row, state] : shift_rows) pending.push_back({true, state, static_cast<int>(row.size())});
    for (int a = 1; a <= nonterminal_count(); ++a)
        pending.push_back({false, a, static_cast<int>(automaton.goto_rows[a].entries.size()) + 1});
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingRow &x, const PendingRow &y) { return x.width > y.width; });
    return pending;
}

void pack_rows() {
    std::map<Row, int> first_state_of_row;
    for (size_t s = 0; s < automaton.states.size(); ++s) {
        Row row = shift_row(automaton.states[s]);
        if (!row.empty()) first_state_of_row.emplace(row, static_cast<int>(s));
    }
    make_goto_rows();
    std::map<int, int> offset_of_state;
    automaton.goto_base.assign(nonterminal_count() + 1, 0);
    for (const PendingRow &pending : rows_widest_first(first_state_of_row)) {
        if (pending.is_shift)
            offset_of_state[pending.index] = place_shift_row(shift_row(automaton.states[pending.index]), pending.index);
        else
            automaton.goto_base[pending.index] = place_goto_row(automaton.goto_rows[pending.index], pending.index);
    }
    automaton.shift_base.clear();
    for (const State &state : automaton.states) {
        Row row = shift_row(state);
        automaton.shift_base.push_back(row.empty() ? no_shift_marker : offset_of_state[first_state_of_row[row]]);
    }
}

}  // namespace

void pack_tables() {
    filled.clear();
    shift_offsets.clear();
    automaton.action_table.clear();
    automaton.position_owners.clear();
    fill_state_and_rule_tables();
    fill_exception_table();
    pack_rows();
}
