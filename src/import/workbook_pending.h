/*
 * Turns a double into plain decimal text by working on its digit string, with at most 28 fraction
 * digits and nothing for a number too large.
 */
#pragma once
// TEMPORARY: stands in for the decimal type and the calendar until they land; removed then.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/float_text.h"

namespace quarrow::import {

inline std::optional<std::string> canonical_number_text(double v) {
  std::string t = platform::shortest_positional(v);
  bool neg = false;
  if (!t.empty() && t[0] == '-') {
    neg = true;
    t.erase(0, 1);
  }
  const auto dot = t.find('.');
  std::string ip = dot == std::string::npos ? t : t.substr(0, dot);
  std::string fp = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  bool up = false;
  // The 29th fraction digit alone decides, and the sign is already off, so halves round away from
  // zero.
  if (fp.size() > 28) {
    up = fp[28] >= '5';
    fp.resize(28);
  }
  std::string digits = ip + fp;
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // A carry through nines only adds a leading digit; the scale stays, so 99 at scale 1 becomes
    // 100, or 10.0.
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
  }
  const std::size_t scale = fp.size();
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  // At equal length, comparing the strings compares the numbers.
  if (digits.size() > 29 || (digits.size() == 29 && digits > "79228162514264337593543950335"))
    return std::nullopt;
  std::string padded = digits;
  // Leaves one integer digit: "5" at scale 3 becomes "0005", hence 0.005.
  if (padded.size() <= scale) padded.insert(0, scale - padded.size() + 1, '0');
  std::string i2 = padded.substr(0, padded.size() - scale);
  std::string f2 = padded.substr(padded.size() - scale);
  while (!f2.empty() && f2.back() == '0') f2.pop_back();
  std::string out = i2;
  if (!f2.empty()) out += "." + f2;
  if (out == "0") return out;
  return neg ? "-" + out : out;
}

}  // namespace quarrow::import
