/*
 * Holds one JSON value as a kind tag plus a payload whose members share storage, and manages the
 * heap memory behind strings, arrays and objects. The tag decides which payload member may be
 * read, so construction, copy, move and release keep the two in step. Each heap payload has one
 * owner: copying duplicates the whole tree, moving hands the pointer over and leaves null behind.
 * Objects are plain member lists that may hold repeated keys until sort_members_keep_last orders
 * them and drops the earlier ones.
 */
#include "platform/json/json_value.h"

#include <algorithm>

#include "platform/json/json_error.h"

namespace quarrow::platform {

JsonValue JsonValue::boolean(bool b) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.b_ = b;
    return v;
}
JsonValue JsonValue::u64(std::uint64_t x) {
    JsonValue v;
    v.kind_ = Kind::U64;
    v.u_ = x;
    return v;
}
JsonValue JsonValue::i64(std::int64_t x) {
    JsonValue v;
    v.kind_ = Kind::I64;
    v.i_ = x;
    return v;
}
JsonValue JsonValue::f64(double x) {
    JsonValue v;
    v.kind_ = Kind::F64;
    v.f_ = x;
    return v;
}
JsonValue JsonValue::string(std::string s) {
    JsonValue v;
    // The allocation comes before the tag, so if it throws, v is not yet marked as owning a string
    // and its destructor deletes nothing. array and object keep the same order.
    v.s_ = new std::string(std::move(s));
    v.kind_ = Kind::String;
    return v;
}
JsonValue JsonValue::array(Array items) {
    JsonValue v;
    v.a_ = new Array(std::move(items));
    v.kind_ = Kind::Array;
    return v;
}
// Members stay in the order given, repeats included; nothing is sorted here.
JsonValue JsonValue::object(Object members) {
    JsonValue v;
    v.o_ = new Object(std::move(members));
    v.kind_ = Kind::Object;
    return v;
}

JsonValue::JsonValue(const JsonValue& other) : kind_(Kind::Null), u_(0) {
    switch (other.kind_) {
        case Kind::String:
            s_ = new std::string(*other.s_);
            break;
        case Kind::Array:
            // Copying the vector runs this constructor for each element, so the copy is deep and
            // recurses once per nesting level.
            a_ = new Array(*other.a_);
            break;
        case Kind::Object:
            o_ = new Object(*other.o_);
            break;
        default:
            u_ = other.u_;
            break;
    }
    kind_ = other.kind_;
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) {
        // The copy is finished before the old content is released, so a failed allocation leaves
        // this value unchanged, and other may be a part of this value's own tree.
        JsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        release();
        kind_ = other.kind_;
        // u_ carries the payload of whatever kind is held, pointers included. Resetting other to
        // null then stops its destructor from deleting what now belongs here.
        u_ = other.u_;
        other.kind_ = Kind::Null;
        other.u_ = 0;
    }
    return *this;
}

JsonValue::~JsonValue() { release(); }

namespace {
// Below this depth children are released by plain recursion, which is cheapest; deeper trees
// (only ever built by hand: parsing stops at 128 levels) go through an explicit stack.
constexpr int kRecursiveReleaseDepth = 160;
}  // namespace

void JsonValue::release() noexcept { release_at(0); }

void JsonValue::release_at(int depth) noexcept {
    switch (kind_) {
        case Kind::String:
            delete s_;
            break;
        case Kind::Array:
            if (depth < kRecursiveReleaseDepth) {
                // Children are emptied here with their depth passed on. Left to the vector's
                // destructor, each would start again at depth 0 and the limit would never be
                // reached; as it is, that destructor finds only nulls.
                for (JsonValue& child : *a_) child.release_at(depth + 1);
                delete a_;
            } else {
                release_iteratively();
            }
            break;
        case Kind::Object:
            if (depth < kRecursiveReleaseDepth) {
                for (Member& child : *o_) child.second.release_at(depth + 1);
                delete o_;
            } else {
                release_iteratively();
            }
            break;
        default:
            break;
    }
    kind_ = Kind::Null;
    u_ = 0;
}

