#pragma once
// The printed lists of the payment frames in their tests: the list output renders the shipped
// template into a PDF of the test output folder and notes each call, and the PDF is read
// back by pdftotext.
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace zahlungen_test {

// Points ListeAusgeben at the shipped template templates/0/Lists/<liste>/<vorlage>.rtm: each
// call is noted in aufrufe as "<template name>/<list>/<preview 0|1>" and rendered into pdfName
// of the output folder. Returns the PDF's path (an old file is removed), empty without the template.
inline QString listenausgabeAlsPdf(
    const QString& liste, const QString& vorlage, const QString& pdfName, QStringList& aufrufe)
{
    const QString datei = qEnvironmentVariable("VELMARO_SOURCE_DIR") + QStringLiteral("/templates/0/Lists/") + liste
        + QLatin1Char('/') + vorlage + QStringLiteral(".rtm");
    if (!QFile::exists(datei))
        return {};
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    const QString pdf = ordner + QLatin1Char('/') + pdfName;
    QFile::remove(pdf);
    ZahlungseingangDienste().ListeAusgeben = [&aufrufe, datei, pdf](const report::PipelineSet& daten,
                                                 const QString& name, const QString& l, bool vorschau) {
        aufrufe << name + QLatin1Char('/') + l + QLatin1Char('/') + QString::number(vorschau);
        report::Report r(report::Template::load(datei), daten);
        report::writePdf(r.render(), pdf);
    };
    return pdf;
}

} // namespace zahlungen_test
