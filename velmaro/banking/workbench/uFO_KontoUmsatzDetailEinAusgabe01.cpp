/*
 * Runs the modal dialog that adds one income or expense row to the statement line held by dm_.
 * NeueEinAusgabe opens it with the amount to explain; KategorieGewaehlt turns the category text
 * into Kontonummer and presets the VAT code that goes with it. OK runs DatenPruefen and then
 * DatenSpeichern, which inserts into MOV_PAYMENTS inside the engine's transaction and leaves the
 * new ID in GespeicherteID; nothing is committed here. Until FormShow, laden_ keeps presets from
 * counting as changes, and abbrechen_ lets the cancel command past the question in FormCloseQuery.
 */
#include "velmaro/banking/workbench/uFO_KontoUmsatzDetailEinAusgabe01.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/banking/workbench/uBetragsfeld.h"
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/banking/workbench/uKategorieAuswahl.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace banking {

namespace {

const QString kFehlend = QStringLiteral("Fehlende Daten...");

} // namespace

TFO_KontoUmsatzDetailEinAusgabe01::TFO_KontoUmsatzDetailEinAusgabe01(
    TFO_KontoUmsatzBearbeitenDM& dm, double betrag, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_KontoUmsatzDetailEinAusgabe01"));
    setWindowTitle(QStringLiteral("Buchung Einnahme / Ausgabe"));
    QWidget* c = clientArea();
    auto* felder = new QGridLayout(c);
    cxDBCalcEditBetrag = BetragsfeldAnlegen(c, QStringLiteral("cxDBCalcEditBetrag"));
    cxDBCalcEditBetrag->setToolTip(QStringLiteral("Geben Sie hier den Bruttobetrag (inkl. MwSt.)|der Buchung ein."));
    Kategorie = new TKategorieAuswahl(QStringLiteral("cxPopupEditKategorie"), false, c);
    Kategorie->Edit->setToolTip(QStringLiteral("Wählen Sie hier die Kategorie,|auf die der Betrag gebucht wird."));
    Kategorie->Aufbauen(dm_.Transaktion(), dm_.FibuKontoGeldkonto);
    cxDBImageComboBoxMehrwertsteuer = ui::make<QComboBox>(c, QStringLiteral("cxDBImageComboBoxMehrwertsteuer"));
    zahlungsdialoge::MehrwertsteuerFuellen(*cxDBImageComboBoxMehrwertsteuer);
    cxDBImageComboBoxMehrwertsteuer->setToolTip(
        QStringLiteral("Wählen Sie hier den Mehrwertsteuersatz,|mit dem der Betrag verbucht wird."));
    auto* waehlen = ui::make<QPushButton>(c, QStringLiteral("ButtonKontoWaehlen"), QStringLiteral("Wählen... (F2)"));
    felder->addWidget(new QLabel(QStringLiteral("Bruttobetrag:"), c), 0, 0);
    felder->addWidget(cxDBCalcEditBetrag, 0, 1);
    felder->addWidget(new QLabel(QStringLiteral("Kategorie:"), c), 1, 0);
    felder->addWidget(Kategorie, 1, 1);
    felder->addWidget(waehlen, 1, 2);
    felder->addWidget(new QLabel(QStringLiteral("MwSt.- Satz:"), c), 2, 0);
    felder->addWidget(cxDBImageComboBoxMehrwertsteuer, 2, 1);
    felder->setColumnStretch(1, 1);
    felder->setRowStretch(3, 1);

    ActionOK = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        if (DatenPruefen() && DatenSpeichern())
            setModalResult(mrOk);
    });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            // The flag is up only during setModalResult, so that FormCloseQuery can tell this
            // command from closing the window. It is lowered again at once, because a later close
            // has to ask about changes.
            abbrechen_ = true;
            setModalResult(mrCancel);
            abbrechen_ = false;
        });
    ActionKontoWaehlen = actions().add(QStringLiteral("ActionKontoWaehlen"), QStringLiteral("Wählen..."),
        QKeySequence(Qt::Key_F2), [this] { KontoWaehlen(); });
    connect(waehlen, &QPushButton::clicked, ActionKontoWaehlen, &QAction::trigger);
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // The amount is rounded to cents before it is shown, so the field starts with the same value
    // that DatenSpeichern would write.
    cxDBCalcEditBetrag->setValue(rtl::Money::fromAmount(betrag).toDouble());
    const int standard = Global->Anwendungsparameter->StandardMwStSatz;
    // findData gives -1 for a rate that the list does not hold, and the box then shows no
    // selection.
    cxDBImageComboBoxMehrwertsteuer->setCurrentIndex(cxDBImageComboBoxMehrwertsteuer->findData(standard));
    // The signals are connected after the presets above. Changes that still arrive before the
    // dialog shows are kept out of Geaendert by laden_.
    connect(
        Kategorie, &TKategorieAuswahl::kategorieGeaendert, this, [this](const QString& t) { KategorieGewaehlt(t); });
    connect(cxDBCalcEditBetrag, &QDoubleSpinBox::valueChanged, this, [this] { Geaendert = Geaendert || !laden_; });
    connect(cxDBImageComboBoxMehrwertsteuer, &QComboBox::currentIndexChanged, this,
        [this] { Geaendert = Geaendert || !laden_; });
    resize(460, 200);
}

void TFO_KontoUmsatzDetailEinAusgabe01::FormShow()
{
    // Loading ends here: from now on a change of amount, VAT code or category sets Geaendert and
    // makes FormCloseQuery ask.
    laden_ = false;
    Geaendert = false;
}

