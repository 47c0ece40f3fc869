#include "import/row_groups.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "import/balance_figures.h"
#include "platform/decimal.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using platform::Decimal;
using Kind = records::SourceValueKind;
using Column = records::ColumnMapping::Column;

const WorksheetCell* cell_at(const WorksheetRow& row, Column column) {
    if (!column || *column >= row.cells.size()) return nullptr;
    return &row.cells[static_cast<std::size_t>(*column)];
}

bool blank(const WorksheetCell* cell) {
    return cell == nullptr || cell->kind == Kind::empty ||
           (cell->kind != Kind::number && platform::trim_white_space(cell->raw()).empty());
}

bool blank_row(const WorksheetRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const WorksheetCell& c) { return blank(&c); });
}

// A field an entry's first row may hold for its lines, and the words that name it.
struct Field {
    Column column;
    const char* words;
};

std::vector<Field> carried_fields(const records::ColumnMapping& m, RowGroups::Kind kind) {
    std::vector<Field> out;
    if (kind == RowGroups::Kind::account) {
        for (const Field f : {Field{m.account_code, "account code"}, Field{m.account_name, "account name"}}) {
            if (f.column) out.push_back(f);
        }
        return out;
    }
    for (const Field f : {Field{m.transaction_date, "date"}, Field{m.posting_date, "posting date"},
                          Field{m.document_date, "document date"}, Field{m.journal_number, "journal number"},
                          Field{m.document_number, "document number"}, Field{m.batch_number, "batch number"},
                          Field{m.description, "description"}}) {
        if (f.column) out.push_back(f);
    }
    return out;
}

// How a row stands in a journal printed by entry.
enum class Role : std::uint8_t {
    gap,    // blank, worded as a total or balance, or another heading: no entry runs across it
    first,  // dated: it opens an entry
    line,   // undated, with an account and an amount: a line of the entry above
    other,  // neither (a narrative row): the entry runs on past it
};

class EntryWalk {
public:
    EntryWalk(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
              const records::ImportConventions& conventions, std::span<const RowMovement> movements)
        : groups_(groups), m_(mapping), conventions_(conventions), movements_(movements) {}

    std::vector<RowGroups::Group> walk() {
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            switch (role(i)) {
                case Role::gap:
                    close();
                    break;
                case Role::first:
                    open(i);
                    break;
                case Role::line:
                    if (open_) add(i);
                    break;
                case Role::other:
                    break;
            }
        }
        close();
        return std::move(entries_);
    }

private:
    struct Open {
        RowGroups::Group entry;
        Decimal sum;
        std::size_t postings = 0;
        bool unread = false;
    };

    bool dated(const WorksheetRow& row) const {
        for (const Column column : {m_.transaction_date, m_.posting_date, m_.document_date}) {
            const WorksheetCell* cell = cell_at(row, column);
            if (blank(cell)) continue;
            if (cell->kind != Kind::text) return true;
            const std::string_view text = cell->raw();
            if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
        }
        return false;
    }

    // Words in a date column (a column heading printed again): not a date, yet no line either.
    bool worded_date_cell(const WorksheetRow& row) const {
        for (const Column column : {m_.transaction_date, m_.posting_date, m_.document_date}) {
            if (!blank(cell_at(row, column))) return true;
        }
        return false;
    }

    bool has_account(const WorksheetRow& row) const {
        if (!m_.account_code && !m_.account_name) return true;
        return !blank(cell_at(row, m_.account_code)) || !blank(cell_at(row, m_.account_name));
    }

    bool has_amount(std::size_t i) const { return movements_[i].net.has_value() || movements_[i].unread; }

    Role role(std::size_t i) const {
        const WorksheetRow& row = groups_[i].cells();
        if (blank_row(row) || has_total_or_balance_words(row, m_, conventions_.dates.convention)) return Role::gap;
        if (dated(row)) return Role::first;
        if (worded_date_cell(row)) return Role::gap;
        if (has_amount(i) && has_account(row)) return Role::line;
        return has_amount(i) ? Role::gap : Role::other;
    }

    void post(std::size_t i) {
        const RowMovement& m = movements_[i];
        if (m.unread) {
            open_->unread = true;
            return;
        }
        if (!m.net) return;
        if (const auto sum = open_->sum.add(*m.net)) {
            open_->sum = *sum;
        } else {
            open_->unread = true;
        }
        ++open_->postings;
    }

    void open(std::size_t i) {
        close();
        open_ = std::make_unique<Open>();
        open_->entry.first_row = groups_[i].row_number();
        // A first row whose figures are nothing (no amount, or a dash on each side) posts nothing.
        const RowMovement& m = movements_[i];
        open_->entry.heading = !m.unread && (!m.net || (m.net->is_zero() && !has_account(groups_[i].cells())));
        if (!open_->entry.heading) post(i);
    }

    void add(std::size_t i) {
        open_->entry.lines.push_back(groups_[i].row_number());
        post(i);
    }

    void close() {
        if (!open_) return;
        if (!open_->entry.lines.empty()) {
            open_->entry.proven = !open_->unread && open_->postings >= 2 && open_->sum.is_zero();
            entries_.push_back(std::move(open_->entry));
        }
        open_.reset();
    }

    std::span<const SourceRowGroup> groups_;
    const records::ColumnMapping& m_;
    const records::ImportConventions& conventions_;
    std::span<const RowMovement> movements_;
    std::unique_ptr<Open> open_;  // held apart: g++ 12 misjudges an optional of it as uninitialised
    std::vector<RowGroups::Group> entries_;
};

