#pragma once
// The error of every store operation: a code made of the document kind's prefix and a suffix, and
// the message for the user.

#include <string>
#include <string_view>

namespace quarrow::store {

// The code is text rather than an enumeration because its prefix ("AUDIT_ENGAGEMENT",
// "AUDIT_LEDGER") belongs to the caller's document kind and the file checks put a role between
// prefix and suffix ("AUDIT_LEDGER_BACKUP_NOT_REGULAR_FILE"); the command layer passes both texts
// on unchanged.
struct DocumentStoreError {
    std::string code;
    std::string detail;  // the whole message, its placeholders filled

    // Both texts copied.
    static DocumentStoreError with_code(std::string_view code, std::string_view message) {
        return DocumentStoreError{std::string(code), std::string(message)};
    }
    // A message the caller has just formatted, taken over.
    static DocumentStoreError make(std::string code, std::string message) {
        return DocumentStoreError{std::move(code), std::move(message)};
    }

    const std::string& message() const { return detail; }
    bool operator==(const DocumentStoreError&) const = default;
};

}  // namespace quarrow::store
