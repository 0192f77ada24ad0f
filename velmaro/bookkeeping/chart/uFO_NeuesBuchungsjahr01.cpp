/*
 * Shows the current and the next booking year and starts the change on request. The work is done
 * by the data module; the window closes with mrOk when the module reports success and otherwise
 * stays open. Closing it without the cancel action leads through a question in reject.
 */
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahr01.h"

#include "platform/ui/core/Message.h"
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahrDM.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QLabel>
#include <QVBoxLayout>

TFO_NeuesBuchungsjahr01::TFO_NeuesBuchungsjahr01(TFO_NeuesBuchungsjahrDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_NeuesBuchungsjahr01"));
    setWindowTitle(QStringLiteral("Neues Buchungsjahr anlegen..."));
    QWidget* client = clientArea();
    QVBoxLayout* spalte = FibuKopfSpalte(client,
        QStringLiteral("Hier können Sie ein neues Buchungsjahr aktivieren und alle damit in "
                       "Verbindung stehenden Aktionen durchführen."),
        true);
    QFont fett = font();
    fett.setBold(true);
    LabelAktuellesJahr = new QLabel(client);
    LabelAktuellesJahr->setObjectName(QStringLiteral("LabelAktuellesJahr"));
    LabelAktuellesJahr->setFont(fett);
    spalte->addWidget(LabelAktuellesJahr);
    LabelNeuesJahr = new QLabel(client);
    LabelNeuesJahr->setObjectName(QStringLiteral("LabelNeuesJahr"));
    LabelNeuesJahr->setFont(fett);
    spalte->addWidget(LabelNeuesJahr);
    spalte->addStretch(1);

    std::tie(ActionWeiter, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionWeiter"), QStringLiteral("Weiter"), [this] { ActionWeiterExecute(); },
        [this] { ActionAbbrechenExecute(); });
    setEnterAsTab(true);
    resize(440, 200);
}

void TFO_NeuesBuchungsjahr01::FormShow()
{
    // Without loaded parameters the year counts as 0, and the labels show 0 and 1. Normally a
    // current year of 2024 gives 2025 as the new one.
    const int jahr = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->AktuellesBuchungsjahr : 0;
    LabelAktuellesJahr->setText(QStringLiteral("aktuelles Buchungsjahr: ") + QString::number(jahr));
    LabelNeuesJahr->setText(QStringLiteral("neues Buchungsjahr: ") + QString::number(jahr + 1));
}

void TFO_NeuesBuchungsjahr01::ActionWeiterExecute()
{
    if (dm_.JahreswechselDurchfuehren())
        setModalResult(mrOk);
}

void TFO_NeuesBuchungsjahr01::ActionAbbrechenExecute()
{
    // Set before the modal result, so that a reject() following from it finds the flag and does
    // not ask again.
    abbrechen_ = true;
    setModalResult(mrCancel);
}

void TFO_NeuesBuchungsjahr01::reject()
{
    if (!abbrechen_) {
        // The question receives the Weiter action as a callback, so the change can be started from
        // there. An answer of false keeps the window open.
        if (!FibuSchliessenOhneSpeichern(this, [this] { ActionWeiterExecute(); }))
            return;
    }
    ui::DialogBase::reject();
}
