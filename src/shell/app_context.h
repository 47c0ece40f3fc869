#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_config.h"
#include "shell/stored_assets.h"

namespace quarrow::shell {

// Everything the shell needs to open the window and serve the page, built once at start-up
// and read-only afterwards.
struct AppContext {
    commands::AppConfig config;
    std::span<const StoredAsset> assets;
    std::span<const StoredScriptHashes> script_hashes;

    const StoredAsset* find_asset(std::string_view path) const;
    // The content-security policy the shell sends with the page at `path`.
    std::string policy_for(std::string_view path) const;
};

std::expected<AppContext, std::string> generate_app_context();

// The page's bytes from the stored Brotli stream; nothing when the stream is damaged.
std::optional<std::string> decompress_asset(const StoredAsset& asset);

// The content type of a stored file, from its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace quarrow::shell
