// libFuzzer target for the JSON reader. Besides "no crash, no sanitizer report" it
// checks cheap invariants: a failed parse leaves a sentinel value untouched, a successful parse
// gives a tree no deeper than 32 levels, and every accessor can be walked over the result.
#include "support/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

void check(bool condition) {
    if (!condition) std::abort();
}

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value = makeSentinel();
    if (!parseJson(text, value)) {
        check(isSentinel(value));
        return 0;
    }
    check(walk(value) <= 32);
    // Parsing is deterministic: a second parse of the same bytes gives the same shape.
    JsonValue again;
    check(parseJson(text, again));
    check(again.kind == value.kind && again.count() == value.count() &&
          again.members.size() == value.members.size() && again.text == value.text);
    return 0;
}
