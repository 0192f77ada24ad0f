#pragma once
// The client database of the program's schema version for tests: built once per test run
// from the real base script and the whole chain of schema steps into a template file
// (shared by all test processes of the run: a file lock makes sure only one of them
// builds it; the file name carries a digest of the scripts, the chart file and the
// steps' library, so a change of any of them builds a new one), then copied for each test.
#include "platform/fb/testing/TestDatabase.h"

#include <QString>

#include <memory>
#include <string>

namespace testing_support {

// true when the program's chain of schema steps reaches the program's version from the
// base schema; otherwise tests of the full database skip with chainIncompleteMessage()
bool clientChainComplete();
const char* chainIncompleteMessage();

// the template file of the schema up to version bis of the chain (empty: the whole chain,
// the program's version), built on first use; throws when it cannot be built
std::string clientTemplatePath(const std::string& bis = {});

// a fresh copy of the client database of version "6.00.000" (SQL dialect 3)
std::unique_ptr<TestDatabase> clientDatabase();

} // namespace testing_support
