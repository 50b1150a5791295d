// JSON reader: the documented edge cases, tables of malformed and valid documents,
// the depth limit and the accessors.
#include "support/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using Kind = JsonValue::Kind;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and does not compile in a
// function that returns one. After a failed parse the value is still the default Null, so the
// caller's checks go on without a crash.
JsonValue parsed(std::string_view text) {
    JsonValue v;
    EXPECT_TRUE(parseJson(text, v)) << "should parse: " << text;
    return v;
}

// Repeats one opening and one closing character around inner: nested(2, '[', ']', "1") gives
// [[1]]. Without inner, the innermost container is empty.
std::string nested(int levels, char open, char close, std::string_view inner = {}) {
    return std::string(static_cast<std::size_t>(levels), open) + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), close);
}

// A value that a failed parse must leave exactly as it was.
JsonValue sentinel() {
    // Every field gets a value other than its default, in a mixture that no parse gives: an object
    // that also holds text, a number and items. Whatever field a failing parse touches,
    // sameAsSentinel can notice it.
    JsonValue s;
    s.kind = Kind::Object;
    s.boolean = true;
    s.number = 17.25;
    s.text = "sentinel";
    s.items.resize(2);
    s.items[1].kind = Kind::String;
    s.items[1].text = "kept";
    s.members["k"].kind = Kind::Number;
    s.members["k"].number = 9;
    return s;
}

// Comparing 17.25 with == is exact, since the number has an exact binary form. The size test
// stands before items[1] so that a shortened vector is never read past its end. Change this
// together with sentinel().
bool sameAsSentinel(const JsonValue& v) {
    return v.kind == Kind::Object && v.boolean && v.number == 17.25 && v.text == "sentinel" &&
           v.items.size() == 2 && v.items[1].kind == Kind::String && v.items[1].text == "kept" &&
           v.members.size() == 1 && v.members.at("k").kind == Kind::Number && v.members.at("k").number == 9;
}

} // namespace

// ---- Data model ----

TEST(JsonValue, DefaultIsNullWithEmptyPayloads) {
    JsonValue v;
    EXPECT_EQ(v.kind, Kind::Null);
    EXPECT_FALSE(v.boolean);
    EXPECT_EQ(v.number, 0.0);
    EXPECT_TRUE(v.text.empty());
    EXPECT_TRUE(v.items.empty());
    EXPECT_TRUE(v.members.empty());
    // The numbers and the size of the enum are fixed: reordering the kinds, or giving them a
    // smaller underlying type, fails here.
    EXPECT_EQ(static_cast<int>(Kind::Null), 0);
    EXPECT_EQ(static_cast<int>(Kind::Bool), 1);
    EXPECT_EQ(static_cast<int>(Kind::Number), 2);
    EXPECT_EQ(static_cast<int>(Kind::String), 3);
    EXPECT_EQ(static_cast<int>(Kind::Array), 4);
    EXPECT_EQ(static_cast<int>(Kind::Object), 5);
    EXPECT_EQ(sizeof(Kind), 4u);
}

TEST(JsonValue, CopiesAreDeep) {
    JsonValue a = parsed(R"({"list":[1,{"x":"y"}]})");
    JsonValue b = a;
    // Changes a text three levels down in the copy. If the two values shared any container on the
    // way, the original would change too.
    b.members["list"].items[1].members["x"].text = "changed";
    EXPECT_EQ(a.member("list").item(1).member("x").asString(), "y");
    EXPECT_EQ(b.member("list").item(1).member("x").asString(), "changed");
}

TEST(JsonValue, MembersSortedByteWiseShorterPrefixFirst) {
    JsonValue v = parsed(R"({"b":1,"ab":2,"a":3,"\u00e9":4,"B":5,"":6,"a\u0000":7})");
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.members) keys.push_back(k);
    // Byte-wise: "" < "B" (0x42) < "a" < "a\0" < "ab" < "b" < "\xC3\xA9" (bytes from 0x80 up sort last).
    const std::vector<std::string> expected{"", "B", "a", std::string("a\0", 2), "ab", "b", "\xC3\xA9"};
    EXPECT_EQ(keys, expected);
}

// The later value replaces the earlier one whole. In the second document "a" is first an array and
// then a string, and none of the three items may remain.
TEST(JsonValue, RepeatedKeyLastWins) {
    JsonValue v = parsed(R"({"a":1,"a":2})");
    ASSERT_EQ(v.kind, Kind::Object);
    EXPECT_EQ(v.members.size(), 1u);
    EXPECT_EQ(v.member("a").kind, Kind::Number);
    EXPECT_EQ(v.member("a").number, 2.0);
    JsonValue w = parsed(R"({"a":[1,2,3],"b":0,"a":"s"})");
    EXPECT_EQ(w.members.size(), 2u);
    EXPECT_EQ(w.member("a").kind, Kind::String);
    EXPECT_TRUE(w.member("a").items.empty());
}

