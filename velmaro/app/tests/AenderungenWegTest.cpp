// What happens to what a user typed, in the assembled program on the sample database: every
// editor closed without OK ("Abbrechen" or Escape) asks whether to keep the changes exactly
// when something was changed, and keeps nothing when the answer is No; a purchase order made
// from proposals without a supplier opens in its editor; after a switch to another client
// the header names the firm of that client; a customer with documents is deleted, and a
// refused delete says why in a German sentence. One test per path, each its own process.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "platform/fb/Transaction.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/settings/uFirmendatenSeite.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace programmweg;

namespace {

class AenderungenWegTest : public ProgrammWegTest
{
};

const char* const kFrage = "Sie haben Änderungen an den aktuellen Daten vorgenommen";

// an editor of the table: how it is opened, what a user changes in it, and the rows (or the
// settings file, "ini") that must stay as they were when the change is not kept
struct Editor
{
    const char* name;
    const char* fenster; // the object name of its window
    std::function<bool(TFormMain&)> oeffnen;
    std::function<void(QDialog&)> aendern;
    const char* stand; // SQL whose result must not change, or "ini"
};

// the first check box of the window a user can click
void ersteCheckBoxKlicken(QDialog& d)
{
    for (QCheckBox* c : d.findChildren<QCheckBox*>())
        if (c->isVisible() && c->isEnabled()) {
            ui::test::pressKey(c, Qt::Key_Space);
            ui::test::processEvents();
            return;
        }
    ADD_FAILURE() << "no check box in " << d.objectName().toStdString();
}

std::vector<Editor> editoren()
{
    const auto neu = [](const char* liste) { return [liste](TFormMain& h) { return neuInListe(h, liste); }; };
    const auto feld = [](const char* name) {
        return [name](QDialog& d) {
            QWidget* f = nullptr;
            for (QWidget* w : d.findChildren<QWidget*>(S(name)))
                if (w->isVisible())
                    f = w;
            feldTippen(f, S("Geändert von Hand"));
        };
    };
    return {
        { "quote", "FormRechnungBearbeiten", neu("ActionAngebote"),
            [](QDialog& d) {
                auto& f = static_cast<TFormRechnungBearbeiten&>(d);
                f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
                ui::test::processEvents();
                feldTippen(f.FrameVorgangAdresseingabe1->wwDBEditNameFirma, S("Bäckerei Roth"));
            },
            "select count(*), max(ID) from MOV_ORDERS" },
        { "purchase order", "FormBestellungen", neu("ActionBestellungen"),
            [](QDialog& d) {
                auto& f = static_cast<TFormBestellungen&>(d);
                f.PageControl->setCurrentIndex(1);
                ui::test::processEvents();
                feldTippen(f.FrameBestellungAdresseingabe1->EditFirmenname, S("Schraubenhandel Nord GmbH"));
            },
            "select count(*), max(ID) from MOV_PURCHASE" },
        { "customer", "FormKunden", neu("ActionKunden"), feld("DBEditName1"),
            "select count(*), max(ID) from BAS_CUSTOMERS" },
        { "supplier", "FormLieferanten", neu("ActionLieferanten"), feld("DBEditName1"),
            "select count(*), max(ID) from BAS_SUPPLIER" },
        { "article", "FormArtikel", neu("ActionArtikel"), feld("DBMemoBeschreibung"),
            "select count(*), max(ID) from BAS_ARTICLES" },
        { "company data", "FO_KonfigurationFirmendaten01",
            [](TFormMain& h) { return ui::test::trigger(h, S("ActionMeineFirma")); },
            [](QDialog& d) {
                auto* seite = d.findChild<TFirmendatenSeite*>(S("FirmendatenSeite"));
                ASSERT_TRUE(seite);
                feldTippen(seite->EditFirmenname, S("Umbenannt GmbH"));
            },
            "select NAME1, STREET, CITY from BAS_COMPANY" },
        { "delivery terms", "FormStammdatenLieferbedingungen",
            [](TFormMain& h) { return ui::test::trigger(h, S("ActionLieferbedingungen")); },
            [feld](QDialog& d) {
                // the sample database has none: a new one typed
                ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
                feld("DBEditName")(d);
            },
            "select count(*), sum(char_length(LABEL)) from SUP_DELCONDITIONS" },
        { "settings", "FormEinstellungen", [](TFormMain& h) { return ui::test::trigger(h, S("ActionEinstellungen")); },
            ersteCheckBoxKlicken, "ini" },
        { "employees", "FormMitarbeiter", [](TFormMain& h) { return ui::test::trigger(h, S("Mitarbeiter1")); },
            feld("DBEditTelefon"), "select count(*), max(ID), list(coalesce(PHONE, '-')) from BAS_EMPLOYEES" },
    };
}

// closes an editor without OK: its "Abbrechen" or Escape
void ohneOkSchliessen(QDialog& d, bool escape)
{
    if (escape) {
        ui::test::pressKey(&d, Qt::Key_Escape);
    } else {
        QAction* abbrechen = d.findChild<QAction*>(S("ActionAbbrechen"));
        if (!abbrechen)
            abbrechen = d.findChild<QAction*>(S("Action_Abbrechen"));
        ASSERT_TRUE(abbrechen) << d.objectName().toStdString();
        abbrechen->trigger();
    }
    ui::test::processEvents();
}

} // namespace

