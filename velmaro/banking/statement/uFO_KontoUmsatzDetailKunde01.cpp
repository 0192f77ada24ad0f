/*
 * Neu and Bearbeiten both go through editorZeigen, which sets a savepoint, runs the modal form and
 * turns its outcome into 1, 0 or -1. The constructor builds the widgets and loads a stored row;
 * from then on the chosen invoice or customer lives in rechnungID_ and kundeID_, and
 * aktionenAnpassen derives from them which buttons are usable. Picking an invoice or a customer
 * changes only these members, while pruefen writes the row to MOV_PAYMENTS and speichern then
 * refreshes the invoice's payment status. Both must succeed in that order before OK closes the
 * form. laden_ separates values set by code from input by the user, which alone may raise
 * Geaendert.
 */
#include "velmaro/banking/statement/uFO_KontoUmsatzDetailKunde01.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace banking {

namespace {

// The savepoint, its rollback and its release in editorZeigen must all use this same name.
const QString kSavepoint = QStringLiteral("PAYMENT_EDIT");

// Indexed by the payment kind, so the order must match ArtButton and the values stored in
// FINANCIALACCOUNTING. pruefen() appends the invoice number and stores the result as the row's
// note. The umlaut makes fromUtf8 necessary when the texts are read.
const char* const kArtTexte[5] = { "Zahlung zur Rechnung-Nr.: ", "Skonto zur Rechnung-Nr.: ",
    "Zuschlag zur Rechnung-Nr.: ", "Provision zur Rechnung-Nr.: ", "Bankgebühr zur Rechnung-Nr.: " };

} // namespace