// ---- Documented edge cases ----

TEST(JsonParse, EmptyContainersWithAnyWhiteSpace) {
    for (const char* text : {"{}", "{ }", "{\t\r\n }", " \n{}\n ", "[]", "[ ]", "[\r\n\t]", "\t[ \n ]\r"}) {
        JsonValue v = parsed(text);
        // The kind expected is read off the text itself, so a row can be added without naming its
        // kind.
        const bool object = std::string_view(text).find('{') != std::string_view::npos;
        EXPECT_EQ(v.kind, object ? Kind::Object : Kind::Array) << text;
        EXPECT_TRUE(v.members.empty());
        EXPECT_TRUE(v.items.empty());
        // Zero for the objects as well, because count() counts array items only.
        EXPECT_EQ(v.count(), 0u);
    }
}

TEST(JsonParse, TrailingCommasMissingColonMissingComma) {
    for (const char* text : {R"({"a":1,})", "[1,]", R"({"a" 1})", "[1 2]"}) {
        // A fresh sentinel for each text, so that one failure cannot spoil the check of the next.
        JsonValue v = sentinel();
        EXPECT_FALSE(parseJson(text, v)) << text;
        EXPECT_TRUE(sameAsSentinel(v)) << text;
    }
}

// The limit is inclusive: an outermost container is level 1, and level 32 is still accepted.
TEST(JsonParse, ThirtyTwoLevelsParseThirtyThreeFail) {
    JsonValue v;
    ASSERT_TRUE(parseJson(nested(32, '[', ']'), v));
    const JsonValue* p = &v;
    // Thirty-one steps lead from level 1 to level 32. The ASSERTs stop the walk as soon as a level
    // is missing, and the innermost array must be empty.
    for (int i = 1; i < 32; ++i) {
        ASSERT_EQ(p->kind, Kind::Array);
        ASSERT_EQ(p->count(), 1u);
        p = &p->item(0);
    }
    EXPECT_EQ(p->kind, Kind::Array);
    EXPECT_EQ(p->count(), 0u);

    JsonValue w = sentinel();
    EXPECT_FALSE(parseJson(nested(33, '[', ']'), w));
    EXPECT_TRUE(sameAsSentinel(w));
}

// The limit counts values, not brackets: a scalar takes a level of its own below the containers
// around it.
TEST(JsonParse, DepthCountsScalarsAndObjectsToo) {
    JsonValue v;
    // 31 arrays around a scalar: the scalar is level 32 and parses; one more array is too deep.
    EXPECT_TRUE(parseJson(nested(31, '[', ']', "1"), v));
    // Thirty-two arrays are allowed by themselves, but the scalar inside them would be level 33.
    EXPECT_FALSE(parseJson(nested(32, '[', ']', "1"), v));
    EXPECT_FALSE(parseJson(nested(32, '[', ']', "\"s\""), v));
    EXPECT_FALSE(parseJson(nested(32, '[', ']', "null"), v));
    // Objects {"a":{"a":...{}}}: 32 parse, 33 fail.
    const auto objects = [](int n) {
        std::string s;
        // Only n - 1 wrappers, since the innermost {} is a level itself: n = 3 gives
        // {"a":{"a":{}}}.
        for (int i = 1; i < n; ++i) s += "{\"a\":";
        s += "{}";
        return s + std::string(static_cast<std::size_t>(n - 1), '}');
    };
    EXPECT_TRUE(parseJson(objects(32), v));
    EXPECT_FALSE(parseJson(objects(33), v));
    // Arrays and objects alternating: [{"k":[{"k":...}]}], 32 and 33 levels.
    const auto mixed = [](int n) {
        std::string open, close;
        for (int i = 0; i < n; ++i) {
            // Even positions open an array and odd ones an object. Each closer goes in front of
            // the earlier ones, so that the innermost container is closed first.
            if (i % 2 == 0) {
                open += "[";
                close = "]" + close;
            } else {
                open += "{\"k\":";
                close = "}" + close;
            }
        }
        // The innermost container is left empty: drop its opening "{"k":" or "[" content.
        if (n % 2 == 0) open.resize(open.size() - 4); // ends in {"k": -> {
        return open + close;
    };
    EXPECT_TRUE(parseJson(mixed(32), v)) << mixed(32);
    EXPECT_FALSE(parseJson(mixed(33), v)) << mixed(33);
    EXPECT_TRUE(parseJson(mixed(31), v)) << mixed(31);
}

