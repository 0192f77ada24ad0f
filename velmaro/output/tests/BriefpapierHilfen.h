#pragma once
// A copy of the client database with the shipped template tree laid into the program
// folder, and the helpers the letter-paper tests share: the company row read through a
// second attachment, pictures, an empty A4 page and the outside PDF readers.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/output/testing/VorlagenBaum.h"
#include "velmaro/output/uBriefpapier.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace briefpapier_test {

// the company row as text per column, read committed through a second attachment
struct Zeile
{
    QMap<QString, QString> werte;
    bool vorhanden = false;
    QString text(const char* spalte) const { return werte.value(QLatin1String(spalte)); }
};

inline QString ausgabe(const QString& name)
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    const QString pfad = ordner + QLatin1Char('/') + name;
    QFile::remove(pfad);
    return pfad;
}

inline QString aufruf(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    p.start(programm, argumente);
    const bool fertig = p.waitForFinished(60000);
    EXPECT_TRUE(fertig && p.exitCode() == 0) << programm.toStdString() << " " << argumente.join(' ').toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// the text of a PDF, optionally of a rectangle in points (-x -y -W -H)
inline QString pdfText(const QString& pdf, const QStringList& bereich = {})
{
    return aufruf(
        QStringLiteral("pdftotext"), bereich + QStringList { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
}

// the first page at 60 dpi beside the PDF, for a person to look at
inline void bildErzeugen(const QString& pdf)
{
    aufruf(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            pdf.chopped(4) });
}

// a bitmap of the size: blue with a red left third
inline QByteArray bitmap(int w, int h)
{
    QImage bild(w, h, QImage::Format_RGB32);
    bild.fill(QColor(0x20, 0x40, 0xa0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 3; ++x)
            bild.setPixel(x, y, qRgb(0xc0, 0x20, 0x20));
    QByteArray bytes;
    QBuffer puffer(&bytes);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "BMP");
    return bytes;
}

// an empty A4 page with 5 mm margins, one empty band so that it has a page
inline report::Template leeresA4()
{
    report::PageSetup s;
    s.margins = QMarginsF(5, 5, 5, 5);
    report::Template t = report::Template::blank(s);
    t.addBand(report::BandKind::Title, 1);
    return t;
}

// a letter paper with every text set
inline void Briefpapier(TBriefpapier& p)
{
    p.Art = 4;
    p.Firmenname = QStringLiteral("Muster Handels GmbH");
    p.Firmenname_Schriftart = QStringLiteral("Arial");
    p.Firmenname_Schriftgroesse = 20;
    p.Slogan = QStringLiteral("Qualität seit 1990");
    p.Anschrift_Zeile1 = QStringLiteral("Hauptstr. 1");
    p.Anschrift_Zeile2 = QStringLiteral("12345 Berlin");
    p.Anschrift_Zeile3 = QStringLiteral("Tel. 030 123456");
    p.Logo = bitmap(300, 120);
    p.Absenderzeile = QStringLiteral("Muster Handels GmbH - Hauptstr. 1 - 12345 Berlin");
    p.Absenderzeile_Drucken = true;
    p.Fusszeile_Links = QStringLiteral("Steuernummer: 12/345/67890\r\nUst.-ID: DE123456789");
    p.Fusszeile_Rechts = QStringLiteral("E-Mail: info@muster.example\r\nHomepage: www.muster.example");
    p.Fusszeile_Drucken = true;
    p.Falzmarke_Drucken = true;
}

// Prints the client's default template of `vorlage` over a report record on letter-paper
// layout 4 (every page for dunning letters) into "<template name>.pdf" with a picture
// beside it; checks that the address field of DIN 5008 form B (20/45 mm, 85 × 45 mm, in
// points) shows `empfaenger` and "Seite 1 von 1" is printed. Returns the text of the PDF.
inline QString vorlageDrucken(output::TBriefpapierUnterlage& unterlage, output::TStandardVorlage vorlage,
    const memtable::Table& datensatz, const QString& empfaenger)
{
    using namespace output;
    const QString name = GelieferterName(vorlage);
    report::PipelineSet pipelines;
    pipelines.add(std::make_shared<report::MemTablePipeline>(QLatin1String(kPipelineKrel), datensatz));
    report::Report bericht(report::Template::load(VorlagenDatei(KategorieVon(vorlage), name)), pipelines);
    const bool mahnung
        = vorlage == TStandardVorlage::MahnungEinzeln || vorlage == TStandardVorlage::MahnungKundenkonten;
    EXPECT_TRUE(
        unterlage.Unterlegen(bericht, mahnung ? report::OverlayPages::All : report::OverlayPages::FirstOnly, 4));
    const QString pdf = ausgabe(name + QStringLiteral(".pdf"));
    report::writePdf(bericht.render(), pdf);
    bildErzeugen(pdf);
    const QString feld = pdfText(pdf,
        { QStringLiteral("-x"), QStringLiteral("57"), QStringLiteral("-y"), QStringLiteral("128"), QStringLiteral("-W"),
            QStringLiteral("241"), QStringLiteral("-H"), QStringLiteral("128") });
    EXPECT_TRUE(feld.contains(empfaenger)) << feld.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Muster Handels GmbH - Hauptstr. 1 - 12345 Berlin"))); // letterhead
    return text;
}

class BriefpapierDbTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
    }
    void einstellungenAnpassen() override { Global->Pfade->HoleDaten(); }

    // the company row as a live data set in `t`
    static std::unique_ptr<fb::Query> firmenZeile(fb::Transaction& t)
    {
        auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &t);
        q->setSql(QStringLiteral("SELECT * FROM BAS_COMPANY WHERE ID=1"));
        q->setRequestLive(true);
        q->setKeyLinks({ QStringLiteral("ID") });
        q->open();
        return q;
    }

    Zeile zeileLesen() const
    {
        Zeile z;
        auto c = zweiteVerbindung();
        {
            fb::Statement s(*c);
            s.setSql(QStringLiteral("select * from BAS_COMPANY where ID = 1"));
            s.execute();
            z.vorhanden = s.hasRow();
            if (z.vorhanden)
                for (int i = 0; i < s.fieldCount(); ++i) {
                    const fb::Field f = s.fields(i);
                    z.werte[f.fieldName()] = f.isNull() ? QString()
                        : f.column().isBlob()           ? QString::fromLatin1(f.asBytes().toBase64())
                                                        : f.asString();
                }
        }
        c->defaultTransaction().commit();
        return z;
    }
    int zeilen() const { return zahl(QStringLiteral("select count(*) from BAS_COMPANY")); }
};

} // namespace briefpapier_test
