/*
 * Reads the values that risk rules need out of a population's lines and units once, and keeps them
 * in flat arrays for later lookups. Lines are numbered through the whole population, and that
 * number indexes the per-line arrays. Dates and amounts are parsed into memos that mark a value as
 * absent, good or unreadable, while texts are replaced by numbers that equal texts share. read_for
 * gathers in advance what the active rules need; the accessors read what is still missing on one
 * thread. Such a late read writes to shared arrays, so read_for must come first when rules run in
 * parallel.
 */
#include "selection/risk_inputs.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/unicode.h"
#include "platform/work_in_stretches.h"

namespace quarrow::selection {

namespace {

using platform::Date;
using platform::Decimal;
using records::PopulationLine;
using records::RiskRuleDefinition;

}  // namespace

// Numbers the lines of all units in one run. Units with 2, 0 and 3 lines give first_line_ {0, 2,
// 2, 5}: a unit without lines starts where the next one does, and the extra entry closes the last
// unit. The lines are kept as pointers, so the population must outlive this object and its lines
// must stay where they are.
RiskInputs::RiskInputs(const records::PopulationResult& population, bool debit_positive)
    : population_(population), debit_positive_(debit_positive) {
    first_line_.reserve(population.units.size() + 1);
    for (const records::PopulationUnit& unit : population.units) {
        first_line_.push_back(line_count_);
        line_count_ += unit.underlying_lines.size();
    }
    first_line_.push_back(line_count_);
    lines_.reserve(line_count_);
    for (const records::PopulationUnit& unit : population.units) {
        for (const PopulationLine& line : unit.underlying_lines) lines_.push_back(&line);
    }
}

// Parses one text into its place in the memo. A null text leaves the state alone, which the
// callers have set to absent beforehand. For an unreadable text only the state is kept; answer
// makes the error again if the value is asked for.
template <class T, class Read>
void RiskInputs::read_item(Memo<T>& memo, std::size_t at, const std::string* text, Read read) {
    if (text == nullptr) return;
    auto value = read(*text);
    if (!value) {
        memo.states[at] = State::unreadable;
        return;
    }
    memo.states[at] = State::value;
    memo.values[at] = *value;
}

// Turns a stored state into an accessor's result: an absent value is an empty optional, not an
// error. For an unreadable one the text is fetched and parsed a second time just to get its error,
// so text_of and read must be those that filled the memo.
template <class T, class Text, class Read>
std::expected<std::optional<T>, RiskError> RiskInputs::answer(const Memo<T>& memo, std::size_t at, Text text_of,
                                                              Read read) {
    switch (memo.states[at]) {
        case State::absent:
            return std::optional<T>();
        case State::value:
            return std::optional<T>(memo.values[at]);
        case State::unreadable:
            break;
    }
    return std::unexpected(read(*text_of(at)).error());
}

// Null means that the line has no such date; otherwise the pointer leads into the line record
// itself.
const std::string* RiskInputs::date_text(std::size_t at, records::DateField field) const {
    const auto& dates = lines_[at]->normalized.dates;
    const auto found = dates.find(field);
    return found == dates.end() ? nullptr : &found->second;
}

// Gives the text as the record holds it; a sign turned round in read_lines is changed only in the
// memo.
const std::string* RiskInputs::signed_text(std::size_t at) const {
    const auto& amount = lines_[at]->normalized.amount;
    return amount ? &amount->signed_amount : nullptr;
}

const std::string* RiskInputs::absolute_text(std::size_t at) const {
    const auto& amount = lines_[at]->normalized.amount;
    return amount ? &amount->absolute : nullptr;
}

// The second fetch depends on the first: a record is asked for sixteen lines ahead, and eight
// lines later its maps are read to find their first nodes. Both stop at the end of the stretch,
// and neither changes a result.
void RiskInputs::fetch_line_ahead(std::size_t at, std::size_t end) const {
    constexpr std::size_t ahead = 8;
    if (at + 2 * ahead < end) {
        const char* record = reinterpret_cast<const char*>(lines_[at + 2 * ahead]);
        for (std::size_t b = 0; b < sizeof(PopulationLine); b += 64) __builtin_prefetch(record + b);
    }
    if (at + ahead < end) {
        // The first nodes of its maps: the dates and the custom cells.
        const records::NormalizedFields& n = lines_[at + ahead]->normalized;
        if (!n.dates.empty()) __builtin_prefetch(&*n.dates.begin());
        if (!n.custom_risk.empty()) __builtin_prefetch(&*n.custom_risk.begin());
    }
}

// Reads the values named by the bits of needs for all lines in one pass, and hands each line to
// also when that is set. Values read earlier are struck from needs, so a repeated call returns at
// once. A caller whose also depends on the order of the lines must ask for one thread.
void RiskInputs::read_lines(unsigned needs, unsigned threads,
                            const std::function<void(std::size_t, const PopulationLine&)>& also) {
    // Only what has not been read yet.
    for (std::size_t f = 0; f < 3; ++f) {
        // The three date needs are neighbouring bits, in the order of the DateField values, so
        // shifting the first by the field's number gives the field's own bit. A change to either
        // order breaks this.
        if (dates_[f].read) needs &= ~(need_transaction_date << f);
    }
    if (signed_.read) needs &= ~need_signed;
    if (absolute_.read) needs &= ~need_absolute;
    if (presence_read_) needs &= ~need_presence;
    if (issues_read_) needs &= ~need_issues;
    if (descriptions_read_) needs &= ~need_description;
    // With also set the pass is made even when no other value is left to read, as the texts may
    // still have to be numbered.
    if (needs == 0 && !also) return;
    const auto prepare = [&](auto& memo, unsigned need) {
        if ((needs & need) == 0) return;
        // Everything is sized before the threads start, so that each writes only to the elements
        // of its own stretch and no array moves meanwhile.
        memo.states.assign(line_count_, State::absent);
        memo.values.resize(line_count_);
    };
    for (std::size_t f = 0; f < 3; ++f) prepare(dates_[f], need_transaction_date << f);
    prepare(signed_, need_signed);
    prepare(absolute_, need_absolute);
    if (needs & need_presence) presence_.resize(line_count_);
    if (needs & need_issues) issue_bits_.resize(line_count_);
    if (needs & need_description) description_lengths_.resize(line_count_);

    // One visit to each line record for all of them: the records are large, the lists small.
    platform::run_in_stretches(line_count_, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at) {
            fetch_line_ahead(at, end);
            const PopulationLine& line = *lines_[at];
            if (needs & (need_transaction_date | need_posting_date | need_document_date)) {
                // One walk over the dates the line has serves all the fields; a date that is not
                // there keeps the state absent.
                for (const auto& [field, text] : line.normalized.dates) {
                    const auto f = static_cast<std::size_t>(field);
                    if (needs & (need_transaction_date << f)) read_item(dates_[f], at, &text, parse_risk_date);
                }
            }
            if (const auto& amount = line.normalized.amount) {
                if (needs & need_signed) {
                    read_item(signed_, at, &amount->signed_amount, parse_risk_decimal);
                    // A credits-positive line's debit is printed negative: its side is turned round.
                    if (debit_positive_ && amount->sign_convention == records::SignConvention::credit_positive &&
                        signed_.states[at] == State::value) {
                        // Only a value that could be read is turned: -100 on a credit-positive
                        // line is stored as 100, while amounts under another convention stay as
                        // they are.
                        signed_.values[at] = signed_.values[at].negated();
                    }
                }
                if (needs & need_absolute) read_item(absolute_, at, &amount->absolute, parse_risk_decimal);
            }
            if (needs & need_presence) presence_[at] = line_presence(line);
            if (needs & need_issues) {
                // The two bits are independent: a line with both issues gives 3, and a line with
                // neither gives 0.
                std::uint8_t bits = 0;
                for (const records::ImportIssue& issue : line.issues) {
                    if (issue.code == records::ImportIssueCode::duplicate_row) bits |= 1u;
                    if (issue.code == records::ImportIssueCode::duplicate_document_reference) bits |= 2u;
                }
                issue_bits_[at] = bits;
            }
            if (needs & need_description) {
                const auto& d = line.normalized.description;
                // The length is counted in scalars without the white space around the text: a text
                // of spaces gives 0, a line with no description gives no_text. The cap at no_text
                // - 1 keeps a huge text from passing for a missing one.
                description_lengths_[at] =
                    d ? static_cast<std::uint32_t>(
                            std::min<std::size_t>(platform::count_scalars(platform::trim_white_space(*d)), no_text - 1))
                      : no_text;
            }
            if (also) also(at, line);
        }
    });
    // The flags are set only once the whole pass is done, since they make later calls skip it.
    for (std::size_t f = 0; f < 3; ++f) {
        if (needs & (need_transaction_date << f)) dates_[f].read = true;
    }
    if (needs & need_signed) signed_.read = true;
    if (needs & need_absolute) absolute_.read = true;
    if (needs & need_presence) presence_read_ = true;
    if (needs & need_issues) issues_read_ = true;
    if (needs & need_description) descriptions_read_ = true;
}

