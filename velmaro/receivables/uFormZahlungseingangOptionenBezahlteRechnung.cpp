/*
 * Asks what to do with a payment assigned to an invoice that is already fully paid, and returns
 * the answer as a number from 0 to 4. OptionenZurBezahltenRechnungAnzeigen rounds the amounts,
 * builds the form, runs it modally and reads the answer from the widgets after OK. The sign of the
 * payment, kept in positiv_, picks one of two layouts and later shifts the number that Auswahl
 * reports, so the texts of the radio buttons and these numbers have to be changed together. The
 * form itself books nothing.
 */
#include "velmaro/receivables/uFormZahlungseingangOptionenBezahlteRechnung.h"

#include "platform/rtl/Money.h"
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

TFormZahlungseingangOptionenBezahlteRechnung::TFormZahlungseingangOptionenBezahlteRechnung(
    bool optionenAnbieten, double zahlungsbetrag, double rechnungsbetrag, QWidget* parent)
    : ui::DialogBase(parent)
    , positiv_(zahlungsbetrag > 0)
{
    setObjectName(QStringLiteral("FormZahlungseingangOptionenBezahlteRechnung"));
    setWindowTitle(QStringLiteral("Abgleich..."));
    // The gap is computed from the absolute values and then takes the sign of the payment. A
    // payment of -120 on an invoice of 100 gives 100 - 120 = -20, is turned into 20 and ends as
    // -20; a payment of 150 on 100 ends as 50.
    const rtl::Money unterschied
        = rtl::Money::fromDouble(std::fabs(rechnungsbetrag)) - rtl::Money::fromDouble(std::fabs(zahlungsbetrag));
    double differenz = (unterschied.sign() < 0 ? -unterschied : unterschied).rounded().toDouble();
    if (zahlungsbetrag < 0)
        differenz = -differenz;

    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    LabelErklaerung = ui::make<QLabel>(c, QStringLiteral("LabelErklaerung"));
    LabelErklaerung->setWordWrap(true);
    spalte->addWidget(LabelErklaerung);
    spalte->addSpacing(6);

    auto* zahlen = new QGridLayout;
    auto zahl = [&](QLabel*& beschriftung, QLabel*& wert, const char* name, const QString& text, double betrag) {
        BetragZeile(c, zahlen, beschriftung, wert, name, text, betrag);
    };
    zahl(LabelZahlungseingangsbetrag, LabelZahlungseingangsbetragWert, "Zahlungseingangsbetrag",
        QStringLiteral("Zahlungseingangsbetrag: "), zahlungsbetrag);
    zahl(LabelRechnungsbetrag, LabelRechnungsbetragWert, "Rechnungsbetrag", QStringLiteral("Rechnungsbetrag: "),
        rechnungsbetrag);
    zahl(LabelDifferenz, LabelDifferenzWert, "Differenz", QStringLiteral("Verbleibender Betrag: "), differenz);
    zahlen->setColumnStretch(2, 1);
    spalte->addLayout(zahlen);
    spalte->addSpacing(8);

    RadioButtonOption1 = ui::make<QRadioButton>(c, QStringLiteral("RadioButtonOption1"));
    RadioButtonOption2 = ui::make<QRadioButton>(c, QStringLiteral("RadioButtonOption2"));
    spalte->addWidget(RadioButtonOption1);
    spalte->addWidget(RadioButtonOption2);
    // An untouched dialog therefore reports 1 or 3. This default also decides when both buttons
    // are hidden below, because the user then has no way to select the second one.
    RadioButtonOption1->setChecked(true);

    auto* mwst = new QHBoxLayout;
    LabelMehrwertsteuer = ui::make<QLabel>(c, QStringLiteral("LabelMehrwertsteuer"),
        QStringLiteral("Beim Kundenguthaben zu verwendender Mehrwertsteuersatz:"));
    ComboBoxMehrwertsteuer = ui::make<QComboBox>(c, QStringLiteral("ComboBoxMehrwertsteuer"));
    MehrwertsteuerFuellen(*ComboBoxMehrwertsteuer);
    mwst->addWidget(LabelMehrwertsteuer);
    mwst->addWidget(ComboBoxMehrwertsteuer);
    mwst->addStretch(1);
    spalte->addSpacing(6);
    spalte->addLayout(mwst);
    spalte->addStretch(1);

    // Only the sign picks the layout; the two amounts are not compared for it. A payment of
    // exactly 0 counts as not positive and takes the else branch.
    if (positiv_) {
        QString text = QStringLiteral("Sie haben eine bereits vollständig bezahlte Rechnung ausgewählt. Der Betrag des "
                                      "Zahlungseingangs ist positiv. Sie haben die unten aufgeführten Möglichkeiten.");
        RadioButtonOption1->setText(QStringLiteral("Den Betrag als Zuschlag zur ausgewählten Rechnung verbuchen"));
        RadioButtonOption2->setText(
            QStringLiteral("vorhandene Zahlungspositionen löschen und den Betrag neu verbuchen"));
        // The flag matters only for a positive payment; the negative layout offers both of its
        // choices regardless. With the buttons hidden the first one stays checked, so OK yields 1.
        if (!optionenAnbieten) {
            RadioButtonOption1->hide();
            RadioButtonOption2->hide();
            text += QStringLiteral("\n\nDie vorhandenen Zahlungspositionen können nicht gelöscht werden, da sie "
                                   "entweder von einem Onlinekonto oder aus dem Kassenbuch stammen.\n\nKlicken Sie auf "
                                   "\"OK\", um den Betrag als Zuschlag zur ausgewählten Rechnung verbuchen oder auf "
                                   "\"Abbrechen\", um den Vorgang abzubrechen.");
        }
        LabelErklaerung->setText(text);
        // The choices 1 and 2 hand out no VAT code, so the selector is hidden whichever button is
        // checked.
        LabelMehrwertsteuer->hide();
        ComboBoxMehrwertsteuer->hide();
    } else {
        LabelErklaerung->setText(
            QStringLiteral("Sie haben eine bereits vollständig bezahlte Rechnung ausgewählt. Der Betrag des "
                           "Zahlungseingangs ist negativ und übersteigt den Rechnungsbetrag."));
        RadioButtonOption1->setText(QStringLiteral("Den verbleibenden Betrag als Bankgebühr verbuchen"));
        RadioButtonOption2->setText(
            QStringLiteral("Den verbleibenden Betrag als negatives Guthaben (Schulden) des Kunden verbuchen"));
    }

    OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(560, 360);
}