TEST(JsonParse, HundredThousandNestedBracketsFailCleanly) {
    // The depth limit bounds the recursion: this must not exhaust the 2 MiB Windows stack.
    JsonValue v = sentinel();
    // One sentinel serves all four calls. Each must fail and leave it alone, so the final check
    // covers them together.
    EXPECT_FALSE(parseJson(nested(100000, '[', ']'), v));
    EXPECT_TRUE(sameAsSentinel(v));
    EXPECT_FALSE(parseJson(std::string(100000, '['), v));
    // This one fails at once, since the second '{' stands where a key must be a string. The text
    // built below has proper keys and so really reaches the depth limit.
    EXPECT_FALSE(parseJson(nested(100000, '{', '}'), v));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(parseJson(objects, v));
    EXPECT_TRUE(sameAsSentinel(v));
}

// Parsing succeeds as soon as the first value is complete, whatever follows it. A caller that
// needs the whole text to be one document cannot learn that from the return value.
TEST(JsonParse, TrailingBytesAreNotExamined) {
    JsonValue v = parsed(R"({"a":1} trailing)");
    EXPECT_EQ(v.kind, Kind::Object);
    EXPECT_EQ(v.member("a").number, 1.0);
    EXPECT_EQ(parsed("[1]]]]").count(), 1u);
    EXPECT_EQ(parsed("1 2 3").number, 1.0);
    // The length of 11 is given because a plain literal would end at the NUL, and the bytes after
    // it are part of the test.
    EXPECT_EQ(parsed(std::string("\"x\"\0garbage", 11)).text, "x");
}

TEST(JsonParse, WordsAndNumbersAtTheRoot) {
    // A word is matched by its own letters and the next byte is left unread. Inside a container
    // that byte is then read as the next token, so a wrong one still fails there.
    JsonValue t = parsed("truex");
    EXPECT_EQ(t.kind, Kind::Bool);
    EXPECT_TRUE(t.boolean);
    JsonValue f = parsed("falsey");
    EXPECT_EQ(f.kind, Kind::Bool);
    EXPECT_FALSE(f.boolean);
    JsonValue n = sentinel();
    ASSERT_TRUE(parseJson("nullify", n));
    EXPECT_EQ(n.kind, Kind::Null);
    EXPECT_TRUE(n.members.empty()); // replaced by a fresh Null, not just a changed kind
    EXPECT_TRUE(n.text.empty());

    JsonValue bad = sentinel();
    EXPECT_FALSE(parseJson("nul", bad));
    // Even a word that begins correctly and breaks off must not have changed the output.
    EXPECT_TRUE(sameAsSentinel(bad));

    JsonValue num = parsed("-0.5e1");
    EXPECT_EQ(num.kind, Kind::Number);
    EXPECT_EQ(num.number, -5.0);
}

// Takes strtod itself as the reference, so the forms that JSON does not allow, such as "+1", ".5",
// "0x1p3" or "inf", are expected to parse wherever strtod reads them.
TEST(JsonParse, NumbersReadAsStrtodReadsThem) {
    // Whatever strtod accepts is accepted, with the same value and length.
    for (const char* text : {"0", "-0", "42", "3.25", "+1", ".5", "5.", "1e3", "1E-3", "-12.5e+2", "1e400",
                             "-1e400", "4.9e-324", "00012", "0x1p3", "inf", "-Infinity", "nan"}) {
        JsonValue v;
        char* stop = nullptr;
        const double expected = std::strtod(text, &stop);
        // When strtod finds no number it sets stop back to the start of the text, which tells
        // "nothing read" from a number that happens to be 0.
        const bool strtodReads = stop != text;
        ASSERT_EQ(parseJson(text, v), strtodReads) << text;
        if (!strtodReads) continue;
        EXPECT_EQ(v.kind, Kind::Number) << text;
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v.number)) << text;
        else
            EXPECT_EQ(v.number, expected) << text;
        // Inside an array the cursor must have moved past exactly the consumed bytes.
        JsonValue arr;
        // Wraps only the bytes strtod consumed and puts ",7]" after them. A cursor left one byte
        // short or long would miss the comma, and the parse would fail or lose the 7.
        const std::string inArray = "[" + std::string(text, static_cast<std::size_t>(stop - text)) + ",7]";
        ASSERT_TRUE(parseJson(inArray, arr)) << inArray;
        EXPECT_EQ(arr.count(), 2u);
        EXPECT_EQ(arr.item(1).number, 7.0);
    }
    // None of these has a digit where a number needs one. A sign or a point alone is not a number,
    // and neither is empty or blank text.
    for (const char* text : {"-", "+", ".", "e5", "x", "-x", "", " "}) {
        JsonValue v;
        EXPECT_FALSE(parseJson(text, v)) << text;
    }
}