// Does for the amounts kept per unit what read_lines does for lines. Each unit supplies a text for
// both amounts, so a memo read here holds only good or unreadable values, none absent.
void RiskInputs::read_units(bool nets, bool exposures, unsigned threads) {
    nets = nets && !net_.read;
    exposures = exposures && !exposure_.read;
    if (!nets && !exposures) return;
    const std::size_t count = population_.units.size();
    // An amount not wanted, or read before, is a null entry here, so its memo is not wiped.
    for (auto* memo : {nets ? &net_ : nullptr, exposures ? &exposure_ : nullptr}) {
        if (memo == nullptr) continue;
        memo->states.assign(count, State::absent);
        memo->values.resize(count);
    }
    platform::run_in_stretches(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t u = begin; u < end; ++u) {
            const records::SamplingUnitMetrics& m = population_.units[u].metrics;
            if (nets) read_item(net_, u, &m.net_amount, parse_risk_decimal);
            if (exposures) read_item(exposure_, u, &m.absolute_exposure, parse_risk_decimal);
        }
    });
    if (nets) net_.read = true;
    if (exposures) exposure_.read = true;
}

namespace {

// Numbers the distinct texts of a line value in order of first appearance, lines given in order.
class TextNumbering {
public:
    // The column is sized at once so that add can write by line number; it must outlive the
    // numbering, which keeps a pointer to it.
    TextNumbering(RiskInputs::TextColumn& column, std::size_t lines) : column_(&column) { column.ids.resize(lines); }
    void add(std::size_t at, const std::string* text) {
        if (text == nullptr) {
            column_->ids[at] = RiskInputs::no_text;
            return;
        }
        const auto found = id_of_.find(std::string_view(*text));
        if (found != id_of_.end()) {
            column_->ids[at] = found->second;
            return;
        }
        // The key is a copy of its own: kept together, the known texts stay in the cache, where
        // the first line that carried each would not.
        const auto id = static_cast<std::uint32_t>(column_->texts.size());
        // The map's key is a view of the copy in keys_. A deque leaves its elements in place when
        // it grows at the end, so the view stays good, which a vector of strings would not ensure.
        id_of_.emplace(std::string_view(keys_.emplace_back(*text)), id);
        column_->texts.push_back(text);
        column_->ids[at] = id;
    }

private:
    RiskInputs::TextColumn* column_;
    std::deque<std::string> keys_;
    std::unordered_map<std::string_view, std::uint32_t> id_of_;
};

// Null means that the line has no cell in this column; a cell with an empty text is still a text.
const std::string* custom_cell(const PopulationLine& line, const std::string& column) {
    const auto cell = line.normalized.custom_risk.find(column);
    return cell == line.normalized.custom_risk.end() ? nullptr : &cell->second;
}

}  // namespace

