#pragma once
// The shipped template tree for tests: the program's "templates" folder of the source tree
// laid into the temporary program folder as the set-up does it, as master copies under
// "Templates/<n>" and as the client's templates under "Reports/<n>".
#include <QString>

namespace output_test {

// the shipped tree of client 0 ("<source>/templates/0")
QString GelieferterBaum();
// copies the shipped tree into the master-copy and reports roots of client `mandant`;
// existing files are kept; the sample rows of the designer go to "Samples". False when a
// file could not be copied.
bool VorlagenBaumAnlegen(int mandant = 0);

} // namespace output_test
