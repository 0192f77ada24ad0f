// The output routine (print, PDF, fax, mail, archive) and the two program functions of the
// document templates, on a copy of the client database with a stand-in printer catalogue
// and stand-in mail and label programs.
#include "velmaro/output/tests/KommTestHilfen.h"
#include "velmaro/output/uDataModulePaketscheinDruck.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uSonderaktionen.h"

#include "platform/report/output/Print.h"
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uReportDatensatz.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace output;
using report::fixtures::info;
using report::fixtures::outputDir;

// Both printers write to files, so a test can read the result of a print or fax from a PDF. The
// catalogue is shared by the whole process, which is why SetUp() fills it for each test and
// TearDown() drops it.
class AusgabeTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip raised in the base SetUp() ends only that function, so each derived SetUp() has
        // to ask IsSkipped() before it goes on.
        if (IsSkipped())
            return;
        ::chmod(laufzeit.str().c_str(), 0700);
        // XDG_RUNTIME_DIR has to name a folder that only its owner can enter, hence mode 0700
        // before the variable points there.
        xdg_ = std::make_unique<komm_test::Umgebung>("XDG_RUNTIME_DIR", laufzeit.str());
        pdf_ = outputDir() + QStringLiteral("/drucker.pdf");
        fax_ = outputDir() + QStringLiteral("/fax.pdf");
        // An old PDF would let the checks on existence and page count pass without any output.
        QFile::remove(pdf_);
        QFile::remove(fax_);
        report::PrinterCatalog::setEntries(QList<report::PrinterEntry> {
            { QStringLiteral("PDF-Drucker"), true, pdf_ }, { QStringLiteral("Fax"), false, fax_ } });
        AktuellerBenutzerAnzeigename = QStringLiteral("Eva Sommer");
    }
    void TearDown() override
    {
        report::PrinterCatalog::setEntries(std::nullopt);
        ClientDatenbankTest::TearDown();
    }
    static void einstellung(const QString& key, const QString& wert)
    {
        WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), key, wert);
    }
    static QString einstellung(const QString& key)
    {
        return ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), key);
    }
    static int ausgeben(report::Report* r, int art, const TAusgabeParameter& p, int& status)
    {
        return ReportAusgeben(r, std::uint8_t(art), p, status);
    }
    static TAusgabeParameter parameter()
    {
        TAusgabeParameter p;
        EXPECT_EQ(AusgabeparameterInitialisieren(p), 1);
        return p;
    }

    // Declared before xdg_ and so destroyed after it: the environment guard goes while the folder
    // it names still exists.
    testing_support::TempDir laufzeit;
    std::unique_ptr<komm_test::Umgebung> xdg_;
    QString pdf_, fax_;
};

TEST_F(AusgabeTest, ArchivePdfCarriesItsNameTheProgramAndTheUser)
{
    report::Report r = report::fixtures::listReport();
    TAusgabeParameter p = parameter();
    p.PDFDatei = outputDir() + QStringLiteral("/archiv-5.pdf");
    QFile::remove(p.PDFDatei);
    // 7 is a marker: finding it again after the call shows that status was left alone.
    int status = 7;
    EXPECT_EQ(ausgeben(&r, aaArchivPDF, p, status), 1);
    EXPECT_EQ(status, 7); // only kind 0 writes it
    // The title is the file name without its folder, whereas a print takes it from Dokumentname.
    EXPECT_EQ(info(p.PDFDatei, QStringLiteral("Title")), "archiv-5.pdf");
    EXPECT_EQ(info(p.PDFDatei, QStringLiteral("Creator")), Global->Anwendungslayout->AnwendungsnameLang);
    EXPECT_EQ(info(p.PDFDatei, QStringLiteral("Author")), "Eva Sommer");
    EXPECT_EQ(info(p.PDFDatei, QStringLiteral("Pages")), "3");
    // nothing to output, and a kind nobody knows
    EXPECT_EQ(ausgeben(nullptr, aaArchivPDF, p, status), 0);
    // An unknown kind is no error to the caller: it returns 1 like a finished output, while a null
    // report returns 0.
    EXPECT_EQ(ausgeben(&r, 9, p, status), 1);
}