// Goes through the lines on the calling thread alone, as the numbering needs their order. Several
// columns can be read at the same time because each call writes only to the column it was given.
template <class Text>
void RiskInputs::read_texts(TextColumn& column, Text text_of) const {
    TextNumbering numbering(column, line_count_);
    for (std::size_t at = 0; at < line_count_; ++at) numbering.add(at, text_of(*lines_[at]));
}

const RiskInputs::TextColumn& RiskInputs::texts(LineText field) {
    const auto f = static_cast<std::size_t>(field);
    if (!texts_read_[f]) {
        read_texts(texts_[f], [&](const PopulationLine& line) -> const std::string* {
            const auto& text = records::line_text(line.normalized, field);
            return text ? &*text : nullptr;
        });
        texts_read_[f] = true;
    }
    return texts_[f];
}

// An entry in the map counts as read, so whoever adds one must fill it before it is asked for;
// read_for does this for the entries it adds.
const RiskInputs::TextColumn& RiskInputs::custom_texts(const std::string& column) {
    const auto found = custom_texts_.find(column);
    if (found != custom_texts_.end()) return found->second;
    TextColumn& texts = custom_texts_[column];
    read_texts(texts, [&](const PopulationLine& line) { return custom_cell(line, column); });
    return texts;
}

// After read_for has read the issues this only returns them; otherwise the first call makes a pass
// over all lines on one thread.
const std::vector<std::uint8_t>& RiskInputs::issue_bits() {
    read_lines(need_issues, 1);
    return issue_bits_;
}

