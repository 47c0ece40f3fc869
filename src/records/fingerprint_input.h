#pragma once
// What a fingerprint input needs to declare itself: a list made while it is hashed (Prepared), and
// the array form. fingerprint_of, the one door through which every fingerprint is taken, and the
// writers of these two are in fingerprint.h.

#include <cstddef>
#include <functional>
#include <span>

#include "records/record_forms.h"

namespace quarrow::records {

// A list of items that are made while they are hashed: before the items [begin, end) are
// written, `prepare(begin, end)` fills them in, on the worker that writes them (or on the
// calling thread, one stretch after another, on one thread). A builder of a million units thus
// builds and hashes in one pass, and the digest is still that of the finished list's text.
// `most_writers` bounds the workers that write ahead of the hash. Compact form only.
template <class T>
struct Prepared {
    std::span<const T> items;
    std::function<void(std::size_t begin, std::size_t end)> prepare;
    unsigned most_writers = 3;
};

template <class C>
struct PreparedCodec;

template <class T>
struct DefaultCodecOf<Prepared<T>> {
    using type = PreparedCodec<DefaultCodec<T>>;
};

// An input whose fingerprint is taken over a JSON array rather than an object declares
// `json_array_form = true`: it is written as the array of its fields' values in declaration
// order, and its keys only name the elements for whoever reads the declaration. The header that
// declares such a record includes this one, so that no reader of it sees the object form.
template <class T>
concept ArrayFormRecord = PlainRecord<T> && requires { requires T::json_array_form; };

template <ArrayFormRecord T>
struct ArrayFormCodec;

template <ArrayFormRecord T>
struct DefaultCodecOf<T> {
    using type = ArrayFormCodec<T>;
};

}  // namespace quarrow::records
