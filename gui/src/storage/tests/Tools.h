#pragma once
// Runs the outside tools the tests compare against (argv only, output captured).
#include <string>
#include <vector>

namespace storage_test {

struct ToolResult
{
    int exitCode = -1;
    std::string output; // stdout and stderr
};

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = {});
bool HaveTool(const std::string& name);
// first number after a label in a text ("Free blocks:  123")
bool NumberAfter(const std::string& text, const std::string& label, unsigned long long& value);
std::u16string Wide(const std::string& s);

} // namespace storage_test
