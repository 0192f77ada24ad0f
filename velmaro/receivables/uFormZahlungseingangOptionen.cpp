/*
 * Lets the user decide how an incoming payment is booked when it differs from the open amount or
 * belongs to a customer account, and works out the cash discount a payment term grants. The
 * constructor compares payment and open amount once and from that fixes the layout, either
 * shortfall or overpayment, which decides what the three numbered choices mean. A discount
 * condition, read from the invoice beforehand, is kept only for a shortfall; there it steers the
 * preselection and the question asked on "OK". The free function at the end runs the dialog
 * modally and hands back the choice, plus a VAT code where a credit may arise.
 */
#include "velmaro/receivables/uFormZahlungseingangOptionen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace zahlungsdialoge;

// Reads invoice date, discount days and percentage inside the caller's transaction. An unknown
// invoice, or one without percentage or date, returns a condition that carries just the payment
// date.
TSkontoBedingung SkontoDerRechnung(fb::Transaction& t, int rechnungID, const QDate& zahlungsdatum)
{
    TSkontoBedingung b;
    // Set before the query so that the early return below also carries the date.
    b.Zahlungsdatum = zahlungsdatum;
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral("select INVDATE, CASHDISCDAYS, CASHDISCPERC from MOV_INVOICES where ID = :ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    s.execute();
    if (!s.hasRow() || s.fields(2).isNull() || s.fields(0).isNull())
        return b;
    b.Prozent = s.fields(2).asDouble();
    // The last day is the invoice date plus the discount days: 1 March with 14 days gives 15
    // March. Missing days count as 0, so the discount then holds on the invoice date alone.
    b.LetzterTag = s.fields(0).asDate().addDays(s.fields(1).isNull() ? 0 : s.fields(1).asInteger());
    return b;
}

// The discount is taken from the full invoice amount, not from what is still open: 1000.00 at 2 %
// gives 20.00. Payment on the last day still qualifies, and an invalid payment date is not treated
// as late. A negative invoice amount gives a negative result, which is why callers test the sign.
rtl::Money TSkontoBedingung::Zustehend(double rechnungsbetrag) const
{
    if (Prozent <= 0 || !LetzterTag.isValid() || (Zahlungsdatum.isValid() && Zahlungsdatum > LetzterTag))
        return {};
    return rtl::Money::fromDouble(rechnungsbetrag).percent(rtl::Money::fromDouble(Prozent)).rounded();
}

TFormZahlungseingangOptionen::TFormZahlungseingangOptionen(bool kundenkonto, int anzahlOffeneRechnungen,
    double rechnungsbetrag, double zahlungsbetrag, double offenerBetrag, double bezahlt, QWidget* parent,
    const TSkontoBedingung* skonto)
    : ui::DialogBase(parent)
    , rechnungsbetrag_(rechnungsbetrag)
{
    setObjectName(QStringLiteral("FormZahlungseingangOptionen"));
    setWindowTitle(QStringLiteral("Abgleich..."));
    const rtl::Money zahlung = rtl::Money::fromAmount(zahlungsbetrag);
    const rtl::Money offen = rtl::Money::fromAmount(offenerBetrag);
    // A customer account never gets the shortfall layout, however small the payment. For an
    // invoice, equal amounts fall into the overpayment layout, because the comparison is strict.
    minderbetrag_ = !kundenkonto && zahlung < offen;
    const bool ohneRechnungen = kundenkonto && anzahlOffeneRechnungen < 1;
    // Kept as a magnitude without sign; the direction is in minderbetrag_. With 1000.00 open and
    // 980.00 paid it is 20.00.
    differenz_ = zahlung < offen ? offen - zahlung : zahlung - offen;
    // The condition is copied, so the caller's object need not outlive the constructor. Outside
    // the shortfall layout skonto_ stays empty, which switches off both the discount proposal and
    // the question on "OK".
    if (skonto && minderbetrag_)
        skonto_ = *skonto;

    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    LabelErklaerung = ui::make<QLabel>(c, QStringLiteral("LabelErklaerung"));
    LabelErklaerung->setWordWrap(true);
    if (kundenkonto && !ohneRechnungen)
        LabelErklaerung->setText(
            QStringLiteral("Zu diesem Kunden wurden offene Rechnungen gefunden.\nSie können den gesamten Betrag des "
                           "Zahlungseingangs als Guthaben des Kunden verbuchen oder offene Rechnungen damit "
                           "ausgleichen."));
    else if (kundenkonto)
        LabelErklaerung->setText(
            QStringLiteral("Der ausgewählte Kunde hat keine offenen Rechnungen.\nDer zu verbuchende Zahlungseingang "
                           "kann demnach mit keiner Rechnung verrechnet werden.\nSie können den gesamten Betrag des "
                           "Zahlungseingangs als Guthaben des Kunden verbuchen und den entsprechenden MwSt.-Satz "
                           "angeben."));
    else
        LabelErklaerung->setText(
            QStringLiteral("Der Rechnungsbetrag abzüglich möglicher Anzahlungen (offener Rechnungsbetrag) "
                           "unterscheidet sich von dem Betrag des Zahlungseingangs."));
    spalte->addWidget(LabelErklaerung);
    spalte->addSpacing(6);

    // the figures
    auto* zahlen = new QGridLayout;
    auto zahl = [&](QLabel*& beschriftung, QLabel*& wert, const char* name, const QString& text, double betrag) {
        BetragZeile(c, zahlen, beschriftung, wert, name, text, betrag);
    };
    zahl(LabelRechnungsbetrag, LabelRechnungsbetragWert, "Rechnungsbetrag", QStringLiteral("Rechnungsbetrag: "),
        rechnungsbetrag);
    zahl(LabelBereitsAngezahlt, LabelBereitsAngezahltWert, "BereitsAngezahlt", QStringLiteral("Bereits angezahlt:"),
        bezahlt);
    zahl(LabelOffenerBetrag, LabelOffenerBetragWert, "OffenerBetrag", QStringLiteral("Offener Betrag:"), offenerBetrag);
    zahl(LabelZahlungseingangsbetrag, LabelZahlungseingangsbetragWert, "Zahlungseingangsbetrag",
        QStringLiteral("Zahlungseingangsbetrag: "), zahlungsbetrag);
    zahl(LabelDifferenz, LabelDifferenzWert, "Differenz",
        minderbetrag_ ? QStringLiteral("Es ergibt sich ein Minderbetrag von: ")
                      : QStringLiteral("Es ergibt sich ein Mehrbetrag von: "),
        differenz_.toDouble());
    QFont fett = LabelDifferenz->font();
    fett.setBold(true);
    LabelDifferenz->setFont(fett);
    LabelDifferenzWert->setFont(fett);
    zahlen->setColumnStretch(2, 1);
    spalte->addLayout(zahlen);
    spalte->addSpacing(8);

    // the choices
    QStringList texte;
    // Both branches must supply exactly three texts, since the loop below indexes them by
    // position, and the position is the number the caller receives.
    if (minderbetrag_) {
        texte << QStringLiteral("Als Teilzahlung behandeln (Rechnungsstatus : teilweise bezahlt)")
              << QStringLiteral("Minderbetrag als Skontoabzug behandeln (Rechnungsstatus : vollständig bezahlt)")
              << QStringLiteral("Minderbetrag als Bankgebühr behandeln (Rechnungsstatus : vollständig bezahlt)");
    } else {
        const QString w = kundenkonto ? QStringLiteral("Betrag") : QStringLiteral("Mehrbetrag");
        QString drei = w
            + QStringLiteral(" mit offenen Rechnungen verrechnen (falls vorhanden) und den Rest ggf. als Guthaben des "
                             "Kunden verbuchen");
        if (kundenkonto && !ohneRechnungen)
            drei += QStringLiteral("\n(Anzahl Rechnungen: ") + QString::number(anzahlOffeneRechnungen)
                + QStringLiteral(", offener Betrag dieser Rechnung(en): ") + Betrag(offenerBetrag)
                + QStringLiteral(")");
        texte << w + QStringLiteral(" als Guthaben des Kunden verbuchen")
              << w + QStringLiteral(" als Zuschlag behandeln und nicht weiter verbuchen") << drei;
    }
    for (int i = 0; i < 3; ++i) {
        RadioButtonOption[i] = ui::make<QRadioButton>(c, QStringLiteral("RadioButtonOption%1").arg(i + 1), texte.at(i));
        spalte->addWidget(RadioButtonOption[i]);
        // clicked is emitted for user clicks but not by setChecked, so the preselection below does
        // not run OptionClick. That works because the VAT box is either hidden or starts with
        // choice 1 or 3, which need it enabled.
        connect(RadioButtonOption[i], &QRadioButton::clicked, this, [this] { OptionClick(); });
    }
    // The button is hidden rather than left out so that the third choice keeps its number 3.
    if (kundenkonto)
        RadioButtonOption[1]->hide();
    // With nothing to settle there is no choice to make. The first button stays checked while
    // hidden, so "OK" reports 1, the credit, and the dialog only asks for the VAT rate.
    if (ohneRechnungen)
        for (QRadioButton* r : RadioButtonOption)
            r->hide();
    const bool dreiVorwaehlen = kundenkonto && !ohneRechnungen && zahlung == offen;
    // a shortfall that is exactly the discount the term grants is proposed as discount
    const bool skontoVorschlagen = skonto_ && skonto_->Zustehend(rechnungsbetrag).sign() > 0
        && skonto_->Zustehend(rechnungsbetrag) == differenz_;
    // Example for the second button: invoice 1000.00 at 2 %, nothing paid so far, 980.00 received
    // in time; the difference of 20.00 equals the discount. At 985.00 the difference is 15.00 and
    // part payment stays preselected.
    RadioButtonOption[dreiVorwaehlen ? 2 : skontoVorschlagen ? 1 : 0]->setChecked(true);

    // the VAT rate of a credit (overpayment layout only)
    spalte->addSpacing(6);
    auto* mwst = new QHBoxLayout;
    LabelMehrwertsteuer = ui::make<QLabel>(c, QStringLiteral("LabelMehrwertsteuer"),
        ohneRechnungen ? QStringLiteral("Zu verwendender Mehrwertsteuersatz:")
                       : QStringLiteral("Beim etwaigen Kundenguthaben zu verwendender Mehrwertsteuersatz:"));
    ComboBoxMehrwertsteuer = ui::make<QComboBox>(c, QStringLiteral("ComboBoxMehrwertsteuer"));
    ComboBoxMehrwertsteuer->setToolTip(QStringLiteral("Wählen Sie hier den Mehrwertsteuersatz,|mit dem ein "
                                                      "Guthaben des Kunden verbucht wird."));
    MehrwertsteuerFuellen(*ComboBoxMehrwertsteuer);
    mwst->addWidget(LabelMehrwertsteuer);
    mwst->addWidget(ComboBoxMehrwertsteuer);
    mwst->addStretch(1);
    spalte->addLayout(mwst);
    LabelMehrwertsteuer->setVisible(!minderbetrag_);
    ComboBoxMehrwertsteuer->setVisible(!minderbetrag_);
    spalte->addStretch(1);

    OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(620, 400);
}

// Goes by the checked state, not by visibility, so a hidden preselected button counts. The number
// has to be read together with the layout: 2 is a cash discount for a shortfall but a surcharge
// for an overpayment.
int TFormZahlungseingangOptionen::Auswahl() const
{
    for (int i = 0; i < 3; ++i)
        if (RadioButtonOption[i]->isChecked())
            return i + 1;
    return 0;
}

int TFormZahlungseingangOptionen::MehrwertsteuerCode() const
{
    // The qualification is needed: inside the class the unqualified name finds this method and
    // hides the free function.
    return zahlungsdialoge::MehrwertsteuerCode(*ComboBoxMehrwertsteuer);
}

// Returns true without asking when no condition was given or the shortfall is within the discount.
// With 20.00 granted on 1000.00, a shortfall of 15.00 passes, while 25.00 brings up the question
// and is shown as 2.5 % of the invoice.
bool TFormZahlungseingangOptionen::SkontoBestaetigt()
{
    if (!skonto_)
        return true;
    const rtl::Money zusteht = skonto_->Zustehend(rechnungsbetrag_);
    if (zusteht.sign() > 0 && differenz_ <= zusteht)
        return true;
    const QString prozent = QStringLiteral("0.00");
    QString bedingung;
    if (skonto_->Prozent <= 0)
        bedingung = QStringLiteral("Die Zahlungsbedingung der Rechnung gewährt kein Skonto.");
    else if (zusteht.isZero())
        bedingung = QStringLiteral("Die Zahlungsbedingung der Rechnung gewährt ")
            + rtl::FormatFloat(prozent, skonto_->Prozent) + QStringLiteral(" % Skonto nur bis zum ")
            + rtl::DateToStr(skonto_->LetzterTag) + QStringLiteral("; gezahlt wurde am ")
            + rtl::DateToStr(skonto_->Zahlungsdatum) + QStringLiteral(".");
    else
        bedingung = QStringLiteral("Die Zahlungsbedingung der Rechnung gewährt ")
            + rtl::FormatFloat(prozent, skonto_->Prozent) + QStringLiteral(" % Skonto, das sind ")
            + Betrag(zusteht.toDouble()) + QStringLiteral(".");
    // the shortfall's share of the invoice in percent, for the text
    const double anteil = rechnungsbetrag_ != 0
        ? (differenz_ * rtl::Money::fromInteger(100) / rtl::Money::fromDouble(std::fabs(rechnungsbetrag_))).toDouble()
        : 0.0;
    // Only an explicit Yes accepts the discount; any other answer returns false.
    return ui::showMessage({ ui::Icon::Question, QStringLiteral("Skontoabzug..."),
               QStringLiteral("Der Minderbetrag von ") + Betrag(differenz_.toDouble()) + QStringLiteral(" sind ")
                   + rtl::FormatFloat(prozent, anteil) + QStringLiteral(" % des Rechnungsbetrags. ") + bedingung
                   + QStringLiteral("\n\nSoll der Minderbetrag trotzdem als Skontoabzug behandelt werden?"),
               ui::buttons(ui::Yes, ui::No) })
        == ui::Yes;
}

void TFormZahlungseingangOptionen::FormShow()
{
    FussGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// canClose is only ever lowered here, so a cancel passes untouched. The layout test is essential,
// because choice 2 in the overpayment layout has nothing to do with a discount.
void TFormZahlungseingangOptionen::FormCloseQuery(int result, bool& canClose)
{
    // "OK" with a discount the term does not grant asks first; "Nein" keeps the choice open
    if (result == mrOk && minderbetrag_ && Auswahl() == 2 && !SkontoBestaetigt())
        canClose = false;
}

// Choices 1 and 3 can leave a customer credit that needs a VAT rate; choice 2 books none, so the
// box is disabled.
void TFormZahlungseingangOptionen::OptionClick()
{
    const int auswahl = Auswahl();
    ComboBoxMehrwertsteuer->setEnabled(auswahl == 1 || auswahl == 3);
}

// Returns 0 when cancelled, otherwise the choice from 1 to 3. mwstCode is written only for choices
// 1 and 3 of the overpayment layout; in all other cases the caller's value survives, so it should
// be set beforehand.
int ZahlungseingangoptionenAnzeigen(bool kundenkonto, int& mwstCode, int anzahlOffeneRechnungen, double rechnungsbetrag,
    double zahlungsbetrag, double offenerBetrag, double bezahlt, const TSkontoBedingung* skonto)
{
    // These three amounts pass through Money first, so the labels show the values the constructor
    // compares. The invoice amount goes in as given.
    zahlungsbetrag = rtl::Money::fromAmount(zahlungsbetrag).toDouble();
    offenerBetrag = rtl::Money::fromAmount(offenerBetrag).toDouble();
    bezahlt = rtl::Money::fromAmount(bezahlt).toDouble();
    std::unique_ptr<TFormZahlungseingangOptionen> form;
    {
        // The inner block ends the wait cursor before the modal loop starts; otherwise it would
        // stay on while the user is choosing.
        ui::WaitCursor warten;
        form = std::make_unique<TFormZahlungseingangOptionen>(kundenkonto, anzahlOffeneRechnungen, rechnungsbetrag,
            zahlungsbetrag, offenerBetrag, bezahlt, nullptr, skonto);
    }
    if (ui::execModal(*form) != ui::DialogBase::mrOk)
        return 0;
    const int auswahl = form->Auswahl();
    if (!form->Minderbetrag() && (auswahl == 1 || auswahl == 3))
        mwstCode = form->MehrwertsteuerCode();
    return auswahl;
}
