#include "import/import_fingerprints.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/json_write.h"
#include "platform/sha256.h"

namespace quarrow::import {

std::string compute_mapping_fingerprint(std::uint32_t header_row, const records::ColumnMapping& mapping,
                                        const records::ImportConventions& conventions,
                                        const records::ImportRequirements& requirements) {
    platform::Sha256 hash;
    {
        // The outer names are snake_case; the records inside keep their own camelCase members.
        platform::JsonWriter w(hash);
        w.begin_object();
        w.key("version");
        w.string(MAPPING_FINGERPRINT_VERSION);
        w.key("header_row");
        w.u64(header_row);
        w.key("mapping");
        records::DefaultCodec<records::ColumnMapping>::write(w, mapping);
        w.key("conventions");
        records::DefaultCodec<records::ImportConventions>::write(w, conventions);
        w.key("requirements");
        records::DefaultCodec<records::ImportRequirements>::write(w, requirements);
        w.end_object();
        w.flush();
    }
    return platform::hex_lower(hash.finish());
}

namespace {

// Rows per stretch of text that one worker writes at a time.
constexpr std::size_t kRowsPerStretch = 1024;

// Writes the rows' compact texts, comma-separated, into the hash in row order. Workers take the
// stretches in order and may run at most `window` stretches ahead of the hashing, so the text
// held at once stays a few megabytes whatever the size of the import.
void hash_rows_in_parallel(std::span<const records::ImportedRow> rows, unsigned workers, platform::Sha256& hash) {
    const std::size_t stretches = (rows.size() + kRowsPerStretch - 1) / kRowsPerStretch;
    const std::size_t window = std::size_t{2} * workers;
    std::vector<std::string> texts(stretches);
    std::vector<std::uint8_t> ready(stretches, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;    // the next stretch a worker takes
    std::size_t hashed = 0;  // stretches hashed so far
    bool failed = false;
    std::exception_ptr failure;

    auto work = [&] {
        try {
            for (;;) {
                std::size_t k = 0;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return failed || next >= stretches || next < hashed + window; });
                    if (failed || next >= stretches) return;
                    k = next++;
                }
                std::string text;
                {
                    platform::JsonWriter w(text);
                    const std::size_t end = std::min(rows.size(), (k + 1) * kRowsPerStretch);
                    for (std::size_t i = k * kRowsPerStretch; i < end; ++i) {
                        if (i != 0) text.push_back(',');
                        records::DefaultCodec<records::ImportedRow>::write(w, rows[i]);
                    }
                }
                {
                    std::lock_guard lock(mutex);
                    texts[k] = std::move(text);
                    ready[k] = 1;
                }
                changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                if (!failed) failure = std::current_exception();
                failed = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
    for (std::size_t k = 0; k < stretches; ++k) {
        std::string text;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return failed || ready[k] != 0; });
            if (failed) break;
            text = std::move(texts[k]);
        }
        hash.update(text);
        {
            std::lock_guard lock(mutex);
            ++hashed;
        }
        changed.notify_all();
    }
    for (std::thread& t : pool) t.join();
    // A failure inside a worker (only ever memory) is the caller's, as it would be on one thread.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string full_import_fingerprint(const records::ImportResult& import, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(threads, import.rows.size() / kRowsPerStretch));
    platform::Sha256 hash;
    if (workers <= 1) {
        platform::JsonWriter w(hash);
        w.begin_array();
        w.element();
        w.string(ACCEPTED_IMPORT_VERSION);
        w.element();
        records::DefaultCodec<records::ImportResult>::write(w, import);
        w.end_array();
        w.flush();
        return platform::hex_lower(hash.finish());
    }

    // The members of the result are written as the record declares them; only the rows' array is
    // written by the workers, between the text before it and the text after it.
    std::string text;
    {
        platform::JsonWriter w(text);
        w.begin_array();
        w.element();
        w.string(ACCEPTED_IMPORT_VERSION);
        w.element();
        w.begin_object();
        for (const records::FieldDesc& f : records::record_shape<records::ImportResult>().fields) {
            if ((f.flags & records::omit_empty) && f.is_empty != nullptr && f.is_empty(&import)) continue;
            w.key(f.key);
            if (f.key != "rows") {
                f.write(w, &import);
                continue;
            }
            text.push_back('[');
            hash.update(text);
            text.clear();
            hash_rows_in_parallel(import.rows, workers, hash);
            text.push_back(']');
        }
        w.end_object();
        w.end_array();
    }
    hash.update(text);
    return platform::hex_lower(hash.finish());
}

bool is_lowercase_sha256_hex(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace quarrow::import
