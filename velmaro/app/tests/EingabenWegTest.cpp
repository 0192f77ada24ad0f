// What a user types, right or wrong, in the assembled program on the sample database, with real
// clicks and keys where the way the focus comes matters; the rows are read with SQL afterwards.
//   - a new quote for a sample customer who has no delivery term of his own, taken from the
//     master data: the quote keeps the default term, "Auftragsart" offers no "(alle)",
//     "31.02.2026" as its date is refused with a word; in the line grid a click on a cell and
//     the typed quantity and price change the line, a negative quantity gives a negative line,
//     F2 opens the cell (the quote stays open), a click on a column header leaves the lines in
//     their order; its totals show whole, also in the smallest window; closed by the window's
//     close button it asks, and "Ja" saves it
//   - the reference editors: a new payment term's "Zahlungsziel" clicked into and typed 30
//     holds 30 days, letters in a number field are refused with a word; a new country typed
//     "Island", Tab, "IS" has the code IS; a new customer with a 300-character name is saved
//     with the name cut to what the database holds
// Each case starts the program once, so each runs in a process of its own.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"

#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/widgets/LinkLabel.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

using namespace programmweg;

namespace {

class EingabenWegTest : public ProgrammWegTest
{
};

// the window becomes the active one, as a click on it makes it; keys go to its focus
void aktivieren(QWidget& fenster)
{
    fenster.activateWindow();
    QApplication::setActiveWindow(&fenster);
    ui::test::activate(&fenster);
    ui::test::processEvents();
}

// keys as a keyboard sends them, each to the widget that has the focus then (the first key
// in a grid opens the cell's editor, the next go into it)
void tasten(const QString& text)
{
    for (const QChar c : text) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        QTest::keyClick(w, c.toLatin1());
        ui::test::processEvents();
    }
}

void taste(Qt::Key key)
{
    QWidget* w = QApplication::focusWidget();
    ASSERT_TRUE(w);
    QTest::keyClick(w, key);
    ui::test::processEvents();
}

// a left click into a cell of the grid
void zelleKlicken(ui::GridView& view, int zeile, const char* spalte)
{
    const QModelIndex i = view.viewIndex(zeile, view.columnIndex(S(spalte)));
    view.scrollTo(i);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(i).center());
    // at a person's pace: a click on the current cell opens it once no second click follows
    ui::test::processEvents(QApplication::doubleClickInterval() + 50);
}

