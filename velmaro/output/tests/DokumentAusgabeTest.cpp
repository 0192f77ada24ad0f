// The output of the shown document over a client database that the real document engine
// fills: print with its dialog confirmed and cancelled, the invoice shown as delivery note,
// fax and mail whose output did not happen, the invoice archive, the document names and the
// recipient menu of "E-Mail...". The database is read back through a second attachment; the
// printed and archived PDFs are read with pdftotext and pdfinfo and kept as print-*.pdf.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/output/tests/BriefpapierHilfen.h"
#include "velmaro/output/tests/KommTestHilfen.h"

#include "platform/report/output/Print.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/output/uDokumentAusgabe.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uFrameSeitenansicht.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace output;
using namespace briefpapier_test;

const QString kVorschau = QStringLiteral("PREVIEW");

class DokumentAusgabe : public vorgang_test::VorgangTest
{
protected:
    void einstellungenAnpassen() override { Global->Pfade->HoleDaten(); }

    QString vorlagenDaten() const override
    {
        const QString kopf = QStringLiteral("CUSTID, EMPLID, ADDRESS, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY");
        const QString anschrift = QStringLiteral("801, 1, 'Herrn', 'Müller', 'Hans', 'Bahnhofstr. 5', 'D', '80331', "
                                                 "'München'");
        QString s = QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, NAME2, EMAIL, DELEMAIL) values "
                                   "(801, 4711, 'Müller', 'Hans', 'info@mueller.example', 'INFO@Mueller.example');");
        s += QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, %1, VAT1PERC, "
                            "VAT2PERC, VAT1, TOTALNET, TOTALGROSS, LOCKED, PAYCONDITION, ORDERCATEGORY) values (4001, "
                            "9001, '2026-03-03', "
                            "'2026-03-03 10:00', 1, %2, 19, 7, 1.9, 10, 11.9, 0, 11, 0);")
                 .arg(kopf, anschrift);
        // the invoice's lines carry the lines of order 1002
        s += QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) values "
                            "(1002, 5002, 2, '2026-03-01', '2026-03-01 10:00', 1);");
        for (int pos = 1; pos <= 3; ++pos)
            s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, "
                                "ARTNO, ARTDESCR, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, "
                                "TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, VATCODE) values (%1, 1002, 5002, %2, 1, 1, "
                                "'A-%2', 'Schraube M%2', 1, 1, 1.19, 1.19, 1, 1, 1.19, 1.19, 1);"
                                "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, AMOUNT, "
                                "VATCODE) values (%3, 4001, %2, %1, 5002, 1, 1);")
                     .arg(100200 + pos)
                     .arg(pos)
                     .arg(40000 + pos);
        // two purchase orders of supplier 701, neither sent yet
        s += QStringLiteral("insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, EMAIL) values (701, 70001, "
                            "'Eisenwaren Roth', 'bestellung@roth.example');");
        for (int nr = 1; nr <= 2; ++nr)
            s += QStringLiteral("insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, SUPPLIERID, EMPLID, NAME1, "
                                "PURCHASESTATE, LOCKED, EDITDATE, LOCATION) values (%1, %2, '2026-03-04', 701, 1, "
                                "'Eisenwaren Roth', 10, 0, '2026-03-04 10:00', 1);"
                                "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, POSID, ARTNO, ARTDESCR, AMOUNT, "
                                "LOCATION) values (%3, %1, 1, 'WIN-90', 'Winkelverbinder', 40, 1);")
                     .arg(6000 + nr)
                     .arg(8000 + nr)
                     .arg(60000 + nr);
        return VorgangTest::vorlagenDaten() + s;
    }
    void SetUp() override
    {
        VorgangTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // temporary output folders of our own: the next test's CreateTempDir removes the ones
        // of the shared runtime folder, attachments included
        ::chmod(laufzeit_.str().c_str(), 0700);
        xdg_ = std::make_unique<komm_test::Umgebung>("XDG_RUNTIME_DIR", laufzeit_.str());
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
        QDir().mkpath(Global->Pfade->Settings);
        Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");

        drucker_ = ausgabe(QStringLiteral("print-drucker.pdf"));
        fax_ = ausgabe(QStringLiteral("print-fax.pdf"));
        report::PrinterCatalog::setEntries(QList<report::PrinterEntry> {
            { QStringLiteral("VelmaroTest"), true, drucker_ }, { QStringLiteral("Fax"), false, fax_ } });
        archiv_ = QFileInfo(ausgabe(QStringLiteral("archiv"))).absoluteFilePath();
        QDir(archiv_).removeRecursively();
        einstellung("Archive", QStringLiteral("true"));
        einstellung("PathArchive", archiv_);
        einstellung("Faxprinter", QString());
        AktuelleDatenbankNummer = 0;
    }

    void TearDown() override
    {
        frame_.reset();
        report::PrinterCatalog::setEntries(std::nullopt);
        VorgangTest::TearDown();
        xdg_.reset();
    }

    std::unique_ptr<komm_test::Umgebung> xdg_;

    static void einstellung(const char* key, const QString& wert)
    {
        WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QLatin1String(key), wert);
    }

    // the invoice in the engine and in a frame with its output attached
    TDokumentAusgabe& rechnung(bool alsLieferschein = false)
    {
        TDataModuleVorgaenge& e = engine();
        e.RechnungID = 4001;
        e.RechnungNr = 9001;
        e.Vorgangsart = vaRechnung;
        fb::Query& kopf = e.IBOQueryMOV_INVOICES;
        kopf.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        kopf.paramByName(QStringLiteral("ID")).setInteger(4001);
        kopf.open();
        EXPECT_EQ(e.Report_DatenFuellen(), 1);
        frame_ = std::make_unique<TFrameSeitenansicht>(e);
        frame_->resize(1000, 700);
        if (alsLieferschein)
            frame_->RechnungAlsLieferscheinAnzeigen(4001, true, kVorschau, nullptr);
        else
            frame_->RechnungAnzeigen(4001, true, kVorschau, nullptr);
        auto* a = new TDokumentAusgabe(*frame_, e);
        a->AbbrechenSperren = [this] { ++abbrechenGesperrt_; };
        return *a;
    }

    // a purchase order in the engine and in a frame with its output attached
    TDokumentAusgabe& bestellung(int id)
    {
        TDataModuleVorgaenge& e = engine();
        e.BestellungID = id;
        e.BestellungNr = 2000 + id;
        e.Vorgangsart = vaBestellung;
        fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
        kopf.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        kopf.paramByName(QStringLiteral("ID")).setInteger(id);
        kopf.open();
        EXPECT_EQ(e.Report_DatenFuellen(), 1);
        frame_ = std::make_unique<TFrameSeitenansicht>(e);
        frame_->resize(1000, 700);
        frame_->BestellungAnzeigen(id, true, kVorschau, nullptr);
        auto* a = new TDokumentAusgabe(*frame_, e);
        a->AbbrechenSperren = [this] { ++abbrechenGesperrt_; };
        return *a;
    }

    // LOCKED of a document as committed, through a second attachment
    int gesperrtGespeichert(const char* tabelle = "MOV_INVOICES", int id = 4001) const
    {
        auto c = zweiteVerbindung();
        int wert = -1;
        {
            fb::Statement s(*c);
            s.setSql(
                QStringLiteral("select coalesce(LOCKED, 0) from %1 where ID = %2").arg(QLatin1String(tabelle)).arg(id));
            s.execute();
            if (s.hasRow())
                wert = s.fields(0).asInteger();
        }
        c->defaultTransaction().commit();
        return wert;
    }

    // LOCKED as the engine's open transaction holds it
    int gesperrtImVorgang(const char* tabelle = "MOV_INVOICES", int id = 4001)
    {
        fb::Query q(engine().Verbindung(), &engine().IB_TransactionVorgang);
        q.setSql(QStringLiteral("select coalesce(LOCKED, 0) as L from %1 where ID = %2")
                     .arg(QLatin1String(tabelle))
                     .arg(id));
        q.open();
        return q.fieldByName(QStringLiteral("L")).asInteger();
    }

    QString archivDatei() const { return archiv_ + QStringLiteral("/0/9001.pdf"); }

    // the mail program of method 7: a stand-in that writes down its arguments
    QString mailProgramm(int status)
    {
        protokoll_ = QString::fromStdString(laufzeit_.str()) + QStringLiteral("/argv.txt");
        QFile::remove(protokoll_);
        const QString fake = komm_test::mitschreiber(laufzeit_, status ? "kaputt" : "fake-mail", protokoll_, status);
        const QString programm = QDir(TPfade::GetFrontendPath()).filePath(kMailProgramm);
        QFile::remove(programm);
        EXPECT_TRUE(QFile::copy(fake, programm));
        QFile::setPermissions(programm, QFile::permissions(fake));
        Global->Anwendungsparameter->SetEMailArt(7);
        return protokoll_;
    }

    std::unique_ptr<TFrameSeitenansicht> frame_;
    int abbrechenGesperrt_ = 0;
    QString drucker_, fax_, archiv_, protokoll_;
    testing_support::TempDir laufzeit_;
};

