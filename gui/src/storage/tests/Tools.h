#pragma once
// Test support of the storage tests: the host's facilities and tool runner, and the
// UTF-16 form of an ASCII path.
#include "testing/HostFacilities.h"

#include <string>

namespace storage_test {

using testing_support::HaveLoop;
using testing_support::HaveTool;
using testing_support::NumberAfter;
using testing_support::RunTool;
using testing_support::ToolResult;

std::u16string Wide(const std::string& s);

} // namespace storage_test
