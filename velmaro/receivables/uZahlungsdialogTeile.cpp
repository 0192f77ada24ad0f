/*
 * Shared building blocks for the payment dialogs. Betrag takes its currency text from Waehrung,
 * and BetragZeile takes its figure from Betrag, so a change to the currency lookup shows in the
 * amount rows as well. The VAT choice is a pair: the filler stores a code with each entry and the
 * reader hands back the code of the chosen one, so filling comes first. Currency and rates are
 * read from program-wide objects at each call and nothing is cached here.
 */
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

#include <stdexcept>

namespace zahlungsdialoge {

QString Waehrung()
{
    // The leading :: reaches the global variable; without it the name would mean this function.
    if (!::Waehrung.isEmpty())
        return ::Waehrung;
    try {
        // Without a data module the text is empty, the same result as a failed lookup.
        return DataModuleMain ? DataModuleMain->HoleOptionsWert(54) : QString();
    } catch (const std::exception&) {
        // without the option the amounts show without a currency
        return {};
    }
}

QString Betrag(double betrag)
{
    const QString w = Waehrung();
    const QString text = rtl::FormatFloat(QStringLiteral("#,##0.00"), betrag);
    return w.isEmpty() ? text : text + QLatin1Char(' ') + w;
}

void BetragZeile(QWidget* c, QGridLayout* zahlen, QLabel*& beschriftung, QLabel*& wert, const char* name,
    const QString& text, double betrag)
{
    // With two rows present the grid holds four items, and 4 / 2 = 2 is the next free row. This
    // needs a grid that takes nothing but such pairs.
    const int zeile = zahlen->count() / 2; // two labels a row
    beschriftung = ui::make<QLabel>(c, QStringLiteral("Label%1").arg(QLatin1String(name)), text);
    wert = ui::make<QLabel>(c, QStringLiteral("Label%1Wert").arg(QLatin1String(name)), Betrag(betrag));
    wert->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zahlen->addWidget(beschriftung, zeile, 0);
    zahlen->addWidget(wert, zeile, 1);
}

void MehrwertsteuerFuellen(QComboBox& auswahl)
{
    auswahl.clear();
    auswahl.addItem(QStringLiteral("0 %"), 0);
    const TAnwendungsparameter* p = Global ? Global->Anwendungsparameter.get() : nullptr;
    auswahl.addItem(rtl::FormatFloat(QStringLiteral("0.00 %"), p ? p->MehrwertSteuerSatz1 : MehrwertSteuerSatz1), 1);
    auswahl.addItem(rtl::FormatFloat(QStringLiteral("0.00 %"), p ? p->MehrwertSteuerSatz2 : MehrwertSteuerSatz2), 2);
    // Index 1 is also code 1 here, because the entries are added in the order of their codes.
    auswahl.setCurrentIndex(1);
}

int MehrwertsteuerCode(const QComboBox& auswahl)
{
    // With no entry chosen the data is an invalid QVariant, which reads as 0, the code of "0 %".
    return auswahl.currentData().toInt();
}

void OkAbbrechenAnlegen(ui::DialogBase& form, QAction*& ok, QAction*& abbrechen)
{
    ok = form.actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11),
        [&form] { form.setModalResult(ui::DialogBase::mrOk); });
    ok->setIcon(form.style()->standardIcon(QStyle::SP_DialogOkButton));
    ok->setToolTip(QStringLiteral("Klicken Sie hier, um Ihre Auswahl|zu übernehmen."));
    abbrechen = form.actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [&form] { form.setModalResult(ui::DialogBase::mrCancel); });
    abbrechen->setIcon(form.style()->standardIcon(QStyle::SP_DialogCancelButton));
    abbrechen->setToolTip(QStringLiteral("Klicken Sie hier, um den Vorgang|abzubrechen."));
}

void FussGestalten(ui::GradientPanel* hintergrund, QLabel* bild)
{
    try {
        FussBereichGestalten(hintergrund, bild);
    } catch (const std::runtime_error&) {
        // a footer picture that cannot be read leaves the gradient: the dialog works without it
    }
}

} // namespace zahlungsdialoge