// print with dialog: cancelled saves only; confirmed locks, commits and archives the invoice
TEST_F(DokumentAusgabe, DruckenMitDialog)
{
    TDokumentAusgabe& a = rechnung();
    {
        ui::test::ModalScript modal;
        int dialoge = 0;
        modal.on(QStringLiteral("PrintDialog"), [&](QDialog& d) {
            ++dialoge;
            // a second output while one runs does nothing
            frame_->findChild<QAction*>(QStringLiteral("ActionDrucken"))->trigger();
            d.reject();
        });
        a.DokumentAusgeben(aaDruckenMitDialog, QString(), true);
        EXPECT_EQ(dialoge, 1);
    }
    EXPECT_EQ(frame_->FAusgabeStatus, 0);
    EXPECT_EQ(gesperrtImVorgang(), 0);
    EXPECT_EQ(gesperrtGespeichert(), 0);
    EXPECT_FALSE(QFile::exists(archivDatei()));
    EXPECT_FALSE(QFile::exists(drucker_));
    EXPECT_EQ(abbrechenGesperrt_, 1);
    EXPECT_FALSE(frame_->FAusgabeLaeuft);

    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
        frame_->findChild<QAction*>(QStringLiteral("ActionDrucken"))->trigger();
    }
    EXPECT_EQ(frame_->FAusgabeStatus, 1);
    EXPECT_EQ(gesperrtGespeichert(), 10);
    EXPECT_EQ(frame_->FDokumentname, "Rechnung Nr.9001");
    ASSERT_TRUE(QFile::exists(drucker_));
    const QString gedruckt = pdfText(drucker_);
    EXPECT_TRUE(gedruckt.contains(QStringLiteral("Rechnung")));
    EXPECT_TRUE(gedruckt.contains(QStringLiteral("9001")));
    ASSERT_TRUE(QFile::exists(archivDatei()));
    EXPECT_EQ(pdfText(archivDatei()), gedruckt);
    const QString kopie = ausgabe(QStringLiteral("print-archive.pdf"));
    EXPECT_TRUE(QFile::copy(archivDatei(), kopie));
    bildErzeugen(kopie);
    bildErzeugen(drucker_);
}

