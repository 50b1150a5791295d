#include "tools/tool_gate.h"
#include "support/ascii.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tools {
namespace {

std::mutex gateMutex;
std::vector<std::string> disabledKeys; // under gateMutex

} // namespace

void setDisabledTools(std::vector<std::string> keys) {
    for (std::string& key : keys) key = ascii::lowered(key);
    std::lock_guard<std::mutex> lock(gateMutex);
    disabledKeys = std::move(keys);
}

bool isToolDisabled(std::string_view key) {
    const std::string wanted = ascii::lowered(key);
    std::lock_guard<std::mutex> lock(gateMutex);
    return std::find(disabledKeys.begin(), disabledKeys.end(), wanted) != disabledKeys.end();
}

} // namespace tools