const std::vector<std::uint32_t>& RiskInputs::description_lengths() {
    read_lines(need_description, 1);
    return description_lengths_;
}

// First collects what the active rules need, without duplicates, then reads it together. On one
// thread a single pass over the lines serves everything; on several, each text column is a task of
// its own beside the pass for the other values.
void RiskInputs::read_for(const std::vector<records::RiskRuleConfig>& rules, unsigned threads) {
    using R = RiskRuleDefinition;
    // Presence is wanted from the start, as the coverage of each active rule is worked out from
    // these inputs.
    unsigned needs = need_presence;
    bool nets = false;
    bool any_active = false;
    std::vector<LineText> text_fields;
    std::vector<const std::string*> columns;
    const auto date_need = [](records::DateField f) { return need_transaction_date << static_cast<unsigned>(f); };
    for (const records::RiskRuleConfig& rule : rules) {
        if (!rule.control.active) continue;
        any_active = true;
        // A kind that the chain does not name adds nothing to the list; for it only the presence
        // and the exposures are read in advance.
        std::visit(
            [&]<class K>(const K& k) {
                if constexpr (std::is_same_v<K, R::PeriodEndWindow> || std::is_same_v<K, R::Weekend> ||
                              std::is_same_v<K, R::DateComparison>) {
                    needs |= date_need(k.date_field);
                } else if constexpr (std::is_same_v<K, R::ReversalPair>) {
                    needs |= date_need(k.date_field);
                    nets = true;
                } else if constexpr (std::is_same_v<K, R::UnusualSign>) {
                    needs |= need_signed;
                } else if constexpr (std::is_same_v<K, R::RoundAmount>) {
                    needs |= need_absolute;
                } else if constexpr (std::is_same_v<K, R::DuplicateRows> || std::is_same_v<K, R::DuplicateReferences>) {
                    needs |= need_issues;
                } else if constexpr (std::is_same_v<K, R::BlankDescription>) {
                    needs |= need_description;
                } else if constexpr (std::is_same_v<K, R::ExactSet>) {
                    text_fields.push_back(records::line_text_field(k.field));
                } else if constexpr (std::is_same_v<K, R::Keywords>) {
                    for (const records::KeywordField f : k.fields) text_fields.push_back(records::line_text_field(f));
                } else if constexpr (std::is_same_v<K, R::RareCounterparty>) {
                    text_fields.push_back(records::line_text_field(k.field));
                } else if constexpr (std::is_same_v<K, R::CustomColumn>) {
                    columns.push_back(&k.column);
                }
            },
            static_cast<const R::variant_type&>(rule.definition));
    }
    // With no active rule nothing is read at all; the accessors would still read on demand.
    if (!any_active) return;
    if (threads == 0) threads = platform::WorkerPool::shared().size();
    // Exposures are read for any active rule, because its summary adds up the exposures of the
    // units it hits.
    read_units(nets, true, threads);
    // Sorted first because unique drops only neighbours. A field left in twice would have two
    // numberings, or two threads, writing to one column.
    std::sort(text_fields.begin(), text_fields.end());
    text_fields.erase(std::unique(text_fields.begin(), text_fields.end()), text_fields.end());
    std::erase_if(text_fields, [&](LineText field) { return texts_read_[static_cast<std::size_t>(field)]; });
    std::vector<std::pair<const std::string*, TextColumn*>> cells;
    for (const std::string* column : columns) {
        const auto [found, added] = custom_texts_.try_emplace(*column);
        // A column named by two rules is added once, and one already read is passed over. The
        // pointers are kept while more columns are inserted, so the map must be of a kind that
        // leaves its elements in place.
        if (added) cells.emplace_back(&found->first, &found->second);
    }
    if (threads == 1) {
        // The texts numbered in the same visit to each line.
        std::vector<TextNumbering> numberings;
        // Fields first, then cells: the visit below counts through the numberings in the same
        // order, and a different one would put texts into the wrong column.
        for (const LineText field : text_fields)
            numberings.emplace_back(texts_[static_cast<std::size_t>(field)], line_count_);
        for (const auto& cell : cells) numberings.emplace_back(*cell.second, line_count_);
        read_lines(needs, 1, [&](std::size_t at, const PopulationLine& line) {
            std::size_t n = 0;
            for (const LineText field : text_fields) {
                const auto& text = records::line_text(line.normalized, field);
                numberings[n++].add(at, text ? &*text : nullptr);
            }
            for (const auto& cell : cells) numberings[n++].add(at, custom_cell(line, *cell.first));
        });
    } else {
        // The texts of each value on a thread of their own (numbering follows the lines' order),
        // beside the other values, read in stretches on the threads left.
        std::vector<std::function<void()>> tasks;
        for (const LineText field : text_fields) tasks.emplace_back([this, field] { texts(field); });
        for (const auto& cell : cells) {
            tasks.emplace_back([this, cell] {
                read_texts(*cell.second, [&](const PopulationLine& line) { return custom_cell(line, *cell.first); });
            });
        }
        // The pass over the lines gets the threads that the text tasks leave: 8 threads and 3 text
        // tasks leave 5, and 3 threads with 3 tasks give it 1. The comparison guards the unsigned
        // subtraction, which could otherwise reach 0 or wrap to a huge number.
        const unsigned left = threads > tasks.size() + 1 ? threads - static_cast<unsigned>(tasks.size()) : 1u;
        // Added after left is worked out, so that the count of tasks used there covers the texts
        // alone.
        tasks.emplace_back([this, needs, left] { read_lines(needs, left); });
        platform::run_in_stretches(
            tasks.size(), threads,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t t = begin; t < end; ++t) tasks[t]();
            },
            1);
    }
    // The one-thread path fills the columns without calling texts, so their flags are set here;
    // without them the next call would number the columns again.
    for (const LineText field : text_fields) texts_read_[static_cast<std::size_t>(field)] = true;
}