int TFormZahlungseingangOptionenBezahlteRechnung::Auswahl() const
{
    // The second button adds 1 to the base of the layout: 1 + 0 or 1 + 1 for a positive payment, 3
    // + 0 or 3 + 1 otherwise. The result is never 0; that value is reserved for cancelling and
    // comes from the calling function.
    const int zweite = RadioButtonOption2->isChecked() ? 1 : 0;
    return (positiv_ ? 1 : 3) + zweite;
}

int TFormZahlungseingangOptionenBezahlteRechnung::MehrwertsteuerCode() const
{
    return zahlungsdialoge::MehrwertsteuerCode(*ComboBoxMehrwertsteuer);
}

void TFormZahlungseingangOptionenBezahlteRechnung::FormShow()
{
    FussGestalten(RzBackgroundFrameFooter, ImageFooter);
}

int OptionenZurBezahltenRechnungAnzeigen(
    bool optionenAnbieten, int& mwstCode, double zahlungsbetrag, double rechnungsbetrag)
{
    // The constructor expects cents, and its sign test and difference work on these rounded
    // values.
    zahlungsbetrag = rtl::Money::fromAmount(zahlungsbetrag).toDouble();
    rechnungsbetrag = rtl::Money::fromAmount(rechnungsbetrag).toDouble();
    std::unique_ptr<TFormZahlungseingangOptionenBezahlteRechnung> form;
    {
        // The block ends the wait cursor before the modal loop starts; without it the cursor would
        // stay busy while the user is choosing.
        ui::WaitCursor warten;
        form = std::make_unique<TFormZahlungseingangOptionenBezahlteRechnung>(
            optionenAnbieten, zahlungsbetrag, rechnungsbetrag);
    }
    // Any result other than OK leaves mwstCode as the caller passed it.
    if (ui::execModal(*form) != ui::DialogBase::mrOk)
        return 0;
    const int auswahl = form->Auswahl();
    if (auswahl == 4)
        mwstCode = form->MehrwertsteuerCode();
    return auswahl;
}
