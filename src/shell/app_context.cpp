/*
 * Builds the shell's start-up context and answers lookups by path against it. generate_app_context
 * joins the configuration with the stored asset and script-hash tables, and fails unless the
 * window's page is among the assets. For a given path, find_asset yields the compressed asset and
 * policy_for its policy, while decompress_asset and content_type_for supply the bytes and their
 * type. The context views the tables through spans, so they must outlive it.
 */
#include "shell/app_context.h"

#include <brotli/decode.h>

#include <algorithm>

namespace quarrow::shell {

const StoredAsset* AppContext::find_asset(std::string_view path) const {
    // The binary search relies on the assets being sorted by path in byte order; otherwise a
    // stored path could be missed. It stops at the first path not less than the wanted one, hence
    // the equality test after it.
    const auto at = std::lower_bound(assets.begin(), assets.end(), path,
                                     [](const StoredAsset& a, std::string_view p) { return a.path < p; });
    return at != assets.end() && at->path == path ? &*at : nullptr;
}

std::string AppContext::policy_for(std::string_view path) const {
    for (const StoredScriptHashes& entry : script_hashes) {
        if (entry.path == path) return commands::content_security_policy(entry.hashes);
    }
    // A path without an entry gets the policy built from no hashes, not an error.
    return commands::content_security_policy({});
}

std::expected<AppContext, std::string> generate_app_context() {
    auto config = commands::build_app_config();
    if (!config) return std::unexpected(config.error().message());
    AppContext context{std::move(*config), stored_asset_table(), stored_script_hashes()};
    const std::string index = "/" + context.config.window.page;
    if (context.find_asset(index) == nullptr) {
        return std::unexpected("the stored page has no " + index);
    }
    return context;
}

std::optional<std::string> decompress_asset(const StoredAsset& asset) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    std::size_t available_in = asset.brotli.size();
    const std::uint8_t* next_in = asset.brotli.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t buffer[65536];
    // Each pass yields at most 64 KiB, and the decoder advances next_in and available_in itself. A
    // truncated stream leaves the loop asking for more input, which counts as a failure below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Success with input left over means that bytes follow the end of the stream, so that is
    // refused too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view extension;
        std::string_view content_type;
    };
    static constexpr Type types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},      {".woff", "font/woff"},
        {".ttf", "font/ttf"},          {".otf", "font/otf"},          {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    };
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The last dot must come after the last slash: "/a.b/file" has no extension, while
    // "/a/x.min.JS" gives ".JS", lowered to ".js" before the lookup.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot));
        for (char& c : extension) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        for (const Type& type : types) {
            if (type.extension == extension) return type.content_type;
        }
    }
    return "application/octet-stream";
}

}  // namespace quarrow::shell