TEST(JsonParse, NumberStopsWhereStrtodStops) {
    JsonValue v = parsed("[1.5e2]");
    EXPECT_EQ(v.item(0).number, 150.0);
    JsonValue w;
    EXPECT_FALSE(parseJson("[12abc]", w)); // strtod stops at 'a', which is not ',' or ']'
    // The number ends after 1.2, and the second point is neither ',' nor ']'.
    EXPECT_FALSE(parseJson("[1.2.3]", w));
    JsonValue obj = parsed(R"({"n":-7,"m":8e0})");
    EXPECT_EQ(obj.member("n").number, -7.0);
    EXPECT_EQ(obj.member("m").number, 8.0);
}

// Each escape becomes the UTF-8 form of its code point, and hex digits may have either case. A
// surrogate pair is joined first: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600, four
// bytes.
TEST(JsonParse, UnicodeEscapes) {
    EXPECT_EQ(parsed(R"("\u00e9")").text, "\xC3\xA9");
    EXPECT_EQ(parsed(R"("\u00E9")").text, "\xC3\xA9");
    EXPECT_EQ(parsed(R"("\ud83d\ude00")").text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed(R"("\uD83D\uDE00")").text, "\xF0\x9F\x98\x80");
    // A high half on its own is kept, as if it were an ordinary code point, in three bytes. Strict
    // UTF-8 has no such form, so a parsed text can hold bytes that a strict decoder refuses.
    EXPECT_EQ(parsed(R"("\ud800")").text, "\xED\xA0\x80");
    EXPECT_EQ(parsed(R"("\u0041")").text, "A");
    // The NUL is an ordinary byte of the text. It is built by count because the literal "\0" would
    // convert to an empty string.
    EXPECT_EQ(parsed(R"("\u0000")").text, std::string(1, '\0'));
    // Both sides of the step from one byte to two, and on the next line of the step from two bytes
    // to three.
    EXPECT_EQ(parsed(R"("\u007f\u0080")").text, "\x7F\xC2\x80");
    EXPECT_EQ(parsed(R"("\u07ff\u0800")").text, "\xDF\xBF\xE0\xA0\x80");
    EXPECT_EQ(parsed(R"("\ud7ff")").text, "\xED\x9F\xBF");
    EXPECT_EQ(parsed(R"("\udc00")").text, "\xED\xB0\x80"); // lone low half
    EXPECT_EQ(parsed(R"("\uffff")").text, "\xEF\xBF\xBF");
    EXPECT_EQ(parsed(R"("\ud800x")").text, "\xED\xA0\x80x");         // high half, no second escape
    EXPECT_EQ(parsed(R"("\ud800\n")").text, "\xED\xA0\x80\n");       // followed by another escape
    EXPECT_EQ(parsed(R"("\udbff\udfff")").text, "\xF4\x8F\xBF\xBF"); // U+10FFFF
    EXPECT_EQ(parsed(R"("\ud800\udc00")").text, "\xF0\x90\x80\x80"); // U+10000
    // The low half is not range-checked: D800 + 0041 gives 0x10000 + (0x41 - 0xDC00), which wraps
    // below 0x10000 and is encoded for its size like any other value.
    // 0x10000 + 0 * 1024 + (0x0041 - 0xDC00) = 0x2441, three bytes E2 91 81.
    EXPECT_EQ(parsed(R"("\ud800\u0041")").text, "\xE2\x91\x81");
    // The largest: 0x10000 + 0x3FF * 1024 + (0xFFFF - 0xDC00) = 0x111FFF, four bytes.
    EXPECT_EQ(parsed(R"("\udbff\uffff")").text, "\xF4\x91\xBF\xBF");
}

TEST(JsonParse, SimpleEscapesAndRawBytes) {
    EXPECT_EQ(parsed(R"("\"\/\\\b\f\n\r\t")").text, "\"/\\\x08\x0C\x0A\x0D\x09");
    // Control characters and bytes from 0x80 up are kept unchanged.
    const std::string raw = std::string("\"a\x01\x1F\tb\n\xFF\xC3\xA9", 10) + "\"";
    // Cuts off the two quotes: what lies between them must be the text, byte for byte.
    EXPECT_EQ(parsed(raw).text, raw.substr(1, raw.size() - 2));
    EXPECT_EQ(parsed(std::string("\"\0\"", 3)).text, std::string(1, '\0'));
}

