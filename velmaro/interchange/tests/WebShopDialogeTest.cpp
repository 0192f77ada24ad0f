// The web-shop settings dialog, the article picker and the customer mapping dialog, worked
// without an event loop; grabs of each are kept in the test output.
#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/interchange/uFormArtikelzuordnungWebshop.h"
#include "velmaro/interchange/uFormEinstellungenWebshop.h"
#include "velmaro/interchange/uFormKundenZuordnung.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Saves a picture of the widget as it stands at the moment of the call, so a handler calls this
// after filling the dialog and before the action that closes it. A picture that cannot be written
// fails the test, but the test goes on.
void grab(QWidget& w, const QString& name)
{
    // expandedTo takes the larger value of each dimension, so the widget grows to its size hint
    // where it is smaller and never shrinks.
    w.resize(w.size().expandedTo(w.sizeHint()));
    const QString datei
        = QString::fromStdString(testing_support::TestOutputFile("interchange/webshop", name.toStdString()));
    EXPECT_TRUE(w.grab().save(datei)) << datei.toStdString();
}

class WebShopDialogeTest : public core_testing::ClientDatenbankTest
{
protected:
    // Gives the stored text of one SYS_OPTIONS row. A missing row and a NULL value both come back
    // as a null string, which Qt compares equal to an empty one, so a check against QString() does
    // not tell these cases apart.
    QString option(int id) const
    {
        // The read goes through a second connection, which sees committed data only. A value found
        // here has therefore really been committed by the dialog, not just written in a
        // transaction that is still open.
        auto c = zweiteVerbindung();
        QString wert;
        {
            // The inner block destroys the statement before the transaction it ran in is
            // committed.
            fb::Statement s(*c);
            s.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(id);
            s.execute();
            wert = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asString() : QString();
        }
        c->defaultTransaction().commit();
        return wert;
    }
    static QAction* aktion(QDialog& d, const char* name) { return d.findChild<QAction*>(QLatin1String(name)); }
};

// The address has 21 + 229 = 250 characters, so it fills rows 822 and 823 with 100 each and row
// 824 with the last 50, while 825 and 826 stay empty. Reopening the dialog must join the pieces
// again without a gap.
TEST_F(WebShopDialogeTest, LongAddressIsStoredInPiecesAndShownWhole)
{
    const QString adresse = QStringLiteral("https://shop.example/") + QString(229, u'a');
    ASSERT_EQ(adresse.size(), 250);
    ui::test::ModalScript modal;
    // Two handlers are registered under the same form name and are used in order of registration:
    // this one for the opening that stores, the next one for the opening that reads back.
    modal.on(QStringLiteral("FormEinstellungenWebshop"), [&](QDialog& d) {
        auto& f = static_cast<TFormEinstellungenWebshop&>(d);
        f.EditWebShopOrderURL->setText(adresse);
        f.ComboBoxWebShopName->setCurrentText(QStringLiteral("osCommerce"));
        grab(f, QStringLiteral("FormEinstellungenWebshop.png"));
        f.ActionOK->trigger();
    });
    modal.on(QStringLiteral("FormEinstellungenWebshop"), [&](QDialog& d) {
        auto& f = static_cast<TFormEinstellungenWebshop&>(d);
        EXPECT_EQ(f.EditWebShopOrderURL->text(), adresse);
        EXPECT_EQ(f.ComboBoxWebShopName->currentText(), QStringLiteral("osCommerce"));
        f.ActionAbbrechen->trigger();
    });
    EXPECT_TRUE(WebShopEinstellungenZeigen());
    EXPECT_EQ(option(822), adresse.left(100));
    EXPECT_EQ(option(823), adresse.mid(100, 100));
    EXPECT_EQ(option(824), adresse.mid(200));
    EXPECT_EQ(option(824).size(), 50);
    EXPECT_EQ(option(825), QString());
    EXPECT_EQ(option(826), QString());
    EXPECT_EQ(option(821), QStringLiteral("osCommerce"));
    // This second opening runs the handler that compares the joined address. Its cancel action
    // makes the function return 0, where an accepted dialog gives 1.
    EXPECT_EQ(EinstellungenWebshopBearbeiten(), 0);
}