TEST_F(AusgabeTest, ThePdfDialogAndItsQualityCarryOver)
{
    report::Report r = report::fixtures::listReport();
    TAusgabeParameter p = parameter();
    p.PDFDatei = QStringLiteral("Liste.pdf");
    const QString ziel = outputDir() + QStringLiteral("/export-2.pdf");
    QFile::remove(ziel);
    int status = 0;
    {
        // Each modal script lives only in its own block, so the cancelling handler is gone when
        // the second call needs one that accepts.
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), [](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "PDF-Datei speichern unter...");
            d.reject();
        });
        EXPECT_EQ(ausgeben(&r, aaPDFDatei, p, status), 0);
    }
    EXPECT_FALSE(QFile::exists(ziel));
    // Export and archive have separate depth settings. The export takes over 24; the 2 for the
    // archive is not accepted, so Farbtiefe still reads 24 after the archive call.
    einstellung(QStringLiteral("PDF_Format_Export"), QStringLiteral("24"));
    einstellung(QStringLiteral("PDF_Format_Archiv"), QStringLiteral("2"));
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(ziel);
            // done() sets the result directly, whereas accept() of a file dialog first runs its
            // own checks on the selected name.
            d.done(QDialog::Accepted);
        });
        EXPECT_EQ(ausgeben(&r, aaPDFDatei, p, status), 1);
    }
    EXPECT_EQ(info(ziel, QStringLiteral("Title")), "export-2.pdf");
    EXPECT_EQ(FO_ReportAusgabeDM()->Farbtiefe, 24);
    // a depth the writer does not know keeps the last one
    p.PDFDatei = outputDir() + QStringLiteral("/archiv-2.pdf");
    EXPECT_EQ(ausgeben(&r, aaArchivPDF, p, status), 1);
    EXPECT_EQ(FO_ReportAusgabeDM()->Farbtiefe, 24);
}

TEST_F(AusgabeTest, PrintingTellsWhetherThisCallsDialogWasConfirmed)
{
    report::Report r = report::fixtures::listReport();
    TAusgabeParameter p = parameter();
    p.Druckdialog = true;
    p.Kopien = 2;
    p.Dokumentname = QStringLiteral("Kundenliste");
    for (const bool ok : { true, false }) {
        SCOPED_TRACE(ok);
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [&](QDialog& d) { ok ? d.accept() : d.reject(); });
        int status = 5;
        // Both rounds return 1, and only status tells them apart. It starts at 5, so the 0 after a
        // cancel must have been written by the call.
        EXPECT_EQ(ausgeben(&r, aaDruckenMitDialog, p, status), 1);
        EXPECT_EQ(status, ok ? 1 : 0);
    }
    // Three pages times two copies. The cancelled round ran second and has left the file of the
    // first in place.
    EXPECT_EQ(info(pdf_, QStringLiteral("Pages")), "6");
    EXPECT_EQ(info(pdf_, QStringLiteral("Title")), "Kundenliste");
}

TEST_F(AusgabeTest, AFaxPrinterThatIsNotInstalledIsAskedFor)
{
    report::Report r = report::fixtures::listReport();
    TAusgabeParameter p = parameter();
    // No entry in the catalogue has this name, which is what brings up the question dialog.
    einstellung(QStringLiteral("Faxprinter"), QStringLiteral("Unbekannt"));
    int status = 0;
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormFaxprinterAbfrage"), [](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Fehlende Einstellungen");
            EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("LabelHinweis"))
                            ->text()
                            .startsWith(QStringLiteral("Der angegebene Fax-Druckertreiber wurde nicht gefunden.")));
            // Cancelling makes the call return 0, and it must neither change the setting nor write
            // the fax file.
            static_cast<ui::DialogBase&>(d).actions().action(QStringLiteral("ActionAbbrechen"))->trigger();
        });
        EXPECT_EQ(ausgeben(&r, aaFax, p, status), 0);
    }
    EXPECT_EQ(einstellung(QStringLiteral("Faxprinter")), "Unbekannt");
    EXPECT_FALSE(QFile::exists(fax_));
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormFaxprinterAbfrage"), [](QDialog& d) {
            auto* c = d.findChild<QComboBox*>(QStringLiteral("ComboBoxFaxdrucker"));
            // The choice is stored as the new setting on OK, so it has to be a name from the
            // catalogue.
            c->setCurrentIndex(c->findText(QStringLiteral("Fax")));
            static_cast<ui::DialogBase&>(d).actions().action(QStringLiteral("ActionOK"))->trigger();
        });
        EXPECT_EQ(ausgeben(&r, aaFax, p, status), 1);
    }
    EXPECT_EQ(einstellung(QStringLiteral("Faxprinter")), "Fax");
    EXPECT_EQ(info(fax_, QStringLiteral("Pages")), "3");
    // a driver named by the caller is used as it stands
    QFile::remove(fax_);
    // No modal script is active here, so the call has to manage without the dialog.
    p.Faxdrucker = QStringLiteral("Fax");
    EXPECT_EQ(ausgeben(&r, aaFax, p, status), 1);
    EXPECT_TRUE(QFile::exists(fax_));
}