TEST(JsonParse, BadEscapeAndUnterminatedStringFail) {
    for (const char* text :
         {R"("\x")", R"("abc)", "\"", R"("\)", R"("\")", R"("\a")", R"("\U00e9")", R"("\ ")"}) {
        JsonValue v = sentinel();
        EXPECT_FALSE(parseJson(text, v)) << text;
        EXPECT_TRUE(sameAsSentinel(v)) << text;
    }
}

// ---- Tables of malformed and valid documents ----

TEST(JsonParse, MalformedDocumentsFailAndLeaveOutputUntouched) {
    const std::vector<std::string> malformed{
        // empty and white space only
        "",
        " ",
        "\t\r\n",
        // unclosed containers
        "{",
        "[",
        "[1",
        "[1,",
        "[1, 2",
        "{\"a\"",
        "{\"a\":",
        "{\"a\":1",
        "{\"a\":1,",
        "[[]",
        "[{}",
        "{\"a\":[}",
        "{\"a\":{}",
        "[[[[[[1]]]]]",
        R"({"a":{"b":{"c":1}})",
        // trailing commas and doubled commas
        "[1,]",
        "[1,,2]",
        "[,1]",
        "[,]",
        R"({"a":1,})",
        R"({,"a":1})",
        R"({"a":1,,"b":2})",
        "{,}",
        // missing colons, wrong separators, wrong closers
        R"({"a" 1})",
        R"({"a"})",
        R"({"a",1})",
        R"({"a"=1})",
        R"({"a"::1})",
        "[1 2]",
        "[1;2]",
        "[1}",
        R"({"a":1])",
        "[\"a\" \"b\"]",
        // keys that are not strings
        "{a:1}",
        "{1:1}",
        "{'a':1}",
        "{null:1}",
        "{\"a\":1,b:2}",
        // values that do not start a value
        "]",
        "}",
        ",",
        ":",
        "[:]",
        "{:1}",
        "'single'",
        "[undefined]",
        "[True]",
        "[NULL]",
        "@",
        "#",
        "/",
        "*",
        "=",
        // words cut short
        "t",
        "tr",
        "tru",
        "f",
        "fa",
        "fal",
        "fals",
        "n",
        "nu",
        "nul",
        "[tru]",
        "[fals]",
        "[nul]",
        R"({"a":tru})",
        "[t,r,u,e]",
        // bad escapes
        R"("\x41")",
        R"("\a")",
        R"("\v")",
        R"("\0")",
        R"("\')",
        R"("\ ")",
        R"("\z")",
        R"("\N")",
        // truncated or non-hex \u sequences
        R"("\u")",
        R"("\u1")",
        R"("\u12")",
        R"("\u123")",
        "\"\\u",
        "\"\\u12",
        R"("\u12g4")",
        R"("\uzzzz")",
        R"("\u-123")",
        R"("\u 123")",
        R"("\ud83d\u")",
        R"("\ud83d\ude0")",
        R"("\ud83d\ude0x")",
        "\"\\ud83d\\u",
        "\"\\ud83d\\ude00",
        R"("\ud83d\uGGGG")",
        // unterminated strings
        "\"",
        "\"abc",
        "[\"abc]",
        "{\"abc:1}",
        "\"abc\\\"",
        "[\"a\",\"b]",
        // numbers strtod rejects
        "-",
        "+",
        ".",
        "e1",
        "[-]",
        "[.]",
        "[+]",
        "[e]",
    };
    for (const std::string& text : malformed) {
        JsonValue v = sentinel();
        // The brackets in the message make empty and blank texts visible.
        EXPECT_FALSE(parseJson(text, v)) << "should fail: [" << text << "]";
        EXPECT_TRUE(sameAsSentinel(v)) << "output changed for: [" << text << "]";
    }
}