void TFO_KontoUmsatzDetailEinAusgabe01::KategorieGewaehlt(const QString& text)
{
    int code = 0;
    if (!Kategorie->Code(text, code))
        return; // an unknown text keeps the remembered account
    // The comparison has to come before Kontonummer is overwritten. Retyping the text of the same
    // category therefore does not count as a change.
    if (Kontonummer != code)
        Geaendert = Geaendert || !laden_;
    Kontonummer = code;
    // Codes of 0 or below have no VAT lookup, and DatenPruefen refuses them as a missing category.
    if (code > 0) {
        // The lookup starts from the code now chosen, so that selection stays if the call leaves
        // mwst as it is.
        int mwst = cxDBImageComboBoxMehrwertsteuer->currentData().toInt();
        dm_.StandardMwStSatzZuKontoHolen(code, mwst);
        cxDBImageComboBoxMehrwertsteuer->setCurrentIndex(cxDBImageComboBoxMehrwertsteuer->findData(mwst));
    }
}

void TFO_KontoUmsatzDetailEinAusgabe01::KontoWaehlen()
{
    // The picker starts on the remembered account. Only its text is taken over: Kontonummer is not
    // set here but in KategorieGewaehlt, when the category control reports the change.
    int konto = Kontonummer;
    QString text;
    if (KontoAuswaehlenAnzeigen(konto, text, dm_.FibuKontoGeldkonto, false, false) == 1 && !text.isEmpty())
        Kategorie->setText(text);
}

bool TFO_KontoUmsatzDetailEinAusgabe01::DatenPruefen()
{
    // The amount is tested in whole cents, so 0.004 counts as missing. Negative amounts pass,
    // since an expense is a valid row.
    if (rtl::Money::fromAmount(cxDBCalcEditBetrag->value()).toCents() == 0) {
        ui::showMessage({ ui::Icon::Error, kFehlend, QStringLiteral("Sie müssen den Betrag eingeben!") });
        cxDBCalcEditBetrag->setFocus();
        return false;
    }
    if (Kontonummer <= 0) {
        ui::showMessage({ ui::Icon::Error, kFehlend, QStringLiteral("Sie müssen eine Kategorie angeben!") });
        Kategorie->Edit->setFocus();
        return false;
    }
    return true;
}

bool TFO_KontoUmsatzDetailEinAusgabe01::DatenSpeichern()
{
    try {
        // Both statements run in the engine's transaction, so the row belongs to the same unit of
        // work as the other changes to the line and disappears with them on a rollback.
        fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
        // The ID is drawn from the generator before the insert because the row needs it twice, as
        // its own key and as MAINPAYMENTID. The caller gets it as well.
        s.setSql(QStringLiteral("select gen_id(MOV_PAYM_PRIMARYKEY, 1) from RDB$DATABASE"));
        s.execute();
        const int id = s.fields(0).asInteger();
        // each income or expense row is a payment group of its own
        s.setSql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, BANKINGPAYMENTID, PAYDATE, "
                                "ACCOUNTNOID, CASHBOOKID, AMOUNT, VATCODE, ACCOUNTNO, EDITUSER, EDITDATE) values (:ID, "
                                ":ID, :LOCATION, :BID, :PAYDATE, :ACCOUNTNOID, :CASHBOOKID, :AMOUNT, :VATCODE, "
                                ":ACCOUNTNO, :EDITUSER, :EDITDATE)"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.paramByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
        s.paramByName(QStringLiteral("BID")).setInteger(dm_.Umsatz.ID);
        s.paramByName(QStringLiteral("PAYDATE")).setDate(dm_.Umsatz.Buchungsdatum);
        s.paramByName(QStringLiteral("ACCOUNTNOID")).setInteger(dm_.Umsatz.Bankkonto);
        // A line with a bank account gets cash book 0; only a line without one (Bankkonto 0) is
        // booked on the cash book of the current user.
        s.paramByName(QStringLiteral("CASHBOOKID"))
            .setInteger(dm_.Umsatz.Bankkonto != 0 ? 0 : static_cast<int>(Global->User->KassenbuchID));
        s.paramByName(QStringLiteral("AMOUNT"))
            .setDouble(rtl::Money::fromAmount(cxDBCalcEditBetrag->value()).toDouble());
        s.paramByName(QStringLiteral("VATCODE"))
            .setInteger(zahlungsdialoge::MehrwertsteuerCode(*cxDBImageComboBoxMehrwertsteuer));
        s.paramByName(QStringLiteral("ACCOUNTNO")).setInteger(Kontonummer);
        s.paramByName(QStringLiteral("EDITUSER")).setInteger(Global->User->ID);
        s.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        // This is set only after the insert has succeeded. After an exception it keeps its former
        // value, and the false result keeps the dialog open for another try.
        GespeicherteID = id;
        return true;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::None, QString(), QString::fromUtf8(e.what()) });
        return false;
    }
}

void TFO_KontoUmsatzDetailEinAusgabe01::FormCloseQuery(int result, bool& canClose)
{
    // After OK the data is already saved, after the cancel command it is meant to be dropped, and
    // without changes there is nothing to ask.
    if (result == mrOk || abbrechen_ || !Geaendert)
        return;
    // The lambda is the same check and save as behind OK, but it does not set mrOk; NeueEinAusgabe
    // therefore also looks at GespeicherteID.
    GeaendertSchliessen(this, canClose, [this] { return DatenPruefen() && DatenSpeichern(); });
}

int NeueEinAusgabe(TFO_KontoUmsatzBearbeitenDM& dm, double betrag)
{
    try {
        TFO_KontoUmsatzDetailEinAusgabe01 form(dm, betrag);
        const int r = ui::execModal(form);
        // A row saved while the window was being closed leaves a result other than mrOk, but its
        // ID is above 0, so it is reported as saved too.
        return r == ui::DialogBase::mrOk || form.GespeicherteID > 0 ? 1 : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace banking