TEST_F(AusgabeTest, MailAttachesOnePicturePerPageAndReportsTheHandOver)
{
    report::Report r = report::fixtures::listReport();
    TAusgabeParameter p = parameter();
    p.MailGeraet = QStringLiteral("GraphicFile");
    p.Dokumentname = QStringLiteral("Kundenliste");
    p.MailEmpfaenger = QStringLiteral("kunde@example.com");
    // The quotes are gone on arrival: the mail program gets Ihre Liste as its first argument.
    p.MailBetreff = QStringLiteral("Ihre \"Liste\"");
    int status = 0;

    // methods 2 to 5 are not there: nothing is sent
    Global->Anwendungsparameter->SetEMailArt(3);
    {
        ui::test::MessageScript meldungen;
        // The caller can tell three outcomes apart: 0 when nothing is sent, 1 when the mail was
        // handed over, and -1 when the mail program fails.
        meldungen.expect(QStringLiteral("Email-Art 3 nicht integriert"), ui::Ok);
        EXPECT_EQ(ausgeben(&r, aaEMail, p, status), 0);
    }

    // method 7: the mail program of the program folder, by argument list
    const QString protokoll = QString::fromStdString(laufzeit.str()) + QStringLiteral("/argv.txt");
    // The fake writes its arguments to the protocol file, one a line, which the split further down
    // relies on.
    const QString fake = komm_test::mitschreiber(laufzeit, "fake-mail", protokoll);
    const QString programm = QDir(TPfade::GetFrontendPath()).filePath(kMailProgramm);
    // QFile::copy() does not overwrite, so a program already there has to go first.
    QFile::remove(programm);
    ASSERT_TRUE(QFile::copy(fake, programm));
    QFile::setPermissions(programm, QFile::permissions(fake));
    Global->Anwendungsparameter->SetEMailArt(7);
    EXPECT_EQ(ausgeben(&r, aaEMail, p, status), 1);
    // SkipEmptyParts drops empty lines, so an empty argument would be lost and the later ones
    // would move up. The single blank in second place is not empty and keeps its position.
    const QStringList argv = komm_test::lesen(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 4);
    EXPECT_EQ(argv[0], "Ihre Liste");
    EXPECT_EQ(argv[1], " ");
    EXPECT_EQ(argv[2], "kunde@example.com");
    EXPECT_TRUE(argv[3].endsWith(QStringLiteral("/Kundenliste_Seite_1.jpg")));
    // Only the first picture is passed as an argument. The other pages are looked for in its
    // folder, which must hold exactly one picture per page.
    const QDir ordner = QFileInfo(argv[3]).dir();
    EXPECT_EQ(ordner.entryList({ QStringLiteral("*.jpg") }, QDir::Files, QDir::Name),
        (QStringList { "Kundenliste_Seite_1.jpg", "Kundenliste_Seite_2.jpg", "Kundenliste_Seite_3.jpg" }));
    // a mail program that fails: the call says so
    QFile::remove(programm);
    ASSERT_TRUE(QFile::copy(komm_test::mitschreiber(laufzeit, "kaputt", protokoll, 3), programm));
    QFile::setPermissions(programm, QFile::permissions(fake));
    EXPECT_EQ(ausgeben(&r, aaEMail, p, status), -1);
}

