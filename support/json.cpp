// JSON reader. Recursive descent over one cursor; recursion bounded by kMaxDepth.
#include "support/json.h"
#include "support/utf8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr int kMaxDepth = 32;

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;

    bool atEnd() const noexcept { return pos >= text.size(); }
    char peek() const noexcept { return text[pos]; }
    std::size_t left() const noexcept { return text.size() - pos; }
    bool startsWith(std::string_view word) const noexcept { return text.substr(pos, word.size()) == word; }
    void skipWhite() noexcept {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
            ++pos;
        }
    }
};

bool parseValue(Cursor& cur, JsonValue& out);

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads four hexadecimal digits at the cursor into `value`.
bool readHex4(Cursor& cur, unsigned& value) noexcept {
    if (cur.left() < 4) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(cur.text[cur.pos + static_cast<std::size_t>(i)]);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    cur.pos += 4;
    value = v;
    return true;
}

// String rule: the cursor must be on a double quote.
bool parseString(Cursor& cur, std::string& out) {
    if (cur.atEnd() || cur.peek() != '"') return false;
    ++cur.pos;
    std::string result;
    for (;;) {
        if (cur.atEnd()) return false;
        const char c = cur.text[cur.pos++];
        if (c == '"') break;
        if (c != '\\') {
            result += c;
            continue;
        }
        if (cur.atEnd()) return false;
        const char e = cur.text[cur.pos++];
        switch (e) {
        case '"':
        case '/':
        case '\\':
            result += e;
            break;
        case 'b':
            result += '\x08';
            break;
        case 'f':
            result += '\x0C';
            break;
        case 'n':
            result += '\x0A';
            break;
        case 'r':
            result += '\x0D';
            break;
        case 't':
            result += '\x09';
            break;
        case 'u': {
            unsigned u = 0;
            if (!readHex4(cur, u)) return false;
            if (u >= 0xD800 && u <= 0xDBFF && cur.left() >= 2 && cur.text[cur.pos] == '\\' &&
                cur.text[cur.pos + 1] == 'u') {
                cur.pos += 2;
                unsigned low = 0;
                if (!readHex4(cur, low)) return false;
                // The low half is not range-checked; unsigned arithmetic keeps the
                // formula's result for any L, and appendUtf8 encodes it for its size.
                utf8::append(result, 0x10000u + (u - 0xD800u) * 1024u + (low - 0xDC00u));
            } else {
                utf8::append(result, u);
            }
            break;
        }
        default:
            return false;
        }
    }
    out = std::move(result);
    return true;
}

bool isNumberByte(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.' || c == '_' || c == '(' || c == ')';
}

bool isCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number rule: strtod at the cursor. strtod needs a terminated string, so it runs on a copy of the
// longest run of bytes it could possibly consume (C-locale white space, then signs, digits, letters,
// '.', '_' and parentheses); that gives the same consumed length as on the whole text.
bool parseNumber(Cursor& cur, JsonValue& out) {
    std::size_t end = cur.pos;
    while (end < cur.text.size() && isCSpace(cur.text[end])) ++end;
    while (end < cur.text.size() && isNumberByte(cur.text[end])) ++end;
    const std::string token(cur.text.substr(cur.pos, end - cur.pos));
    char* stop = nullptr;
    const double value = std::strtod(token.c_str(), &stop);
    const std::size_t consumed = static_cast<std::size_t>(stop - token.c_str());
    if (consumed == 0) return false;
    out.kind = JsonValue::Kind::Number;
    out.number = value;
    cur.pos += consumed;
    return true;
}

bool parseObject(Cursor& cur, JsonValue& out) {
    ++cur.pos; // '{'
    out.kind = JsonValue::Kind::Object;
    cur.skipWhite();
    if (!cur.atEnd() && cur.peek() == '}') {
        ++cur.pos;
        return true;
    }
    std::string key;
    if (!parseString(cur, key)) return false;
    for (;;) {
        cur.skipWhite();
        if (cur.atEnd() || cur.peek() != ':') return false;
        ++cur.pos;
        JsonValue value;
        if (!parseValue(cur, value)) return false;
        out.members.insert_or_assign(std::move(key), std::move(value));
        cur.skipWhite();
        if (cur.atEnd()) return false;
        const char c = cur.text[cur.pos++];
        if (c == '}') return true;
        if (c != ',') return false;
        cur.skipWhite();
        key.clear();
        if (!parseString(cur, key)) return false;
    }
}

