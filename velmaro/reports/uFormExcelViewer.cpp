/*
 * Turns a report name into a filled workbook: it loads the query text, prepares it to learn its
 * type and parameters, asks for the values, reads the rows into memory and hands them to the
 * template filler. The database work is finished before the filling starts, so the export depends
 * only on the collected rows and parameter values. The folder listing and the run build their
 * paths from the same folder function, so a listed name can be passed back to start a run.
 */
#include "velmaro/reports/uFormExcelViewer.h"

#include "platform/desktop/OpenWith.h"
#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/reports/uArbeitsmappenVorlage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kDateiFehler
    = QStringLiteral("Die XLS- bzw. die RDF-Datei sind fehlerhaft. MS-Excel Datei kann nicht gefüllt werden.");
const QString kSqlFehler = QStringLiteral("Die SQL-Anweisung bzw. die eingegebenen Parameterwerte sind fehlerhaft. "
                                          "MS-Excel Datei kann nicht gefüllt werden.");
const QString kExportFehler = QStringLiteral("Fehler beim Export. MS-Excel Datei kann nicht gefüllt werden.");

// Returns the failure code after the message, so that a caller can leave with a single return
// statement.
int fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), text, ui::buttons(ui::Ok) });
    return 255;
}

// isc_info_sql_stmt_select and select for update
bool istSelect(unsigned typ)
{
    return typ == 1 || typ == 12;
}

} // namespace

namespace uFormExcelViewer {

QString ReportOrdner()
{
    const QString wurzel = Global && Global->Pfade ? Global->Pfade->Reports : QString();
    // The trailing slash is part of the result, because callers append the file name directly.
    return QDir(wurzel).filePath(QString::number(AktuelleDatenbankNummer) + QStringLiteral("/Extern"))
        + QLatin1Char('/');
}

QStringList ExcelReports()
{
    QStringList l;
    // Only the last extension is cut: "Liste.A.xlsx" is listed as "Liste.A", and the run appends
    // ".xlsx" again to find it.
    for (const QFileInfo& f :
        QDir(ReportOrdner()).entryInfoList({ QStringLiteral("*.xlsx") }, QDir::Files, QDir::Name | QDir::IgnoreCase))
        l << f.completeBaseName();
    return l;
}

QString AusgabeDatei(const QString& reportName)
{
    const QString ordner
        = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/velmaro-arbeitsmappen");
    QDir().mkpath(ordner);
    return ordner + QLatin1Char('/') + reportName + QStringLiteral(".xlsx");
}

int ExcelReportZeigen(bool /*modus*/, const QString& reportName, const QString& artikelnummer, int kundennummer)
{
    // The optional keeps the wait cursor until the function returns by whichever path. A cursor
    // that is already set is left alone.
    std::optional<ui::WaitCursor> warten;
    if (ui::ScreenCursor::current() == ui::ScreenCursor::Default)
        warten.emplace();
    QString name = reportName;
    // Stripped before the checks below, so "&.x" is tested as ".x" and refused.
    name.remove(QLatin1Char('&'));
    // the name is a file of the report folder, never a path
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith('.'))
        return fehler(kDateiFehler);
    const QString vorlage = ReportOrdner() + name + QStringLiteral(".xlsx");
    const QString abfrageDatei = ReportOrdner() + name + QStringLiteral(".rdf");
    QFile rdf(abfrageDatei);
    if (!QFile::exists(vorlage) || !rdf.open(QIODevice::ReadOnly | QIODevice::Text))
        return fehler(kDateiFehler);
    const QString sql = QString::fromUtf8(rdf.readAll()).trimmed();

    try {
        TFormExcelViewer form;
        // the statement runs read-only, and only when the server calls it a select
        fb::Transaction nurLesen(DataModuleMain->IB_ConnectionMain);
        nurLesen.setReadOnly(true);
        nurLesen.setIsolation(fb::Isolation::Concurrency);
        // This statement is never executed. It supplies the type and the parameters and holds the
        // entered values, while the cursor below runs the same text.
        fb::Statement anweisung(DataModuleMain->IB_ConnectionMain, &nurLesen);
        try {
            anweisung.setSql(sql);
            anweisung.prepare();
        } catch (const fb::Error&) {
            return fehler(kSqlFehler);
        }
        if (!istSelect(anweisung.statementType()))
            return fehler(kDateiFehler);
        for (int i = 0; i < anweisung.paramCount(); ++i)
            if (!FuelleParameter(anweisung, i, artikelnummer, kundennummer)) {
                anweisung.unprepare();
                return 0;
            }
        // The template sees at most six of these values, whereas the cursor is bound to all of
        // them. With two parameters, positions 2 to 5 yield "!NV".
        for (int i = 0; i < anweisung.paramCount(); ++i)
            form.parameter_ << anweisung.params(i).value();

        TArbeitsmappenDaten daten;
        try {
            fb::Cursor datenquelle(DataModuleMain->IB_ConnectionMain, &nurLesen);
            datenquelle.setSql(sql);
            for (int i = 0; i < anweisung.paramCount(); ++i)
                datenquelle.params(i).setValue(anweisung.params(i).value());
            // Declared after the cursor and inside the try block, so the cursor is closed before
            // either rollback, also when reading throws.
            const fb::CloseAtEnd zu { &datenquelle };
            datenquelle.open();
            for (int i = 0; i < datenquelle.fieldCount(); ++i)
                daten.felder << datenquelle.column(i).name.toUpper();
            for (; !datenquelle.eof(); datenquelle.next()) {
                QVariantList z;
                for (int i = 0; i < datenquelle.fieldCount(); ++i) {
                    const fb::Field f(&datenquelle, i);
                    // NULL becomes an invalid QVariant, which keeps it distinct from 0 or an empty
                    // text.
                    z << (f.isNull() ? QVariant() : f.value());
                }
                daten.zeilen.push_back(std::move(z));
            }
        } catch (const fb::Error&) {
            nurLesen.rollback();
            return fehler(kSqlFehler);
        }
        // Nothing was written and the rows are already copied, so the transaction can end here.
        nurLesen.rollback();
        for (int k = 0; k < 6; ++k)
            daten.parameter << form.ParameterWert(k);
        const QString ziel = AusgabeDatei(name);
        if (!ArbeitsmappeFuellen(vorlage, ziel, daten))
            return fehler(kExportFehler);
        desktop::openFile(ziel);
        return 1;
    } catch (const std::exception&) {
        return fehler(kExportFehler);
    }
}

} // namespace uFormExcelViewer
