// Registry-file reader used to record originals before an import.
#include "registry/reg_text.h"

#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <gtest/gtest.h>

#include <string>

using regtext::NamedValue;

TEST(RegText, NamesEveryValueOfMachineAndUserSections) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "\"Outside\"=dword:00000001\r\n" // before any section
                             "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl]\r\n"
                             "\"Win32PrioritySeparation\"=dword:00000028\r\n"
                             "\"Gone\"=-\r\n"
                             "@=\"default text\"\r\n"
                             "; a comment\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
                             "\"MenuShowDelay\"=\"0\"\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n"
                             "  03,04\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Removed]\r\n"
                             "\"AfterKeyDeletion\"=dword:1\r\n"
                             "[HKEY_CLASSES_ROOT\\Other]\r\n"
                             "\"OtherRoot\"=dword:1\r\n"
                             "@=\"x\"\r\n"
                             "[HKEY_USERS\\.DEFAULT\\X]\r\n"
                             "\"Users\"=dword:1\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Again]\n" // a bare line feed works too
                             "\"Last\"=dword:00000002";               // no final line end
    const std::vector<NamedValue> expected = {
        {true, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl", "Win32PrioritySeparation"},
        {true, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl", "Gone"},
        {true, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl", ""},
        {false, "Control Panel\\Desktop", "MenuShowDelay"},
        {false, "Control Panel\\Desktop", "Bin"},
        {false, "Software\\Again", "Last"},
    };
    EXPECT_EQ(regtext::namedValues(text), expected);
}

TEST(RegText, QuotedNamesUnescapeLikeRegExe) {
    const std::string text = "[HKEY_CURRENT_USER\\Software\\K]\n"
                             "\"a\\\"b\"=dword:1\n"     // "a\"b"   -> a"b
                             "\"ends\\\\\"=dword:1\n"   // "ends\\" -> ends\ (the quote after it closes)
                             "\"x\\\\\\\"y\"=dword:1\n" // "x\\\"y" -> x\"y
                             "\"raw\\n\"=dword:1\n"     // other sequences stay as written
                             "\"\"=dword:1\n"           // empty name: the default value
                             "\"unclosed=dword:1\n"     // no closing quote: skipped
                             "\"tail\\\"=dword:1\n";    // only an escaped quote: skipped
    const std::vector<NamedValue> expected = {
        {false, "Software\\K", "a\"b"},   {false, "Software\\K", "ends\\"}, {false, "Software\\K", "x\\\"y"},
        {false, "Software\\K", "raw\\n"}, {false, "Software\\K", ""},
    };
    EXPECT_EQ(regtext::namedValues(text), expected);
}

TEST(RegText, SectionHeadersThatOpenNoKey) {
    // Each header ends the previous section; none of these opens a new one.
    const char* headers[] = {
        "[HKEY_CURRENT_USER\\Software\\NoClose",
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Deleted]",
        "[HKEY_LOCAL_MACHINE]",           // a root without a subkey
        "[HKEY_CURRENT_USERS\\Software]", // not the root followed by a backslash
        "[]",
        "[",
        "[HKCU\\Software\\Short]",
    };
    for (const char* header : headers) {
        const std::string text = std::string("[HKEY_CURRENT_USER\\Software\\Open]\n\"kept\"=dword:1\n") +
                                 header + "\n\"dropped\"=dword:1\n@=\"d\"\n";
        const std::vector<NamedValue> expected = {{false, "Software\\Open", "kept"}};
        EXPECT_EQ(regtext::namedValues(text), expected) << header;
    }
}

TEST(RegText, HeaderDetails) {
    const std::string text = "[hkey_local_machine\\SOFTWARE\\Lower]\n" // reg.exe takes the root in any case
                             "\"a\"=dword:1\n"
                             "[HKEY_CURRENT_USER\\Software\\Trail] ; comment\n" // text after ']' is ignored
                             "\"b\"=dword:1\n"
                             "[HKEY_CURRENT_USER\\Software\\With]Bracket]\n" // the first ']' ends the name
                             "\"c\"=dword:1\n"
                             "  \"indented\"=dword:1\n" // not at the line start: ignored
                             "@ =\"spaced\"\n";         // not "@=": ignored
    const std::vector<NamedValue> expected = {
        {true, "SOFTWARE\\Lower", "a"},
        {false, "Software\\Trail", "b"},
        {false, "Software\\With", "c"},
    };
    EXPECT_EQ(regtext::namedValues(text), expected);
}

TEST(RegText, EmptyAndHeaderOnlyTextsNameNothing) {
    EXPECT_TRUE(regtext::namedValues("").empty());
    EXPECT_TRUE(regtext::namedValues("Windows Registry Editor Version 5.00\r\n\r\n").empty());
    EXPECT_TRUE(regtext::namedValues("\n\n\r\n").empty());
}

// ---- The changes a text makes --------------------------------------------------------------------

namespace {

using regtext::Edit;
using regtext::EditKind;

Edit key(bool machine, const char* subKey) {
    Edit e;
    e.localMachine = machine;
    e.subKey = subKey;
    return e;
}

Edit value(bool machine, const char* subKey, const char* name, EditKind kind, std::uint32_t dword = 0,
           const char* text = "") {
    Edit e = key(machine, subKey);
    e.kind = kind;
    e.valueName = name;
    e.dword = dword;
    e.text = text;
    return e;
}

// A table text (UTF-16 code units, ASCII in the tables) as UTF-8.
std::string utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

} // namespace

TEST(RegTextEdits, SectionsValuesAndDeletionsInTextOrder) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\Control]\r\n"
        "\"Small\"=dword:0000002a\r\n"
        "\"Max\"=dword:FFFFFFFF\r\n"
        "\"Short\"=dword:7\r\n"
        "\"Gone\"=-\r\n"
        "@=\"default\"\r\n"
        "   \r\n"
        "[hkey_current_user\\Control Panel\\Desktop]\n" // a bare line feed, a lower-case root
        "\"Quoted \\\"name\\\"\"=\"a \\\\ b \\\"c\\\" \\n\"\n"
        "\"Empty\"=\"\"\n"
        "[HKEY_CURRENT_USER\\Software\\Empty]\n"
        "[HKEY_CURRENT_USER\\Software\\Last]\n"
        "\"x\"=dword:00000001"; // no final line end
    const std::vector<Edit> expected = {
        key(true, "SYSTEM\\Control"),
        value(true, "SYSTEM\\Control", "Small", EditKind::SetDword, 42),
        value(true, "SYSTEM\\Control", "Max", EditKind::SetDword, 0xFFFFFFFFu),
        value(true, "SYSTEM\\Control", "Short", EditKind::SetDword, 7),
        value(true, "SYSTEM\\Control", "Gone", EditKind::DeleteValue),
        value(true, "SYSTEM\\Control", "", EditKind::SetString, 0, "default"),
        key(false, "Control Panel\\Desktop"),
        value(false, "Control Panel\\Desktop", "Quoted \"name\"", EditKind::SetString, 0, "a \\ b \"c\" \\n"),
        value(false, "Control Panel\\Desktop", "Empty", EditKind::SetString, 0, ""),
        key(false, "Software\\Empty"),
        key(false, "Software\\Last"),
        value(false, "Software\\Last", "x", EditKind::SetDword, 1),
    };
    const auto edits = regtext::parseEdits(text);
    ASSERT_TRUE(edits.has_value());
    EXPECT_EQ(*edits, expected);
    // Every value the text changes is one that namedValues names, in the same order, so the
    // originals recorded from the text cover every change.
    std::vector<NamedValue> changed;
    for (const Edit& e : *edits)
        if (e.kind != EditKind::CreateKey) changed.push_back({e.localMachine, e.subKey, e.valueName});
    EXPECT_EQ(changed, regtext::namedValues(text));
}

