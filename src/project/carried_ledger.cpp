#include "project/carried_ledger.h"

#include <utility>

#include "import/import_fingerprints.h"
#include "platform/unicode.h"
#include "records/import_records.h"

namespace quarrow::project {
namespace {

// The ledger's members but its rows are a few megabytes at most; past this the text is not a
// stored ledger worth streaming, and the store's whole read decides.
constexpr std::size_t kFrameLimit = std::size_t{64} << 20;
constexpr std::size_t kRowLimit = std::size_t{64} << 20;
// A key is kept only as far as it can be one the scan looks for.
constexpr std::size_t kKeyLimit = 16;

bool white_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

StoredLedgerScan::StoredLedgerScan(RowSink on_row) : on_row_(std::move(on_row)) {}

bool StoredLedgerScan::feed(std::string_view bytes) {
    if (!ok_) return false;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        if (in_rows_ && in_string_ && !escaped_) {
            // The rows are nearly all text: a string's plain bytes are taken as a run.
            const char* plain = at;
            while (plain < end && *plain != '"' && *plain != '\\') ++plain;
            rows_length_ += static_cast<std::uint64_t>(plain - at);
            if (on_row_) {
                row_.append(at, plain);
                // A row's strings count toward its bound as its other bytes do.
                if (row_.size() > kRowLimit) {
                    ok_ = false;
                    return false;
                }
            }
            at = plain;
            if (at == end) break;
        } else if (in_rows_ && !in_string_ && white_space(*at)) {
            ++at;
            continue;
        }
        if (!(in_rows_ ? row_byte(*at) : step(*at))) {
            ok_ = false;
            return false;
        }
        ++at;
    }
    return true;
}

// A byte inside a string, its escapes followed: whether it is the quote that ends the string.
bool StoredLedgerScan::closes_string(char c) {
    if (escaped_) {
        escaped_ = false;
    } else if (c == '\\') {
        escaped_ = true;
    } else if (c == '"') {
        in_string_ = false;
        return true;
    }
    return false;
}

// A byte outside the rows' list: kept in the frame, the keys of the first three levels followed so
// that the list of "rows" in "import" in "accepted" is known where it opens.
bool StoredLedgerScan::step(char c) {
    if (closed_) return white_space(c);
    frame_.push_back(c);
    if (frame_.size() > kFrameLimit) return false;
    if (in_string_) {
        if (closes_string(c)) {
            last_string_ = string_;
            return true;
        }
        if (string_.size() < kKeyLimit) string_.push_back(c);
        return true;
    }
    if (white_space(c)) return true;
    if (!started_) {
        if (c != '{') return false;
        started_ = true;
    }
    switch (c) {
        case '"':
            in_string_ = true;
            string_.clear();
            return true;
        case ':':
            if (depth_ >= 1 && depth_ <= 3) keys_[depth_] = last_string_;
            return true;
        case '{':
        case '[':
            if (c == '[' && depth_ == 3 && keys_[1] == "accepted" && keys_[2] == "import" && keys_[3] == "rows") {
                if (rows_seen_) return false;
                rows_seen_ = true;
                in_rows_ = true;
                row_due_ = true;
                comma_due_ = false;
            }
            ++depth_;
            if (depth_ <= 3) keys_[depth_].clear();
            return true;
        case '}':
        case ']':
            if (--depth_ < 0) return false;
            if (depth_ == 0) closed_ = true;
            return true;
        default:
            return true;
    }
}

// A byte inside the rows' list: each row, an object, is handed on whole; between rows only white
// space and single commas. Counted as its compact text takes it.
bool StoredLedgerScan::row_byte(char c) {
    if (in_string_) {
        ++rows_length_;
        if (on_row_) {
            row_.push_back(c);
            if (row_.size() > kRowLimit) return false;
        }
        closes_string(c);
        return true;
    }
    if (white_space(c)) return true;
    const bool in_row = depth_ >= 5;
    if (in_row) {
        ++rows_length_;
        if (on_row_) {
            row_.push_back(c);
            if (row_.size() > kRowLimit) return false;
        }
        if (c == '"') {
            in_string_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            if (--depth_ == 4) {
                comma_due_ = true;
                if (on_row_ && !on_row_(row_)) return false;
                row_.clear();
            }
        }
        return true;
    }
    // Between rows, at the list's own level.
    if (c == '{' && row_due_) {
        ++rows_length_;
        row_due_ = false;
        ++depth_;
        if (on_row_) row_.assign(1, c);
        return true;
    }
    if (c == ',' && comma_due_) {
        ++rows_length_;
        comma_due_ = false;
        row_due_ = true;
        return true;
    }
    // The list closes after a row, or empty.
    if (c == ']' && (comma_due_ || (row_due_ && rows_length_ == 0))) {
        in_rows_ = false;
        --depth_;
        frame_.push_back(c);
        return true;
    }
    return false;
}

LedgerProof::LedgerProof(const StoredLedgerScan& survey, const LedgerToProve& wanted) {
    // Another form (an earlier build's) is for the ledger's whole read to judge.
    if (!survey.complete() || !survey.frame().starts_with(STORED_LEDGER_HEAD) ||
        !platform::is_valid_utf8(survey.frame()))
        return;
    auto frame = records::EngagementLedger::read_json(survey.frame());
    // What the ledger's and its archive's checks ask of the members but the rows.
    if (!frame || frame->schema_version != 1 ||
        frame->fingerprint_version != records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION ||
        frame->accepted.full_import_fingerprint != wanted.import_fingerprint ||
        frame->engagement_id != wanted.engagement_id || !frame->accepted.import_result.rows.empty() ||
        frame->accepted.accepted_import_version != import::ACCEPTED_IMPORT_VERSION ||
        platform::trim_white_space(frame->accepted.accepted_by).empty())
        return;
    frame_ = std::move(*frame);
    digest_.emplace(*frame_, survey.rows_length(), import::ACCEPTED_IMPORT_VERSION);
}

bool LedgerProof::add(std::string_view row) {
    if (!digest_ || !platform::is_valid_utf8(row)) return false;
    auto read = records::ImportedRow::read_json(row);
    if (!read) return false;
    digest_->add(*read);
    return true;
}

bool LedgerProof::proven() {
    if (!digest_) return false;
    const auto digests = digest_->finish();
    return digests && digests->ledger == frame_->fingerprint &&
           digests->import == frame_->accepted.full_import_fingerprint;
}

}  // namespace quarrow::project
