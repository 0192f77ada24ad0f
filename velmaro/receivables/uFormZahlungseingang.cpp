/*
 * Takes in a customer payment and spreads it over invoices, credit and difference rows. The
 * invoice search or FuerRechnung sets the mode and the target; OK reaches FormCloseQuery, whose
 * Speichern branches by that mode and writes MOV_PAYMENTS rows and invoice states in the
 * transaction passed in. The rows of a payment share the group number drawn in the constructor,
 * while difference rows get a group of their own. The form never commits: errors are kept as text,
 * and the functions at the end throw them on, link the payment to the bank line and, for a
 * transaction they opened, commit or roll back.
 */
#include "velmaro/receivables/uFormZahlungseingang.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangOptionen.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

constexpr int OptionStandardHerkunft = 50;
// Applied to the memo text and again when a row is written, because generated notes do not come
// from the memo.
constexpr int NotizLaenge = 100;

const QString RestCaption = QStringLiteral("Restbetrag des Zahlungseingangs");
const QString GuthabenText
    = QStringLiteral("Der Restbetrag wird als Guthaben des Kunden vermerkt und bei nächster Rechnung berücksichtigt.");

void hinweis(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Information, caption, text, ui::buttons(ui::Ok) });
}

int benutzerID()
{
    return Global && Global->User ? Global->User->ID : 0;
}

int kassenbuch()
{
    // Without a logged-in user the result is -100, which differs from the 0 that rows outside the
    // cash box carry.
    return Global && Global->User ? Global->User->KassenbuchID : -100;
}

int standort()
{
    return Global && Global->Location ? Global->Location->ID : 0;
}

// Reads the name without the HIDDEN filter of the employee list, so a user who is not offered
// there still gets a name on the rows.
QString benutzerName(fb::Transaction& t)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral("select ID, NAME1 from BAS_EMPLOYEES where ID=:ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(benutzerID());
    s.execute();
    return s.hasRow() ? s.fieldByName(QStringLiteral("NAME1")).asString() : QString();
}

struct OffeneRechnung
{
    int id, nummer, kunde;
    double brutto;
};

// the customer's issued invoices not yet paid in full, oldest first; a draft is owed by nobody
QList<OffeneRechnung> offeneRechnungenDesKunden(fb::Transaction& t, int kunde)
{
    fb::Cursor liste(t.connection(), &t);
    // An invoice whose PAYSTATE is null is not selected, as the comparison with null is not true
    // in SQL.
    liste.setSql(QStringLiteral("select ID, INVNO, INVDATE, CUSTID, PAYSTATE, TOTALGROSS from MOV_INVOICES where "
                                "(CUSTID = :CUSTID) and (PAYSTATE <> 30) and (LOCKED > 0) order by INVDATE, INVNO"));
    liste.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
    // The list is read to its end and the cursor closed before the caller changes any PAYSTATE,
    // which is one of the filter columns.
    QList<OffeneRechnung> rechnungen;
    for (liste.open(); !liste.eof(); liste.next())
        rechnungen.append({ liste.fields(0).asInteger(), liste.fields(1).asInteger(), liste.fields(3).asInteger(),
            liste.fields(5).isNull() ? 0.0 : liste.fields(5).asDouble() });
    liste.close();
    return rechnungen;
}

} // namespace

// one row of MOV_PAYMENTS as a save appends it
struct TFormZahlungseingang::Zeile
{
    // Number of the payment the row belongs to; the rows of one save share it, except for the
    // discount, commission and fee rows.
    int gruppe = 0;
    int rechnungID = 0;
    int kundeID = 0;
    // May hold fractions of a cent; ZeileSchreiben rounds it on the way to the database.
    rtl::Money betrag;
    int art = -1; // FINANCIALACCOUNTING, -1 empty
    int konto = 0;
    int kassenbuch = 0;
    int mitarbeiter = 0;
    QString mitarbeiterName;
    QDate datum;
    QString notiz;
    int mwst = -1; // VATCODE, -1 empty
};

