#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrow::platform {

// A parsed JSON value: the arguments of commands, and the content that a tagged record holds while
// its tag is sought. Integers stay distinct from floats (non-negative integers as u64, negative
// ones as i64), because the readers' messages tell them apart. 16 bytes a node; strings, arrays
// and objects live on the heap. Destruction never recurses, however deep the tree.
class JsonValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;
    using Array = std::vector<JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() noexcept : kind_(Kind::Null), u_(0) {}
    static JsonValue null() { return JsonValue(); }
    static JsonValue boolean(bool b);
    static JsonValue u64(std::uint64_t v);
    static JsonValue i64(std::int64_t v);
    static JsonValue f64(double v);
    static JsonValue string(std::string s);
    static JsonValue array(Array items = {});
    static JsonValue object(Object members = {});

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept : kind_(other.kind_), u_(other.u_) {
        other.kind_ = Kind::Null;
        other.u_ = 0;
    }
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool as_bool() const { return b_; }
    std::uint64_t as_u64() const { return u_; }
    std::int64_t as_i64() const { return i_; }
    double as_f64() const { return f_; }
    const std::string& as_string() const { return *s_; }
    std::string& as_string() { return *s_; }
    const Array& as_array() const { return *a_; }
    Array& as_array() { return *a_; }
    const Object& as_object() const { return *o_; }
    Object& as_object() { return *o_; }

    // Member look-up in an object (the last member of that key); nullptr when absent or not an object.
    const JsonValue* find(std::string_view key) const;

    // Sorts an object's members by the bytes of their keys, keeping the last of repeated keys,
    // as a parsed value holds them. Each key that was repeated is added once to `repeated`, when
    // given, in byte order.
    void sort_members_keep_last(std::vector<std::string>* repeated = nullptr);

    // The {found} text of the readers' messages: "null", "boolean `true`", "integer `5`",
    // "floating point `1.5`", "string \"…\"", "sequence", "map".
    std::string unexpected() const;

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    void release() noexcept;
    void release_at(int depth) noexcept;
    void release_iteratively() noexcept;

    Kind kind_;
    union {
        bool b_;
        std::uint64_t u_;
        std::int64_t i_;
        double f_;
        std::string* s_;
        Array* a_;
        Object* o_;
    };
};

}  // namespace quarrow::platform