TEST(RegTextEdits, AnyPartNotUnderstoodRejectsTheWholeText) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string good = "[HKEY_CURRENT_USER\\Software\\Good]\n\"a\"=dword:00000001\n";
    const char* bad[] = {
        "\"b\"=hex:01,02\n",
        "\"b\"=hex(2):41,00,00,00\n",
        "\"b\"=hex(b):01,00,00,00,00,00,00,00\n",
        "\"b\"=dword:000000001\n",  // nine digits
        "\"b\"=dword:\n",           // none
        "\"b\"=dword:0000000g\n",   // not hexadecimal
        "\"b\"=dword:00000001 x\n", // something after the value
        "\"b\"=\"text\" x\n",       // something after the text
        "\"b\"=\"unclosed\n",       // text without its closing quote
        "\"b=dword:00000001\n",     // name without its closing quote
        "\"b\" = dword:00000001\n", // spaces around "="
        "\"b\"\n",                  // no "="
        "@ =\"x\"\n",               // not "@="
        "  \"b\"=dword:00000001\n", // indented
        "b=dword:00000001\n",       // unquoted name
        "[-HKEY_CURRENT_USER\\Software\\Good]\n",
        "[HKEY_CLASSES_ROOT\\Other]\n",
        "[HKEY_USERS\\.DEFAULT\\Other]\n",
        "[HKCU\\Software\\Short]\n",
        "[HKEY_CURRENT_USER]\n",
        "[HKEY_CURRENT_USER\\]\n",
        "[HKEY_CURRENT_USER\\Software\\Trailing\\]\n",
        "[HKEY_CURRENT_USER\\Software\\\\Double]\n",
        "[HKEY_CURRENT_USER\\Software\\Open\n",
        "[HKEY_CURRENT_USER\\Software\\After] ; comment\n",
        "[HKEY_CURRENT_USER\\Software\\With]Bracket]\n",
    };
    ASSERT_TRUE(regtext::parseEdits(header + good).has_value());
    for (const char* line : bad) EXPECT_FALSE(regtext::parseEdits(header + good + line).has_value()) << line;
    // The header must come first, exactly.
    for (const std::string& start :
         {std::string(), std::string("REGEDIT4\n\n"), std::string("\nWindows Registry Editor Version 5.00\n"),
          std::string("Windows Registry Editor Version 5.0\n"),
          std::string("windows registry editor version 5.00\n")})
        EXPECT_FALSE(regtext::parseEdits(start + good).has_value()) << start;
    // A value before any section.
    EXPECT_FALSE(regtext::parseEdits(header + "\"a\"=dword:00000001\n" + good).has_value());
    EXPECT_FALSE(regtext::parseEdits("").has_value());
    // A header alone changes nothing, and is understood.
    const auto none = regtext::parseEdits("Windows Registry Editor Version 5.00\r\n\r\n");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// Every payload of the registry-file tweaks, and every batch of them, is understood, and changes