// This holds because the root is an object, which only the very last byte closes. With a number at
// the root it would not: the prefix "1" of "12" is a complete document.
TEST(JsonParse, EveryTruncationOfAValidDocumentFails) {
    const std::string doc =
        R"({"version":"1.2.3","mandatory":false,"size":1048576,"tools":{"a":true,"b":[1,2.5,-3e2]},)"
        R"("notes":"caf\u00e9 \ud83d\ude00 \"q\"","empty":[],"obj":{}})";
    JsonValue whole;
    ASSERT_TRUE(parseJson(doc, whole));
    for (std::size_t n = 0; n < doc.size(); ++n) {
        JsonValue v = sentinel();
        // The view ends early, but the buffer behind it goes on with the rest of the document. The
        // parser must therefore go by the length of the view and not wait for a NUL.
        EXPECT_FALSE(parseJson(std::string_view(doc).substr(0, n), v)) << "prefix of length " << n;
        EXPECT_TRUE(sameAsSentinel(v));
    }
}

// Only success is checked here. The values themselves are covered by the other tests.
TEST(JsonParse, ValidDocumentsParse) {
    const std::vector<std::string> valid{
        "0",
        "-1",
        "true",
        "false",
        "null",
        "\"\"",
        "\"a\"",
        "[]",
        "{}",
        "[null]",
        "[[]]",
        "[{}]",
        "{\"\":0}",
        "[1,2,3]",
        "[ 1 , 2 , 3 ]",
        "{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"}}",
        " \t\r\n{ \"a\" \t:\r\n 1 \n} ",
        "[\"\\u00e9\",\"\\ud83d\\ude00\"]",
        "[1e2,-0.5,3.25E-1]",
        "{\"a\":{\"b\":{\"c\":{\"d\":[[[[\"deep\"]]]]}}}}",
        "[true,false,null,0,\"\",[],{}]",
        // the byte after a word is not examined, so a word may run into the next token
        "[true]",
        "{\"a\":null}",
        "[false ,null ]",
    };
    for (const std::string& text : valid) {
        JsonValue v;
        EXPECT_TRUE(parseJson(text, v)) << text;
    }
    JsonValue v;
    EXPECT_FALSE(parseJson("[truefalse]", v)); // "true", then 'f' where ',' or ']' is expected
}

TEST(JsonParse, LongStringsManyMembersLargeArrays) {
    // A 1 MiB string with every escape kind repeated.
    std::string big = "\"";
    std::string expected;
    // The loop runs until the decoded text reaches 1048576 bytes. Each round adds 13 characters of
    // source and 7 decoded bytes, so the source is nearly twice as long.
    while (expected.size() < (1u << 20)) {
        big += "abc\\n\\u00e9\\\"";
        expected += "abc\n\xC3\xA9\"";
    }
    big += "\"";
    JsonValue s = parsed(big);
    EXPECT_EQ(s.kind, Kind::String);
    EXPECT_EQ(s.text, expected);

    // 5000 members, written in reverse order, come back sorted.
    std::string obj = "{";
    for (int i = 4999; i >= 0; --i) {
        char key[16];
        // Five padded digits make byte order agree with number order. Unpadded, "k10" would sort
        // before "k9" and the walk below would not find the keys in sequence.
        std::snprintf(key, sizeof key, "k%05d", i);
        // Counting down, i is 0 for the last member, which gets no comma. A trailing comma would
        // make the document invalid.
        obj += "\"" + std::string(key) + "\":" + std::to_string(i) + (i ? "," : "");
    }
    obj += "}";
    JsonValue o = parsed(obj);
    ASSERT_EQ(o.members.size(), 5000u);
    int expectedIndex = 0;
    for (const auto& [k, v] : o.members) {
        char key[16];
        std::snprintf(key, sizeof key, "k%05d", expectedIndex);
        EXPECT_EQ(k, key);
        // The fallback of -1 is no index, so a value that was not read as a number cannot pass.
        EXPECT_EQ(v.asInt64(-1), expectedIndex);
        ++expectedIndex;
    }
    EXPECT_EQ(o.member("k04321").asInt64(), 4321);

    // An array of 100000 elements.
    std::string arr = "[";
    for (int i = 0; i < 100000; ++i) arr += std::to_string(i) + ",";
    // Every element was followed by a comma, and the last comma is turned into the closing
    // bracket.
    arr.back() = ']';
    JsonValue a = parsed(arr);
    ASSERT_EQ(a.count(), 100000u);
    EXPECT_EQ(a.item(99999).asInt64(), 99999);
    // One past the last element gives a Null value instead of an error.
    EXPECT_EQ(a.item(100000).kind, Kind::Null);
}

