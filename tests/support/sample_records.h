#pragma once
// Small records that only the tests, the fuzz targets and the benchmarks declare, so that the
// record-forms machinery is exercised on every value kind, every kind of requiredness, keys left
// out when empty, positional defaults, tagged records (plain and nested in buffered content),
// sets, maps with enumeration and text keys, a text-carrying enumeration variant and typed decimals.
#include "records/record_forms_machinery.h"

namespace quarrow::records::samples {

enum class Colour : std::uint8_t { red, green, blue_sky };
constexpr auto json_wire_names(Colour) { return std::array<std::string_view, 3>{"red", "green", "blue_sky"}; }

enum class Side : std::uint8_t { debit, credit };
constexpr auto json_wire_names(Side) { return std::array<std::string_view, 2>{"debit", "credit"}; }

enum class Lone : std::uint8_t { only };
constexpr auto json_wire_names(Lone) { return std::array<std::string_view, 1>{"only"}; }

enum class Party : std::uint8_t { client, auditor, other };
constexpr auto json_wire_names(Party) { return std::array<std::string_view, 3>{"client", "auditor", "other"}; }
constexpr auto json_variant_carries_text(Party) { return std::array<bool, 3>{false, false, true}; }

struct Summary {
    std::uint64_t source_rows = 0;
    std::uint64_t ready = 0;
    std::uint64_t review = 0;
    std::uint64_t blocked = 0;
    std::uint64_t structural_excluded = 0;
    std::uint64_t user_excluded = 0;
    bool operator==(const Summary&) const = default;
    static constexpr std::string_view json_name = "Summary";
    template <class = void>
    static auto json_fields() {
        using R = Summary;
        return fields(field<&R::source_rows>("sourceRows"), field<&R::ready>("ready"), field<&R::review>("review"),
                      field<&R::blocked>("blocked"), field<&R::structural_excluded>("structuralExcluded"),
                      field<&R::user_excluded>("userExcluded"));
    }
    QUARROW_RECORD_FORMS_INLINE(Summary)
};

struct Holder {
    std::string id;
    Summary summary;
    bool operator==(const Holder&) const = default;
    static constexpr std::string_view json_name = "Holder";
    template <class = void>
    static auto json_fields() {
        using R = Holder;
        return fields(field<&R::id>("id"), field<&R::summary>("summary"));
    }
    QUARROW_RECORD_FORMS_INLINE(Holder)
};

struct Kinds {
    std::string name;
    std::uint32_t count = 0;
    std::uint64_t total = 0;
    std::uint64_t column = 0;
    bool flag = false;
    char32_t separator = U',';
    Colour colour = Colour::red;
    std::optional<std::string> note;
    std::vector<std::uint32_t> items;
    std::set<std::string> tags;
    std::set<Colour> colours;
    std::map<Colour, std::string> by_colour;
    std::map<std::string, std::uint32_t> counts;
    TextEnum<Party> party;
    std::vector<std::string> codes;  // left out when empty, absent reads as empty
    Side side = Side::debit;         // defaulted, also at the end of the array form
    bool operator==(const Kinds&) const = default;
    static constexpr std::string_view json_name = "Kinds";
    template <class = void>
    static auto json_fields() {
        using R = Kinds;
        return fields(field<&R::name>("name"), field<&R::count>("count"), field<&R::total>("total"),
                      field<&R::column, UsizeCodec>("column"), field<&R::flag>("flag"),
                      field<&R::separator>("separator"), field<&R::colour>("colour"), field<&R::note>("note"),
                      field<&R::items>("items"), field<&R::tags>("tags"), field<&R::colours>("colours"),
                      field<&R::by_colour>("byColour"), field<&R::counts>("counts"), field<&R::party>("party"),
                      field<&R::codes>("codes", defaulted | omit_empty), field<&R::side>("side", defaulted));
    }
    QUARROW_RECORD_FORMS_INLINE(Kinds)
};

struct Signed {
    std::uint64_t amount_column = 0;
    Side positive_is = Side::debit;
    bool operator==(const Signed&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = Signed;
        return fields(field<&R::amount_column, UsizeCodec>("amountColumn"), field<&R::positive_is>("positiveIs"));
    }
};
struct Split {
    std::uint64_t column = 0;
    bool operator==(const Split&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&Split::column, UsizeCodec>("column"));
    }
};
struct Columns {
    bool operator==(const Columns&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};

struct Mapping : std::variant<Signed, Split, Columns> {
    using variant_type = std::variant<Signed, Split, Columns>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "Mapping";
    static constexpr std::string_view json_tag = "mode";
    static constexpr VariantName json_variants[] = {{"signed", "Signed"}, {"split", "Split"}, {"columns", "Columns"}};
    QUARROW_RECORD_FORMS_INLINE(Mapping)
};

struct Rule {
    std::string id;
    Mapping mapping;
    bool operator==(const Rule&) const = default;
    static constexpr std::string_view json_name = "Rule";
    template <class = void>
    static auto json_fields() {
        return fields(field<&Rule::id>("id"), field<&Rule::mapping>("mapping"));
    }
    QUARROW_RECORD_FORMS_INLINE(Rule)
};

// A tagged record holding a plain record and a tagged one, so that both are read from buffered
// content.
struct Outer1 {
    Summary summary;
    Mapping inner;
    bool operator==(const Outer1&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&Outer1::summary>("summary"), field<&Outer1::inner>("inner"));
    }
};
struct Outer : std::variant<Outer1> {
    using variant_type = std::variant<Outer1>;
    using variant_type::variant_type;
    static constexpr std::string_view json_name = "Outer";
    static constexpr std::string_view json_tag = "kind";
    static constexpr VariantName json_variants[] = {{"one", "One"}};
    QUARROW_RECORD_FORMS_INLINE(Outer)
};