// An unreadable date becomes an error only here, when a rule asks for it, and not while the lines
// are read. So a bad date that no rule looks at fails nothing.
std::expected<std::optional<Date>, RiskError> RiskInputs::date_at(std::size_t at, records::DateField field) {
    read_lines(need_transaction_date << static_cast<unsigned>(field), 1);
    return answer(
        dates_[static_cast<std::size_t>(field)], at, [&](std::size_t i) { return date_text(i, field); },
        parse_risk_date);
}

// With debit_positive_ set, the result can have the opposite sign to the text in the record.
std::expected<std::optional<Decimal>, RiskError> RiskInputs::signed_amount_at(std::size_t at) {
    read_lines(need_signed, 1);
    return answer(signed_, at, [&](std::size_t i) { return signed_text(i); }, parse_risk_decimal);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::absolute_amount_at(std::size_t at) {
    read_lines(need_absolute, 1);
    return answer(absolute_, at, [&](std::size_t i) { return absolute_text(i); }, parse_risk_decimal);
}

std::expected<std::optional<Date>, RiskError> RiskInputs::date(std::size_t unit, std::size_t line,
                                                               records::DateField field) {
    return date_at(first_line_[unit] + line, field);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::signed_amount(std::size_t unit, std::size_t line) {
    return signed_amount_at(first_line_[unit] + line);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::absolute_amount(std::size_t unit, std::size_t line) {
    return absolute_amount_at(first_line_[unit] + line);
}

// The inner optional is taken out without a check because read_units gives each unit a text, so
// the state here is never absent.
std::expected<Decimal, RiskError> RiskInputs::net_amount(std::size_t unit) {
    read_units(true, false, 1);
    auto v =
        answer(net_, unit, [&](std::size_t u) { return &population_.units[u].metrics.net_amount; }, parse_risk_decimal);
    if (!v) return std::unexpected(v.error());
    return **v;
}

// Asks for the exposures alone, so that the net amounts are not parsed for rules that have no use
// for them.
std::expected<Decimal, RiskError> RiskInputs::exposure(std::size_t unit) {
    read_units(false, true, 1);
    auto v = answer(
        exposure_, unit, [&](std::size_t u) { return &population_.units[u].metrics.absolute_exposure; },
        parse_risk_decimal);
    if (!v) return std::unexpected(v.error());
    return **v;
}

// One entry per line, indexed by the population-wide line number and not by unit.
const std::vector<LinePresence>& RiskInputs::presence() {
    read_lines(need_presence, 1);
    return presence_;
}

}  // namespace quarrow::selection
