#include "tools/tool_gate.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tools {
namespace {

std::mutex gateMutex;
std::vector<std::string> disabledKeys; // under gateMutex

char lowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

} // namespace

void setDisabledTools(std::vector<std::string> keys) {
    for (std::string& key : keys) key = lowered(key);
    std::lock_guard<std::mutex> lock(gateMutex);
    disabledKeys = std::move(keys);
}

bool isToolDisabled(std::string_view key) {
    const std::string wanted = lowered(key);
    std::lock_guard<std::mutex> lock(gateMutex);
    return std::find(disabledKeys.begin(), disabledKeys.end(), wanted) != disabledKeys.end();
}

} // namespace tools