// Reads a realistic document the way a caller would, through chained accessors and with different
// types behind the same kind of flag.
TEST(JsonParse, ManifestLikeDocument) {
    const char* manifest = R"({
        "version": "1.4.0",
        "channel": "stable",
        "mandatory": false,
        "url": "https://example.invalid/Varnhold.exe",
        "sha256": "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
        "size": 4194304,
        "notes": ["Faster \"cleaner\"", "Caf\u00e9 fix"],
        "tools": {"repair": true, "debloat": "1", "bench": 0}
    })";
    JsonValue m = parsed(manifest);
    EXPECT_EQ(m.member("version").asString(), "1.4.0");
    // The fallback is the opposite of the expected answer, so the false can only come from the
    // document.
    EXPECT_FALSE(m.member("mandatory").asBool(true));
    EXPECT_EQ(m.member("size").asInt64(), 4194304);
    EXPECT_EQ(m.member("notes").count(), 2u);
    EXPECT_EQ(m.member("notes").item(1).asString(), "Caf\xC3\xA9 fix");
    EXPECT_TRUE(m.member("tools").member("repair").asBool());
    // The string "1" counts as true, just as the number 0 below counts as false.
    EXPECT_TRUE(m.member("tools").member("debloat").asBool());
    EXPECT_FALSE(m.member("tools").member("bench").asBool(true));
    // No such member: member() gives the shared Null, and asBool then returns its fallback.
    EXPECT_TRUE(m.member("tools").member("missing").asBool(true));
}

// ---- Accessors ----

TEST(JsonAccess, MemberAndItemOnWrongKindsGiveSharedNull) {
    JsonValue arr = parsed("[1,2]");
    JsonValue obj = parsed(R"({"0":1,"a":2})");
    EXPECT_EQ(&arr.member("a"), &jsonNull());
    // The object has a member named "0", but item() looks only at arrays and never at keys.
    EXPECT_EQ(&obj.item(0), &jsonNull());
    EXPECT_EQ(&arr.item(2), &jsonNull());
    // The largest possible index. A bounds check that adds 1 to it would wrap to 0 and let it
    // through.
    EXPECT_EQ(&arr.item(static_cast<std::size_t>(-1)), &jsonNull());
    EXPECT_EQ(&obj.member("missing"), &jsonNull());
    // The parsed value is gone after this statement. The reference stays good because it names the
    // shared Null and not a part of that value.
    EXPECT_EQ(&parsed("\"a\"").member("a"), &jsonNull());
    EXPECT_EQ(&jsonNull().member("x").item(3).member("y"), &jsonNull()); // chains through Null
    EXPECT_EQ(jsonNull().kind, Kind::Null);
    EXPECT_EQ(obj.member("a").number, 2.0);
    EXPECT_EQ(arr.item(1).number, 2.0);
}

TEST(JsonAccess, MembersWithoutAnObjectKindAreIgnored) {
    // member() looks at the kind, not just at the map.
    JsonValue v;
    // Fills the map while the kind stays Null, a state that only code setting the fields by hand
    // produces. The items below are filled in the same way.
    v.members["a"].kind = Kind::Bool;
    EXPECT_EQ(&v.member("a"), &jsonNull());
    v.items.resize(3);
    EXPECT_EQ(v.count(), 0u);
    EXPECT_EQ(&v.item(0), &jsonNull());
}

TEST(JsonAccess, CountIsZeroForEverythingButArrays) {
    EXPECT_EQ(parsed("[1,2,3]").count(), 3u);
    EXPECT_EQ(parsed(R"({"a":1})").count(), 0u);
    EXPECT_EQ(parsed("\"abc\"").count(), 0u);
    EXPECT_EQ(parsed("null").count(), 0u);
    EXPECT_EQ(parsed("7").count(), 0u);
}

// Scalars are written out as text, while containers and null give the fallback. A whole number has
// no decimal point, so 2.0 gives "2".
TEST(JsonAccess, AsString) {
    EXPECT_EQ(parsed("2.0").asString("d"), "2");
    EXPECT_EQ(parsed("42").asString("d"), "42");
    EXPECT_EQ(parsed("-7").asString("d"), "-7");
    EXPECT_EQ(parsed("0").asString("d"), "0");
    // Above the int64 range, whose maximum is about 9.2e18, so the digits cannot come from a
    // conversion to int64. The next line goes further still, to 309 digits.
    EXPECT_EQ(parsed("1e20").asString("d"), "100000000000000000000");
    EXPECT_EQ(parsed("1e308").asString("d").size(), 309u);
    EXPECT_EQ(parsed("true").asString("d"), "true");
    EXPECT_EQ(parsed("false").asString("d"), "false");
    EXPECT_EQ(parsed("\"text\"").asString("d"), "text");
    // An empty string is a value and is returned as such, without the fallback.
    EXPECT_EQ(parsed("\"\"").asString("d"), "");
    EXPECT_EQ(parsed("[1]").asString("d"), "d");
    EXPECT_EQ(parsed("{}").asString("d"), "d");
    EXPECT_EQ(parsed("null").asString("d"), "d");
    EXPECT_EQ(parsed("null").asString(), "");
}