TEST_F(WebShopDialogeTest, CustomerGroupRulesItsThreeDependants)
{
    // The form is built directly and never shown, because the rule under test lies in Laden, Zeile
    // and the check boxes and needs no modal run.
    TFormEinstellungenWebshop f;
    TWebshopOptionen z;
    z.FeldGruppe_Kunde = true;
    z.FeldGruppe_abweichendLieferung = true;
    z.FeldGruppe_ZusatzfelderKunde = true;
    f.Laden(z);
    EXPECT_TRUE(f.CheckBoxabweichendLieferung->isEnabled());
    EXPECT_TRUE(f.CheckBoxabweichendLieferung->isChecked());
    // Switching the customer group off must both disable and untick the dependants. A box that was
    // merely disabled would keep its tick and could still be read as chosen.
    f.CheckBoxKunde->setChecked(false);
    for (QCheckBox* c : { f.CheckBoxabweichendLieferung, f.CheckBoxabweichendRechnung, f.CheckBoxZusatzfelderKunde }) {
        EXPECT_FALSE(c->isEnabled());
        EXPECT_FALSE(c->isChecked());
    }
    // Switching the group on again enables the boxes but does not bring back old ticks: the
    // delivery box was ticked after Laden and is empty now.
    f.CheckBoxKunde->setChecked(true);
    for (QCheckBox* c : { f.CheckBoxabweichendLieferung, f.CheckBoxabweichendRechnung, f.CheckBoxZusatzfelderKunde }) {
        EXPECT_TRUE(c->isEnabled());
        EXPECT_FALSE(c->isChecked());
    }
    // with the customer group off the dependants load as off
    z.FeldGruppe_Kunde = false;
    // The record still carries true for the delivery address and the extra fields, so this load
    // shows that the customer group overrules contradictory stored values, in the boxes as well as
    // in what Zeile returns.
    f.Laden(z);
    EXPECT_FALSE(f.Zeile().FeldGruppe_abweichendLieferung);
    EXPECT_FALSE(f.CheckBoxZusatzfelderKunde->isEnabled());
}

TEST_F(WebShopDialogeTest, ClosingTheWindowAsksAndCancelDoesNot)
{
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormEinstellungenWebshop"), [&](QDialog& d) {
        // The answers are used in order: Cancel to the first question keeps the dialog open, No to
        // the second closes it without storing. QDialog passes a window close on to reject(), so
        // calling reject() stands for the close button.
        ui::test::MessageScript frage;
        frage.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::Cancel);
        frage.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        d.reject(); // kept open
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    EXPECT_EQ(EinstellungenWebshopBearbeiten(), 0);
    modal.on(QStringLiteral("FormEinstellungenWebshop"), [&](QDialog& d) {
        // The script holds no expected message, since the cancel action is meant to close the
        // dialog without a question.
        ui::test::MessageScript keineFrage;
        static_cast<TFormEinstellungenWebshop&>(d).ActionAbbrechen->trigger();
    });
    EXPECT_EQ(EinstellungenWebshopBearbeiten(), 0);
}

