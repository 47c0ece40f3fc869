#pragma once
// What the paper's read-back answers when a paper does not state its run: a code and a message
// naming where, which the export command hands on as its own error.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/validation_issue.h"

namespace quarrow::paper {

using Refusal = records::ValidationIssue;

inline Refusal refusal(std::string_view code, std::string message) {
    return Refusal::with_message(std::string(code), std::move(message), std::nullopt);
}

}  // namespace quarrow::paper