// an invoice shown as delivery note is printed and saved, never locked or archived
TEST_F(DokumentAusgabe, RechnungAlsLieferschein)
{
    TDokumentAusgabe& a = rechnung(true);
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
    a.DokumentAusgeben(aaDruckenMitDialog, QString(), true);
    EXPECT_EQ(frame_->FDokumentname, "Lieferschein Nr.9001");
    EXPECT_TRUE(QFile::exists(drucker_));
    EXPECT_EQ(gesperrtImVorgang(), 0);
    EXPECT_EQ(gesperrtGespeichert(), 0);
    EXPECT_FALSE(QFile::exists(archivDatei()));
}

// outputs that did not happen leave no lock and no archive; those that did lock and archive
TEST_F(DokumentAusgabe, AusgabeZaehltNurWennSieGeschah)
{
    TDokumentAusgabe& a = rechnung();
    // the fax-printer dialog cancelled
    {
        ui::test::ModalScript modal;
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Änderungen speichern"), ui::No);
        modal.on(QStringLiteral("FormFaxprinterAbfrage"), [&](QDialog& d) {
            // the fax number stands below the pages while the fax is prepared
            auto* nummer = frame_->findChild<QLabel*>(QStringLiteral("LabelFaxnummer"));
            EXPECT_TRUE(nummer->isVisibleTo(frame_.get()));
            EXPECT_TRUE(nummer->text().startsWith(QStringLiteral("Fax-Nr: ")));
            frame_->show();
            EXPECT_TRUE(frame_->grab().save(ausgabe(QStringLiteral("grab-fax.png"))));
            d.reject();
        });
        a.DokumentAusgeben(aaFax, QString(), true);
    }
    EXPECT_EQ(gesperrtImVorgang(), 0);
    EXPECT_EQ(engine().IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("LOCKED")).asInteger(), 0);
    EXPECT_FALSE(QFile::exists(archivDatei()));
    EXPECT_FALSE(QFile::exists(fax_));
    EXPECT_EQ(abbrechenGesperrt_, 1); // "&Abbrechen" stays disabled after the attempt

    // a mail program that fails
    mailProgramm(3);
    a.DokumentAusgeben(aaEMail, QString(), true);
    EXPECT_EQ(gesperrtImVorgang(), 0);
    EXPECT_FALSE(QFile::exists(archivDatei()));

    // the mail handed over: a readable PDF named by the invoice, locked and archived
    const QString protokoll = mailProgramm(0);
    a.DokumentAusgeben(aaEMail, QStringLiteral("buchhaltung@mueller.example"), true);
    const QStringList argv = komm_test::lesen(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 4);
    EXPECT_EQ(argv[0], "Rechnung Nr.9001");
    EXPECT_EQ(argv[2], "buchhaltung@mueller.example");
    EXPECT_EQ(QFileInfo(argv[3]).fileName(), "Rechnung Nr.9001.pdf");
    EXPECT_TRUE(pdfText(argv[3]).contains(QStringLiteral("9001")));
    EXPECT_EQ(gesperrtImVorgang(), 10);
    EXPECT_TRUE(QFile::exists(archivDatei()));

    // the fax on its printer once one is set; the invoice is issued by now and goes out on
    // today's letter paper, which the program says
    QFile::remove(archivDatei());
    einstellung("Faxprinter", QStringLiteral("Fax"));
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Sie wird mit dem heutigen Briefpapier gedruckt"), ui::Ok);
        a.DokumentAusgeben(aaFax, QString(), true);
        EXPECT_EQ(meldungen.pending(), 0);
    }
    EXPECT_TRUE(QFile::exists(fax_));
    EXPECT_TRUE(QFile::exists(archivDatei()));
}

