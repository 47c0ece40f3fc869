#pragma once
// The one door for fingerprints: a fingerprint is the SHA-256 (lowercase hex) of the compact
// writer's bytes of a declared input record. The input is streamed into the hash as it is
// written, so a fingerprint over a million units never exists as one text; with more than one
// thread, long lists are written in stretches on workers and hashed in order, which gives the
// same bytes, and so the same digest, as one thread.
//
// An input declares the outer keys its fingerprint spells, and points at the records it hashes
// (`const T*`, `std::string_view`, `std::span<const T>`) rather than copying them:
//
//   struct MappingFingerprintInput {
//       std::string_view version;
//       std::uint32_t header_row = 0;
//       const ColumnMapping* mapping = nullptr;
//       static constexpr std::string_view json_name = "MappingFingerprintInput";
//       static auto json_fields() { … field<&R::header_row>("header_row") … }
//   };
//   std::string digest = records::fingerprint_of(MappingFingerprintInput{…});

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "platform/hashing.h"
#include "platform/json/json_write.h"
#include "platform/sha256.h"
#include "platform/work_in_stretches.h"
#include "records/fingerprint_input.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

// The fingerprint held by a hash that a writer's tee fed (see JsonWriter::tee) with exactly the
// compact bytes of a declared input, while it wrote a document that holds them.
inline std::string finish_fingerprint(platform::Sha256& hash) { return platform::hex_lower(hash.finish()); }

// Streams the compact form of `input` into SHA-256. `threads`: how many threads long lists may
// use (1: the calling thread only; 0: one per worker of the pool).
template <class T>
std::string fingerprint_of(const T& input, unsigned threads = 1) {
    platform::Sha256 hash;
    {
        JsonWriter w(hash, threads);
        DefaultCodec<T>::write(w, input);
        w.flush();
    }
    return finish_fingerprint(hash);
}

// The digest of three length-framed parts: a version, an id and the compact form of `input`. The
// third part's length frames it ahead of its bytes, so its text is written whole first.
template <class T>
std::string framed_fingerprint_of(std::string_view version, std::string_view id, const T& input) {
    const std::string compact = to_json_compact(input);
    return platform::sha256_hex_of_parts({version, id, compact});
}

template <class C>
struct PreparedCodec {
    using type = Prepared<typename C::type>;
    static void write(JsonWriter& w, const type& v) {
        const auto write_items = [&](std::string& out, std::size_t begin, std::size_t end) {
            if (v.prepare) v.prepare(begin, end);
            JsonWriter iw(out);
            for (std::size_t i = begin; i < end; ++i) {
                if (i != 0) out.push_back(',');
                C::write(iw, v.items[i]);
            }
        };
        if (w.hash_threads() != 1) {
            w.hashed_array([&](std::span<platform::Sha256* const> hashes) {
                platform::hash_in_stretches(v.items.size(), w.hash_threads(), hashes, write_items, v.most_writers);
            });
            return;
        }
        // One thread, or a writer into memory: the same text, one stretch after another, each
        // drained into the hash before the next is made.
        std::string text;
        w.begin_array();
        for (std::size_t begin = 0; begin < v.items.size(); begin += platform::kItemsPerStretch) {
            text.clear();
            write_items(text, begin, std::min(v.items.size(), begin + platform::kItemsPerStretch));
            w.raw(text);
            w.flush();
        }
        w.end_array();
    }
};

template <ArrayFormRecord T>
struct ArrayFormCodec {
    using type = T;
    static void write(JsonWriter& w, const T& v) {
        w.begin_array();
        for (const FieldDesc& f : shape_of<T>().fields) {
            w.element();
            f.write(w, &v);
        }
        w.end_array();
    }
};

}  // namespace quarrow::records