TEST_F(WebShopDialogeTest, ArticleBoxesStoreIdsByTheirNumbers)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, ARTKIND, DESCRIPTION) values (901, 'FRACHT', 0, "
                       "'Versandkosten Paket')"));
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, ARTKIND, DESCRIPTION) values (902, 'ZUSCHLAG', 0, "
                       "'Nachnahmegebühr')"));
    // Boxes 0 to 3 belong to the options 802 to 805. Row 802 points to an existing article, row
    // 803 to an id that no article has, which gives the two different texts checked below.
    sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '901' where ID = 802"));
    sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '77777' where ID = 803"));
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormEinstellungenWebshop"), [&](QDialog& d) {
        auto& f = static_cast<TFormEinstellungenWebshop&>(d);
        EXPECT_EQ(f.EditArtikel[0]->text(), QStringLiteral("FRACHT"));
        EXPECT_EQ(f.EditArtikel[1]->text(), QStringLiteral("(nicht vorhanden)"));
        EXPECT_EQ(f.EditArtikel[2]->text(), QStringLiteral("(nicht definiert)"));
        // the freight box emptied, surcharge 2 typed, surcharge 3 chosen in the picker
        f.EditArtikel[0]->clear();
        // The mark kGeaendert says that the text of the box counts at saving and not the id loaded
        // with it: the empty box becomes 0 and ZUSCHLAG is looked up as 902. Box 1 gets no mark,
        // so its id 77777 survives although no article belongs to it.
        f.ArtikelIds[0] = TFormEinstellungenWebshop::kGeaendert;
        f.EditArtikel[2]->setText(QStringLiteral("ZUSCHLAG"));
        f.ArtikelIds[2] = TFormEinstellungenWebshop::kGeaendert;
        // The click opens the picker modally inside this handler. The picker's own handler has
        // finished by the time click() returns, so the chosen number is already in the box on the
        // next line.
        f.ButtonArtikel[3]->click();
        EXPECT_EQ(f.EditArtikel[3]->text(), QStringLiteral("FRACHT"));
        f.ActionOK->trigger();
    });
    modal.on(QStringLiteral("FormArtikelzuordnungWebshop"), [&](QDialog& d) {
        auto& p = static_cast<TFormArtikelzuordnungWebshop&>(d);
        EXPECT_TRUE(p.ActionUebernehmen->isEnabled());
        grab(p, QStringLiteral("FormArtikelzuordnungWebshop.png"));
        // Rows are focused by article id, not by position. If the id were missing, the assertion
        // would leave the handler before the choice is taken over.
        ASSERT_TRUE(p.cxGrid1DBTableView1->focusKey(901));
        p.ActionUebernehmen->trigger();
    });
    EXPECT_EQ(EinstellungenWebshopBearbeiten(), 1);
    EXPECT_EQ(option(802), QStringLiteral("0"));
    EXPECT_EQ(option(803), QStringLiteral("77777")); // untouched: keeps its id
    EXPECT_EQ(option(804), QStringLiteral("902"));
    EXPECT_EQ(option(805), QStringLiteral("901"));
    // An unknown article number gives -1000, which cannot be mistaken for a stored id or for the 0
    // of an emptied box.
    EXPECT_EQ(TFormEinstellungenWebshop::HoleArtIDVonArtikelnummer(QStringLiteral("GIBTESNICHT")), -1000);
}

TEST_F(WebShopDialogeTest, PickerOffersActiveArticlesOnly)
{
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, ARTKIND, ARCHIV, DESCRIPTION) values (911, 'ALT', 0, 1, "
                       "'archiviert')"));
    sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, ARTKIND, DESCRIPTION) values (912, 'NEU', 0, 'aktiv')"));
    ArchivAnzeigeModus = 1;
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormArtikelzuordnungWebshop"), [&](QDialog& d) {
        auto& p = static_cast<TFormArtikelzuordnungWebshop&>(d);
        EXPECT_FALSE(p.cxGrid1DBTableView1->focusKey(911));
        p.ActionAbbrechen->trigger();
    });
    // The call passes the id of the archived article itself. After a cancel the result is -1 and
    // not the id that was passed in.
    EXPECT_EQ(AuswahlAnzeigen(911), -1);
}

class KundenZuordnungTest : public WebShopDialogeTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the inserts below need its database.
        WebShopDialogeTest::SetUp();
        const struct
        {
            // The values are chosen for the searches: 112 and 120 contain 12 while 300 to 302 do
            // not, three names begin with M, and O'Brien carries a quote through the SQL.
            int id, nummer;
            const char* name;
        } kunden[] = {
            { 801, 112, "Meyer" },
            { 802, 120, "Müller" },
            { 803, 300, "Schmidt" },
            { 804, 301, "Mahler" },
            { 805, 302, "O'Brien" },
        };
        // The name is placed in the statement as a literal, so a quote in it has to be doubled:
        // O'Brien goes in as 'O''Brien'.
        for (const auto& k : kunden)
            sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (%1, %2, '%3', 'Bremen')")
                    .arg(k.id)
                    .arg(k.nummer)
                    .arg(QString::fromUtf8(k.name).replace(u'\'', QStringLiteral("''"))));
        ArchivAnzeigeModus = 1;
    }
};