// the PDF export proposes the document's name; the name follows the sign and the kind shown
TEST_F(DokumentAusgabe, PdfExportUndNamen)
{
    TDokumentAusgabe& a = rechnung();
    const QString ziel = ausgabe(QStringLiteral("print-export.pdf"));
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
            EXPECT_TRUE(
                static_cast<QFileDialog&>(d).selectedFiles().value(0).endsWith(QStringLiteral("Rechnung Nr.9001.pdf")));
            static_cast<QFileDialog&>(d).selectFile(ziel);
            d.done(QDialog::Accepted);
        });
        a.DokumentAusgeben(aaPDFDatei, QString(), true);
    }
    ASSERT_TRUE(QFile::exists(ziel));
    bildErzeugen(ziel);
    EXPECT_EQ(gesperrtGespeichert(), 10); // a written PDF issues the invoice
    EXPECT_TRUE(QFile::exists(archivDatei()));
    EXPECT_EQ(frame_->FPDFDateiname, "Rechnung Nr.9001.pdf");
    EXPECT_EQ(frame_->FMailBetreff, "Rechnung Nr.9001");

    fb::Query& kopf = engine().IBOQueryMOV_INVOICES;
    kopf.edit();
    kopf.fieldByName(QStringLiteral("TOTALGROSS")).setDouble(-11.9);
    kopf.post();
    a.ExportUndMailBezeichnungenSetzen();
    EXPECT_EQ(frame_->FDokumentname, "Gutschrift Nr.9001");
    const struct
    {
        TVorgangsart art;
        const char* name;
    } faelle[] = {
        { vaAngebot, "Angebot Nr.9001" },
        { vaAuftrag, "Auftragsbestätigung Nr.9001" },
        { vaLieferschein, "Lieferschein Nr.9001" },
        { vaBrief, "Dokument" },
        { vaBestellung, "Bestellung Nr.9001" },
        { vaMahnung, "Mahnung" },
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        engine().Vorgangsart = fall.art;
        a.ExportUndMailBezeichnungenSetzen();
        EXPECT_EQ(frame_->FDokumentname, QString::fromUtf8(fall.name));
        EXPECT_EQ(frame_->FPDFDateiname, QString::fromUtf8(fall.name) + QStringLiteral(".pdf"));
        EXPECT_EQ(frame_->FMailBetreff, QString::fromUtf8(fall.name));
    }
    engine().Vorgangsart = vaRechnung;
}

