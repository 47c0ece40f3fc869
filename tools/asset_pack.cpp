// Turns the built page (a folder) into a C++ source holding every file as a Brotli stream,
// plus the CSP hashes of the inline scripts of each HTML page. Run by the build for the
// program target only; the library and its tests never need the page.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (bytes.size() - i == 1) {
        unsigned v = bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// ASCII-lower-cased copy, for finding tags whatever their case.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The hash expressions of every <script> element without a src attribute.
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> hashes;
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        const std::size_t tag_end = folded.find('>', at);
        if (tag_end == std::string::npos) break;
        const std::size_t close = folded.find("</script", tag_end);
        if (close == std::string::npos) break;
        const std::string_view tag(folded.data() + at, tag_end - at);
        if (tag.find(" src=") == std::string_view::npos && tag.find("\tsrc=") == std::string_view::npos &&
            tag.find("\nsrc=") == std::string_view::npos) {
            const std::string_view body(html.data() + tag_end + 1, close - tag_end - 1);
            const auto digest = quarrow::platform::sha256(body);
            hashes.push_back("'sha256-" + base64(digest) + "'");
        }
        at = close;
    }
    return hashes;
}

std::string compress(const std::string& bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

std::string string_literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <built page folder> <output.cpp>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    if (!fs::is_regular_file(root / "index.html")) {
        std::fprintf(stderr, "asset_pack: %s holds no index.html; build the page first\n", root.c_str());
        return 1;
    }

    struct Entry {
        std::string path;
        std::string brotli;
        std::vector<std::string> hashes;
    };
    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        std::string key = "/" + fs::relative(item.path(), root).generic_string();
        const std::string bytes = read_file(item.path());
        Entry entry{key, compress(bytes), {}};
        if (entry.brotli.empty() && !bytes.empty()) {
            std::fprintf(stderr, "asset_pack: cannot compress %s\n", key.c_str());
            return 1;
        }
        if (key.ends_with(".html")) entry.hashes = inline_script_hashes(bytes);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

    std::string out;
    out += "// Generated by asset_pack from the built page. Do not edit.\n";
    out += "#include \"shell/stored_assets.h\"\n\nnamespace quarrow::shell {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "alignas(16) constexpr unsigned char asset_" + std::to_string(i) + "[] = {";
        for (std::size_t j = 0; j < entries[i].brotli.size(); ++j) {
            if (j % 24 == 0) out += "\n";
            out += std::to_string(static_cast<unsigned char>(entries[i].brotli[j]));
            out += ',';
        }
        if (entries[i].brotli.empty()) out += "0";
        out += "\n};\n";
        if (!entries[i].hashes.empty()) {
            out += "constexpr std::string_view hashes_" + std::to_string(i) + "[] = {";
            for (const auto& h : entries[i].hashes) out += string_literal(h) + ", ";
            out += "};\n";
        }
    }
    out += "\nconstexpr StoredAsset table[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "    {" + string_literal(entries[i].path) + ", {asset_" + std::to_string(i) + ", " +
               std::to_string(entries[i].brotli.size()) + "}},\n";
    }
    out += "};\n\n";
    std::size_t hashed = 0;
    out += "constexpr StoredScriptHashes script_hashes[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].hashes.empty()) continue;
        ++hashed;
        out += "    {" + string_literal(entries[i].path) + ", hashes_" + std::to_string(i) + "},\n";
    }
    if (hashed == 0) out += "    {\"\", {}},\n";
    out += "};\n\n}  // namespace\n\n";
    out += "std::span<const StoredAsset> stored_asset_table() { return table; }\n";
    out += "std::span<const StoredScriptHashes> stored_script_hashes() { return std::span(script_hashes).first(" +
           std::to_string(hashed) + "); }\n\n}  // namespace quarrow::shell\n";

    // Leave an unchanged output alone so that the program is not relinked for nothing.
    const fs::path target = argv[2];
    if (fs::exists(target) && read_file(target) == out) return 0;
    fs::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::fprintf(stderr, "asset_pack: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
