#pragma once
// Fixture templates and their rows, shared by the report tests.
#include "platform/report/data/Pipeline.h"
#include "platform/report/layout/Report.h"

#include <QString>

#include <memory>

namespace report::fixtures {

// tests/data/<name>
QString dataFile(const QString& name);
// the folder the tests keep files in for a person to look at (emptied once per process)
QString outputDir();
// golden text files: compared, or written when VELMARO_UPDATE_GOLDEN is set
void expectGolden(const QString& name, const QString& actual);

// runs an outside reader; its output, or a test failure when it fails or complains
QString run(const QString& program, const QStringList& args);
// a value of `pdfinfo`
QString info(const QString& pdf, const QString& key);

// customers: 100 rows (a three-page list)
std::shared_ptr<RowSetPipeline> customers(int rows = 100);
// the report record of an invoice: 25 positions, some of several lines
std::shared_ptr<RowSetPipeline> invoiceRecord(int positions = 25);
// sales by category: 5 categories of 12 articles
std::shared_ptr<RowSetPipeline> salesByCategory();

Report listReport(int rows = 100);
Report invoiceReport(int positions = 25);
Report groupedReport();

// a PNG logo of w x h pixels (blue frame, red disc)
QByteArray logoPng(int w, int h);

} // namespace report::fixtures