// a purchase order goes out as PDF file or mail as well as on paper: what was written or
// handed over issues it (its goods can then be received), what was not leaves it unissued;
// a machine without a printer says so
TEST_F(DokumentAusgabe, BestellungAlsPdfOderMailAusgegeben)
{
    std::vector<bool> freigaben; // the purchase window's goods-receipt actions, as the engine sets them
    VorgaengeDienste().BestellungLieferaktionenFreigeben = [&](bool an) { freigaben.push_back(an); };
    TDokumentAusgabe& a = bestellung(6001);
    const QString ziel = ausgabe(QStringLiteral("print-purchase-order.pdf"));
    QFile::remove(ziel);
    // the save dialog cancelled
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), [](QDialog& d) { d.reject(); });
        a.DokumentAusgeben(aaPDFDatei, QString(), true);
    }
    EXPECT_EQ(gesperrtImVorgang("MOV_PURCHASE", 6001), 0);
    // no printer at all: told, nothing printed, nothing issued
    report::PrinterCatalog::setEntries(QList<report::PrinterEntry> {});
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Es ist kein Drucker eingerichtet."), ui::Ok);
        a.DokumentAusgeben(aaDrucken, QString(), true);
        EXPECT_EQ(meldungen.pending(), 0);
        for (const auto& m : meldungen.shown())
            EXPECT_FALSE(m.text.contains(QStringLiteral("Standard"))) << m.text.toStdString();
    }
    EXPECT_EQ(gesperrtImVorgang("MOV_PURCHASE", 6001), 0);
    EXPECT_FALSE(frame_->FAusgabeLaeuft);
    // a mail program that fails
    mailProgramm(3);
    a.DokumentAusgeben(aaEMail, QString(), true);
    EXPECT_EQ(gesperrtImVorgang("MOV_PURCHASE", 6001), 0);
    // the window's goods-receipt actions end where they began: disabled
    EXPECT_TRUE(freigaben.empty() || !freigaben.back());

    // the PDF written: issued and saved, the goods can be received
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
            EXPECT_TRUE(static_cast<QFileDialog&>(d).selectedFiles().value(0).endsWith(
                QStringLiteral("Bestellung Nr.8001.pdf")));
            static_cast<QFileDialog&>(d).selectFile(ziel);
            d.done(QDialog::Accepted);
        });
        a.DokumentAusgeben(aaPDFDatei, QString(), true);
    }
    ASSERT_TRUE(QFile::exists(ziel));
    EXPECT_TRUE(pdfText(ziel).contains(QStringLiteral("Eisenwaren Roth")));
    EXPECT_EQ(gesperrtGespeichert("MOV_PURCHASE", 6001), 10);
    ASSERT_FALSE(freigaben.empty());
    EXPECT_TRUE(freigaben.back());

    // the second order mailed to the supplier: issued as well
    TDokumentAusgabe& b = bestellung(6002);
    const QString protokoll = mailProgramm(0);
    b.DokumentAusgeben(aaEMail, QStringLiteral("bestellung@roth.example"), true);
    const QStringList argv = komm_test::lesen(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 4);
    EXPECT_EQ(QFileInfo(argv[3]).fileName(), "Bestellung Nr.8002.pdf");
    EXPECT_EQ(gesperrtImVorgang("MOV_PURCHASE", 6002), 10);
    VorgaengeDienste().BestellungLieferaktionenFreigeben = nullptr;
}

