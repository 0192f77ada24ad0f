// The cash book of a day in the assembled program on the sample database, the way a shop
// keeps it: "Kassenbuch" from the main window, an income and an expense typed into their
// dialogs, an expense the till cannot pay refused, the month's list from "Seitenvorschau..."
// exported as PDF and read back with pdftotext, then "Fibu-Export..." of the day with the
// cash book ticked, its booking batch read back with Python's csv module: each entry booked
// once, with its amount, against the cash account.
#include "velmaro/app/tests/FibuExportWeg.h"

#include "velmaro/core/data/uAnwendungsparameter.h"

#include "platform/ui/core/StdDialogs.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <cstdlib>
#include <map>

using namespace programmweg;

namespace {

class KassenbuchWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(KassenbuchWegTest, IncomeAndExpenseArePrintedAndExportedOnce)
{
    fibuFreischalten();
    const QDate heute = QDate::currentDate();
    const auto bestand = [&] {
        return zeile(S("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where CASHBOOKID = -100"))
            .value(0)
            .toDouble();
    };
    const double vorher = bestand();

    // an entry as the user types it: the amount, who paid or was paid, what for
    struct Eintrag
    {
        const char* betrag;
        const char* wer;
        const char* wofuer;
    } eintrag { "", "", "" };
    bool gespeichert = false;
    dialoge[S("FormKassenbuch")] = [&](QDialog& d) {
        auto* betrag = ui::test::find<QDoubleSpinBox>(d, S("DBEditBetrag"));
        betrag->setFocus();
        betrag->selectAll();
        ui::test::typeInto(betrag, S(eintrag.betrag));
        ui::test::pressKey(betrag, Qt::Key_Tab);
        ui::test::typeInto(ui::test::find<QLineEdit>(d, S("DBEditEmpfaenger")), S(eintrag.wer));
        ui::test::typeInto(ui::test::find<QPlainTextEdit>(d, S("DBMemoVerwendung")), S(eintrag.wofuer));
        ui::test::grabTo(&d, ausgabe("kassenbuch", S("eintrag-%1.png").arg(S(eintrag.betrag))));
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        gespeichert = !d.isVisible();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
    };
    QString pdf = ausgabe("kassenbuch", S("kassenbuch.pdf"));
    QFile::remove(pdf);
    dialoge[S("FO_Listenvorschau01")] = [&](QDialog& d) {
        ui::test::grabTo(&d, ausgabe("kassenbuch", S("vorschau.png")));
        EXPECT_TRUE(ui::test::trigger(d, S("ActionPDF")));
        ui::test::processEvents();
        ui::test::trigger(d, S("ActionSchliessen"));
    };
    dialoge[S(ui::kSaveFileDialogName)] = speichernUnter(pdf);
    FibuExport fibu;
    fibu.von = heute;
    fibu.bis = heute;
    fibu.arten = { S("CheckBoxKassenbuch") };
    fibu.einrichten(dialoge, [&](const QString& name) { return ausgabe("kassenbuch", name); });

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    ASSERT_TRUE(rahmenZeigen(*haupt, "ActionKassenbuch"));
    const auto neu = [&](const char* aktion, Eintrag e) {
        eintrag = e;
        gespeichert = false;
        QAction* a = sichtbareAktion(*haupt, S(aktion));
        ASSERT_TRUE(a) << aktion;
        a->trigger();
        ui::test::processEvents(20);
    };

    // change money in, a packet of paper out
    neu("ActionNeueEinnahme", { "250,00", "Hausbank", "Wechselgeld" });
    EXPECT_TRUE(gespeichert) << protokoll().toStdString();
    neu("ActionNeueAusgabe", { "19,99", "Bürobedarf Koch", "Druckerpapier" });
    EXPECT_TRUE(gespeichert) << protokoll().toStdString();
    // more than the till holds is refused and stores nothing
    antworten = { { S("Der Kassenbestand reicht dafür nicht aus"), ui::Ok } };
    const QString mehr = kommaBetrag(vorher + 230.01 + 0.01);
    const QByteArray mehrText = mehr.toUtf8();
    neu("ActionNeueAusgabe", { mehrText.constData(), "Möbelhaus", "Regal" });
    EXPECT_FALSE(gespeichert);
    EXPECT_TRUE(protokoll().contains(S("Der Kassenbestand reicht dafür nicht aus"))) << protokoll().toStdString();
    antworten.clear();

    const std::vector<QVariantList> neue = zeilen(
        S("select AMOUNT, CONTACT, NOTES, ACCOUNTNOID from MOV_PAYMENTS where CASHBOOKID = -100 and CONTACT in "
          "('Hausbank', 'Bürobedarf Koch', 'Möbelhaus') order by AMOUNT desc"));
    ASSERT_EQ(neue.size(), 2u) << protokoll().toStdString();
    EXPECT_DOUBLE_EQ(neue[0][0].toDouble(), 250.00);
    EXPECT_EQ(neue[0][2].toString(), S("Wechselgeld"));
    EXPECT_DOUBLE_EQ(neue[1][0].toDouble(), -19.99);
    EXPECT_EQ(neue[1][1].toString(), S("Bürobedarf Koch"));
    const double nachher = vorher + 250.00 - 19.99;
    EXPECT_NEAR(bestand(), nachher, 0.001);
    // the frame's closing balance says the same
    QLabel* ende = nullptr;
    for (QLabel* l : haupt->findChildren<QLabel*>(S("LabelSaldoEnde")))
        if (l->isVisible())
            ende = l;
    ASSERT_TRUE(ende);
    EXPECT_TRUE(ende->text().startsWith(kommaBetrag(nachher))) << ende->text().toStdString();
    ui::test::grabTo(haupt, ausgabe("kassenbuch", S("kassenbuch.png")));

    // the month's list as PDF
    QAction* vorschau = sichtbareAktion(*haupt, S("ActionSeitenansicht"));
    ASSERT_TRUE(vorschau);
    vorschau->trigger();
    ui::test::processEvents(20);
    ASSERT_TRUE(QFile::exists(pdf)) << protokoll().toStdString();
    const QString text = pdfText(pdf);
    for (const QString& s : { S("Wechselgeld"), S("250,00"), S("Bürobedarf Koch"), S("19,99"), kommaBetrag(nachher) })
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();

    // the day's cash book for the tax adviser
    const auto stapel = fibu.ausfuehren(*haupt, ausgabe("kassenbuch", S("export")));
    const QString kasse = QString::number(Global->Anwendungsparameter->FibuKontoStandardKassenbuch);
    beenden();
    ASSERT_EQ(stapel.size(), 1) << protokoll().toStdString();
    std::map<qint64, int> gebucht; // lines per amount in cents, without sign
    QStringList zeilenText;
    for (const auto& b : stapel[0].buchungen) {
        ++gebucht[std::llabs(b.cent)];
        zeilenText << QStringLiteral("%1 %2 an %3 %4").arg(b.cent).arg(b.konto, b.gegenkonto, b.text);
    }
    const std::string alle = zeilenText.join(u'\n').toStdString();
    EXPECT_EQ(gebucht[25000], 1) << alle;
    EXPECT_EQ(gebucht[1999], 1) << alle;
    for (const auto& b : stapel[0].buchungen) {
        if (std::llabs(b.cent) != 25000 && std::llabs(b.cent) != 1999)
            continue;
        // one side of each entry is the cash account
        EXPECT_TRUE(b.konto == kasse || b.gegenkonto == kasse) << kasse.toStdString() << "\n" << alle;
    }
}
