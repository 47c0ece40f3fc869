#pragma once
// The figures a working paper states of the project's latest finalisation, derived from its
// frozen snapshots with the selection's own rules (the carve-outs, the residual, each stratum's
// membership), so that the paper, the sample packet and the export's read-back state one truth.
#include <expected>
#include <string>
#include <vector>

#include "import/population_build.h"
#include "records/paper_figures_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::paper {

// The code under which a residual unit left out of the draw is listed, with its own reason.
inline constexpr std::string_view UNASSIGNED_REASON_CODE = "unassigned_residual_units";

// The code and reason under which a line of no movement is listed: no side's population holds it.
inline constexpr std::string_view NO_MOVEMENT_REASON_CODE = "no_movement";
inline constexpr std::string_view NO_MOVEMENT_REASON =
    "A line of 0.00 moves neither the debit nor the credit side, so neither side's population holds it.";

// What the paper calls a run over every line of the section, which samples no one side.
inline constexpr std::string_view ALL_LINES_LABEL = "All lines";

// One finalised side's figures. Never fails: a figure the snapshot cannot give is null.
records::PaperSideFigures side_figures(const records::FinalisedSelectionSnapshot& snapshot);

// The latest finalisation's figures: its one side, or every side sharing its pair id (in the
// project's order) with the sides its finalisation skipped. AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION
// when the project holds no finalised run.
std::expected<records::WorkingPaperFigures, records::ValidationIssue> working_paper_figures(
    const records::AuditProject& project);

// A side of a pair that has no population to sample, with the reason its population gave.
records::SkippedSide skipped_side(std::string_view label, const import::PopulationError& error);

// The sides of the latest paired finalisation that no snapshot of it sampled, each with the paired
// commands' own reason; none for a single run or an empty project.
std::vector<records::SkippedSide> skipped_sides(const records::AuditProject& project);

// "Debits" or "Credits": the side a snapshot's population definition samples; "All lines" for a run
// over the whole section.
std::string side_label(const records::FinalisedSelectionSnapshot& snapshot);

}  // namespace quarrow::paper
