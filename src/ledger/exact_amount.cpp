/*
 * Writes the sum at its kept scale by padding the canonical text with zeros: "1510" at scale 2
 * becomes "1510.00".
 */
#include "ledger/exact_amount.h"

namespace quarrow::ledger {

std::string ExactAmount::text() const {
    std::string out = sum_.canonical_text();
    const std::size_t point = out.find('.');
    const std::size_t fraction = point == std::string::npos ? 0 : out.size() - point - 1;
    if (scale_ > fraction) {
        if (point == std::string::npos) out.push_back('.');
        out.append(scale_ - fraction, '0');
    }
    return out;
}

}  // namespace quarrow::ledger