class SonderaktionenTest : public AusgabeTest
{
protected:
    void SetUp() override
    {
        AusgabeTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(uDataModuleVorgaenge::DataModuleVorgaengeErzeugen(), 1);
        // PaketscheinDruckDienst() hands out a reference to a shared function object, so a test
        // that assigns to it changes it for everyone. The old one is kept here for TearDown().
        alt_ = PaketscheinDruckDienst();
    }
    void TearDown() override
    {
        // A test may have installed a lambda with references to its own locals, which are gone
        // once its body ends, so the service must not stay in place.
        PaketscheinDruckDienst() = alt_;
        uDataModuleVorgaenge::DataModuleVorgaengeFreigeben();
        AusgabeTest::TearDown();
    }
    // the report record with one row a line
    static void satz(const QList<std::pair<QString, double>>& zeilen)
    {
        memtable::Table& t = DataModuleVorgaenge->dxMemDataReport;
        t.close();
        // The table belongs to the data module and may already have its fields, so they are
        // created only when there are none, and while the table is closed.
        if (t.fieldCount() == 0)
            ReportTabelleAnlegen(t);
        t.open();
        int pos = 0;
        for (const auto& [artnr, menge] : zeilen) {
            t.append();
            t.setValue(QStringLiteral("P_POSID"), ++pos);
            t.setValue(QStringLiteral("P_ARTNO"), artnr);
            t.setValue(QStringLiteral("P_AMOUNT"), menge);
            t.post();
        }
        // The cursor is left on the last row, so a label run that did not go to the start itself
        // would miss the rows before it.
        t.last();
    }
    static void datei(const QString& name, const QByteArray& inhalt, bool ausfuehrbar = false)
    {
        QFile f(QDir(TPfade::GetFrontendPath()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
        // Closing flushes the content, and a script still open for writing cannot be started under
        // Linux.
        f.close();
        if (ausfuehrbar)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    std::function<int(fb::Transaction*, int, int)> alt_;
};

TEST_F(SonderaktionenTest, ParcelLabelsByDocumentKind)
{
    std::vector<std::pair<int, int>> aufrufe;
    PaketscheinDruckDienst() = [&](fb::Transaction* t, int art, int id) {
        // The service has to get the data module's own transaction, which the pointer comparison
        // proves.
        EXPECT_EQ(t, &DataModuleVorgaenge->IB_TransactionVorgang);
        aufrufe.emplace_back(art, id);
        return 1;
    };
    // The IDs are all different, so a kind paired with the wrong ID shows up in the list of calls.
    DataModuleVorgaenge->AuftragID = 11;
    DataModuleVorgaenge->LieferscheinID = 33;
    DataModuleVorgaenge->RechnungID = 44;
    DataModuleVorgaenge->BriefID = 66;
    const struct
    {
        TVorgangsart art;
        bool ergebnis;
    } faelle[] = { { vaAngebot, true }, { vaAuftrag, true }, { vaLieferschein, true }, { vaRechnung, true },
        { vaBrief, true }, { vaBestellung, false }, { vaMahnung, false } };
    for (const auto& f : faelle) {
        DataModuleVorgaenge->Vorgangsart = f.art;
        EXPECT_EQ(SonderaktionStarten(QStringLiteral("paketscheindrucken")), f.ergebnis) << int(f.art);
    }
    // A quote goes out as kind 1 with AuftragID, just like an order, so { 1, 11 } comes twice.
    // vaBestellung and vaMahnung return false without reaching the service, which is why seven
    // cases give five calls.
    EXPECT_EQ(aufrufe, (std::vector<std::pair<int, int>> { { 1, 11 }, { 1, 11 }, { 3, 33 }, { 4, 44 }, { 6, 66 } }));
    // an export that wrote nothing
    PaketscheinDruckDienst() = [](fb::Transaction*, int, int) { return 0; };
    DataModuleVorgaenge->Vorgangsart = vaLieferschein;
    // The action name is matched in any case, lower above and upper here. A 0 from the service
    // becomes false.
    EXPECT_FALSE(SonderaktionStarten(QStringLiteral("PAKETSCHEINDRUCKEN")));
}

TEST_F(SonderaktionenTest, OneLabelPerLineAndTheErrorBoxes)
{
    DataModuleVorgaenge->Vorgangsart = vaLieferschein;
    // Whole amounts are printed without decimals and others with a comma, so the labels are to
    // show 2, "1,5" and 7.
    satz({ { QStringLiteral("A-100"), 2 }, { QStringLiteral("B-200"), 1.5 }, { QStringLiteral("C-300"), 7 } });
    {
        ui::test::MessageScript meldungen;
        // The label script has not been written yet, so the first call stops at the missing file;
        // the second names an action that does not exist.
        meldungen.expect(QStringLiteral("EtikettenDrucken.sh wurden nicht im Anwendungsverreichnis gefunden!"), ui::Ok);
        meldungen.expect(QStringLiteral("Die Sonderaktion Zaubern wurden nicht im Programm gefunden!"), ui::Ok);
        EXPECT_FALSE(SonderaktionStarten(QStringLiteral("ETIKETTENDRUCKEN")));
        EXPECT_FALSE(SonderaktionStarten(QStringLiteral("Zaubern")));
        EXPECT_EQ(meldungen.shown().value(0).caption, "Fehlende Dateien...");
        EXPECT_EQ(meldungen.shown().value(1).caption, "Fehlende Sonderaktion...");
    }
    // The field names stand in quotes, bare and in lower case, and all of them are to be replaced
    // by the row's values. UNBEKANNT is no field and stays as it is, and the CR LF line ends are
    // kept.
    datei(kEtikettVorlage,
        "N\r\nA50,10,0,3,1,1,N,\"P_ARTNO\";P_ARTNO\r\nA50,60,0,3,1,1,N,\"p_amount\";P_AMOUNT\r\n"
        "B10,;UNBEKANNT\r\nP1 P_AMOUNT\r\n");
    const QString sammlung = QString::fromStdString(laufzeit.str()) + QStringLiteral("/etiketten.txt");
    // Etikett.prn holds one label at a time, so the script appends it to a collection with a "---"
    // line after each. That leaves all three labels to be compared once the run is over.
    datei(kEtikettenDrucken,
        QStringLiteral("#!/bin/sh\ncat \"$(dirname \"$0\")/Etikett.prn\" >> '%1'\necho --- >> '%1'\n")
            .arg(sammlung)
            .toUtf8(),
        true);
    EXPECT_TRUE(SonderaktionStarten(QStringLiteral("EtikettenDrucken")));
    const QStringList etiketten = komm_test::lesen(sammlung).split(QStringLiteral("---\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(etiketten.size(), 3);
    EXPECT_EQ(etiketten[0],
        "N\r\nA50,10,0,3,1,1,N,\"A-100\";A-100\r\nA50,60,0,3,1,1,N,\"2\";2\r\nB10,;UNBEKANNT\r\nP1 2\r\n");
    EXPECT_TRUE(etiketten[1].contains(QStringLiteral("\"B-200\";B-200")));
    EXPECT_TRUE(etiketten[1].contains(QStringLiteral("P1 1,5")));
    EXPECT_TRUE(etiketten[2].contains(QStringLiteral("P1 7")));
    // The run ends on the first row, although satz() had left the cursor on the last.
    EXPECT_EQ(DataModuleVorgaenge->dxMemDataReport.recNo(), 0);
    // only quotes, orders, delivery notes and invoices get labels
    DataModuleVorgaenge->Vorgangsart = vaBrief;
    EXPECT_FALSE(SonderaktionStarten(QStringLiteral("ETIKETTENDRUCKEN")));
}

TEST_F(SonderaktionenTest, TheFunctionsAreRegisteredAndFindArticleProperties)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO) values (9901, 'AB-1');"
                       "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (9902, 9901, "
                       "'Farbe', 'blau');"));
    SonderaktionenRegistrieren();
    auto& r = report::script::FunctionRegistry::instance();
    ASSERT_NE(r.find(QStringLiteral("SonderaktionStarten")), nullptr);
    // Functions are found whatever the case of their name, and in the same way "ab-1" finds the
    // article stored as "AB-1".
    const auto* merkmal = r.find(QStringLiteral("holeartikelmerkmal"));
    ASSERT_NE(merkmal, nullptr);
    EXPECT_EQ(merkmal->category, "Sonderaktionen");
    EXPECT_EQ(HoleArtikelMerkmal(QStringLiteral("ab-1"), QStringLiteral("Farbe")), "blau");
    // A property the article does not have gives an empty string, not an error.
    EXPECT_EQ(HoleArtikelMerkmal(QStringLiteral("ab-1"), QStringLiteral("Größe")), "");
    // The registry is a single instance for the whole process, so functions left in it would still
    // be there for later tests.
    SonderaktionenDeregistrieren();
    EXPECT_EQ(r.find(QStringLiteral("SonderaktionStarten")), nullptr);
    EXPECT_EQ(r.find(QStringLiteral("HoleArtikelMerkmal")), nullptr);
}

} // namespace

