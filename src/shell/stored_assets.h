#pragma once
#include <span>
#include <string_view>

namespace quarrow::shell {

// One file of the built page, kept as a single Brotli stream.
struct StoredAsset {
    std::string_view path;  // absolute, beginning with "/"
    std::span<const unsigned char> brotli;
};

// The CSP source expressions of the inline scripts one page carries.
struct StoredScriptHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

// Generated at build time from the built page; ordered by path (byte order).
std::span<const StoredAsset> stored_asset_table();
std::span<const StoredScriptHashes> stored_script_hashes();

}  // namespace quarrow::shell
