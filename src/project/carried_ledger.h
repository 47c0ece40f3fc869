#pragma once
// A ledger file copied to a new name without being read whole: its bytes go to the new file in
// bounded chunks while its fingerprint is proven from the same bytes, row by row. A ledger file
// runs to gigabytes, and decoding one whole to copy it costs twice its size in memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/ledger_records.h"
#include "records/streamed_ledger_fingerprint.h"

namespace quarrow::project {

// The head of a ledger file in the stored form: its accepted import first (keys in byte order),
// with the import fingerprint ahead of the rows.
inline constexpr std::string_view STORED_LEDGER_HEAD = "{\n  \"accepted\": {";

// Reads a ledger file in the stored form (one object, its accepted import's "import" object holding
// the "rows" list) as its bytes come, in chunks of any size: the rows are told apart from the rest,
// which is kept as the frame, the ledger's text with its rows' list left empty. Any other shape (an
// earlier build's form, the array form, a second "rows", text after the object) stops it: the
// caller then decodes the file whole, as the store does.
class StoredLedgerScan {
public:
    // Each row's text, in order, when given; false from it stops the scan.
    using RowSink = std::function<bool(std::string_view row)>;
    explicit StoredLedgerScan(RowSink on_row = {});

    // The next bytes; false once the text is found not to be a ledger in the stored form, or a
    // row was refused.
    bool feed(std::string_view bytes);
    // Whether the whole object was read, and nothing but white space after it.
    bool complete() const { return ok_ && closed_ && rows_seen_; }
    // The ledger's text with no rows.
    const std::string& frame() const { return frame_; }
    // The bytes the rows' list holds between its brackets, white space outside strings left out:
    // what its compact text takes when each row is written back as it stands.
    std::uint64_t rows_length() const { return rows_length_; }

private:
    bool step(char c);
    bool row_byte(char c);
    bool closes_string(char c);

    RowSink on_row_;
    std::string frame_;
    std::string row_;
    std::string string_;
    std::string last_string_;
    std::string keys_[4];
    std::uint64_t rows_length_ = 0;
    int depth_ = 0;
    bool ok_ = true;
    bool in_string_ = false;
    bool escaped_ = false;
    bool in_rows_ = false;
    bool rows_seen_ = false;
    bool closed_ = false;
    bool started_ = false;
    // Within the rows' list: whether a row may come next (after "[" or ","), and whether a "," may.
    bool row_due_ = true;
    bool comma_due_ = false;
};

// What the ledger must be for its copy to land: the version the engagement's reference records,
// of that engagement.
struct LedgerToProve {
    std::string import_fingerprint;
    std::string engagement_id;
};

// Whether the ledger in the stored form whose frame and rows a scan read is the one wanted: by the
// ledger's own fingerprint and its accepted import's, both computed from its rows as the ledger's
// checks compute them, and the archive's version and actor. What the checks derive again from the
// rows beyond those fingerprints is left to the ledger's load, which runs every check.
class LedgerProof {
public:
    LedgerProof(const StoredLedgerScan& survey, const LedgerToProve& wanted);
    // Whether the frame reads as a ledger of schema 1 and of the fingerprint version, and is the
    // version and engagement wanted: the rows are worth reading.
    bool framed() const { return digest_.has_value(); }
    // The next row's text; false when it does not read as a row.
    bool add(std::string_view row);
    // Whether the rows read, after that frame, give the ledger's stored fingerprint.
    bool proven();

private:
    std::optional<records::EngagementLedger> frame_;
    std::optional<records::StreamedLedgerFingerprint> digest_;
};

}  // namespace quarrow::project