// Each editor opened four times: closed by "Abbrechen" and by Escape, once untouched and once
// after a change. The question comes exactly after a change; No keeps nothing.
TEST_F(AenderungenWegTest, EveryEditorAsksExactlyWhenSomethingWasChanged)
{
    const QString ini = QDir(QString::fromStdString(ordner.str())).filePath(rtl::executableName() + S(".ini"));
    const auto stand = [&](const Editor& e) -> std::string {
        QStringList z;
        if (QByteArray(e.stand) == "ini") {
            QFile f(ini);
            f.open(QIODevice::ReadOnly);
            z = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        } else {
            for (const QVariant& v : zeile(S(e.stand)))
                z << v.toString();
        }
        return z.join(QLatin1Char('|')).toStdString();
    };
    antworten = { { S(kFrage), ui::No } };
    // the employees are edited by an administrator only: the sample's user becomes one
    aendern(S("update BAS_EMPLOYEES set USERGROUP = 20 where LOGIN = 'admin'"));
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    for (const Editor& e : editoren()) {
        for (const bool geaendert : { false, true })
            for (const bool escape : { false, true }) {
                SCOPED_TRACE(std::string(e.name) + (geaendert ? ", changed" : ", unchanged")
                    + (escape ? ", Escape" : ", Abbrechen"));
                // the state as the editor shows it (opening may write defaults of its own)
                std::string vorher;
                bool geoeffnet = false, offen = true;
                dialoge[S(e.fenster)] = [&](QDialog& d) {
                    geoeffnet = true;
                    vorher = stand(e);
                    if (geaendert)
                        e.aendern(d);
                    ohneOkSchliessen(d, escape);
                    offen = d.isVisible();
                    if (offen)
                        ui::test::grabTo(&d, ausgabe("aenderungen", S("%1-offen.png").arg(S(e.fenster))));
                };
                meldungen.clear();
                ASSERT_TRUE(e.oeffnen(*haupt)) << protokoll().toStdString();
                ui::test::processEvents(20);
                const QString log = protokoll();
                EXPECT_TRUE(geoeffnet) << log.toStdString();
                EXPECT_FALSE(offen) << log.toStdString();
                EXPECT_EQ(log.count(S(kFrage)), geaendert ? 1 : 0) << log.toStdString();
                EXPECT_EQ(stand(e), vorher) << log.toStdString();
                dialoge.erase(S(e.fenster));
            }
    }
    beenden();
}