// laden_ is still true while everything here runs, so the signals fired by filling the widgets do
// not count as a change. A stored row replaces the betrag argument with its own amount; a new row
// keeps the argument as its proposal.
TFO_KontoUmsatzDetailKunde01::TFO_KontoUmsatzDetailKunde01(
    TFO_KontoUmsatzBearbeitenDM& dm, int zeilenID, double betrag, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
    , zeilenID_(zeilenID)
{
    setObjectName(QStringLiteral("FO_KontoUmsatzDetailKunde01"));
    setWindowTitle(QStringLiteral("Buchung zu Rechnung / Kunde"));
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    spalte->addWidget(new QLabel(QStringLiteral("Der Betrag soll..."), c));
    cxRadioButtonRechnung = ui::make<QRadioButton>(
        c, QStringLiteral("cxRadioButtonRechnung"), QStringLiteral("...einer Rechnung zugeordnet werden"));
    cxRadioButtonKundenguthaben = ui::make<QRadioButton>(
        c, QStringLiteral("cxRadioButtonKundenguthaben"), QStringLiteral("...als Kundenguthaben gebucht werden"));
    spalte->addWidget(cxRadioButtonRechnung);
    spalte->addWidget(cxRadioButtonKundenguthaben);

    auto* zuordnung = new QGridLayout;
    LabelRechnungNr = ui::make<QLabel>(c, QStringLiteral("LabelRechnungNr"));
    LabelKunde = ui::make<QLabel>(c, QStringLiteral("LabelKunde"));
    zuordnung->addWidget(new QLabel(QStringLiteral("Rechnung-Nr.:"), c), 0, 0);
    zuordnung->addWidget(LabelRechnungNr, 0, 1);
    zuordnung->addWidget(new QLabel(QStringLiteral("Kunde:"), c), 1, 0);
    zuordnung->addWidget(LabelKunde, 1, 1);
    zuordnung->setColumnStretch(1, 1);
    spalte->addLayout(zuordnung);

    GroupBoxArt = ui::make<QGroupBox>(
        c, QStringLiteral("GroupBoxArt"), QStringLiteral(" Bei dem Betrag handelt es sich um..."));
    auto* arten = new QVBoxLayout(GroupBoxArt);
    // Position i in both arrays is the payment kind that gewaehlteArt() returns and the row
    // stores, so reordering the entries would change the meaning of existing rows.
    const char* namen[5] = { "cxRadioButtonZahlungZurRechnung", "cxRadioButtonSkonto", "cxRadioButtonZuschlag",
        "cxRadioButtonProvision", "cxRadioButtonBankgebuehr" };
    const char* texte[5] = { "...Zahlung zur ausgewählten Rechnung", "...Skonto zur ausgewählten Rechnung",
        "...Zuschlag zur ausgewählten Rechnung", "...Provision zur ausgewählten Rechnung", "...Bankgebühr" };
    for (int i = 0; i < 5; ++i) {
        ArtButton[i] = ui::make<QRadioButton>(GroupBoxArt, QString::fromLatin1(namen[i]), QString::fromUtf8(texte[i]));
        arten->addWidget(ArtButton[i]);
        connect(ArtButton[i], &QRadioButton::toggled, this, [this] { Geaendert = Geaendert || !laden_; });
    }
    spalte->addWidget(GroupBoxArt);

    auto* werte = new QGridLayout;
    cxDBCalcEditBetrag = ui::make<QDoubleSpinBox>(c, QStringLiteral("cxDBCalcEditBetrag"));
    cxDBCalcEditBetrag->setDecimals(2);
    // The spin box would otherwise clamp to Qt's default range of 0 to 99.99, so the range has to
    // be set before the first setValue. Negative amounts are accepted.
    cxDBCalcEditBetrag->setRange(-999999999.99, 999999999.99);
    cxDBCalcEditBetrag->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cxDBImageComboBoxMehrwertsteuer = ui::make<QComboBox>(c, QStringLiteral("cxDBImageComboBoxMehrwertsteuer"));
    zahlungsdialoge::MehrwertsteuerFuellen(*cxDBImageComboBoxMehrwertsteuer);
    cxDBCalcEditBetrag->setToolTip(QStringLiteral("Geben Sie hier den Bruttobetrag (inkl. MwSt.)|der Buchung ein."));
    cxDBImageComboBoxMehrwertsteuer->setToolTip(
        QStringLiteral("Wählen Sie hier den Mehrwertsteuersatz,|mit dem das Guthaben des Kunden verbucht wird."));
    GroupBoxArt->setToolTip(
        QStringLiteral("Wählen Sie hier, ob der Betrag eine Zahlung, ein Skonto,|ein Zuschlag, eine Provision oder "
                       "eine Bankgebühr|zur ausgewählten Rechnung ist."));
    werte->addWidget(new QLabel(QStringLiteral("Bruttobetrag:"), c), 0, 0);
    werte->addWidget(cxDBCalcEditBetrag, 0, 1);
    werte->addWidget(new QLabel(QStringLiteral("MwSt-Satz:"), c), 1, 0);
    werte->addWidget(cxDBImageComboBoxMehrwertsteuer, 1, 1);
    werte->setColumnStretch(2, 1);
    spalte->addLayout(werte);
    spalte->addStretch(1);

    using F = TFO_KontoUmsatzDetailKunde01;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11,
            [](F& f) {
                // an unchanged row stays what it was
                if (!f.Geaendert && f.zeilenID_ > 0) {
                    f.setModalResult(mrOk);
                    return;
                }
                // pruefen() writes the row and speichern() updates the invoice from it, so the
                // second may run only after the first succeeded. If either returns false, no modal
                // result is set and the form stays open for correction.
                if (f.pruefen() && f.speichern())
                    f.setModalResult(mrOk);
            } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12,
            [](F& f) {
                // FormCloseQuery reads this flag and then lets the form go without asking. It is
                // lowered again right away, so that closing by the window frame still asks about
                // changes.
                f.abbrechen_ = true;
                f.setModalResult(mrCancel);
                f.abbrechen_ = false;
            } },
        { &F::ActionRechnungSuchen, "ActionRechnungSuchen", "Rechnung suchen...", 0, [](F& f) { f.RechnungSuchen(); } },
        { &F::ActionKundenSuchen, "ActionKundenSuchen", "Kunden suchen...", 0, [](F& f) { f.KundenSuchen(); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    addFooterButton(ActionRechnungSuchen, QStringLiteral("RzBitBtnRechnungSuchen"));
    addFooterButton(ActionKundenSuchen, QStringLiteral("RzBitBtnKundenSuchen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // The amount also decides which actions are usable: at 0.00 neither OK nor one of the two
    // searches can be triggered.
    connect(cxDBCalcEditBetrag, &QDoubleSpinBox::valueChanged, this, [this] {
        Geaendert = Geaendert || !laden_;
        aktionenAnpassen();
    });
    connect(cxDBImageComboBoxMehrwertsteuer, &QComboBox::currentIndexChanged, this,
        [this] { Geaendert = Geaendert || !laden_; });
    connect(cxRadioButtonRechnung, &QRadioButton::toggled, this, [this] { aktionenAnpassen(); });

    // the row's choices as stored, or the initial ones of a new row
    int art = zpZahlung, mwst = -1;
    if (zeilenID_ > 0) {
        // Reading through the engine's transaction also finds rows that it has written but not yet
        // committed. The left joins keep the payment row even if it has no matching invoice or
        // customer.
        fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
        s.setSql(QStringLiteral("select P.INVID, P.CUSTID, P.AMOUNT, P.FINANCIALACCOUNTING, P.VATCODE, I.INVNO, "
                                "C.NAME1, C.CUSTNO from MOV_PAYMENTS P left join MOV_INVOICES I on (I.ID = P.INVID) "
                                "left join BAS_CUSTOMERS C on (C.ID = P.CUSTID) where P.ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(zeilenID_);
        s.execute();
        if (s.hasRow()) {
            auto feld = [&s](const char* name) { return s.fieldByName(QString::fromLatin1(name)); };
            // -1 stands for "none chosen" in both IDs, and for "no rate stored" in the VAT code
            // below; a missing kind counts as a payment.
            rechnungID_ = feld("INVID").isNull() ? -1 : feld("INVID").asInteger();
            kundeID_ = feld("CUSTID").isNull() ? -1 : feld("CUSTID").asInteger();
            betrag = feld("AMOUNT").asDouble();
            art = feld("FINANCIALACCOUNTING").isNull() ? zpZahlung : feld("FINANCIALACCOUNTING").asInteger();
            mwst = feld("VATCODE").isNull() ? -1 : feld("VATCODE").asInteger();
            rechnungsNr_ = feld("INVNO").asInt64();
            if (rechnungID_ >= 1)
                LabelRechnungNr->setText(QString::number(rechnungsNr_));
            LabelKunde->setText(feld("NAME1").asString());
        }
    }
    // Taken after loading, so it is the stored amount of an existing row or the proposal for a new
    // one. pruefen() goes back to it when the invoice would be overpaid.
    Ausgangsbetrag = betrag;
    cxDBCalcEditBetrag->setValue(betrag);
    // A new row still has rechnungID_ -1 and therefore starts with the invoice choice.
    const bool guthaben = rechnungID_ == kGuthabenRechnungID;
    (guthaben ? cxRadioButtonKundenguthaben : cxRadioButtonRechnung)->setChecked(true);
    // A stored kind outside 0 to 4 selects the first button instead of reading past the array; 7,
    // for example, is shown as a payment.
    ArtButton[art >= 0 && art < 5 ? art : 0]->setChecked(true);
    if (mwst >= 0)
        cxDBImageComboBoxMehrwertsteuer->setCurrentIndex(cxDBImageComboBoxMehrwertsteuer->findData(mwst));
    GroupBoxArt->setEnabled(rechnungID_ >= 1);
    aktionenAnpassen();
    // This has to follow the last setter above; clearing it earlier would mark a freshly opened
    // row as changed, and closing it would ask needlessly.
    laden_ = false;
    resize(520, 420);
}

// The button index is the payment kind itself. The buttons share GroupBoxArt as parent, which
// makes them exclusive, so the first checked one is the only one.
int TFO_KontoUmsatzDetailKunde01::gewaehlteArt() const
{
    for (int i = 0; i < 5; ++i)
        if (ArtButton[i]->isChecked())
            return i;
    return zpZahlung;
}

// Derives the state of the actions from the amount, the radio choice and the two IDs, so it has to
// run after each change to one of them. With 50.00 entered, the invoice choice set and rechnungID_
// -1, the invoice search is enabled but OK is not.
void TFO_KontoUmsatzDetailKunde01::aktionenAnpassen()
{
    const bool betrag = rtl::Money::fromAmount(cxDBCalcEditBetrag->value()).toCents() != 0;
    const bool rechnung = cxRadioButtonRechnung->isChecked();
    // For a credit, a customer alone is not enough: rechnungID_ must hold the credit marker that
    // KundeUebernehmen sets. Someone who picks an invoice and then switches to credit must
    // therefore choose a customer before OK is available.
    ActionOK->setEnabled(betrag && (rechnung ? rechnungID_ >= 1 : kundeID_ > 0 && rechnungID_ == kGuthabenRechnungID));
    ActionRechnungSuchen->setEnabled(betrag && rechnung);
    ActionKundenSuchen->setEnabled(betrag && !rechnung);
    // The rate matters for a credit only; pruefen() stores no VAT code with an invoice row.
    cxDBImageComboBoxMehrwertsteuer->setEnabled(!rechnung);
}

// Takes one of two paths. An invoice with an open amount becomes the target of this row and the
// form stays open; one with nothing left open goes to the engine and the form ends at once.
void TFO_KontoUmsatzDetailKunde01::RechnungUebernehmen(const TOffeneRechnungenAuswahl& a)
{
    // No valid invoice ID means nothing was picked, and the earlier choice stays.
    if (a.RechnungsID < 1)
        return;
    if (rtl::Money::fromAmount(a.OffenerBetrag).toCents() == 0) {
        // a paid invoice: the engine books the line, this row is not saved
        ZeileSpeichern = false;
        // An existing row is handed over for deletion first, so that it does not remain next to
        // what the engine books for the invoice.
        if (zeilenID_ > 0)
            dm_.ZahlungspositionLoeschen(zeilenID_, false);
        // The engine gets the amount of the whole statement line, not the one in the spin box. A
        // result below 1 ends as mrCancel, upon which editorZeigen also rolls back the deletion
        // above, unless FormCloseQuery has saved in between.
        const int r = dm_.RechnungsauswahlAuswerten(
            true, a.RechnungsID, a.KundeID, a.RechnungsNr, 0, a.Gesamtbetrag, dm_.Umsatz.Betrag);
        setModalResult(r < 1 ? mrCancel : mrOk);
        return;
    }
    ZeileSpeichern = true;
    Geaendert = true;
    rechnungID_ = a.RechnungsID;
    rechnungsNr_ = a.RechnungsNr;
    kundeID_ = a.KundeID;
    LabelRechnungNr->setText(QString::number(a.RechnungsNr));
    LabelKunde->setText(a.KundeName);
    // The group must be enabled before the loop: a Qt child reports isEnabled() false while its
    // parent is disabled, and the loop would then drop a valid selection.
    GroupBoxArt->setEnabled(true);
    // one cash discount, commission and bank fee per invoice
    for (int art : { int(zpSkonto), int(zpProvision), int(zpBankgebuehr) }) {
        // The row's own ID is left out of the count, so that editing it does not block its own
        // kind. If row 12 is the invoice's cash discount, editing row 15 counts 1 and disables the
        // button, while editing row 12 counts 0 and keeps it.
        fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
        s.setSql(QStringLiteral("select Count(ID) AS ANZAHL from MOV_PAYMENTS where (INVID = :INVID) AND "
                                "(FINANCIALACCOUNTING=:FA) and (ID <> :EIGENE)"));
        s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID_);
        s.paramByName(QStringLiteral("FA")).setInteger(art);
        s.paramByName(QStringLiteral("EIGENE")).setInteger(zeilenID_);
        s.execute();
        // Set in both directions, because a previously picked invoice may have disabled the
        // button.
        ArtButton[art]->setEnabled(s.fields(0).asInteger() == 0);
        if (!ArtButton[art]->isEnabled() && ArtButton[art]->isChecked())
            ArtButton[zpZahlung]->setChecked(true);
    }
    aktionenAnpassen();
}

// A customer who cannot be resolved turns OK off but leaves the IDs and labels as they were.
// Otherwise the row becomes a credit of this customer.
void TFO_KontoUmsatzDetailKunde01::KundeUebernehmen(const TOffeneRechnungenAuswahl& a)
{
    int nr = 0;
    QString name;
    if (a.KundeID == -1000 || !dm_.KundenNrNameHolen(a.KundeID, nr, name)) {
        ActionOK->setEnabled(false);
        return;
    }
    ZeileSpeichern = true;
    Geaendert = true;
    kundeID_ = a.KundeID;
    // Replaces any invoice picked before and must be set before aktionenAnpassen(), which accepts
    // a credit only with this marker.
    rechnungID_ = kGuthabenRechnungID;
    LabelRechnungNr->clear();
    LabelKunde->setText(name + QStringLiteral(" (Nr.: ") + QString::number(nr) + QStringLiteral(")"));
    aktionenAnpassen();
    ActionOK->setEnabled(true);
}

// Any picker result other than 1 drops the current invoice and customer, so OK stays disabled
// until a new choice is made.
void TFO_KontoUmsatzDetailKunde01::RechnungSuchen()
{
    TOffeneRechnungenAuswahl a;
    if (OffeneRechnungenAnzeigen(true, true, false, &dm_.Transaktion(), cxDBCalcEditBetrag->value(), a) != 1) {
        rechnungID_ = -1;
        kundeID_ = -1;
        GroupBoxArt->setEnabled(false);
        LabelRechnungNr->clear();
        LabelKunde->clear();
        aktionenAnpassen();
        return;
    }
    RechnungUebernehmen(a);
}

// Unlike the invoice search, leaving this picker without a choice keeps the present customer.
void TFO_KontoUmsatzDetailKunde01::KundenSuchen()
{
    TOffeneRechnungenAuswahl a;
    if (OffeneRechnungenAnzeigen(false, false, true, &dm_.Transaktion(), cxDBCalcEditBetrag->value(), a) == 1)
        KundeUebernehmen(a);
}

// Writes the row first and checks afterwards, because the paid total read below has to include
// this row already. A false result therefore does not mean that nothing was stored; only the
// rollback in editorZeigen removes it.
bool TFO_KontoUmsatzDetailKunde01::pruefen()
{
    try {
        const bool rechnung = cxRadioButtonRechnung->isChecked() && rechnungID_ >= 1;
        TZahlungsdatensatz p;
        p.RechnungsID = rechnung ? rechnungID_ : kGuthabenRechnungID;
        p.KundenID = kundeID_;
        p.Betrag = cxDBCalcEditBetrag->value();
        p.Art = static_cast<std::int16_t>(rechnung ? gewaehlteArt() : zpZahlung);
        p.MwSt = static_cast<std::int8_t>(
            rechnung ? -1 : zahlungsdialoge::MehrwertsteuerCode(*cxDBImageComboBoxMehrwertsteuer));
        // Kind 1 on invoice 4711 gives "Skonto zur Rechnung-Nr.: 4711". The index stays within 0
        // to 4 because it comes from gewaehlteArt().
        p.Text = rechnung ? QString::fromUtf8(kArtTexte[p.Art]) + QString::number(rechnungsNr_) : GuthabenNotiz();
        fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
        if (zeilenID_ <= 0) {
            // The new ID is kept in the member, so that another OK after a failed check updates
            // this row instead of inserting a second one.
            zeilenID_ = dm_.ZahlungspositionEintragen(p);
            if (zeilenID_ < 1)
                return false;
            // every row entered here is its own payment group
            s.setSql(QStringLiteral("update MOV_PAYMENTS set MAINPAYMENTID = ID where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(zeilenID_);
            s.execute();
        } else {
            s.setSql(QStringLiteral("update MOV_PAYMENTS set INVID=:INVID, CUSTID=:CUSTID, AMOUNT=:AMOUNT, "
                                    "FINANCIALACCOUNTING=:FA, NOTES=:NOTES, VATCODE=:VATCODE, EDITUSER=:EDITUSER, "
                                    "EDITDATE=:EDITDATE where ID=:ID"));
            s.paramByName(QStringLiteral("INVID")).setInteger(p.RechnungsID);
            // An empty QVariant is passed when there is no customer, and likewise for the VAT code
            // below; the constructor reads NULL in these columns as -1.
            s.paramByName(QStringLiteral("CUSTID")).setValue(p.KundenID > 0 ? QVariant(p.KundenID) : QVariant());
            s.paramByName(QStringLiteral("AMOUNT")).setDouble(p.Betrag);
            s.paramByName(QStringLiteral("FA")).setInteger(p.Art);
            s.paramByName(QStringLiteral("NOTES")).setString(p.Text);
            s.paramByName(QStringLiteral("VATCODE")).setValue(p.MwSt >= 0 ? QVariant(int(p.MwSt)) : QVariant());
            s.paramByName(QStringLiteral("EDITUSER")).setInteger(Global->User->ID);
            s.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            s.paramByName(QStringLiteral("ID")).setInteger(zeilenID_);
            s.execute();
        }
        // A credit has no invoice total to be measured against.
        if (!rechnung)
            return true;
        s.setSql(QStringLiteral("select TOTALGROSS from MOV_INVOICES where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(rechnungID_);
        s.execute();
        // If the invoice is not found the total is 0, so any positive paid sum is refused.
        const double brutto = s.hasRow() ? s.fields(0).asDouble() : 0;
        const double bezahlt = BereitsGezahltenBetragZurRechnungErmitteln(&dm_.Transaktion(), rechnungID_, false);
        if (bezahlt == -1)
            return false;
        // Compared in whole cents, so that binary fractions cannot tip an exact match. For a gross
        // total of 119.00 with 100.00 already paid, 19.00 passes as 11900 against 11900, while
        // 19.01 gives 11901 and is refused.
        if (rtl::Money::fromAmount(bezahlt).toCents() > rtl::Money::fromAmount(brutto).toCents()) {
            HinweisAnzeigen(QString::fromUtf8("Die Summe einzelner Zahlungen zur Rechnung darf die Höhe des "
                                              "Rechnungsbetrags nicht überschreiten!"));
            // Keeps this reset from counting as user input; the valueChanged handler still runs
            // and refreshes the actions.
            laden_ = true;
            cxDBCalcEditBetrag->setValue(Ausgangsbetrag);
            laden_ = false;
            // The excessive amount is already in the table, so the stored row has to be put back
            // as well as the field on screen.
            s.setSql(QStringLiteral("update MOV_PAYMENTS set AMOUNT = :AMOUNT where ID = :ID"));
            s.paramByName(QStringLiteral("AMOUNT")).setDouble(Ausgangsbetrag);
            s.paramByName(QStringLiteral("ID")).setInteger(zeilenID_);
            s.execute();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // A database error ends here as a message and false, which leaves the form open.
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        return false;
    }
}

// The row itself has been written by pruefen(); this step only brings the invoice's payment status
// in line with it. Nothing is left to do if the engine booked the line instead, and a credit
// chosen without a real invoice ID skips the update too.
bool TFO_KontoUmsatzDetailKunde01::speichern()
{
    if (!ZeileSpeichern)
        return true;
    if (rechnungID_ > 0 && dm_.ZahlungsstatusDerRechnungAktualisieren(rechnungID_) != 1)
        return false;
    return true;
}

void TFO_KontoUmsatzDetailKunde01::FormCloseQuery(int result, bool& canClose)
{
    // "Abbrechen" and a confirmed editor close as they are; closing the window asks first
    // when something changed
    if (result == mrOk || abbrechen_ || !Geaendert)
        return;
    // The result is also kept in Gespeichert, because a window closed this way need not return
    // mrOk, and editorZeigen would otherwise roll the saved row back.
    GeaendertSchliessen(this, canClose, [this] { return Gespeichert = pruefen() && speichern(); });
}

namespace {

// Returns 1 if the row was kept, 0 if it was rolled back and -1 on an error. The surrounding
// transaction is neither committed nor ended here; that stays with the engine.
int editorZeigen(TFO_KontoUmsatzBearbeitenDM& dm, int zeilenID, double betrag)
{
    fb::Transaction& t = dm.Transaktion();
    int ergebnis = -1;
    try {
        // Without a savepoint a cancel could not be undone separately, so the form is not shown at
        // all.
        t.savepoint(kSavepoint);
    } catch (const std::exception&) {
        return -1;
    }
    try {
        // Built inside the try because the constructor already runs a query that may throw.
        TFO_KontoUmsatzDetailKunde01 form(dm, zeilenID, betrag);
        if (ui::execModal(form) == ui::DialogBase::mrOk || form.Gespeichert) {
            ergebnis = 1;
        } else {
            t.rollbackTo(kSavepoint);
            ergebnis = 0;
        }
    } catch (const std::exception&) {
        try {
            // A second failure is swallowed so that the caller still gets -1 rather than an
            // exception.
            t.rollbackTo(kSavepoint);
        } catch (const std::exception&) {
        }
        ergebnis = -1;
    }
    try {
        // Firebird keeps a savepoint after rolling back to it, so it is released on every path
        // that set it. The outcome is already fixed, and an error here does not change it.
        t.releaseSavepoint(kSavepoint);
    } catch (const std::exception&) {
    }
    return ergebnis;
}

} // namespace

// ID 0 marks the row as new; the proposal is brought to whole cents before it reaches the form.
int Neu(TFO_KontoUmsatzBearbeitenDM& dm, double betrag)
{
    return editorZeigen(dm, 0, rtl::Money::fromAmount(betrag).toDouble());
}

// The 0 is only a filler, since the constructor takes the amount from the stored row.
int Bearbeiten(TFO_KontoUmsatzBearbeitenDM& dm, int zeilenID)
{
    return editorZeigen(dm, zeilenID, 0);
}

} // namespace banking