bool parseArray(Cursor& cur, JsonValue& out) {
    ++cur.pos; // '['
    out.kind = JsonValue::Kind::Array;
    cur.skipWhite();
    if (!cur.atEnd() && cur.peek() == ']') {
        ++cur.pos;
        return true;
    }
    for (;;) {
        JsonValue value;
        if (!parseValue(cur, value)) return false;
        out.items.push_back(std::move(value));
        cur.skipWhite();
        if (cur.atEnd()) return false;
        const char c = cur.text[cur.pos++];
        if (c == ']') return true;
        if (c != ',') return false;
    }
}

bool parseValue(Cursor& cur, JsonValue& out) {
    if (++cur.depth > kMaxDepth) return false;
    cur.skipWhite();
    if (cur.atEnd()) return false;
    bool ok = false;
    switch (cur.peek()) {
    case '{':
        ok = parseObject(cur, out);
        break;
    case '[':
        ok = parseArray(cur, out);
        break;
    case '"':
        out.kind = JsonValue::Kind::String;
        ok = parseString(cur, out.text);
        break;
    default:
        if (cur.startsWith("true")) {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            cur.pos += 4;
            ok = true;
        } else if (cur.startsWith("false")) {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = false;
            cur.pos += 5;
            ok = true;
        } else if (cur.startsWith("null")) {
            out.kind = JsonValue::Kind::Null;
            cur.pos += 4;
            ok = true;
        } else {
            ok = parseNumber(cur, out);
        }
        break;
    }
    --cur.depth;
    return ok;
}

} // namespace

const JsonValue& jsonNull() noexcept {
    static const JsonValue null;
    return null;
}

bool parseJson(std::string_view text, JsonValue& out) noexcept {
    try {
        Cursor cur{text};
        JsonValue root;
        if (!parseValue(cur, root)) return false;
        cur.skipWhite(); // what follows the root is not examined
        out = std::move(root);
        return true;
    } catch (...) { // out of memory: a failure like any other, `out` untouched
        return false;
    }
}

const JsonValue& JsonValue::member(std::string_view key) const noexcept {
    if (kind != Kind::Object) return jsonNull();
    const auto it = members.find(key);
    return it == members.end() ? jsonNull() : it->second;
}

const JsonValue& JsonValue::item(std::size_t index) const noexcept {
    if (kind != Kind::Array || index >= items.size()) return jsonNull();
    return items[index];
}

std::size_t JsonValue::count() const noexcept {
    return kind == Kind::Array ? items.size() : 0;
}

std::string JsonValue::asString(std::string_view def) const {
    switch (kind) {
    case Kind::String:
        return text;
    case Kind::Number: {
        char small[64];
        const int n = std::snprintf(small, sizeof small, "%.0f", number);
        if (n < 0) return std::string(def);
        if (static_cast<std::size_t>(n) < sizeof small)
            return std::string(small, static_cast<std::size_t>(n));
        std::string big(static_cast<std::size_t>(n) + 1, '\0'); // up to ~310 digits for 1e308
        std::snprintf(big.data(), big.size(), "%.0f", number);
        big.resize(static_cast<std::size_t>(n));
        return big;
    }
    case Kind::Bool:
        return boolean ? "true" : "false";
    default:
        return std::string(def);
    }
}

std::int64_t JsonValue::asInt64(std::int64_t def) const noexcept {
    switch (kind) {
    case Kind::Number: {
        // A plain cast is undefined outside the int64 range; saturate there and give 0 for NaN.
        if (std::isnan(number)) return 0;
        if (number >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(number);
    }
    case Kind::String:
        if (text.empty()) return def;
        return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
    default:
        return def;
    }
}

bool JsonValue::asBool(bool def) const noexcept {
    switch (kind) {
    case Kind::Bool:
        return boolean;
    case Kind::Number:
        return number != 0.0; // NaN compares unequal: true
    case Kind::String:
        return text == "true" || text == "1";
    default:
        return def;
    }
}