QWidget* sichtbar(QWidget& fenster, const QString& namensanfang)
{
    for (auto* w : fenster.findChildren<QWidget*>())
        if (w->objectName().startsWith(namensanfang) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TEST_F(EingabenWegTest, AQuoteTakesWhatIsTypedAndRefusesWhatCannotBe)
{
    // the sample customer has no delivery term of his own
    aendern(S("update BAS_CUSTOMERS set DELCONDITIONS = null where NAME1 = 'Gärtnerei Maier'"));
    antworten = { { S("Möchten Sie diese Änderungen speichern?"), ui::Yes } };
    dialoge[S("FormKundenSuche")] = [&](QDialog& d) {
        auto& f = static_cast<TFormKundenSuche&>(d);
        ASSERT_TRUE(ui::test::focusRowWhere(f.view(), S("NAME1"), S("Gärtnerei Maier")));
        ui::test::trigger(d, S("ActionUebernehmen"));
    };
    QStringList auftragsarten, reihenfolge, summen, abgeschnitten;
    QString datumVorher, datumDanach;
    bool f2OeffnetZelle = false, nachF2Offen = false;
    int meldungenVorDatum = 0, meldungenNachDatum = 0;
    dialoge[S("FormRechnungBearbeiten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormRechnungBearbeiten&>(d);
        f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
        aktivieren(d);
        ui::test::processEvents();
        emit f.FrameVorgangAdresseingabe1->RzURLLabelStammdaten->linkActivated(QString());
        ui::test::processEvents();
        // the search window took the activation; the quote has it again
        aktivieren(d);

        // the order types a document can have
        auto* art
            = qobject_cast<ui::LookupCombo*>(sichtbar(*f.FrameVorgangsKopfDaten1, S("wwDBLookupComboAuftragsart")));
        ASSERT_TRUE(art);
        for (int i = 0; i < art->count(); ++i)
            auftragsarten << art->itemText(i);

        // a date that does not exist
        auto* datum = qobject_cast<QLineEdit*>(sichtbar(*f.FrameVorgangsKopfDaten1, S("wwDBDateTimePickerDatum")));
        ASSERT_TRUE(datum);
        datumVorher = datum->text();
        meldungenVorDatum = int(meldungen.size());
        datum->setFocus(Qt::TabFocusReason);
        datum->selectAll();
        ui::test::typeInto(datum, S("31.02.2026"));
        ui::test::pressKey(datum, Qt::Key_Tab);
        ui::test::processEvents();
        meldungenNachDatum = int(meldungen.size());
        // corrected by the user
        datum->selectAll();
        ui::test::typeInto(datum, datumVorher);
        ui::test::pressKey(datum, Qt::Key_Tab);
        ui::test::processEvents();
        datumDanach = datum->text();

        // two lines: an article number each, then quantity and price after a click into the cell
        TFrameVorgangsPositionenBearbeiten& p = *f.FrameVorgangsPositionenBearbeiten1;
        ui::GridView& view = *p.cxGridPositionsBearbeitungDBTableView1;
        const std::vector<std::tuple<const char*, const char*, const char*>> zeilen
            = { { "SCH-M6", "8", "0,50" }, { "MONT-H", "-2", nullptr } };
        for (int z = 0; z < int(zeilen.size()); ++z) {
            const auto& [nummer, menge, preis] = zeilen[size_t(z)];
            zelleKlicken(view, z, "ARTNO");
            tasten(S(nummer));
            taste(Qt::Key_Return);
            zelleKlicken(view, z, "INPUTAMOUNT");
            tasten(S(menge));
            taste(Qt::Key_Return);
            if (preis) {
                zelleKlicken(view, z, "PRICENET");
                tasten(S(preis));
                taste(Qt::Key_Return);
            }
        }
        view.setFocus();
        ui::test::processEvents();
        // a click on the quantity's header: the lines stay where they are
        const int spalte = view.columnIndex(S("INPUTAMOUNT"));
        for (int klick = 0; klick < 2; ++klick) {
            QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {},
                QPoint(view.header()->sectionViewportPosition(spalte) + 6, view.header()->height() / 2));
            ui::test::processEvents();
            QStringList nummern;
            for (int r = 0; r < view.viewRowCount(); ++r)
                if (!view.cellText(r, S("ARTNO")).isEmpty())
                    nummern << view.cellText(r, S("ARTNO"));
            reihenfolge << nummern.join(S(","));
        }
        // F2 on a cell opens it, and only that
        view.setCurrentIndex(view.viewIndex(0, view.columnIndex(S("PRICENET"))));
        view.setFocus();
        ui::test::processEvents();
        QTest::keyClick(&view, Qt::Key_F2);
        ui::test::processEvents();
        QWidget* editor = QApplication::focusWidget();
        f2OeffnetZelle = editor && view.viewport()->isAncestorOf(editor);
        nachF2Offen = d.isVisible();
        if (editor)
            QTest::keyClick(editor, Qt::Key_Escape);
        ui::test::processEvents();
        ui::test::processEvents(50);
        summen << p.LabelNettobetrag->text().section(QLatin1Char(' '), 0, 0);
        ui::test::grabTo(&d, ausgabe("eingaben", S("angebot.png")));
        // the totals whole in the window's size and in the smallest one it allows
        const QSize gross = d.size();
        for (const QSize groesse : { gross, d.minimumSize() }) {
            d.resize(groesse);
            ui::test::processEvents(20);
            // the address and the header data side by side, each with the room it needs: the
            // address's heading and links do not run into the header data
            const QRect adresse(
                f.FrameVorgangAdresseingabe1->mapTo(&d, QPoint(0, 0)), f.FrameVorgangAdresseingabe1->size());
            const QRect kopf(f.FrameVorgangsKopfDaten1->mapTo(&d, QPoint(0, 0)), f.FrameVorgangsKopfDaten1->size());
            if (adresse.right() >= kopf.left() || kopf.width() < f.FrameVorgangsKopfDaten1->minimumSizeHint().width())
                abgeschnitten << S("the address (%1 to %2) and the header data (%3 to %4) in %5 x %6")
                                     .arg(adresse.left())
                                     .arg(adresse.right())
                                     .arg(kopf.left())
                                     .arg(kopf.right())
                                     .arg(groesse.width())
                                     .arg(groesse.height());
            for (QLabel* l : { p.LabelNettobetrag, p.LabelBruttobetrag }) {
                const QRect r(l->mapTo(&d, QPoint(0, 0)), l->size());
                if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width() || !d.rect().contains(r))
                    abgeschnitten << S("%1 \"%2\" in %3 x %4")
                                         .arg(l->objectName(), l->text())
                                         .arg(groesse.width())
                                         .arg(groesse.height());
            }
        }
        ui::test::grabTo(&d, ausgabe("eingaben", S("angebot-klein.png")));
        d.resize(gross);
        ui::test::processEvents(20);
        // the window's close button
        ui::test::closeWindow(&d);
    };

    const int letztesAngebot = zeile(S("select max(ID) from MOV_ORDERS")).value(0).toInt();
    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(ui::test::trigger(*haupt, S("ActionAngebote")));
    ui::test::processEvents(20);
    QAction* neu = sichtbareAktion(*haupt, S("ActionNeu"));
    ASSERT_TRUE(neu);
    const QString titelVorher = sichtbar(*haupt, S("LabelTitel"))
        ? static_cast<QLabel*>(sichtbar(*haupt, S("LabelTitel")))->text()
        : QString();
    neu->trigger();
    ui::test::processEvents(20);
    // the menu named after the list follows its count
    auto* titel = static_cast<QLabel*>(sichtbar(*haupt, S("LabelTitel")));
    const QString listenTitel = titel ? titel->text() : QString();
    QMenu* listenMenue = haupt->findChild<QMenu*>(S("MenuAktuelleAnsicht"));
    const QString menueTitel = listenMenue ? listenMenue->title() : QString();
    beenden();
    const std::string log = protokoll().toStdString();

    EXPECT_NE(listenTitel, titelVorher);
    EXPECT_TRUE(listenTitel.startsWith(S("Angebote ("))) << listenTitel.toStdString();
    EXPECT_EQ(menueTitel, listenTitel);
    EXPECT_FALSE(auftragsarten.isEmpty()) << log;
    EXPECT_FALSE(auftragsarten.contains(S("(alle)"))) << auftragsarten.join(S(" | ")).toStdString();
    // the impossible date is refused with a word and the date stays as it was
    EXPECT_GT(meldungenNachDatum, meldungenVorDatum) << log;
    EXPECT_TRUE(meldungen.join(S("\n")).contains(S("31.02.2026"))) << log;
    EXPECT_EQ(datumDanach, datumVorher);
    // 8 x 0,50, then 2 hours of 48,00 taken back
    EXPECT_EQ(summen.join(S(" ")).toStdString(), "-92,00") << log;
    EXPECT_TRUE(abgeschnitten.isEmpty()) << abgeschnitten.join(S("\n")).toStdString();
    EXPECT_EQ(reihenfolge.join(S(" ")).toStdString(), "SCH-M6,MONT-H SCH-M6,MONT-H");
    EXPECT_TRUE(f2OeffnetZelle);
    EXPECT_TRUE(nachF2Offen);
    EXPECT_FALSE(log.find("In Auftrag") != std::string::npos || log.find("Auftrag erstellt") != std::string::npos)
        << log;
    EXPECT_NE(log.find("Daten wurden geändert..."), std::string::npos) << log;

    // saved after the question, with the default delivery term and the lines as typed
    const QVariantList kunde = zeile(S("select ID from BAS_CUSTOMERS where NAME1 = 'Gärtnerei Maier'"));
    ASSERT_EQ(kunde.size(), 1);
    const QVariantList angebot
        = zeile(S("select ID, DELCONDITION, ORDERDATE, TOTALNET from MOV_ORDERS where ORDERTYPE = 1 and CUSTID = %1 "
                  "and ID > %2")
                    .arg(kunde[0].toInt())
                    .arg(letztesAngebot));
    ASSERT_EQ(angebot.size(), 4) << log;
    const QVariantList vorgabe = zeile(S("select OPTIONVALUE from SYS_OPTIONS where ID = 6"));
    ASSERT_EQ(vorgabe.size(), 1);
    EXPECT_FALSE(angebot[1].isNull());
    EXPECT_EQ(angebot[1].toInt(), vorgabe[0].toString().trimmed().toInt());
    EXPECT_EQ(angebot[2].toDate().toString(S("dd.MM.yyyy")), datumVorher);
    EXPECT_DOUBLE_EQ(angebot[3].toDouble(), -92.0);
    const std::vector<QVariantList> pos
        = zeilen(S("select ARTNO, INPUTAMOUNT, PRICENET, TOTALNET from MOV_ORDERS_POSITIONS where ORDERID = %1 and "
                   "ARTNO is not null order by POSID")
                     .arg(angebot[0].toInt()));
    ASSERT_EQ(pos.size(), 2u) << log;
    EXPECT_EQ(pos[0][0].toString(), S("SCH-M6"));
    EXPECT_DOUBLE_EQ(pos[0][1].toDouble(), 8);
    EXPECT_DOUBLE_EQ(pos[0][2].toDouble(), 0.5);
    EXPECT_EQ(pos[1][0].toString(), S("MONT-H"));
    EXPECT_DOUBLE_EQ(pos[1][1].toDouble(), -2);
    EXPECT_DOUBLE_EQ(pos[1][3].toDouble(), -96);
}

TEST_F(EingabenWegTest, TheReferenceEditorsTakeWhatIsTyped)
{
    QString skontoNachBuchstaben;
    bool verweigertMitWort = false;
    dialoge[S("FormStammdatenZahlungsarten")] = [&](QDialog& d) {
        auto& f = static_cast<TFormStammdatenZahlungsarten&>(d);
        aktivieren(d);
        EXPECT_TRUE(f.ArtZeigen(zbDebitorisch));
        ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
        ui::test::processEvents();
        QLineEdit* name = f.DBEditName[zbDebitorisch - 1];
        name->selectAll();
        ui::test::typeInto(name, S("30 Tage netto"));
        // a click into the preset term, then the days typed
        auto* ziel = ui::test::find<ui::DbNumberEdit>(d, S("DBEditZahlungsziel1"));
        ASSERT_TRUE(ziel);
        QTest::mouseClick(ziel, Qt::LeftButton, {}, QPoint(3, ziel->height() / 2));
        ui::test::processEvents();
        tasten(S("30"));
        taste(Qt::Key_Tab);
        // letters in the discount
        auto* skonto = ui::test::find<ui::DbNumberEdit>(d, S("DBEditSkonto1"));
        ASSERT_TRUE(skonto);
        QTest::mouseClick(skonto, Qt::LeftButton, {}, QPoint(3, skonto->height() / 2));
        ui::test::processEvents();
        tasten(S("abc"));
        skontoNachBuchstaben = skonto->text();
        verweigertMitWort = skonto->refusal() && skonto->refusal()->isShowing() && !skonto->refusal()->text().isEmpty();
        ui::test::grabTo(&d, ausgabe("eingaben", S("zahlungsbedingung.png")));
        ui::test::trigger(d, S("ActionOK"));
    };
    dialoge[S("FormStammdatenLaender")] = [&](QDialog& d) {
        aktivieren(d);
        ASSERT_TRUE(ui::test::trigger(d, S("ActionNeu")));
        ui::test::processEvents();
        tasten(S("Island"));
        taste(Qt::Key_Tab);
        tasten(S("IS"));
        taste(Qt::Key_Return);
        ui::test::grabTo(&d, ausgabe("eingaben", S("laender.png")));
        ui::test::trigger(d, S("ActionSchliessen"));
    };
    const QString langerName = QString(S("Sehr lange Firma ")).repeated(18).left(300);
    dialoge[S("FormKunden")] = [&](QDialog& d) {
        aktivieren(d);
        auto* name = ui::test::find<QLineEdit>(d, S("DBEditName1"));
        ASSERT_TRUE(name);
        ui::test::typeInto(name, langerName);
        ui::test::pressKey(name, Qt::Key_Tab);
        ui::test::trigger(d, S("ActionOK"));
    };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    for (const char* aktion : { "ActionZahlungsbedingungen", "ActionLaender" }) {
        EXPECT_TRUE(ui::test::trigger(*haupt, S(aktion))) << aktion;
        ui::test::processEvents(20);
    }
    ASSERT_TRUE(neuInListe(*haupt, "ActionKunden")) << protokoll().toStdString();
    beenden();
    const std::string log = protokoll().toStdString();

    EXPECT_EQ(zeile(S("select PAYDAYS from SUP_PAYCONDITIONS where LABEL = '30 Tage netto'")).value(0).toInt(), 30)
        << log;
    EXPECT_FALSE(skontoNachBuchstaben.contains(S("abc"))) << skontoNachBuchstaben.toStdString();
    EXPECT_TRUE(verweigertMitWort);
    EXPECT_EQ(zeile(S("select CODE from SUP_COUNTRIES where COUNTRY = 'Island'")).value(0).toString(), S("IS")) << log;
    // the name as far as the database holds it
    const QVariantList kunde = zeile(S("select NAME1 from BAS_CUSTOMERS where NAME1 starting with 'Sehr lange Firma'"));
    ASSERT_EQ(kunde.size(), 1) << log;
    EXPECT_FALSE(kunde[0].toString().isEmpty());
    EXPECT_TRUE(langerName.startsWith(kunde[0].toString()));
    EXPECT_EQ(log.find("truncation"), std::string::npos) << log;
}