// The transaction must be running already, since the lists, the user name and the group number are
// read here, and it must outlive the form.
TFormZahlungseingang::TFormZahlungseingang(fb::Transaction& transaktion, int herkunft, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormZahlungseingang"));
    setWindowTitle(QStringLiteral("Zahlungseingänge"));
    QWidget* c = clientArea();
    auto* g = new QGridLayout(c);
    int r = 0;
    // Takes the row counter by reference: a label lands in the current grid row, and the control
    // added after it moves the counter on.
    auto beschriftung = [&](const char* name, const QString& text) {
        g->addWidget(ui::make<QLabel>(c, QString::fromLatin1(name), text), r, 0, Qt::AlignLeft | Qt::AlignTop);
    };

    beschriftung("LabelZahlungsdatum", QStringLiteral("Datum des Zahlungseingangs:"));
    DateEditZahlungsdatum = ui::make<ui::DbDateEdit>(c, QStringLiteral("DateEditZahlungsdatum"));
    DateEditZahlungsdatum->setValue(QDate::currentDate());
    DateEditZahlungsdatum->setMaximumWidth(120);
    DateEditZahlungsdatum->setToolTip(
        QStringLiteral("Geben Sie hier das Datum ein,|an dem die Zahlung eingegangen ist."));
    g->addWidget(DateEditZahlungsdatum, r++, 1, 1, 2, Qt::AlignLeft);

    beschriftung("LabelSachbearbeiter", QStringLiteral("Sachbearbeiter:"));
    ComboBoxSachbearbeiter = ui::make<QComboBox>(c, QStringLiteral("ComboBoxSachbearbeiter"));
    ComboBoxSachbearbeiter->setToolTip(
        QStringLiteral("Wählen Sie hier den Mitarbeiter,|der den Zahlungseingang erfasst."));
    g->addWidget(ComboBoxSachbearbeiter, r++, 1, 1, 2);

    beschriftung("LabelBetrag", QStringLiteral("Höhe des Zahlungseingangs:"));
    EditBetrag = ui::make<ui::DbNumberEdit>(c, QStringLiteral("EditBetrag"));
    EditBetrag->setDisplayFormat(QStringLiteral("#,##0.00"));
    EditBetrag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditBetrag->setMaximumWidth(140);
    EditBetrag->setToolTip(QStringLiteral("Geben Sie hier den Betrag ein,|der eingegangen ist."));
    // Lets Enter in the amount field start the invoice search, see eventFilter.
    EditBetrag->installEventFilter(this);
    LabelWaehrung = ui::make<QLabel>(c, QStringLiteral("LabelWaehrung"), zahlungsdialoge::Waehrung());
    g->addWidget(EditBetrag, r, 1);
    g->addWidget(LabelWaehrung, r++, 2, Qt::AlignLeft);

    beschriftung("LabelHerkunft", QStringLiteral("Herkunft:"));
    ComboBoxHerkunft = ui::make<QComboBox>(c, QStringLiteral("ComboBoxHerkunft"));
    ComboBoxHerkunft->setToolTip(
        QStringLiteral("Wählen Sie hier das Konto oder die Kasse,|auf dem bzw. in der die Zahlung eingegangen ist."));
    g->addWidget(ComboBoxHerkunft, r++, 1, 1, 2);

    beschriftung("LabelAnmerkungen", QStringLiteral("Anmerkungen:"));
    MemoAnmerkungen = ui::make<QPlainTextEdit>(c, QStringLiteral("MemoAnmerkungen"));
    MemoAnmerkungen->setMaximumHeight(60);
    MemoAnmerkungen->setToolTip(QStringLiteral("Geben Sie hier ggf. Anmerkungen|zum Zahlungseingang ein."));
    g->addWidget(MemoAnmerkungen, r++, 1, 1, 2);

    beschriftung("LabelRechnungsnummer", QStringLiteral("Rechnungsnummer:"));
    LabelRechnungsnummerWert = ui::make<QLabel>(c, QStringLiteral("LabelRechnungsnummerWert"));
    g->addWidget(LabelRechnungsnummerWert, r++, 1, 1, 2);
    beschriftung("LabelKunde", QStringLiteral("Kunde:"));
    LabelKundeWert = ui::make<QLabel>(c, QStringLiteral("LabelKundeWert"));
    g->addWidget(LabelKundeWert, r++, 1, 1, 2);
    for (QLabel* l : { LabelRechnungsnummerWert, LabelKundeWert }) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    g->setColumnStretch(2, 1);
    g->setRowStretch(r, 1);

    // the lists: employees and own accounts run offline
    fb::Cursor s(transaktion_.connection(), &transaktion_);
    s.setSql(QStringLiteral("select ID, NAME1 from BAS_EMPLOYEES where HIDDEN = 0 order by NAME1"));
    for (s.open(); !s.eof(); s.next())
        ComboBoxSachbearbeiter->addItem(s.fields(1).asString(), s.fields(0).asInteger());
    s.close();
    // If the user is not in the list, findData gives -1 and nothing is selected; NeueZeile then
    // falls back to the user's own ID and name.
    ComboBoxSachbearbeiter->setCurrentIndex(ComboBoxSachbearbeiter->findData(benutzerID()));
    s.setSql(QStringLiteral("SELECT ID, LABEL FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) AND ((ONLINE=0) OR "
                            "(ONLINE IS NULL)) ORDER BY LABEL"));
    for (s.open(); !s.eof(); s.next())
        ComboBoxHerkunft->addItem(s.fields(1).asString(), s.fields(0).asInteger());
    s.close();
    // an origin preset that is no longer offered falls back to the cash box
    const int vorgabe = ComboBoxHerkunft->findData(herkunft);
    ComboBoxHerkunft->setCurrentIndex(vorgabe >= 0 ? vorgabe : ComboBoxHerkunft->findData(kKontoKasse));
    benutzerName_ = benutzerName(transaktion_);
    // Drawn before any row exists because each row needs it. A generator is not rolled back, so a
    // cancelled entry leaves a gap in the numbers.
    hauptzahlung_ = int(transaktion_.connection().genId(QStringLiteral("MOV_PAYM_MAINPAYMENT")));

    zahlungsdialoge::OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    ActionRechnungFinden = actions().add(QStringLiteral("ActionRechnungFinden"),
        QStringLiteral("Passende Rechnung finden..."), QKeySequence(Qt::Key_F2), [this] { PassendeRechnungFinden(); });
    ActionRechnungFinden->setToolTip(
        QStringLiteral("Klicken Sie hier, um die Rechnung oder das Kundenkonto|zu suchen, zu dem der "
                       "Zahlungseingang gehört."));
    addFooterButton(ActionRechnungFinden, QStringLiteral("RzBitBtnRechnungFinden"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // Typing an amount switches the actions at once; the call below sets the state for the field
    // as it starts.
    connect(EditBetrag, &QLineEdit::textChanged, this, [this] { AktionenPruefen(); });
    AktionenPruefen();
    resize(520, 360);
}

// Ties the form to one known invoice. The search is hidden, Enter no longer starts it, and OK
// depends on the amount alone because the target is already fixed.
void TFormZahlungseingang::FuerRechnung(
    int rechnungID, int rechnungsNr, int kundeID, double brutto, const QString& name, int status)
{
    fuerRechnung_ = true;
    modus_ = zmEinzelneRechnung;
    rechnungID_ = rechnungID;
    rechnungsNr_ = rechnungsNr;
    kundeID_ = kundeID;
    rechnungsbetrag_ = brutto;
    status_ = status;
    // Proposes what is still open: 200.00 gross with 50.00 already paid shows 150.00.
    EditBetrag->setValue(OffenerBetrag(brutto, BereitsGezahlt(rechnungID)).toDouble());
    LabelRechnungsnummerWert->setText(QString::number(rechnungsNr));
    LabelKundeWert->setText(name);
    ActionRechnungFinden->setVisible(false);
    if (auto* b = findChild<QWidget*>(QStringLiteral("RzBitBtnRechnungFinden")))
        b->hide();
    AktionenPruefen();
}

double TFormZahlungseingang::Betrag() const
{
    bool ok = false;
    const QVariant v = EditBetrag->value(&ok);
    // Empty or unreadable input counts as 0, so callers need no check of their own.
    return ok && v.isValid() ? v.toDouble() : 0.0;
}

int TFormZahlungseingang::Herkunft() const
{
    // With no origin selected, the payment counts as cash.
    return ComboBoxHerkunft->currentIndex() < 0 ? kKontoKasse : ComboBoxHerkunft->currentData().toInt();
}

QDate TFormZahlungseingang::Zahlungsdatum() const
{
    const QVariant v = DateEditZahlungsdatum->value();
    return v.isValid() ? v.toDate() : QDate::currentDate();
}

QString TFormZahlungseingang::Notiz() const
{
    return MemoAnmerkungen->toPlainText().left(NotizLaenge);
}

// The search needs a readable amount. Without a preset invoice, OK waits for a target chosen in
// the search; the amount can still change afterwards, as saving reads the field again.
void TFormZahlungseingang::AktionenPruefen()
{
    bool ok = false;
    const bool betrag = EditBetrag->value(&ok).isValid() && ok;
    actions().setEnabled(ActionRechnungFinden, betrag);
    actions().setEnabled(ActionOK, fuerRechnung_ ? betrag : modus_ != zmKeiner);
}

void TFormZahlungseingang::FormShow()
{
    EditBetrag->setFocus();
}

bool TFormZahlungseingang::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditBetrag && e->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent*>(e)->key();
        // Enter would otherwise go on to normal key handling; returning true ends it here. With a
        // preset invoice or no valid amount the key passes through.
        if ((taste == Qt::Key_Return || taste == Qt::Key_Enter) && !fuerRechnung_
            && ActionRechnungFinden->isEnabled()) {
            EditBetrag->setValue(Betrag());
            PassendeRechnungFinden();
            return true;
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

void TFormZahlungseingang::PassendeRechnungFinden()
{
    // The search gets the amount in order to offer what fits; its result is read only through the
    // selection structure.
    zahlungsbetrag_ = Betrag();
    TOffeneRechnungenAuswahl a;
    OffeneRechnungenAnzeigen(false, true, false, &transaktion_, zahlungsbetrag_, a);
    AuswahlAnwenden(a);
}

void TFormZahlungseingang::AuswahlAnwenden(const TOffeneRechnungenAuswahl& a)
{
    zahlungsbetrag_ = Betrag();
    // Number 0 means no selection and is tested before the markers, so a collective selection must
    // carry a number other than 0 to be recognised. Any earlier target is dropped by going back to
    // zmKeiner.
    if (a.RechnungsNr == 0) {
        modus_ = zmKeiner;
        LabelRechnungsnummerWert->clear();
        LabelKundeWert->clear();
    } else if (a.RechnungsID == kMarkeKundenkonto) {
        // rechnungsbetrag_ holds the total of the selection here, and KundenkontoSpeichern reads
        // the open invoices itself.
        modus_ = zmKundenkonto;
        kundeID_ = a.KundeID;
        rechnungsbetrag_ = a.Gesamtbetrag;
        LabelRechnungsnummerWert->setText(QStringLiteral("(Sammelzahlung)"));
        LabelKundeWert->setText(a.KundeName);
    } else if (a.RechnungsID == kMarkeKreditkarte) {
        modus_ = zmKreditkarte;
        // Payment term and period are kept because KreditkarteSpeichern selects the invoices again
        // by them; rechnungsbetrag_ is their total.
        zahlungsbedingung_ = a.ZahlungsbedingungID;
        von_ = a.ZeitraumVon;
        bis_ = a.ZeitraumBis;
        rechnungsbetrag_ = a.Gesamtbetrag;
        LabelRechnungsnummerWert->setText(QStringLiteral("(Sammelzahlung)"));
        LabelKundeWert->setText(QStringLiteral("(verschiedene)"));
    } else {
        modus_ = zmEinzelneRechnung;
        rechnungID_ = a.RechnungsID;
        rechnungsNr_ = a.RechnungsNr;
        kundeID_ = a.KundeID;
        rechnungsbetrag_ = a.Gesamtbetrag;
        LabelRechnungsnummerWert->setText(QString::number(a.RechnungsNr));
        LabelKundeWert->setText(a.KundeName);
    }
    AktionenPruefen();
}

// Saving happens while the dialog is closing, so a refused or cancelled save can keep it open with
// the input intact. Any result other than OK closes without writing.
void TFormZahlungseingang::FormCloseQuery(int result, bool& canClose)
{
    if (result != mrOk) {
        bestaetigt_ = false;
        return;
    }
    try {
        canClose = Speichern();
        bestaetigt_ = canClose;
    } catch (const std::exception& e) {
        // the run ends; the opener rolls back and passes the error on
        fehler_ = QString::fromUtf8(e.what());
        bestaetigt_ = false;
        // After an error the transaction may hold half of the rows, so no second try is offered:
        // the dialog closes unconfirmed and the text in fehler_ makes the opener throw.
        canClose = true;
    }
}

// Fills what the rows of a payment have in common: group, origin, clerk and date. Type and VAT
// code stay at -1 and the note empty until the caller sets them.
TFormZahlungseingang::Zeile TFormZahlungseingang::NeueZeile(int rechnungID, int kundeID, rtl::Money betrag) const
{
    Zeile z;
    z.gruppe = hauptzahlung_;
    z.rechnungID = rechnungID;
    z.kundeID = kundeID;
    z.betrag = betrag;
    z.konto = Herkunft();
    // Only cash carries a cash book; rows for a bank account get 0.
    z.kassenbuch = z.konto == kKontoKasse ? kassenbuch() : 0;
    z.mitarbeiter
        = ComboBoxSachbearbeiter->currentIndex() < 0 ? benutzerID() : ComboBoxSachbearbeiter->currentData().toInt();
    z.mitarbeiterName
        = ComboBoxSachbearbeiter->currentIndex() < 0 ? benutzerName_ : ComboBoxSachbearbeiter->currentText();
    z.datum = Zahlungsdatum();
    return z;
}

// Turns a row into the record to insert and returns the ID of the new payment, which the cash-book
// stamp and the rounding correction need.
int TFormZahlungseingang::ZeileSchreiben(const Zeile& z)
{
    TNeueZahlungszeile n;
    n.gruppe = z.gruppe;
    n.standort = standort();
    n.benutzer = benutzerID();
    n.mitarbeiter = z.mitarbeiter;
    n.mitarbeiterName = z.mitarbeiterName;
    n.datum = z.datum;
    n.kunde = z.kundeID;
    n.rechnung = z.rechnungID;
    // Rounding happens only here, so shares can be calculated exactly up to this point.
    // KreditkarteSpeichern adds up rounded values in the same way to match what is stored.
    n.betrag = z.betrag.rounded().toDouble();
    // -1 becomes an empty column, so an ordinary payment has no type.
    n.art = z.art >= 0 ? QVariant(z.art) : QVariant();
    n.konto = z.konto;
    n.kassenbuch = z.kassenbuch;
    n.notiz = z.notiz.isEmpty() ? QVariant() : QVariant(z.notiz.left(NotizLaenge));
    n.mwst = z.mwst >= 0 ? QVariant(z.mwst) : QVariant();
    return ZahlungszeileEinfuegen(transaktion_, n);
}

void TFormZahlungseingang::StatusSetzen(int rechnungID, int status)
{
    fb::Statement s(transaktion_.connection(), &transaktion_);
    s.setSql(QStringLiteral("update MOV_INVOICES set PAYSTATE = :PAYSTATE where ID = :ID"));
    s.paramByName(QStringLiteral("PAYSTATE")).setInteger(status);
    s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    s.execute();
    // Keeps the state the invoice editor gets back in step with the database, but only for the
    // invoice the form was opened for.
    if (fuerRechnung_ && rechnungID == rechnungID_)
        status_ = status;
}

void TFormZahlungseingang::KassenbucheintragAnlegen(int zahlungID, int herkunft)
{
    // One stamp per form at most, and only for cash: later calls return without touching a row.
    if (kassenbuchGestempelt_ || herkunft != kKontoKasse)
        return;
    kassenbuchGestempelt_ = true;
    fb::Statement s(transaktion_.connection(), &transaktion_);
    s.setSql(QStringLiteral("update MOV_PAYMENTS set CASHBOOKID = :CASHBOOKID, ACCOUNTNOID = 0 where ID = :ID"));
    s.paramByName(QStringLiteral("CASHBOOKID")).setInteger(kassenbuch());
    s.paramByName(QStringLiteral("ID")).setInteger(zahlungID);
    s.execute();
}

TSkontoBedingung TFormZahlungseingang::SkontoDerRechnung(int rechnungID)
{
    // The leading :: picks the free function of the same name. The payment date entered is passed
    // along, so the discount is judged by that day and not by today.
    return ::SkontoDerRechnung(transaktion_, rechnungID, Zahlungsdatum());
}

double TFormZahlungseingang::BereitsGezahlt(int rechnungID)
{
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // Discount, commission and fee rows carry the invoice ID too, so they count as paid. A sum
    // over no rows is null and becomes 0.
    s.setSql(QStringLiteral("select sum(AMOUNT) as Bereitsgezahlt from MOV_PAYMENTS where INVID = :INVID"));
    s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
}

// In the modes below, each refusal comes before the first write. A false result therefore leaves
// the database unchanged, and OK can be pressed again without doubling rows.
bool TFormZahlungseingang::Speichern()
{
    switch (modus_) {
    case zmEinzelneRechnung:
        return EinzelneRechnungSpeichern();
    case zmKundenkonto:
        KundenkontoSpeichern();
        return true;
    case zmKreditkarte:
        return KreditkarteSpeichern();
    case zmKeiner:
        break;
    }
    return false;
}

bool TFormZahlungseingang::EinzelneRechnungSpeichern()
{
    const int herkunft = Herkunft();
    // A gross of 0 may mean that the caller had none at hand, so it is read from the invoice
    // before the amounts are compared.
    if (rechnungsbetrag_ == 0) {
        fb::Statement s(transaktion_.connection(), &transaktion_);
        s.setSql(QStringLiteral("select TOTALGROSS from MOV_INVOICES where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(rechnungID_);
        s.execute();
        rechnungsbetrag_ = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
    }
    // Read before any row of this save is written; the open amount and the overpayment below both
    // rest on this earlier state.
    const double bezahlt = BereitsGezahlt(rechnungID_);
    const rtl::Money brutto = rtl::Money::fromDouble(rechnungsbetrag_);
    const rtl::Money offen = OffenerBetrag(rechnungsbetrag_, bezahlt);
    const rtl::Money betrag = rtl::Money::fromAmount(Betrag());
    Zeile zahlung = NeueZeile(rechnungID_, kundeID_, betrag);
    zahlung.notiz = Notiz();
    // the payment row with the cash-book stamp
    auto buchen = [&](rtl::Money wert) {
        zahlung.betrag = wert;
        zahlung.kassenbuch = 0; // the stamp sets it
        KassenbucheintragAnlegen(ZeileSchreiben(zahlung), herkunft);
    };

    // Stays at -1, an empty VATCODE, unless the options dialog sets a code; it is used for the
    // credit row of an overpayment.
    int mwst = -1;
    if (offen > betrag) {
        // underpayment: a discount only as the invoice's payment term grants it, or confirmed
        const TSkontoBedingung skonto = SkontoDerRechnung(rechnungID_);
        const int antwort = ZahlungseingangoptionenAnzeigen(
            false, mwst, 1, rechnungsbetrag_, betrag.toDouble(), offen.toDouble(), bezahlt, &skonto);
        // 0 means the user backed out; nothing has been written yet, and the form stays open.
        if (antwort == 0)
            return false;
        // Only answer 1 leaves the invoice partly paid; with the others the missing amount is
        // covered by a difference row.
        StatusSetzen(rechnungID_, antwort == 1 ? zsTeilweiseBezahlt : zsVollstaendigBezahlt);
        zahlung.kassenbuch = 0;
        // Must come before the difference row, which takes the amount still missing from the
        // database: 97.00 received on 100.00 leaves 3.00 as discount (answer 2) or bank fee
        // (answer 3). The other way round, the whole 100.00 would be booked as the difference.
        const int id = ZeileSchreiben(zahlung);
        if (antwort == 2)
            UnterzahlungDifferenzAnlegen(1, rechnungID_, rechnungsNr_, rechnungsbetrag_, kundeID_);
        else if (antwort == 3)
            UnterzahlungDifferenzAnlegen(3, rechnungID_, rechnungsNr_, rechnungsbetrag_, kundeID_);
        KassenbucheintragAnlegen(id, herkunft);
        return true;
    }
    if (offen == betrag) {
        StatusSetzen(rechnungID_, zsVollstaendigBezahlt);
        buchen(betrag);
        hinweis(QStringLiteral("Rechnungsstatus"), QStringLiteral("Die Rechnung ist vollständig bezahlt."));
        return true;
    }

    // overpayment: the payment row is cut to the open amount, the rest goes elsewhere
    const int antwort = ZahlungseingangoptionenAnzeigen(
        false, mwst, 1, rechnungsbetrag_, betrag.toDouble(), offen.toDouble(), bezahlt);
    // What was received beyond the open amount: gross 100.00, paid 40.00 and received 75.00 give
    // 75 - 100 + 40 = 15.00, while the payment row takes the open 60.00.
    const rtl::Money rest = (betrag - brutto + rtl::Money::fromDouble(bezahlt)).rounded();
    switch (antwort) {
    case 1: {
        // Credit needs a stored customer to belong to; the check stands before the first write so
        // that the refusal leaves nothing behind.
        if (zahlung.kundeID < 1) {
            hinweis(RestCaption,
                QStringLiteral("Der Restbetrag kann erst dann als Guthaben des Kunden verbucht werden, wenn der Kunde "
                               "in den Stammdaten gespeichert wurde!"));
            return false;
        }
        StatusSetzen(rechnungID_, zsVollstaendigBezahlt);
        buchen(offen);
        hinweis(RestCaption, GuthabenText);
        // This row gets its cash book from NeueZeile, because the single stamp of the form has
        // gone to the payment row.
        Zeile guthaben = NeueZeile(kGuthabenRechnungID, zahlung.kundeID, rest);
        guthaben.notiz = GuthabenNotiz();
        guthaben.mwst = mwst;
        ZeileSchreiben(guthaben);
        return true;
    }
    case 2: {
        StatusSetzen(rechnungID_, zsVollstaendigBezahlt);
        buchen(offen);
        // The surcharge stays on the same invoice, so the payments of that invoice then add up to
        // more than its gross; its type tells it apart from the payment.
        Zeile zuschlag = NeueZeile(rechnungID_, zahlung.kundeID, rest);
        zuschlag.art = zpZuschlag;
        zuschlag.notiz = QStringLiteral("Zuschlag zur Rechnung-Nr.: ") + LabelRechnungsnummerWert->text();
        ZeileSchreiben(zuschlag);
        return true;
    }
    case 3:
        if (zahlung.kundeID < 1) {
            hinweis(RestCaption,
                QStringLiteral("Die Option kann erst dann genutzt werden, wenn der Kunde in den Stammdaten "
                               "gespeichert wurde!"));
            return false;
        }
        // The state must be set before RestVerrechnen reads the customer's open invoices, or this
        // invoice could be picked again for its own surplus.
        StatusSetzen(rechnungID_, zsVollstaendigBezahlt);
        buchen(offen);
        RestVerrechnen(rest, mwst);
        return true;
    default:
        return false;
    }
}

// Books what is still missing on an invoice as one row of the given kind and returns that amount.
// The payment itself must already be written, since the missing part is worked out from the stored
// rows.
rtl::Money TFormZahlungseingang::UnterzahlungDifferenzAnlegen(
    int art, int rechnungID, int rechnungsNr, double brutto, int kundeID)
{
    const rtl::Money d = OffenerBetrag(brutto, BereitsGezahlt(rechnungID));
    // Nothing missing means no row and no new group number; differenzgruppe_ keeps its value.
    if (d.isZero())
        return d;
    differenzgruppe_ = int(transaktion_.connection().genId(QStringLiteral("MOV_PAYM_MAINPAYMENT")));
    Zeile z = NeueZeile(rechnungID, kundeID, d);
    z.gruppe = differenzgruppe_;
    // Difference rows go to the logged-in user, not to the clerk chosen in the form. No cash moves
    // with them, so the cash book is 0.
    z.mitarbeiter = benutzerID();
    z.mitarbeiterName = benutzerName_;
    z.kassenbuch = 0;
    switch (art) {
    case 1:
        z.art = zpSkonto;
        z.notiz = SkontoNotiz(rechnungsNr, false);
        break;
    case 2:
        z.art = zpProvision;
        z.notiz = ProvisionNotiz(rechnungsNr);
        break;
    default:
        z.art = zpBankgebuehr;
        z.notiz = BankgebuehrNotiz(rechnungsNr);
        break;
    }
    ZeileSchreiben(z);
    return d;
}

void TFormZahlungseingang::KundenkontoSpeichern()
{
    rtl::Money rest = rtl::Money::fromAmount(Betrag());
    const QString memo = Notiz();
    const QList<OffeneRechnung> rechnungen = offeneRechnungenDesKunden(transaktion_, kundeID_);

    fb::Statement s(transaktion_.connection(), &transaktion_);
    // the customer's credit settles his invoices first, as the account list sets it against them:
    // a credit row that fits an invoice's open amount moves onto it (oldest first), as the document
    // engine sets credit against a new invoice. The money was booked when it came in; only what
    // it pays changes, so neither the cash book nor the bookkeeping sees money move.
    struct Guthaben
    {
        int id;
        rtl::Money betrag;
    };
    QList<Guthaben> guthaben;
    if (rest.sign() > 0) {
        fb::Cursor g(transaktion_.connection(), &transaktion_);
        // Credit is recognised by having no real invoice ID. The rows are read into a list first
        // because the loop below changes their INVID.
        g.setSql(QStringLiteral("select ID, AMOUNT from MOV_PAYMENTS where (CUSTID = :CUSTID) and ((INVID <= 0) or "
                                "(INVID is null)) and (AMOUNT > 0) order by PAYDATE, ID"));
        g.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID_);
        for (g.open(); !g.eof(); g.next())
            guthaben.append({ g.fields(0).asInteger(), rtl::Money::fromAmount(g.fields(1).asDouble()) });
        g.close();
    }
    // One statement serves all credit rows; only its parameters change in the loop.
    fb::Statement umbuchen(transaktion_.connection(), &transaktion_);
    umbuchen.setSql(QStringLiteral("update MOV_PAYMENTS set INVID = :INVID, NOTES = :NOTES, EDITUSER = :EDITUSER, "
                                   "EDITDATE = :EDITDATE where ID = :ID"));
    qsizetype i = 0;
    while (rest.sign() > 0) {
        // More money than open invoices: what is left becomes a new credit row and the loop ends.
        if (i >= rechnungen.size()) {
            hinweis(RestCaption, GuthabenText);
            Zeile guthaben = NeueZeile(kGuthabenRechnungID, kundeID_, rest);
            guthaben.notiz = GuthabenNotiz();
            ZeileSchreiben(guthaben);
            rest = {};
            break;
        }
        const OffeneRechnung& r = rechnungen.at(i++);
        s.setSql(QStringLiteral(
            "select SUM(AMOUNT) AS SUMME from MOV_PAYMENTS where (CUSTID = :CUSTID) and (INVID = :INVID)"));
        s.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID_);
        s.paramByName(QStringLiteral("INVID")).setInteger(r.id);
        s.execute();
        const double bezahlt = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
        rtl::Money offen = OffenerBetrag(r.brutto, bezahlt);
        // Noted before the loop, since the loop may use up the last credit row. Together with an
        // open amount of 0 it means that no new money is needed: the invoice is set to paid
        // without a payment row, and rest stays untouched.
        const bool vorher = !guthaben.isEmpty();
        for (auto g = guthaben.begin(); g != guthaben.end() && offen.sign() > 0;) {
            // Credit rows are moved whole, never split. With 100.00 open and credits of 60.00,
            // 50.00 and 40.00, the first moves, the second exceeds the remaining 40.00 and is kept
            // for a later invoice, and the third fits exactly.
            if (g->betrag > offen) {
                ++g;
                continue;
            }
            umbuchen.paramByName(QStringLiteral("INVID")).setInteger(r.id);
            umbuchen.paramByName(QStringLiteral("NOTES")).setString(VerrechnetesGuthabenNotiz());
            umbuchen.paramByName(QStringLiteral("EDITUSER")).setInteger(benutzerID());
            umbuchen.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            umbuchen.paramByName(QStringLiteral("ID")).setInteger(g->id);
            umbuchen.execute();
            offen -= g->betrag;
            // erase returns the next element, so the iterator is advanced only in the skipping
            // branch.
            g = guthaben.erase(g);
        }
        if (vorher && offen.isZero()) {
            StatusSetzen(r.id, zsVollstaendigBezahlt);
            continue;
        }
        Zeile z = NeueZeile(r.id, r.kunde, offen);
        z.notiz = memo.isEmpty() ? ZahlungNotiz(r.nummer, true) : memo;
        if (rest >= offen) {
            StatusSetzen(r.id, zsVollstaendigBezahlt);
            rest -= offen;
        } else {
            StatusSetzen(r.id, zsTeilweiseBezahlt);
            // The row takes the remaining money before rest is emptied, which ends the loop after
            // this last, partly paid invoice.
            z.betrag = rest;
            rest = {};
        }
        ZeileSchreiben(z);
    }
}

// Spreads one credit-card payout over the invoices of the chosen payment term and period. Each is
// set to paid, with one row for its share of the money and one for the commission held back; the
// cents lost in rounding are then put on the last rows.
bool TFormZahlungseingang::KreditkarteSpeichern()
{
    const rtl::Money betrag = rtl::Money::fromAmount(Betrag());
    const rtl::Money summe = rtl::Money::fromAmount(rechnungsbetrag_);
    if (betrag > summe) {
        hinweis(QStringLiteral("Auswahlfehler"),
            QStringLiteral("Der Zahlungseingang kann nicht höher als die Summe der Rechnung im gewählten Zeitraum "
                           "sein."));
        return false;
    }
    // the commission's share of each invoice, exact
    const rtl::Money anteil = betrag != summe && !summe.isZero() ? (summe - betrag) / summe : rtl::Money();
    fb::Cursor liste(transaktion_.connection(), &transaktion_);
    liste.setSql(QStringLiteral("select ID, INVNO, INVDATE, CUSTID, PAYSTATE, TOTALGROSS from MOV_INVOICES where "
                                "(PAYCONDITION = :PAYCONDITION) and (PAYSTATE = 10) AND (LOCKED > 0) AND "
                                "(INVDATE>=:VON) AND (INVDATE<=:BIS) order by INVDATE, INVNO"));
    liste.paramByName(QStringLiteral("PAYCONDITION")).setInteger(zahlungsbedingung_);
    liste.paramByName(QStringLiteral("VON")).setDate(von_);
    liste.paramByName(QStringLiteral("BIS")).setDate(bis_);
    struct Rechnung
    {
        int id, nummer, kunde;
        double brutto;
    };
    // Read completely before the loop below, because StatusSetzen changes the very PAYSTATE this
    // query filters by.
    QList<Rechnung> rechnungen;
    for (liste.open(); !liste.eof(); liste.next())
        rechnungen.append({ liste.fields(0).asInteger(), liste.fields(1).asInteger(), liste.fields(3).asInteger(),
            liste.fields(5).isNull() ? 0.0 : liste.fields(5).asDouble() });
    liste.close();

    const QString memo = Notiz();
    int letzteZahlung = 0, letzteRechnung = 0;
    rtl::Money nettoSumme, provisionSumme;
    for (const Rechnung& r : rechnungen) {
        // The full gross counts as open here; earlier payments are not subtracted.
        const rtl::Money offen = rtl::Money::fromAmount(r.brutto);
        const rtl::Money netto = offen - offen * anteil;
        StatusSetzen(r.id, zsVollstaendigBezahlt);
        Zeile z = NeueZeile(r.id, r.kunde, netto);
        z.notiz = memo;
        // The payment row goes in first, since the commission is what the database then still
        // shows as missing.
        letzteZahlung = ZeileSchreiben(z);
        letzteRechnung = r.id;
        // Adds the rounded value, as the row stores it, so that the comparison with the amount
        // received shows the real rounding difference.
        nettoSumme += netto.rounded();
        provisionSumme += UnterzahlungDifferenzAnlegen(2, r.id, r.nummer, offen.toDouble(), r.kunde);
    }

    // rounding: the payment rows add up to the amount, the commissions to the difference
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // Three invoices of 10.00 with 29.00 received: each payment is 9.67, together 29.01, so the
    // last row is corrected by -0.01 to 9.66. The commissions of 0.33 make 0.99 instead of 1.00,
    // and the last one rises to 0.34. The last invoice still adds up to 10.00.
    const rtl::Money rdiff = betrag - nettoSumme;
    if (letzteZahlung > 0 && !rdiff.isZero()) {
        s.setSql(QStringLiteral("update MOV_PAYMENTS set AMOUNT=AMOUNT+:RDIFF where ID = :ID"));
        s.paramByName(QStringLiteral("RDIFF")).setDouble(rdiff.toDouble());
        s.paramByName(QStringLiteral("ID")).setInteger(letzteZahlung);
        s.execute();
    }
    const rtl::Money pdiff = summe - betrag - provisionSumme;
    if (letzteRechnung > 0 && !pdiff.isZero()) {
        // UnterzahlungDifferenzAnlegen returns the amount and not the ID, so the commission row is
        // looked up as the newest of its type on the last invoice. If there is none, no correction
        // is made.
        s.setSql(QStringLiteral(
            "select max(ID) AS LID from MOV_PAYMENTS where (INVID = :LetzteRechnungsID) AND (FINANCIALACCOUNTING=3)"));
        s.paramByName(QStringLiteral("LetzteRechnungsID")).setInteger(letzteRechnung);
        s.execute();
        const int lid = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
        if (lid > 0) {
            s.setSql(QStringLiteral("update MOV_PAYMENTS set AMOUNT=AMOUNT+:RDIFF where ID = :ID"));
            s.paramByName(QStringLiteral("RDIFF")).setDouble(pdiff.toDouble());
            s.paramByName(QStringLiteral("ID")).setInteger(lid);
            s.execute();
        }
    }
    return true;
}

void TFormZahlungseingang::RestVerrechnen(rtl::Money rest, int mwstCode)
{
    const QList<OffeneRechnung> rechnungen = offeneRechnungenDesKunden(transaktion_, kundeID_);

    qsizetype i = 0;
    while (rest.sign() > 0) {
        if (i >= rechnungen.size()) {
            hinweis(RestCaption, GuthabenText);
            Zeile guthaben = NeueZeile(kGuthabenRechnungID, kundeID_, rest);
            guthaben.notiz = GuthabenNotiz();
            // The VAT code goes only to a credit row; rows that pay an invoice leave it empty.
            guthaben.mwst = mwstCode;
            ZeileSchreiben(guthaben);
            break;
        }
        const OffeneRechnung& r = rechnungen.at(i++);
        const double bezahlt = BereitsGezahltenBetragZurRechnungErmitteln(&transaktion_, r.id, true);
        const rtl::Money offen = bezahlt > 0 ? OffenerBetrag(r.brutto, bezahlt) : rtl::Money::fromAmount(r.brutto);
        Zeile z = NeueZeile(r.id, kundeID_, offen);
        z.notiz = ZahlungNotiz(r.nummer, true);
        if (rest >= offen) {
            StatusSetzen(r.id, zsVollstaendigBezahlt);
            rest -= offen;
        } else {
            // The row must take the remaining amount before rest is set to zero below.
            z.betrag = rest;
            StatusSetzen(r.id, zsTeilweiseBezahlt);
            rest = {};
        }
        ZeileSchreiben(z);
    }
}

namespace {

int standardHerkunft()
{
    bool ok = false;
    const int option = DataModuleMain->HoleOptionsWert(OptionStandardHerkunft).trimmed().toInt(&ok);
    // An option that is empty or not a number falls back to the cash box. A number that is no
    // longer offered is caught later by the constructor.
    return ok ? option : kKontoKasse;
}

// the statement line of a confirmed run; a cash payment has none
void verknuepfen(fb::Transaction& t, const TFormZahlungseingang& form)
{
    if (!form.Bestaetigt())
        return;
    int zeile = 0;
    // Called after the dialog has ended, when both group numbers are final, and before the commit,
    // so that the link and the payment rows stand or fall together.
    BankingPaymentZuMainPaymentIDErstellen(&t, form.Hauptzahlung(), form.Differenzgruppe(), zeile);
}

} // namespace

// With no transaction given, it opens its own and ends it by the outcome; a transaction passed in
// is neither committed nor rolled back here. Returns the group number of the payment, or
// kZahlungseingangAbgebrochen when the entry was not confirmed.
int Neu(fb::Transaction* transaktion)
{
    const int herkunft = standardHerkunft();
    std::unique_ptr<fb::Transaction> eigene;
    if (!transaktion) {
        eigene = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        // The dialog reads from a snapshot, so the amounts it works with do not shift through
        // other users' commits while it is open.
        eigene->setIsolation(fb::Isolation::Concurrency);
        eigene->start();
    }
    fb::Transaction& t = transaktion ? *transaktion : *eigene;
    try {
        TFormZahlungseingang form(t, herkunft);
        ui::execModal(form);
        // The form kept the error of the save as text; thrown here, it skips the link and the
        // commit and reaches the rollback below.
        if (!form.Fehler().isEmpty())
            throw std::runtime_error(form.Fehler().toStdString());
        verknuepfen(t, form);
        if (eigene) {
            if (form.Bestaetigt())
                eigene->commit();
            else
                eigene->rollback();
        }
        return form.Bestaetigt() ? form.Hauptzahlung() : kZahlungseingangAbgebrochen;
    } catch (...) {
        // Only the own transaction is rolled back; for one passed in, the exception tells the
        // caller to decide.
        if (eigene && eigene->inTransaction())
            eigene->rollback();
        throw;
    }
}

// Leaves the transaction to the caller in every case, errors included. The state returned is the
// one passed in unless the save has set a new one, so a cancelled dialog changes nothing for the
// editor.
int Neu_NachZahlungsstatusaenderungInDerRechnung(int rechnungID, int rechnungsNr, int kundeID, double brutto,
    const QString& name, int status, fb::Transaction& transaktion)
{
    TFormZahlungseingang form(transaktion, standardHerkunft());
    form.FuerRechnung(rechnungID, rechnungsNr, kundeID, brutto, name, status);
    ui::execModal(form);
    if (!form.Fehler().isEmpty())
        throw std::runtime_error(form.Fehler().toStdString());
    verknuepfen(transaktion, form);
    return form.Status();
}
