/*
 * Asks for the bank fee of a payment reversal in a small modal dialog and returns it as a plain
 * double. RueckbuchungGebuehren builds the form, runs it modally and reads the field through
 * Gebuehr only when the dialog ended with OK. Leaving it in another way goes through
 * FormCloseQuery, which can keep the dialog open, let it end unconfirmed or turn the closing into
 * an OK. Callers must compare the result with the two negative marks before using it as an amount.
 */
#include "velmaro/receivables/uFormZahlungseingangRueckbuchungGebuehren.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// Differs from the -1 of the error path, so a caller can tell a cancelled dialog from a failed
// one.
constexpr double NichtBestaetigt = -99999;

} // namespace

TFormZahlungseingangRueckbuchungGebuehren::TFormZahlungseingangRueckbuchungGebuehren(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormZahlungseingangRueckbuchungGebuehren"));
    setWindowTitle(QStringLiteral("Bankgebühren"));
    setEnterAsTab(true);
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    LabelText = ui::make<QLabel>(c, QStringLiteral("LabelText"),
        QStringLiteral("Die Rückbuchung des Zahlungseingangs wirkt sich auf den Zahlungsstatus der\nbetroffenen "
                       "Rechungen sowie auf die evtl. vorhandenen Zahlungseingänge aus.\n\nBitte geben Sie ggf. die "
                       "Höhe der entstanden Bankgebühren ein:"));
    spalte->addWidget(LabelText);
    auto* zeile = new QHBoxLayout;
    LabelGebuehr = ui::make<QLabel>(c, QStringLiteral("LabelGebuehr"), QStringLiteral("Bankgebühren:"));
    EditGebuehr = ui::make<ui::DbNumberEdit>(c, QStringLiteral("EditGebuehr"));
    EditGebuehr->setDisplayFormat(Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat);
    EditGebuehr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditGebuehr->setToolTip(QStringLiteral("Geben Sie hier die Bankgebühren ein,|die Ihnen durch die Rückbuchung "
                                           "entstanden sind."));
    EditGebuehr->setValue(0.0);
    zeile->addWidget(LabelGebuehr);
    zeile->addWidget(EditGebuehr);
    zeile->addStretch(1);
    spalte->addLayout(zeile);
    spalte->addStretch(1);

    zahlungsdialoge::OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(460, 200);
}

double TFormZahlungseingangRueckbuchungGebuehren::Gebuehr() const
{
    // Both checks are needed for the 0 fallback: ok reports whether the field could be read, and
    // an invalid variant stands for no value.
    bool ok = false;
    const QVariant v = EditGebuehr->value(&ok);
    return ok && v.isValid() ? v.toDouble() : 0.0;
}

void TFormZahlungseingangRueckbuchungGebuehren::FormShow()
{
    EditGebuehr->setFocus();
    EditGebuehr->selectAll();
}

void TFormZahlungseingangRueckbuchungGebuehren::FormCloseQuery(int result, bool& canClose)
{
    // OK passes without a question. For another result, No leaves canClose as it came in, so the
    // dialog closes unconfirmed and the caller gets -99999.
    if (result == mrOk || !nachfragen_)
        return;
    const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\rMöchten Sie diese Änderungen "
                       "speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::Yes, ui::Cancel, this });
    if (antwort == ui::Cancel) {
        canClose = false;
        return;
    }
    if (antwort == ui::Yes) {
        // yes counts as "OK": the dialog ends with OK instead
        canClose = false;
        // Cleared before the result is set, so that the close started by mrOk does not ask the
        // same question again.
        nachfragen_ = false;
        setModalResult(mrOk);
    }
}

double RueckbuchungGebuehren()
{
    try {
        std::unique_ptr<TFormZahlungseingangRueckbuchungGebuehren> form;
        {
            // The inner block ends the wait cursor before the modal loop starts; the form is
            // declared outside it because it must live on until the fee has been read.
            ui::WaitCursor warten;
            form = std::make_unique<TFormZahlungseingangRueckbuchungGebuehren>();
        }
        if (ui::execModal(*form) != ui::DialogBase::mrOk)
            return NichtBestaetigt;
        return form->Gebuehr();
    } catch (const std::exception&) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("In der Funktion \"RueckbuchungGebuehren\" ist ein Fehler aufgetreten."),
            ui::buttons(ui::Ok) });
        return -1;
    }
}