struct Stamped {
    platform::Timestamp at;
    bool operator==(const Stamped&) const = default;
    static constexpr std::string_view json_name = "Stamped";
    template <class = void>
    static auto json_fields() {
        return fields(field<&Stamped::at>("at"));
    }
    QUARROW_RECORD_FORMS_INLINE(Stamped)
};

// Typed decimals, as the monetary-unit records hold them.
struct Priced {
    platform::Decimal amount;
    std::vector<platform::Decimal> steps;
    bool operator==(const Priced&) const = default;
    static constexpr std::string_view json_name = "Priced";
    template <class = void>
    static auto json_fields() {
        return fields(field<&Priced::amount>("amount"), field<&Priced::steps>("steps"));
    }
    QUARROW_RECORD_FORMS_INLINE(Priced)
};

// A list of records, as documents hold them.
struct Batch {
    std::vector<Kinds> items;
    std::vector<Rule> rules;
    bool operator==(const Batch&) const = default;
    static constexpr std::string_view json_name = "Batch";
    template <class = void>
    static auto json_fields() {
        return fields(field<&Batch::items>("items"), field<&Batch::rules>("rules"));
    }
    QUARROW_RECORD_FORMS_INLINE(Batch)
};

}  // namespace quarrow::records::samples

namespace quarrow::records::samples {

// A flat row of texts, numbers and an optional, shaped like the rows of an imported ledger.
struct LedgerRow {
    std::string workbook_fingerprint;
    std::string sheet_name;
    std::uint32_t original_row_number = 0;
    std::string account_code;
    std::string description;
    std::string document_number;
    std::optional<std::string> counterparty;
    std::string debit;
    std::string credit;
    std::string transaction_date;
    Side side = Side::debit;
    bool excluded = false;
    bool operator==(const LedgerRow&) const = default;
    static constexpr std::string_view json_name = "LedgerRow";
    template <class = void>
    static auto json_fields() {
        using R = LedgerRow;
        return fields(field<&R::workbook_fingerprint>("workbookFingerprint"), field<&R::sheet_name>("sheetName"),
                      field<&R::original_row_number>("originalRowNumber"), field<&R::account_code>("accountCode"),
                      field<&R::description>("description"), field<&R::document_number>("documentNumber"),
                      field<&R::counterparty>("counterparty"), field<&R::debit>("debit"), field<&R::credit>("credit"),
                      field<&R::transaction_date>("transactionDate"), field<&R::side>("side"),
                      field<&R::excluded>("excluded"));
    }
};

struct Ledger {
    std::vector<LedgerRow> rows;
    bool operator==(const Ledger&) const = default;
    static constexpr std::string_view json_name = "Ledger";
    template <class = void>
    static auto json_fields() {
        return fields(field<&Ledger::rows>("rows"));
    }
    QUARROW_RECORD_FORMS_INLINE(Ledger)
};

}  // namespace quarrow::records::samples