// A ledger printed by account: a heading row names the account (and may print its balance brought
// forward) and posts nothing; the lines beneath give a date and an amount and leave the account
// blank. Blank rows and worded rows (totals) stand between them; a row that names its own account
// and posts ends the group.
class AccountGroupWalk {
public:
    AccountGroupWalk(std::span<const SourceRowGroup> groups, const records::ColumnMapping& mapping,
                     const records::ImportConventions& conventions, std::span<const RowMovement> movements)
        : groups_(groups), m_(mapping), conventions_(conventions), movements_(movements) {}

    std::vector<RowGroups::Group> walk() {
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const WorksheetRow& row = groups_[i].cells();
            if (blank_row(row) || has_total_or_balance_words(row, m_, conventions_.dates.convention)) continue;
            const bool account = has_account(row);
            const bool amount = movements_[i].net.has_value() || movements_[i].unread;
            if (account && !amount && !date_cell(row)) {
                open(i);
            } else if (!account && amount && open_) {
                add(i);
            } else if (account && amount) {
                close();
            }
        }
        close();
        return std::move(out_);
    }

private:
    struct Open {
        RowGroups::Group group;
        // The running balance from the heading's own, taken on either side (its side may stand in
        // a column of its own), and whether each still agrees with every balance printed below.
        Decimal from_debit;
        Decimal from_credit;
        bool debit_agrees = true;
        bool credit_agrees = true;
        std::size_t checked = 0;
    };

    bool date_cell(const WorksheetRow& row) const {
        return !blank(cell_at(row, m_.transaction_date)) || !blank(cell_at(row, m_.posting_date)) ||
               !blank(cell_at(row, m_.document_date));
    }
    bool has_account(const WorksheetRow& row) const {
        return !blank(cell_at(row, m_.account_code)) || !blank(cell_at(row, m_.account_name));
    }

    void open(std::size_t i) {
        close();
        open_ = std::make_unique<Open>();
        open_->group.first_row = groups_[i].row_number();
        open_->group.heading = true;
        if (const auto& b = movements_[i].balance) {
            open_->group.balance = true;
            open_->from_debit = *b;
            open_->from_credit = b->negated();
        }
    }

    // A balance printed as a magnitude (its side beside it) or with its sign: either reads.
    static bool same_balance(const Decimal& running, const Decimal& printed) {
        return running == printed || running.abs() == printed.abs();
    }

    void add(std::size_t i) {
        open_->group.lines.push_back(groups_[i].row_number());
        const RowMovement& m = movements_[i];
        if (!m.net) {
            open_->debit_agrees = open_->credit_agrees = false;
            return;
        }
        const auto debit = open_->from_debit.add(*m.net);
        const auto credit = open_->from_credit.add(*m.net);
        if (!debit || !credit) {
            open_->debit_agrees = open_->credit_agrees = false;
            return;
        }
        open_->from_debit = *debit;
        open_->from_credit = *credit;
        if (!m.balance) return;
        ++open_->checked;
        open_->debit_agrees = open_->debit_agrees && same_balance(*debit, *m.balance);
        open_->credit_agrees = open_->credit_agrees && same_balance(*credit, *m.balance);
    }

    void close() {
        if (!open_) return;
        if (!open_->group.lines.empty()) {
            open_->group.proven = open_->checked > 0 && (open_->debit_agrees || open_->credit_agrees);
            out_.push_back(std::move(open_->group));
        }
        open_.reset();
    }

    std::span<const SourceRowGroup> groups_;
    const records::ColumnMapping& m_;
    const records::ImportConventions& conventions_;
    std::span<const RowMovement> movements_;
    std::unique_ptr<Open> open_;  // held apart: g++ 12 misjudges an optional of it as uninitialised
    std::vector<RowGroups::Group> out_;
};