namespace {

class PaketscheinTest : public SonderaktionenTest
{
protected:
    void SetUp() override
    {
        SonderaktionenTest::SetUp();
        if (IsSkipped())
            return;
        ziel_ = QString::fromStdString(laufzeit.str()) + QStringLiteral("/paket");
        QDir().mkpath(ziel_);
        // Invoices 9801 and 9802 are tied to delivery 9701 through DELPOSID, the link by which an
        // invoice export can get the delivery number. Condition 9501 has the label that the
        // settings file later names for cash on delivery. The customer has a semicolon in the name
        // and a delivery phone that differs from PHONE1.
        sql(QStringLiteral(
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9501, 'Nachnahme') matching (ID);"
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL) values (9502, 'Sofort') matching (ID);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, PHONE1, DELPHONE, DELFAX) values (9601, 10077, "
            "'Lindner; Werkzeugbau', '0521 1', '0521 2', '0521 3');"
            "insert into MOV_DELIVERIES (ID, DELNO, CUSTKIND, CUSTID, NAME1, STREET, COUNTRY, ZIPCODE, CITY) values "
            "(9701, 2008031501, 0, 9601, 'Lindner; Werkzeugbau', 'Hauptstr. 1', '', '33602', 'Bielefeld');"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID) values (9711, 9701);"
            "insert into MOV_DELIVERIES_POSITIONS (ID, DELID) values (9712, 9701);"
            "insert into MOV_INVOICES (ID, INVNO, TOTALGROSS, PAYCONDITION) values (9801, 2008031502, 119.00, 9501);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, DELPOSID) values (9811, 9801, 9711);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, DELPOSID) values (9812, 9801, 9712);"
            "insert into MOV_INVOICES (ID, INVNO, TOTALGROSS, PAYCONDITION) values (9802, 2008031503, -119.00, 9501);"
            "insert into MOV_INVOICES_POSITIONS (ID, INVID, DELPOSID) values (9813, 9802, 9711);"
            "insert into MOV_DELIVERIES (ID, DELNO, NAME1, ZIPCODE) values (9702, 2008031504, 'Ohne PLZ', 'D-1234');"));
    }
    QString ini() const { return QDir(TPfade::GetFrontendPath()).filePath(kPaketscheinEinstellungen); }
    // the first call asks for the folder
    void einrichten()
    {
        // The chosen folder is stored in the settings file, so later calls in the same test need
        // no folder dialog.
        ui::test::ModalScript modal;
        modal.on(ui::kFolderDialogName, [&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(ziel_);
            d.done(QDialog::Accepted);
        });
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Die Paketscheindaten wurden erstellt!"), ui::Ok);
        EXPECT_EQ(PaketscheinDruck(nullptr, pqLieferschein, 9701), 1);
    }
    QString lesen(const QString& name) const { return komm_test::lesen(ziel_ + QLatin1Char('/') + name); }

    QString ziel_;
};