// "Bestellung erzeugen" on a proposal without a supplier: the order it made opens in its
// editor at once; cancelled there, nothing is kept and the proposal is open again; the second
// time a supplier is typed and the order saved with the proposal's line.
TEST_F(AenderungenWegTest, AnOrderFromAProposalWithoutSupplierOpensInItsEditor)
{
    aendern(S("insert into MOV_PURCHASE_ADVICES (ID, LOCATION, ARTID, AMOUNT, LASTPURCHASEDATE) values (901, 1, 1, "
              "25, current_date)"));
    int geoeffnet = 0;
    dialoge[S("FormBestellungen")] = [&](QDialog& d) {
        auto& f = static_cast<TFormBestellungen&>(d);
        ++geoeffnet;
        if (geoeffnet == 1) {
            ui::test::trigger(d, S("ActionAbbrechen"));
            return;
        }
        f.PageControl->setCurrentIndex(1);
        ui::test::processEvents();
        feldTippen(f.FrameBestellungAdresseingabe1->EditFirmenname, S("Schraubenhandel Nord GmbH"));
        ui::test::grabTo(&d, ausgabe("aenderungen", S("bestellung-aus-vorschlag.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    antworten = { { S(kFrage), ui::No } };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    for (int mal = 1; mal <= 2; ++mal) {
        SCOPED_TRACE(mal);
        ASSERT_TRUE(rahmenZeigen(*haupt, "ActionBestellvorschlaege"));
        if (ui::GridView* v = sichtbareListe(*haupt, S("cxGrid1DBTableViewBestellvorschlaege")))
            v->focusRow(0);
        QAction* erzeugen = sichtbareAktion(*haupt, S("ActionBestellungErzeugen"));
        ASSERT_TRUE(erzeugen) << protokoll().toStdString();
        erzeugen->trigger();
        ui::test::processEvents(20);
        EXPECT_EQ(geoeffnet, mal) << protokoll().toStdString();
        if (mal == 1) {
            // cancelled: no order, the proposal open again
            EXPECT_EQ(zeile(S("select count(*) from MOV_PURCHASE")).value(0).toInt(), 0) << protokoll().toStdString();
            EXPECT_TRUE(zeile(S("select PURCHASEPOSID from MOV_PURCHASE_ADVICES where ID = 901")).value(0).isNull());
        }
    }
    beenden();
    const std::string log = protokoll().toStdString();
    EXPECT_TRUE(protokoll().contains(S("Bitte geben Sie nun in der erstellten Bestellung einen Lieferanten an.")))
        << log;
    const QVariantList bestellt
        = zeile(S("select b.NAME1, p.ARTNO, p.AMOUNT from MOV_PURCHASE b join MOV_PURCHASE_POSITIONS p on "
                  "p.PURCHASEID = b.ID join MOV_PURCHASE_ADVICES v on v.PURCHASEPOSID = p.ID where v.ID = 901"));
    ASSERT_EQ(bestellt.size(), 3) << log;
    EXPECT_EQ(bestellt[0].toString(), S("Schraubenhandel Nord GmbH"));
    EXPECT_EQ(bestellt[1].toString(), S("SCH-M6"));
    EXPECT_DOUBLE_EQ(bestellt[2].toDouble(), 25);
    EXPECT_EQ(zeile(S("select count(*) from MOV_PURCHASE")).value(0).toInt(), 1) << log;
}

// Switched to the firm's own empty database: while its set-up wizard shows and after it was
// closed, the header no longer names the sample firm; switched back, it does again.
TEST_F(AenderungenWegTest, TheHeaderNamesTheFirmOfTheClientSwitchedTo)
{
    QLabel* kopf = nullptr;
    QString kopfImAssistenten = S("(kein Assistent)");
    dialoge[S("FO_KonfigurationFirmendatenAssistent01")] = [&](QDialog& d) {
        kopfImAssistenten = kopf ? kopf->text().trimmed() : QString();
        d.done(QDialog::Rejected);
    };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    kopf = haupt->findChild<QLabel*>(S("LabelKopf"));
    ASSERT_TRUE(kopf);
    EXPECT_EQ(kopf->text().trimmed(), S("Musterfirma GmbH"));
    const auto wechseln = [&](const char* mandant) {
        QAction* a = haupt->findChild<QAction*>(S(mandant));
        ASSERT_TRUE(a) << mandant;
        a->trigger();
        ui::test::processEvents(20);
    };
    wechseln("MandantDB1");
    const QString kopfMeineFirma = kopf->text().trimmed();
    wechseln("MandantDB0");
    const QString kopfZurueck = kopf->text().trimmed();
    beenden();
    const std::string log = protokoll().toStdString();
    EXPECT_TRUE(fenster.contains(S("FO_KonfigurationFirmendatenAssistent01"))) << fenster.join(S(", ")).toStdString();
    EXPECT_FALSE(kopfImAssistenten.contains(S("Musterfirma"))) << kopfImAssistenten.toStdString() << "\n" << log;
    EXPECT_FALSE(kopfMeineFirma.contains(S("Musterfirma"))) << kopfMeineFirma.toStdString() << "\n" << log;
    EXPECT_EQ(kopfZurueck, S("Musterfirma GmbH")) << log;
}

// A customer with an order, a delivery note, an invoice and their journal entries is deleted
// from the customer list: the documents stay with their own address and without the customer.
// While another workstation holds one of his journal entries the delete is refused with a
// German sentence and nothing changes.
TEST_F(AenderungenWegTest, ACustomerWithDocumentsIsDeleted)
{
    const QString kunde = S("Huber Metallbau GmbH");
    const QVariantList vorher
        = zeile(S("select ID, (select count(*) from MOV_ORDERS o where o.CUSTID = c.ID) + "
                  "(select count(*) from MOV_INVOICES i where i.CUSTID = c.ID) from BAS_CUSTOMERS "
                  "c where c.NAME1 = 'Huber Metallbau GmbH'"));
    ASSERT_EQ(vorher.size(), 2);
    const int id = vorher[0].toInt();
    ASSERT_GT(vorher[1].toInt(), 0) << "the sample customer has documents";
    antworten = { { S("wirklich gelöscht werden"), ui::Yes } };
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    const auto loeschen = [&] {
        ASSERT_TRUE(rahmenZeigen(*haupt, "ActionKunden"));
        ui::GridView* view = FrameKunden() ? FrameKunden()->GridViewListe : nullptr;
        ASSERT_TRUE(view);
        int r = -1;
        for (int i = 0; i < view->viewRowCount(); ++i)
            if (view->cellText(i, S("NAME1")) == kunde)
                r = i;
        ASSERT_GE(r, 0);
        view->focusRow(r);
        QAction* a = sichtbareAktion(*haupt, S("ActionLoeschen"));
        ASSERT_TRUE(a);
        a->trigger();
        ui::test::processEvents(20);
    };

    // another workstation has one of his journal entries open
    {
        fb::Connection andere;
        verbinden(andere);
        fb::Transaction offen(andere);
        offen.setAutoCommit(false);
        fb::Statement s(andere, &offen);
        s.setSql(S("update MOV_CALENDARITEMS set LABEL = LABEL where CUSTID = %1").arg(id));
        s.execute();
        meldungen.clear();
        loeschen();
        const QString abgelehnt = protokoll();
        EXPECT_TRUE(abgelehnt.contains(S("Der Datensatz konnte nicht gelöscht werden"))) << abgelehnt.toStdString();
        for (const char* datenbankText : { "FOREIGN KEY", "violation", "ISC", "lock conflict", "deadlock" })
            EXPECT_FALSE(abgelehnt.contains(S(datenbankText), Qt::CaseInsensitive)) << abgelehnt.toStdString();
        offen.rollback();
        andere.disconnect();
    }
    EXPECT_EQ(zeile(S("select count(*) from BAS_CUSTOMERS where ID = %1").arg(id)).value(0).toInt(), 1);

    // alone, the delete goes through
    meldungen.clear();
    loeschen();
    const QString log = protokoll();
    beenden();
    EXPECT_FALSE(log.contains(S("nicht gelöscht"))) << log.toStdString();
    EXPECT_EQ(zeile(S("select count(*) from BAS_CUSTOMERS where ID = %1").arg(id)).value(0).toInt(), 0)
        << log.toStdString();
    // his documents stay, without him
    EXPECT_EQ(zeile(S("select (select count(*) from MOV_ORDERS where CUSTID = -1000) + (select count(*) from "
                      "MOV_INVOICES where CUSTID = -1000) from RDB$DATABASE"))
                  .value(0)
                  .toInt(),
        vorher[1].toInt());
    EXPECT_EQ(zeile(S("select count(*) from MOV_CALENDARITEMS where CUSTID = %1").arg(id)).value(0).toInt(), 0);
}
