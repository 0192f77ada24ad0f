#pragma once
// Qt's warnings in the test programs with the Qt main: every warning or critical message
// fails the test that is running (one outside a test fails the program), except the few
// that libraries outside this project give whatever the code does (QtWarnings.cpp lists
// them, each with its reason).

namespace testing_support {

// installs the handler; call once, before the application object is made
void FailOnQtWarnings();

// the number of warnings that came outside any test (before, between or after them)
int QtWarningsOutsideTests();

} // namespace testing_support
