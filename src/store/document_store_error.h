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

    // The same error once a step that failed could not put every file back: `left` says, in whole
    // sentences, which file now holds what and where a version is kept. A message that said every
    // file is as it was no longer says so.
    DocumentStoreError with_files_left(std::string_view left) const {
        if (left.empty()) return *this;
        constexpr std::string_view as_it_was = "; every file is as it was.";
        std::string message = detail;
        if (const auto at = message.find(as_it_was); at != std::string::npos) {
            message.replace(at, as_it_was.size(), ".");
        } else if (const auto bare = message.find(", and every file is as it was."); bare != std::string::npos) {
            message.replace(bare, std::string_view(", and every file is as it was.").size(), ".");
        }
        if (!message.empty() && message.back() != ' ') message += ' ';
        message += left;
        return DocumentStoreError{code, std::move(message)};
    }
    bool operator==(const DocumentStoreError&) const = default;
};

}  // namespace quarrow::store
