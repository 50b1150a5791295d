// JSON reader: parses a whole in-memory UTF-8 document into a tree of JsonValue,
// with forgiving accessors that take caller-given defaults. Portable (no <windows.h>).
//
// Numbers are read with the C library's strtod and formatted with "%.0f"; the program keeps the
// default "C" locale (it never calls setlocale), so the decimal point is '.'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Kind : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    // Every payload is present; `kind` says which one is meaningful, the others stay empty.
    Kind kind = Kind::Null;
    bool boolean = false;                                  // Bool
    double number = 0.0;                                   // Number
    std::string text;                                      // String (UTF-8, escapes resolved)
    std::vector<JsonValue> items;                          // Array, in document order
    std::map<std::string, JsonValue, std::less<>> members; // Object, sorted byte-wise by key

    // The member `key` of an Object; otherwise (other kinds, missing key) the shared Null.
    const JsonValue& member(std::string_view key) const noexcept;
    // Element `index` of an Array with more than `index` elements; otherwise the shared Null.
    const JsonValue& item(std::size_t index) const noexcept;
    // Element count of an Array; every other kind has 0 elements.
    std::size_t count() const noexcept;

    // String: its text. Number: "%.0f" (2.0 gives "2"). Bool: "true"/"false". Others: `def`.
    std::string asString(std::string_view def = {}) const;
    // Number: truncated toward zero (NaN gives 0, values beyond the int64 range saturate).
    // Non-empty String: its leading base-10 integer as strtoll reads it (no digits gives 0).
    // Empty String, Bool, Null, Array, Object: `def`.
    std::int64_t asInt64(std::int64_t def = 0) const noexcept;
    // Bool: its value. Number: true unless exactly zero (NaN is true).
    // String: true only for exactly "true" or "1". Null, Array, Object: `def`.
    bool asBool(bool def = false) const noexcept;

    bool isNull() const noexcept { return kind == Kind::Null; }
};

using JsonKind = JsonValue::Kind;

// The one shared, immutable Null that failed lookups return.
const JsonValue& jsonNull() noexcept;

// Parses the whole of `text`. On success replaces `out` with the root and returns true; on any
// failure returns false and leaves `out` exactly as it was. Bytes after the root value are not
// examined. Nesting deeper than 32 levels fails. Never throws.
[[nodiscard]] bool parseJson(std::string_view text, JsonValue& out) noexcept;