// The line's row as read, with the first row's cells where its own are blank; says which fields it took.
void take_fields(SourceRowGroup& line, const SourceRowGroup& first, std::span<const Field> fields,
                 std::vector<bool>& taken) {
    WorksheetRow copy = line.cells();
    bool changed = false;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const auto column = static_cast<std::size_t>(*fields[f].column);
        const WorksheetCell* from = cell_at(first.cells(), fields[f].column);
        if (blank(from) || !blank(cell_at(copy, fields[f].column))) continue;
        if (column >= copy.cells.size()) copy.cells.resize(column + 1);
        copy.cells[column] = *from;
        taken[f] = changed = true;
    }
    if (!changed) return;
    // The first row's own texts (a joined memo) stay alive with the copy that views them.
    const WorksheetRow& source = first.cells();
    copy.own_text.insert(copy.own_text.end(), source.own_text.begin(), source.own_text.end());
    line.joined = std::move(copy);
}

}  // namespace

std::size_t RowGroups::lines() const {
    std::size_t n = 0;
    for (const Group& e : groups) n += e.lines.size();
    return n;
}

RowGroups carry_group_fields(std::vector<SourceRowGroup>& groups, const records::ColumnMapping& mapping,
                             const records::ImportConventions& conventions, bool carry_unproven) {
    RowGroups out;
    // Rows that merely fall together (an account's total beneath its last line) are no groups: the
    // figures must prove some group before any is read down or asked about.
    const auto some_proven = [](const std::vector<RowGroups::Group>& found) {
        return std::any_of(found.begin(), found.end(), [](const RowGroups::Group& g) { return g.proven; });
    };
    const bool dated = mapping.transaction_date || mapping.posting_date || mapping.document_date;
    const bool accounts = mapping.account_code || mapping.account_name;
    if (!dated && !accounts) return out;
    // A group needs lines that lack what a heading would give them: an entry's lines have no date,
    // an account's no account. A flat ledger has none, and is passed over before any row's figures
    // or words are read.
    const auto all_blank = [](const WorksheetRow& row, std::initializer_list<Column> columns) {
        return std::all_of(columns.begin(), columns.end(), [&](Column c) { return blank(cell_at(row, c)); });
    };
    bool undated_line = false;
    bool unaccounted_line = false;
    for (const SourceRowGroup& g : groups) {
        const WorksheetRow& row = g.cells();
        if (blank_row(row)) continue;
        const bool no_date = all_blank(row, {mapping.transaction_date, mapping.posting_date, mapping.document_date});
        const bool no_account = all_blank(row, {mapping.account_code, mapping.account_name});
        undated_line = undated_line || (dated && no_date && (!accounts || !no_account));
        unaccounted_line = unaccounted_line || (accounts && no_account);
        if (undated_line && unaccounted_line) break;
    }
    if (!undated_line && !unaccounted_line) return out;
    // Read once for both walks.
    const std::vector<RowMovement> movements = row_movements(groups, mapping, conventions);
    if (dated && undated_line) out.groups = EntryWalk(groups, mapping, conventions, movements).walk();
    if (!some_proven(out.groups) && accounts && unaccounted_line) {
        out.kind = RowGroups::Kind::account;
        out.groups = AccountGroupWalk(groups, mapping, conventions, movements).walk();
    }
    if (!some_proven(out.groups)) return RowGroups{};
    out.proven = std::all_of(out.groups.begin(), out.groups.end(), [](const RowGroups::Group& g) { return g.proven; });
    if (!out.proven && !carry_unproven) return out;
    out.carried = true;
    const std::vector<Field> fields = carried_fields(mapping, out.kind);
    std::vector<bool> taken(fields.size(), false);
    // The groups stand in row order: a row is found by its number without an index of its own.
    const auto at = [&](std::uint32_t row) -> SourceRowGroup& {
        return *std::lower_bound(groups.begin(), groups.end(), row,
                                 [](const SourceRowGroup& g, std::uint32_t n) { return g.row_number() < n; });
    };
    for (const RowGroups::Group& g : out.groups) {
        const SourceRowGroup& first = at(g.first_row);
        if (g.heading) out.headings.insert(g.first_row);
        for (const std::uint32_t line : g.lines) take_fields(at(line), first, fields, taken);
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (taken[f]) out.fields.emplace_back(fields[f].words);
    }
    return out;
}

}  // namespace quarrow::import