// the recipient menu: addresses that differ in case only are one; one address goes at once
TEST_F(DokumentAusgabe, Empfaengermenue)
{
    rechnung();
    const QString protokoll = mailProgramm(0);
    QMenu* menu = frame_->findChild<QMenu*>(QStringLiteral("PopupMenuMail"));
    ASSERT_NE(menu, nullptr);
    frame_->findChild<QAction*>(QStringLiteral("ActionMail"))->trigger();
    const QStringList argv = komm_test::lesen(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 4);
    EXPECT_EQ(argv[2], "info@mueller.example");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Standard (info@mueller.example)");

    // two addresses and a contact: the menu with its separator, the document's address bold
    sql(QStringLiteral("update BAS_CUSTOMERS set INVEMAIL = 'rechnung@mueller.example' where ID = 801;"
                       "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1, EMAIL) values "
                       "(1, 801, 'Frau', 'Berger', 'berger@mueller.example');"
                       "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTADDR, CONTNAME1) values "
                       "(2, 801, 'Herr', 'Ohnemail');"));
    engine().IB_TransactionVorgang.commit(); // the document is read again with the new addresses
    TDokumentAusgabe& b = rechnung();
    menu = frame_->findChild<QMenu*>(QStringLiteral("PopupMenuMail"));
    QFile::remove(protokoll);
    engine().EMailEmpfaenger = QStringLiteral("info@mueller.example"); // the document's own address
    b.ActionMailExecute();
    QStringList texte;
    for (QAction* e : menu->actions())
        texte << (e->isSeparator() ? QStringLiteral("-") : e->text());
    EXPECT_EQ(texte.join(QLatin1Char('|')).toStdString(),
        "Standard (info@mueller.example)|Rechnung (rechnung@mueller.example)|-|Frau Berger (berger@mueller.example)");
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->text(), "Standard (info@mueller.example)");
    EXPECT_TRUE(menu->defaultAction()->font().bold());
    EXPECT_FALSE(QFile::exists(protokoll)); // nothing sent before a choice
    menu->close();
    int status = 0;
    b.SperrStatusVerarbeiten = [&] { ++status; };
    {
        // sent once before: the issued invoice goes out on today's letter paper, as the program says
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Sie wird mit dem heutigen Briefpapier gedruckt"), ui::Ok);
        menu->actions().last()->trigger();
        EXPECT_EQ(meldungen.pending(), 0);
    }
    EXPECT_EQ(
        komm_test::lesen(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(2), "berger@mueller.example");
    EXPECT_EQ(status, 1);
}

