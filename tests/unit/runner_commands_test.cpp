// Every command line the tweaks run names a program the command runner starts from the system
// folder: a new command with a program missing from the runner's list would otherwise fail on
// every machine.
#include "network/network_commands.h"
#include "support/command_line_parse.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweak_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string units(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

void expectSystemProgram(const std::u16string& line) {
    EXPECT_EQ(commandline::programOf(line).kind, commandline::ProgramKind::SystemProgram) << narrow(line);
}

TEST(RunnerCommands, EveryTweakCommandStartsASystemProgram) {
    int commands = 0;
    for (int category = 0; category <= networkCategory; ++category) {
        const int count = category == networkCategory ? networkTweakCount : maxTweaksPerCategory;
        for (int index = 0; index < count; ++index) {
            const tweakrows::TweakRow* row = tweakrows::tweakRow(category, index);
            ASSERT_NE(row, nullptr) << category << "/" << index;
            const tweaktable::TweakAction& action = row->action;
            if (action.kind != tweaktable::ActionKind::Commands) continue;
            for (int i = 0; i < action.onCommandCount; ++i, ++commands)
                expectSystemProgram(action.onCommands[i].commandLine);
            for (int i = 0; i < action.offCommandCount; ++i, ++commands)
                expectSystemProgram(action.offCommands[i].commandLine);
        }
    }
    EXPECT_GE(commands, 7); // the power plan, SysMain and hibernation steps at least
}

TEST(RunnerCommands, NetworkCommandsStartSystemPrograms) {
    for (bool on : {true, false}) {
        expectSystemProgram(units(tcpAutotuningCommand(on)));
        expectSystemProgram(units(adapterPropertyCommand({L"*LsoV2IPv4", L"*LsoV2IPv6"}, on)));
    }
    EXPECT_EQ(commandline::programOf(units(adapterPropertyCommand({L"*RSS"}, false))).path,
              u"WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace
