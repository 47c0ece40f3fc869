#pragma once
// The read-once cache of the population's dates, amounts and texts that every rule kind reads
// through.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/decimal.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "selection/risk_config.h"

namespace quarrow::selection {

// Which of the line values that rules read a line carries, one bit each.
using LinePresence = std::uint16_t;
LinePresence line_presence(const records::PopulationLine& line);

// The dates and amounts of a population, each text read at most once however many rules read it.
// A text that cannot be read is remembered as such, and its error is returned to each reader that
// asks for it, so a failure surfaces exactly where an uncached reading would raise it. Each kind of
// value is read for the whole population in one pass the first time a rule asks for it, and kept
// in flat lists by line (or unit) number, which the rules walk instead of the large line records.
// Several threads may read at once only what `read_for` has read beforehand.
class RiskInputs {
public:
    // `debit_positive`: a signed amount is read as a debit when positive whatever its line's sign
    // convention (a credits-positive line's amount turned round); otherwise as printed.
    explicit RiskInputs(const records::PopulationResult& population, bool debit_positive = false);

    const records::PopulationResult& population() const { return population_; }
    const std::vector<records::PopulationUnit>& units() const { return population_.units; }

    // None when the line has no such date (or amount).
    std::expected<std::optional<platform::Date>, RiskError> date(std::size_t unit, std::size_t line,
                                                                 records::DateField field);
    std::expected<std::optional<platform::Decimal>, RiskError> signed_amount(std::size_t unit, std::size_t line);
    std::expected<std::optional<platform::Decimal>, RiskError> absolute_amount(std::size_t unit, std::size_t line);
    std::expected<platform::Decimal, RiskError> net_amount(std::size_t unit);
    std::expected<platform::Decimal, RiskError> exposure(std::size_t unit);
    // The presence bits of every line, in population order, gathered on first use.
    const std::vector<LinePresence>& presence();
    // The number of each unit's first line through the whole population, then the line count.
    const std::vector<std::size_t>& first_lines() const { return first_line_; }
    // Every line, numbered through the whole population.
    const records::PopulationLine& line_at(std::size_t at) const { return *lines_[at]; }
    std::size_t line_count() const { return line_count_; }

    // The same readings by line number through the whole population.
    std::expected<std::optional<platform::Date>, RiskError> date_at(std::size_t at, records::DateField field);
    std::expected<std::optional<platform::Decimal>, RiskError> signed_amount_at(std::size_t at);
    std::expected<std::optional<platform::Decimal>, RiskError> absolute_amount_at(std::size_t at);

    // The texts of one line value: each line's number of its stored text (`no_text` when the line
    // has none), the distinct texts numbered in order of first appearance.
    struct TextColumn {
        std::vector<std::uint32_t> ids;
        std::vector<const std::string*> texts;
    };
    static constexpr std::uint32_t no_text = UINT32_MAX;
    using LineText = records::LineTextField;
    static constexpr std::size_t line_text_count = records::line_text_field_count;
    const TextColumn& texts(LineText field);
    // The cells of a custom column.
    const TextColumn& custom_texts(const std::string& column);
    // Per line: bit 0 a duplicate-row issue, bit 1 a duplicate-reference issue.
    const std::vector<std::uint8_t>& issue_bits();
    // Per line: the number of scalars of the trimmed description, `no_text` when there is none.
    const std::vector<std::uint32_t>& description_lengths();

    // Reads, in one pass over the lines, every value these rules read, on `threads` threads (0: one
    // per worker of the pool), so that the rules then walk flat lists, and may do so from several
    // threads at once.
    void read_for(const std::vector<records::RiskRuleConfig>& rules, unsigned threads);

private:
    // Lists read by line, one bit each.
    enum Need : unsigned {
        need_transaction_date = 1u << 0,
        need_posting_date = 1u << 1,
        need_document_date = 1u << 2,
        need_signed = 1u << 3,
        need_absolute = 1u << 4,
        need_presence = 1u << 5,
        need_issues = 1u << 6,
        need_description = 1u << 7,
    };
    // `also(at, line)`, on one thread only, visits each line too.
    void read_lines(unsigned needs, unsigned threads,
                    const std::function<void(std::size_t, const records::PopulationLine&)>& also = {});
    void read_units(bool nets, bool exposures, unsigned threads);
    // The records are large and seldom in the cache: each is fetched a few lines before it is
    // read, and its maps' first nodes a little later, so that the trips to memory overlap.
    void fetch_line_ahead(std::size_t at, std::size_t end) const;
    // Numbers the distinct texts of a line value; `text_of(line)` gives the text or null.
    template <class Text>
    void read_texts(TextColumn& column, Text text_of) const;

    enum class State : std::uint8_t { absent, value, unreadable };
    template <class T>
    struct Memo {
        bool read = false;
        std::vector<State> states;
        std::vector<T> values;
    };
    // Item `at` of a list: `text` is its stored text, or null when there is none.
    template <class T, class Read>
    static void read_item(Memo<T>& memo, std::size_t at, const std::string* text, Read read);
    // The remembered answer of item `at`; an unreadable text is read again for its error.
    template <class T, class Text, class Read>
    static std::expected<std::optional<T>, RiskError> answer(const Memo<T>& memo, std::size_t at, Text text_of,
                                                             Read read);

    const std::string* date_text(std::size_t at, records::DateField field) const;
    const std::string* signed_text(std::size_t at) const;
    const std::string* absolute_text(std::size_t at) const;

    const records::PopulationResult& population_;
    bool debit_positive_ = false;
    std::vector<std::size_t> first_line_;
    std::vector<const records::PopulationLine*> lines_;
    std::size_t line_count_ = 0;
    Memo<platform::Date> dates_[3];
    Memo<platform::Decimal> signed_;
    Memo<platform::Decimal> absolute_;
    Memo<platform::Decimal> net_;
    Memo<platform::Decimal> exposure_;
    std::vector<LinePresence> presence_;
    bool presence_read_ = false;
    std::vector<std::uint8_t> issue_bits_;
    bool issues_read_ = false;
    std::vector<std::uint32_t> description_lengths_;
    bool descriptions_read_ = false;
    TextColumn texts_[line_text_count];
    bool texts_read_[line_text_count] = {};
    std::map<std::string, TextColumn, std::less<>> custom_texts_;
};

}  // namespace quarrow::selection