// the confirmed print of an invoice reaches the real print queue: pages and job title
TEST_F(DokumentAusgabe, DruckInDieWarteschlange)
{
    report::PrinterCatalog::setEntries(std::nullopt);
    if (!report::PrinterCatalog::find(QStringLiteral("VelmaroPDF")))
        GTEST_SKIP() << "no print queue VelmaroPDF (scripts/cups-pdf.sh start)";
    TDokumentAusgabe& a = rechnung();
    const QDir ordner(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir) + QStringLiteral("/PDF"));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
        a.DokumentAusgeben(aaDruckenMitDialog, QString(), true);
    }
    EXPECT_EQ(gesperrtGespeichert(), 10);
    EXPECT_TRUE(QFile::exists(archivDatei()));
    // the queue works on its own: wait for the job's file, at most 30 s
    QString datei;
    for (int i = 0; i < 300 && datei.isEmpty(); ++i) {
        for (const QFileInfo& f : ordner.entryInfoList({ QStringLiteral("Rechnung*9001*.pdf") }, QDir::Files))
            if (f.lastModified() >= start && f.size() > 0)
                datei = f.filePath();
        if (datei.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(datei.isEmpty());
    // the queue may still be writing the file it announced: wait for the PDF's end mark
    bool ganz = false;
    for (int i = 0; i < 300 && !ganz; ++i) {
        QFile f(datei);
        ganz = f.open(QIODevice::ReadOnly) && f.readAll().trimmed().endsWith("%%EOF");
        if (!ganz)
            QThread::msleep(100);
    }
    ASSERT_TRUE(ganz) << datei.toStdString();
    const QString kopie = ausgabe(QStringLiteral("invoice-print.pdf"));
    QFile::copy(datei, kopie);
    const QString info = aufruf(QStringLiteral("pdfinfo"), { kopie });
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Rechnung Nr.9001"))) << info.toStdString();
}

// a direct-debit invoice without account data is refused before anything is output; an
// archive folder that cannot be made is told, the print itself counts
TEST_F(DokumentAusgabe, VerweigerungUndArchivfehler)
{
    sql(QStringLiteral("update or insert into SUP_PAYCONDITIONS (ID, LABEL, KIND) values (11, 'Lastschrift', 3)"));
    Global->Anwendungsparameter->SetLastschriften(true);
    TDokumentAusgabe& a = rechnung();
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("keine korrekten Lastschriftdaten"), ui::Ok);
        ui::test::ModalScript modal; // no print dialog opens
        a.DokumentAusgeben(aaDruckenMitDialog, QString(), true);
        EXPECT_EQ(meldungen.pending(), 0);
    }
    EXPECT_FALSE(QFile::exists(drucker_));
    EXPECT_EQ(abbrechenGesperrt_, 0);
    EXPECT_EQ(gesperrtImVorgang(), 0);
    EXPECT_FALSE(frame_->FAusgabeLaeuft);

    Global->Anwendungsparameter->SetLastschriften(false);
    const QString datei = ausgabe(QStringLiteral("keinordner"));
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    einstellung("PathArchive", datei);
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("da das Verzeichnis nicht erstellt werden konnte"), ui::Ok);
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
        a.DokumentAusgeben(aaDruckenMitDialog, QString(), true);
        EXPECT_EQ(meldungen.pending(), 0);
        ASSERT_EQ(meldungen.shown().size(), 1);
        EXPECT_EQ(meldungen.shown()[0].caption, "Achtung...");
    }
    EXPECT_TRUE(QFile::exists(drucker_));
    EXPECT_EQ(gesperrtGespeichert(), 10);
}

} // namespace