// exactly the values of its tweak's rows with the state's column.
TEST(RegTextEdits, EveryPayloadChangesItsRowsValues) {
    for (int category = 4; category <= 6; ++category) {
        for (int index = 0; index < 8; ++index) {
            const tweaktable::TweakAction* action = tweaktable::tweakAction(category, index);
            ASSERT_NE(action, nullptr);
            for (const bool on : {true, false}) {
                SCOPED_TRACE(std::to_string(category) + "/" + std::to_string(index) + (on ? " on" : " off"));
                const char* payload = regPayload(category, index, on);
                ASSERT_NE(payload, nullptr);
                const auto edits = regtext::parseEdits(payload);
                ASSERT_TRUE(edits.has_value()) << payload;
                std::vector<Edit> changes;
                for (const Edit& e : *edits)
                    if (e.kind != EditKind::CreateKey) changes.push_back(e);
                std::vector<Edit> expected;
                for (int v = 0; v < action->fileValueCount; ++v) {
                    const tweaktable::FileValue& row = action->fileValues[v];
                    if (!on && row.off == tweaktable::FileOff::Keep) continue;
                    Edit e;
                    e.localMachine = row.root == RegRoot::LocalMachine;
                    e.subKey = utf8(row.subKey);
                    e.valueName = utf8(row.valueName);
                    if (!on && row.off == tweaktable::FileOff::Delete) {
                        e.kind = EditKind::DeleteValue;
                    } else if (row.type == tweaktable::ValueType::Dword) {
                        e.kind = EditKind::SetDword;
                        e.dword = on ? row.onDword : row.offDword;
                    } else {
                        e.kind = EditKind::SetString;
                        e.text = utf8(on ? row.onText : row.offText);
                    }
                    expected.push_back(e);
                }
                EXPECT_EQ(changes, expected);
            }
        }
        const bool states[8] = {true, false, true, false, false, true, true, false};
        const char* payloads[8] = {};
        for (int t = 0; t < 8; ++t) payloads[t] = regPayload(category, t, states[t]);
        const std::string joined = joinRegPayloads(payloads, 8);
        const auto edits = regtext::parseEdits(joined);
        ASSERT_TRUE(edits.has_value()) << joined;
        std::size_t separate = 0;
        for (const char* payload : payloads) separate += regtext::parseEdits(payload)->size();
        EXPECT_EQ(edits->size(), separate);
    }
}
