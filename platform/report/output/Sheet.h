#pragma once
// Spreadsheet export of a laid-out report (.xlsx, through the workbook writer of the
// desktop services).
#include "platform/report/layout/RenderedDocument.h"

#include <QString>

namespace report {

// One row per printed band instance that shows text, in print order; one column per
// distinct left edge of the text items (rounded to 1 mm). Field and calculated values that
// are numbers stay numbers with their display format, dates stay dates; everything else
// is the printed text. An existing file is replaced only when the new one is complete; a
// failure throws report::Error.
void writeSheet(const RenderedDocument& doc, const QString& path);

} // namespace report