TEST_F(PaketscheinTest, TheFirstCallAsksForTheFolderAndWritesTheDefaults)
{
    {
        ui::test::ModalScript modal;
        modal.on(ui::kFolderDialogName, [](QDialog& d) { d.reject(); });
        // Cancelling the folder dialog gives 0 and writes no settings file, so the next call asks
        // again.
        EXPECT_EQ(PaketscheinDruck(nullptr, pqLieferschein, 9701), 0);
        EXPECT_FALSE(QFileInfo::exists(ini()));
    }
    // Writes D9701.txt, "D" plus the delivery ID. In its row the semicolon of the name becomes a
    // blank, hence two blanks in a row, the empty COUNTRY becomes "D", and phone and fax come from
    // DELPHONE and DELFAX. The three empty fields are invoice number, amount and purpose.
    einrichten();
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("ALLGEMEIN"), QStringLiteral("EXPORTPFAD")), ziel_);
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("ALLGEMEIN"), QStringLiteral("ZAHLUNGSART_NACHNAME")), "Nachnahme");
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("ALLGEMEIN"), QStringLiteral("EXPORTUEBERSCHRIFTEN")), "0");
    for (const char* key : { "KUNDENNUMMER", "NAME1", "NAME2", "NAME3", "STRASSE", "ORT", "LIEFERSCHEINNUMMER",
             "RECHNUNGSNUMMER", "TELEFON", "TELEFAX", "GEWICHT", "VERWENDUNGSZWECK" })
        EXPECT_EQ(ReadINI(ini(), QStringLiteral("EXPORTFELDER"), QLatin1String(key)), "1") << key;
    // a name with the separator stays one field
    EXPECT_EQ(lesen(QStringLiteral("D9701.txt")).toStdString(),
        "10077;Lindner  Werkzeugbau;;;Hauptstr. 1;D;33602;Bielefeld;1;2008031501;;;;0521 2;0521 3\r\n");
}