void JsonValue::release_iteratively() noexcept {
    // Children are detached onto an explicit stack so that a deep tree never deepens the call
    // stack.
    std::vector<JsonValue> pending;
    // Moves out just the child arrays and objects, the ones that can nest further. Scalars and
    // strings stay and go with the container, whose delete therefore never recurses.
    auto detach = [&pending](JsonValue& v) {
        if (v.kind_ == Kind::Array) {
            for (JsonValue& child : *v.a_)
                if (child.kind_ == Kind::Array || child.kind_ == Kind::Object) pending.push_back(std::move(child));
            delete v.a_;
        } else if (v.kind_ == Kind::Object) {
            for (Member& child : *v.o_)
                if (child.second.kind_ == Kind::Array || child.second.kind_ == Kind::Object)
                    pending.push_back(std::move(child.second));
            delete v.o_;
        }
        v.kind_ = Kind::Null;
        v.u_ = 0;
    };
    detach(*this);
    while (!pending.empty()) {
        // Taken off the stack before detach runs, because detach pushes onto pending and may
        // reallocate it under a reference.
        JsonValue v = std::move(pending.back());
        pending.pop_back();
        detach(v);
    }
}

// Returns null for a non-object as well as for a missing key. The scan runs to the end so that the
// last of a repeated key wins, sorted or not.
const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind_ != Kind::Object) return nullptr;
    const JsonValue* found = nullptr;
    for (const Member& m : *o_)
        if (m.first == key) found = &m.second;
    return found;
}

void JsonValue::sort_members_keep_last(std::vector<std::string>* repeated) {
    if (kind_ != Kind::Object) return;
    Object& members = *o_;
    if (members.size() <= 32) {
        // Small objects, which are nearly all of them: a stable insertion sort in place, then the
        // last of each run of equal keys kept, without allocating.
        for (std::size_t i = 1; i < members.size(); ++i) {
            // The strict comparison never swaps equal keys, so they keep their given order and the
            // last one stays last.
            for (std::size_t j = i; j > 0 && members[j].first < members[j - 1].first; --j)
                std::swap(members[j], members[j - 1]);
        }
    } else {
        // Order by key, then by position, so that of equal keys the last given stays last.
        std::vector<std::size_t> order(members.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
            const int c = members[a].first.compare(members[b].first);
            // std::sort is not stable, so the index breaks ties between equal keys.
            return c != 0 ? c < 0 : a < b;
        });
        Object sorted;
        sorted.reserve(members.size());
        for (std::size_t k : order) sorted.push_back(std::move(members[k]));
        members = std::move(sorted);
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Equal keys are now adjacent, and all but the last of a run are skipped. Keys a, b, a
        // sort to a, a, b: the first a is skipped, the second moves to slot 0, b to slot 1, and
        // the size becomes 2.
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
            // Checking the last name alone is enough, since a run is contiguous: a key given three
            // times is listed once. Names are appended to what the list already holds.
            if (repeated != nullptr && (repeated->empty() || repeated->back() != members[i].first))
                repeated->push_back(members[i].first);
            continue;
        }
        // The test avoids moving a member onto itself when nothing has been dropped yet.
        if (out != i) members[out] = std::move(members[i]);
        ++out;
    }
    members.resize(out);
}

std::string JsonValue::unexpected() const {
    switch (kind_) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return json_msg::found_bool(b_);
        case Kind::U64:
            return json_msg::found_u64(u_);
        case Kind::I64:
            return json_msg::found_i64(i_);
        case Kind::F64:
            return json_msg::found_f64(f_);
        case Kind::String:
            return json_msg::found_string(*s_);
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    return "null";
}

// Kinds must match first, so the integer 1 and the double 1.0 differ. Objects compare member by
// member in stored order, so the same members in another order are unequal unless both sides were
// sorted.
bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case JsonValue::Kind::Null:
            return true;
        case JsonValue::Kind::Bool:
            return a.b_ == b.b_;
        case JsonValue::Kind::U64:
            return a.u_ == b.u_;
        case JsonValue::Kind::I64:
            return a.i_ == b.i_;
        case JsonValue::Kind::F64:
            return a.f_ == b.f_;
        case JsonValue::Kind::String:
            return *a.s_ == *b.s_;
        case JsonValue::Kind::Array:
            return *a.a_ == *b.a_;
        case JsonValue::Kind::Object:
            return *a.o_ == *b.o_;
    }
    return false;
}

}  // namespace quarrow::platform