// A string is read like strtoll reads it: leading blanks and a sign are allowed, and reading stops
// at the first character that is no digit. Booleans, null and containers give the fallback.
TEST(JsonAccess, AsInt64) {
    EXPECT_EQ(parsed("\"42abc\"").asInt64(-1), 42);
    // Text without digits gives 0 and not the fallback. Only the empty string below gives the
    // fallback, so a caller cannot tell "abc" from "0".
    EXPECT_EQ(parsed("\"abc\"").asInt64(-1), 0);
    EXPECT_EQ(parsed("\"\"").asInt64(-1), -1);
    EXPECT_EQ(parsed("true").asInt64(-1), -1);
    EXPECT_EQ(parsed("false").asInt64(-1), -1);
    // The fraction is cut off toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(parsed("3.9").asInt64(-1), 3);
    EXPECT_EQ(parsed("-3.9").asInt64(-1), -3);
    EXPECT_EQ(parsed("null").asInt64(-1), -1);
    EXPECT_EQ(parsed("[5]").asInt64(-1), -1);
    EXPECT_EQ(parsed("{}").asInt64(-1), -1);
    EXPECT_EQ(parsed("\"  -17x\"").asInt64(-1), -17);
    EXPECT_EQ(parsed("\"+8\"").asInt64(-1), 8);
    EXPECT_EQ(parsed("\"3.9\"").asInt64(-1), 3);
    EXPECT_EQ(parsed("\"9223372036854775807\"").asInt64(), std::numeric_limits<std::int64_t>::max());
    // Too large for 64 bits: the result stays at the maximum instead of wrapping.
    EXPECT_EQ(parsed("\"99999999999999999999\"").asInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parsed("4294967296").asInt64(), 4294967296LL);
    // Beyond the int64 range the number saturates and NaN gives 0 (a plain cast would be undefined).
    EXPECT_EQ(parsed("1e300").asInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parsed("-1e300").asInt64(), std::numeric_limits<std::int64_t>::min());
    // Set by hand, so that the case does not depend on how strtod reads "nan".
    JsonValue nan;
    nan.kind = Kind::Number;
    nan.number = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan.asInt64(5), 0);
}

// Only the exact strings "1" and "true" are true. Every other string here is false even when the
// fallback is true, with no trimming and no regard for other spellings. Numbers are true unless
// they are 0, and null and containers give the fallback.
TEST(JsonAccess, AsBool) {
    EXPECT_TRUE(parsed("\"1\"").asBool(false));
    EXPECT_TRUE(parsed("\"true\"").asBool(false));
    EXPECT_FALSE(parsed("\"yes\"").asBool(true));
    EXPECT_FALSE(parsed("\"TRUE\"").asBool(true));
    EXPECT_FALSE(parsed("\"\"").asBool(true));
    EXPECT_FALSE(parsed("\" 1\"").asBool(true));
    EXPECT_FALSE(parsed("0").asBool(true));
    EXPECT_FALSE(parsed("-0").asBool(true));
    EXPECT_TRUE(parsed("0.001").asBool(false));
    EXPECT_TRUE(parsed("-2").asBool(false));
    EXPECT_TRUE(parsed("true").asBool(false));
    EXPECT_FALSE(parsed("false").asBool(true));
    EXPECT_TRUE(parsed("null").asBool(true));
    EXPECT_FALSE(parsed("null").asBool(false));
    EXPECT_TRUE(parsed("[]").asBool(true));
    EXPECT_FALSE(parsed("{}").asBool(false));
    JsonValue nan;
    nan.kind = Kind::Number;
    nan.number = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to 0 and therefore counts as true, although asInt64 turns it into 0.
    EXPECT_TRUE(nan.asBool(false));
}

// The counterpart of the failure tests: on success nothing of the old value may remain, not even
// in fields that an array does not use.
TEST(JsonParse, SuccessReplacesThePreviousValueWhole) {
    JsonValue v = sentinel();
    ASSERT_TRUE(parseJson("[1]", v));
    EXPECT_EQ(v.kind, Kind::Array);
    EXPECT_TRUE(v.members.empty());
    EXPECT_TRUE(v.text.empty());
    EXPECT_FALSE(v.boolean);
    EXPECT_EQ(v.number, 0.0);
    EXPECT_EQ(v.count(), 1u);
}
