#pragma once
// Workbook reports: a workbook template (<name>.xlsx) and a query file (<name>.rdf) in the
// folder Extern of the client's report folder. The query runs read-only with the values the
// user enters for its parameters, the template is filled with its rows and the filled
// workbook is opened with the desktop's spreadsheet program.
#include <QString>
#include <QStringList>
#include <QVariant>

// the values a workbook template can address besides the rows
class TFormExcelViewer
{
public:
    // the value of parameter k (0 to 5) as entered, or "!NV" when the query has fewer
    QVariant ParameterWert(int k) const { return k < parameter_.size() ? parameter_[k] : QStringLiteral("!NV"); }
    QVariantList parameter_;
};

namespace uFormExcelViewer {

// the folder of the report pairs (<reports>/<database number>/Extern/)
QString ReportOrdner();
// the names of the reports whose workbook template is there (the menu "MS-Excel-Listen")
QStringList ExcelReports();
// where a run writes the filled workbook of a report before opening it
QString AusgabeDatei(const QString& reportName);

// Runs a report: 1 filled and opened, 0 cancelled at a parameter question, 255 failed
// (after its message). "&" marks in the name are ignored. Only a SELECT is run, in a
// read-only transaction: any other statement is refused with the message of a faulty file.
int ExcelReportZeigen(bool modus, const QString& reportName, const QString& artikelnummer, int kundennummer);

} // namespace uFormExcelViewer