TEST_F(PaketscheinTest, CashOnDeliveryColumnsAndTheRefusals)
{
    einrichten();
    // Switching a field off removes its whole column, from the heading as well as from the rows.
    WriteINI(ini(), QStringLiteral("EXPORTFELDER"), QStringLiteral("TELEFON"), QStringLiteral("0"));
    WriteINI(ini(), QStringLiteral("ALLGEMEIN"), QStringLiteral("EXPORTUEBERSCHRIFTEN"), QStringLiteral("1"));
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Die Paketscheindaten wurden erstellt!"), ui::Ok);
        meldungen.expect(QStringLiteral("Die Paketscheindaten wurden erstellt!"), ui::Ok);
        EXPECT_EQ(PaketscheinDruck(nullptr, pqRechnung, 9801), 1);
        EXPECT_EQ(PaketscheinDruck(nullptr, pqRechnung, 9802), 1);
    }
    const QString kopf
        = QStringLiteral("Kundennummer;Name_1;Name_2;Name_3;Strasse;Land;Plz;Ort;Gewicht;"
                         "Lieferscheinnummer;Rechnungsnummer;Nachnahme_Betrag;Verwendungszweck;Telefax\r\n");
    // The file name is "I" plus the invoice ID. The payment condition "Nachnahme" fills the
    // amount, with a decimal comma, and the purpose. Invoice 9802 has the same condition but a
    // total of -119.00, so both stay empty there.
    EXPECT_EQ(lesen(QStringLiteral("I9801.txt")).toStdString(),
        (kopf
            + "10077;Lindner  Werkzeugbau;;;Hauptstr. 1;D;33602;Bielefeld;1;2008031501;2008031502;119,00;"
              "Rechnungsnr.: 2008031502;0521 3\r\n")
            .toStdString());
    // a credit note has no amount to collect
    EXPECT_TRUE(lesen(QStringLiteral("I9802.txt")).contains(QStringLiteral(";2008031503;;;0521 3")));
    // an existing file is kept on "Nein"
    {
        ui::test::MessageScript meldungen;
        // Keeping the old file is no failure: the call still returns 1.
        meldungen.expect(QStringLiteral("Soll diese ersetzt werden?"), ui::No);
        EXPECT_EQ(PaketscheinDruck(nullptr, pqRechnung, 9801), 1);
    }
    // refusals
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Die Postleitzahl wird benötigt!"), ui::Ok);
    meldungen.expect(QStringLiteral("Dei entsprechenden Daten konnten nicht ermittelt werden!"), ui::Ok);
    meldungen.expect(QStringLiteral("Dei entsprechenden Daten konnten nicht ermittelt werden!"), ui::Ok);
    // The refusals are a postcode of "D-1234", an ID without a record and the unknown kind 5; the
    // last two share one message.
    EXPECT_EQ(PaketscheinDruck(nullptr, pqLieferschein, 9702), 0);
    EXPECT_EQ(PaketscheinDruck(nullptr, pqLieferschein, 123456), 0);
    EXPECT_EQ(PaketscheinDruck(nullptr, 5, 9701), 0);
    EXPECT_FALSE(QFileInfo::exists(ziel_ + QStringLiteral("/D9702.txt")));
}

TEST_F(PaketscheinTest, TheTemplateActionReachesTheExport)
{
    einrichten();
    // Connects the real export to the service. It now runs with the data module's transaction,
    // where the other tests pass null.
    PaketscheinDruckDienst() = [](fb::Transaction* t, int art, int id) { return int(PaketscheinDruck(t, art, id)); };
    DataModuleVorgaenge->Vorgangsart = vaRechnung;
    DataModuleVorgaenge->RechnungID = 9801;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Die Paketscheindaten wurden erstellt!"), ui::Ok);
    // The action turns vaRechnung into kind 4 and passes RechnungID on, so the result is I9801.txt
    // and not the D9701.txt that einrichten() left.
    EXPECT_TRUE(SonderaktionStarten(QStringLiteral("paketscheindrucken")));
    EXPECT_TRUE(lesen(QStringLiteral("I9801.txt")).contains(QStringLiteral("119,00")));
}

} // namespace
