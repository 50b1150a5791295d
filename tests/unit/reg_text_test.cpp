// Registry-file reader used to record originals before an import.
#include "tweaks/reg_text.h"

#include <gtest/gtest.h>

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
