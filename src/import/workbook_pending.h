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
  if (fp.size() > 28) {
    up = fp[28] >= '5';
    fp.resize(28);
  }
  std::string digits = ip + fp;
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
  }
  const std::size_t scale = fp.size();
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  if (digits.size() > 29 || (digits.size() == 29 && digits > "79228162514264337593543950335"))
    return std::nullopt;
  std::string padded = digits;
  if (padded.size() <= scale) padded.insert(0, scale - padded.size() + 1, '0');
  std::string i2 = padded.substr(0, padded.size() - scale);
  std::string f2 = padded.substr(padded.size() - scale);
  while (!f2.empty() && f2.back() == '0') f2.pop_back();
  std::string out = i2;
  if (!f2.empty()) out += "." + f2;
  if (out == "0") return out;
  return neg ? "-" + out : out;
}

inline std::string pending_format_date(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buf;
}

inline std::optional<std::string> iso_date_of_serial(double serial, bool date1904) {
  double d = serial + (date1904 ? 1462.0 : 0.0);
  if (d < 60) d += 1;
  const double ms = std::round(d * 8.64e7);
  if (!(std::fabs(ms) < 2.5e17)) return std::nullopt;
  std::int64_t m = static_cast<std::int64_t>(ms);
  std::int64_t days = m >= 0 ? m / 86400000 : -((-m + 86400000 - 1) / 86400000);
  days += -25569;  // 1899-12-30 relative to 1970-01-01
  if (days < -719162 || days > 2932896) return std::nullopt;  // years 1..9999
  return pending_format_date(days);
}

inline std::optional<std::string> iso_date_of_text_prefix(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  const std::string_view t = text.substr(0, 10);
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  if (t[4] != '-' || t[7] != '-') return std::nullopt;
  const int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  const int m = (t[5] - '0') * 10 + (t[6] - '0');
  const int d = (t[8] - '0') * 10 + (t[9] - '0');
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > dim[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return std::string(t);
}

}  // namespace quarrow::import