TEST_F(KundenZuordnungTest, SearchBeforeTheDialog)
{
    // With a name or a number given, the search answers directly, so no dialog is scripted. A hit
    // gives the customer's id, and no hit gives -1001.
    ui::test::ModalScript keinDialog;
    EXPECT_EQ(KundenLieferantenSuche(QStringLiteral("Schmidt"), 0, false, nullptr), 803);
    // A name is found by its beginning and without regard to case, and a quote in the search text
    // must not break the query.
    EXPECT_EQ(KundenLieferantenSuche(QStringLiteral("o'bri"), 0, false, nullptr), 805);
    EXPECT_EQ(KundenLieferantenSuche(QStringLiteral("Niemand"), 0, false, nullptr), -1001);
    // With an empty name the number decides. It is the customer number and not the id: 300 leads
    // to the row with id 803.
    EXPECT_EQ(KundenLieferantenSuche(QString(), 300, false, nullptr), 803);
    EXPECT_EQ(KundenLieferantenSuche(QString(), 999, false, nullptr), -1001);
}

TEST_F(KundenZuordnungTest, NumberSearchLetterBarAndChoice)
{
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormKundenZuordnung"), [&](QDialog& d) {
        auto& f = static_cast<TFormKundenZuordnung&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Kunde suchen..."));
        EXPECT_EQ(f.Zeilen(), 5);
        grab(f, QStringLiteral("FormKundenZuordnung.png"));
        // a number column contains the text: 12 finds 112 and 120
        f.ComboBoxSuchfeld->setCurrentIndex(f.ComboBoxSuchfeld->findText(QStringLiteral("Kunden-Nr.")));
        f.EditSuche->setText(QStringLiteral("12"));
        EXPECT_TRUE(f.Suchen());
        EXPECT_EQ(f.Zeilen(), 2);
        {
            ui::test::MessageScript s;
            s.expect(QStringLiteral("Der Wert muss nummerisch sein!"), ui::Ok);
            f.EditSuche->setText(QStringLiteral("12a"));
            EXPECT_FALSE(f.Suchen());
        }
        // The refused text also drops the earlier filter: the list is back at five rows and not at
        // the two found for 12.
        EXPECT_EQ(f.Zeilen(), 5);
        // a letter, then a name search over every customer
        f.LetterBar->choose(QStringLiteral("M"));
        // The three are Meyer, Müller and Mahler.
        EXPECT_EQ(f.Zeilen(), 3);
        f.ComboBoxSuchfeld->setCurrentIndex(f.ComboBoxSuchfeld->findText(QStringLiteral("Nachname/Firma")));
        f.EditSuche->setText(QStringLiteral("schm"));
        EXPECT_TRUE(f.Suchen());
        // The name search replaces the letter filter instead of narrowing it. With M still in
        // force, Schmidt could not be found.
        EXPECT_EQ(f.LetterBar->current(), QStringLiteral("Alle"));
        EXPECT_EQ(f.Zeilen(), 1);
        grab(f, QStringLiteral("FormKundenZuordnung-Suche.png"));
        f.AlleAnzeigen();
        EXPECT_EQ(f.Zeilen(), 5);
        EXPECT_TRUE(f.EditSuche->text().isEmpty());
        // The search leaves Mahler as the single row, and that row is what the take-over action
        // returns, as id 804.
        f.EditSuche->setText(QStringLiteral("Mahler"));
        f.Suchen();
        f.ActionUebernehmen->trigger();
    });
    // An empty name together with number 0 gives nothing to search for, so this call opens the
    // dialog.
    EXPECT_EQ(KundenLieferantenSuche(QString(), 0, false, nullptr), 804);
    modal.on(QStringLiteral("FormKundenZuordnung"), [&](QDialog& d) {
        auto& f = static_cast<TFormKundenZuordnung&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Lieferanten suchen..."));
        grab(f, QStringLiteral("FormKundenZuordnung-Lieferanten.png"));
        f.ActionAbbrechen->trigger();
    });
    // The third argument switches to suppliers. A cancelled dialog gives -1000, distinct from the
    // -1001 of a search without a hit.
    EXPECT_EQ(KundenLieferantenSuche(QString(), 0, true, nullptr), -1000);
}

} // namespace
