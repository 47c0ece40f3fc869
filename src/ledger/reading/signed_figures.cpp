// Debit and credit figures that are not one plain magnitude on one side: a credit its format shows
// without the minus it holds, a reversal printed negative under its own column, a column that
// prints its own side with a minus, a row with a figure on both sides. Each reading of them is a
// candidate the running balance judges: the one it proves is read and said, several left are
// asked, and none left is named where the balance disagrees; never left blocked inside a reading
// that asks nothing.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "ledger/reading/sheet_facts.h"
#include "ledger/reading/wording.h"

namespace quarrow::ledger::reading {

namespace {

using records::FigureSigns;

struct FigureReading {
    FigureSigns signs;
    const ShownFigures::Reading* judged;
    std::string_view option;
    std::string_view how;  // how the reading takes the figures
};

std::string figures_of(const ShownFigures& f, const std::string& debit_heading, const std::string& credit_heading) {
    std::string text = "row " + std::to_string(f.first_row) + " shows";
    if (!f.first_debit.empty()) text += " " + debit_heading + " '" + f.first_debit + "'";
    if (!f.first_debit.empty() && !f.first_credit.empty()) text += " and";
    if (!f.first_credit.empty()) text += " " + credit_heading + " '" + f.first_credit + "'";
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    out.append(text).append("'");
    return out;
}

std::string row_of(const ShownFigures& f) { return "row " + std::to_string(f.first_row); }

records::ReadQuestion disagreeing_question(const ShownFigures& f, const std::string& figures,
                                           const std::string& balance, bool by_hand) {
    const ShownFigures::Reading& r = f.as_shown;
    records::ReadQuestion q;
    q.id = std::string(questions::signed_figures.id);
    q.prompt = counted(f.rows, "row holds", "rows hold") +
               " debit and credit figures that are not one plain magnitude on one side: " + figures + ". Read as " +
               r.reads + ", or any other way the figures allow, the running balance '" + balance +
               "' does not follow them: on row " + std::to_string(r.against_row) + " it moves from " + r.against_from +
               " to " + r.against_to + ", so the rows would be blocked. " +
               (by_hand ? "Check the layout's debit and credit columns and its running balance column before importing."
                        : "Choose Describe the layout by hand to check the debit and credit columns before importing.");
    return q;
}

records::ReadQuestion open_question(const ShownFigures& f, const std::string& figures,
                                    const std::vector<const FigureReading*>& left) {
    records::ReadQuestion q;
    q.id = std::string(questions::signed_figures.id);
    q.prompt = counted(f.rows, "row holds", "rows hold") +
               " debit and credit figures that are not one plain magnitude on one side, such as " + figures +
               ". No figure of the sheet proves how they read, and read as plain magnitudes the rows would be "
               "blocked. ";
    if (left.size() == 1) {
        q.prompt += "As the sheet shows it, " + row_of(f) + " is " + left[0]->judged->reads + " (" +
                    std::string(left[0]->how) + "). Read these figures as the sheet shows them?";
    } else {
        q.prompt += "Row " + std::to_string(f.first_row) + " is " + left[0]->judged->reads + " " +
                    std::string(left[0]->how) + ", or " + left[1]->judged->reads + " " + std::string(left[1]->how) +
                    ". Which reading is right?";
    }
    for (const FigureReading* c : left)
        q.options.push_back({std::string(c->option), "Read " + row_of(f) + " as " + c->judged->reads});
    return q;
}

// Without a balance that judges them, the totals the sheet prints may: the one reading under which
// every total agrees, where another leaves one disagreeing, or where, the only reading, the figures
// read as written leave one disagreeing (so that the totals count those rows).
const FigureReading* proven_by_totals(const ReadState& s, const std::vector<const FigureReading*>& left) {
    const import::CurrencyTokens tokens(s.read.conventions.accepted_currency_tokens);
    const Separators separators = separators_of(s.read.conventions);
    const auto totals_under = [&](std::optional<FigureSigns> signs) {
        records::ColumnMapping mapping = *s.read.mapping;
        std::get<records::DebitCreditAmounts>(mapping.amount).figures = signs;
        return printed_totals(s.sheet, s.header_row, mapping, row_amount_under(mapping.amount, separators, tokens));
    };
    const FigureReading* agreeing = nullptr;
    std::size_t others_disagree = 0;
    for (const FigureReading* c : left) {
        const PrintedTotals t = totals_under(c->signs);
        if (t.agreeing > 0 && t.disagreeing == 0) {
            if (agreeing) return nullptr;
            agreeing = c;
        } else if (t.disagreeing > 0) {
            ++others_disagree;
        }
    }
    if (!agreeing) return nullptr;
    if (left.size() > 1) return others_disagree + 1 == left.size() ? agreeing : nullptr;
    return totals_under(std::nullopt).disagreeing > 0 ? agreeing : nullptr;
}

}  // namespace

void settle_signed_figures(ReadState& s) {
    if (!s.read.mapping) return;
    auto* dc = std::get_if<records::DebitCreditAmounts>(&s.read.mapping->amount);
    if (!dc) return;
    const std::optional<FigureSigns> typed = dc->figures;
    dc->figures.reset();
    if (s.mapping) s.mapping->amount = *dc;
    const import::CurrencyTokens tokens(s.read.conventions.accepted_currency_tokens);
    const auto figures_of_rows = [&](const std::set<std::uint32_t>* postings) {
        return shown_figures(s.sheet.rows, s.header_row, dc->debit_column, dc->credit_column,
                             s.read.mapping->running_balance, s.read.mapping->account_code,
                             separators_of(s.read.conventions), tokens, postings);
    };
    if (figures_of_rows(nullptr).rows == 0) return;
    // Only the postings the import would block for their figures are read otherwise: a total's two
    // figures, or a balance's sign, are set aside by their own proofs.
    std::set<std::uint32_t> blocked;
    import::visit_import_rows(
        s.sheet, s.header_row, *s.read.mapping, s.read.conventions, s.read.requirements,
        [&](const records::ImportedRow& row) {
            if (row.classification != records::RowClassification::blocked) return;
            for (const records::ImportIssue& issue : row.issues) {
                if (issue.code == records::ImportIssueCode::negative_debit_or_credit ||
                    issue.code == records::ImportIssueCode::conflicting_debit_and_credit)
                    blocked.insert(row.identity.original_row_number);
            }
        },
        import_run_options(s.answers));
    const ShownFigures f = figures_of_rows(&blocked);
    if (f.rows == 0) return;

    // The readings differ only on figures shown negative; where none is, the sheet shows one.
    std::vector<FigureReading> candidates = {
        {FigureSigns::as_shown, &f.as_shown, questions::signed_figures.options[0],
         f.shown_negative > 0 ? "as the sheet shows it, a figure shown negative being a reversal to the other side"
                              : "a figure its format shows without a sign stays on its own column's side, and a row "
                                "with both figures carries both"}};
    if (f.shown_negative > 0)
        candidates.push_back({FigureSigns::magnitudes, &f.magnitudes, questions::signed_figures.options[1],
                              "with each figure on its own column's side, its minus repeating the side"});
    std::vector<const FigureReading*> left;
    std::vector<const FigureReading*> proven;
    for (const FigureReading& c : candidates) {
        if (c.judged->disproven > 0) continue;
        left.push_back(&c);
        if (c.judged->proven > 0) proven.push_back(&c);
    }

    const import::WorksheetRow* header = header_row_of(s.sheet, s.header_row);
    const std::string figures =
        figures_of(f, quoted(heading_at(header, dc->debit_column)), quoted(heading_at(header, dc->credit_column)));
    const std::string balance =
        s.read.mapping->running_balance ? heading_at(header, *s.read.mapping->running_balance) : std::string();
    const auto read_as = [&](const FigureReading& c, const std::string& why) {
        dc->figures = c.signs;
        if (s.mapping) s.mapping->amount = *dc;
        s.say(counted(f.rows, "row holds", "rows hold") +
              " debit and credit figures that are not one plain magnitude (" + figures + ", read as " +
              c.judged->reads + "): " + why + ".");
    };

    if (left.empty()) {
        s.ask(disagreeing_question(f, figures, balance, s.by_hand()));
        return;
    }
    if (proven.size() == 1) {
        const ShownFigures::Reading& r = *proven[0]->judged;
        read_as(*proven[0], "the running balance '" + balance + "' proves it, moving from " + r.proof_from + " to " +
                                r.proof_to + " on row " + std::to_string(r.proof_row));
        return;
    }
    if (proven.empty()) {
        if (const FigureReading* by_totals = proven_by_totals(s, left)) {
            read_as(*by_totals, "the totals the sheet prints add up only that way");
            return;
        }
    }
    const std::string* answer = s.answer(questions::signed_figures);
    for (const FigureReading* c : left) {
        if (answer && *answer == c->option) return read_as(*c, "the auditor chose so");
    }
    for (const FigureReading* c : left) {
        if (typed && *typed == c->signs) return read_as(*c, "the layout described by hand reads them so");
    }
    s.ask(open_question(f, figures, left));
}

}  // namespace quarrow::ledger::reading
