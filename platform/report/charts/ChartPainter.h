#pragma once
// Charts of reports drawn with Qt Charts: a chart built from the values a render saw,
// laid out in an offscreen scene and drawn into the item's rectangle (vectors on PDF and
// printers). Needs a QApplication.
#include "platform/report/layout/RenderedDocument.h"

namespace report::ChartPainter {

// draws the chart into `rect` (device pixels of the painter; `dpi` its resolution)
void paint(const ChartData& data, QPainter& p, const QRectF& rect, double dpi);

// makes paint the painter of every chart item of the report layer
void install();

} // namespace report::ChartPainter
