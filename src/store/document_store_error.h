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
    // The sentences of `left` may quote another step's failure: no claim that every file is as it
    // was survives in them either.
    DocumentStoreError with_files_left(std::string_view left) const {
        if (left.empty()) return *this;
        std::string message = without_as_it_was(detail);
        if (!message.empty() && message.back() != ' ') message += ' ';
        message += without_as_it_was(std::string(left));
        return DocumentStoreError{code, std::move(message)};
    }
    // A text with every claim that every file (or both files) is as it was taken out.
    static std::string without_as_it_was(std::string text) {
        constexpr std::string_view claims[] = {", and every file is as it was.", "; every file is as it was.",
                                               "; both files are as they were.", " Every file is as it was.",
                                               " every file is as it was."};
        for (const std::string_view claim : claims) {
            for (auto at = text.find(claim); at != std::string::npos; at = text.find(claim, at)) {
                text.replace(at, claim.size(), claim.front() == ' ' ? "" : ".");
            }
        }
        return text;
    }
    bool operator==(const DocumentStoreError&) const = default;
};

}  // namespace quarrow::store
