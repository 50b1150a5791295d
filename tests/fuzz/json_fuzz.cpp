// libFuzzer target for the JSON reader. Besides "no crash, no sanitizer report" it
// checks cheap invariants: a failed parse leaves a sentinel value untouched, a successful parse
// gives a tree no deeper than 32 levels, every accessor can be walked over the result, and bytes
// after the root value change nothing.
#include "fuzz_support.h"
#include "support/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

JsonValue makeSentinel() {
    JsonValue s;
    s.kind = JsonValue::Kind::String;
    s.text = "sentinel";
    s.number = 3.5;
    s.boolean = true;
    s.items.resize(1);
    s.members["m"].kind = JsonValue::Kind::Bool;
    return s;
}

bool isSentinel(const JsonValue& v) {
    return v.kind == JsonValue::Kind::String && v.text == "sentinel" && v.number == 3.5 && v.boolean &&
           v.items.size() == 1 && v.items[0].kind == JsonValue::Kind::Null && v.members.size() == 1 &&
           v.members.begin()->first == "m" && v.members.begin()->second.kind == JsonValue::Kind::Bool;
}

using fuzzsupport::check;

// Walks the tree with every accessor; returns the depth of `v` (1 for a leaf).
int walk(const JsonValue& v) {
    volatile std::size_t sink = v.asString("d").size();
    (void)v.asInt64(7);
    (void)v.asBool(true);
    (void)sink;
    check(v.count() == (v.kind == JsonValue::Kind::Array ? v.items.size() : 0));
    check(v.item(v.count()).isNull());
    check(&v.member("\x01no such key") == &jsonNull() || v.kind == JsonValue::Kind::Object);
    if (v.kind != JsonValue::Kind::Object) check(&v.member("") == &jsonNull());
    if (v.kind != JsonValue::Kind::Array) check(&v.item(0) == &jsonNull());
    if (v.kind != JsonValue::Kind::String) check(v.text.empty());
    int deepest = 0;
    for (std::size_t i = 0; i < v.count(); ++i) {
        const int d = walk(v.item(i));
        if (d > deepest) deepest = d;
    }
    for (const auto& [key, child] : v.members) {
        check(&v.member(key) == &child);
        const int d = walk(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

bool sameTree(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text) return false;
    // NaN is a number too ("nan" reads as one): compare the bits it was read as.
    if (std::memcmp(&a.number, &b.number, sizeof a.number) != 0) return false;
    if (a.items.size() != b.items.size() || a.members.size() != b.members.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!sameTree(a.items[i], b.items[i])) return false;
    auto x = a.members.begin();
    for (auto y = b.members.begin(); y != b.members.end(); ++x, ++y)
        if (x->first != y->first || !sameTree(x->second, y->second)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value = makeSentinel();
    if (!parseJson(text, value)) {
        check(isSentinel(value));
        return 0;
    }
    check(walk(value) <= 32);
    // Parsing is deterministic: a second parse of the same bytes gives the same tree.
    JsonValue again;
    check(parseJson(text, again));
    check(sameTree(again, value));
    // What follows the root is not examined: a blank and more bytes read the same.
    JsonValue longer;
    check(parseJson(std::string(text) + " ]}\"x", longer));
    check(sameTree(longer, value));
    return 0;
}
