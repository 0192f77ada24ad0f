/*
 * Asks whether an action on one entry of a series concerns that entry alone or the whole series.
 * The constructor builds the same two radio buttons for opening and for deleting and changes only
 * the wording by mode. Nothing is opened or deleted here: the caller reads the choice through
 * serie().
 */
#include "velmaro/calendar/uFormSerienauswahl.h"

#include "velmaro/calendar/uKalenderDialog.h"
#include <QAction>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace calendar {

TFormSerienauswahl::TFormSerienauswahl(Modus modus, const QString& subject, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormSerienauswahl"));
    const bool oeffnen = modus == Modus::Oeffnen;
    setWindowTitle(oeffnen ? QStringLiteral("Terminserie öffnen") : QStringLiteral("Löschen bestätigen"));
    auto* spalte = new QVBoxLayout(clientArea());
    // The subject is joined with + and not through arg(), so a subject such as "Rabatt %1" appears
    // unchanged.
    const QString name = subject.isEmpty() ? QStringLiteral("Unbenannt") : subject;
    LabelFrage = new QLabel(QStringLiteral("\"") + name + QStringLiteral("\" ")
            + (oeffnen ? QStringLiteral("ist eine Terminserie. Möchten Sie nur diesen Termin oder die Terminserie "
                                        "öffnen?")
                       : QStringLiteral("ist eine Terminserie. Möchten Sie alle Elemente der Terminserie oder nur "
                                        "diesen Termin löschen?")),
        clientArea());
    LabelFrage->setObjectName(QStringLiteral("LabelFrage"));
    LabelFrage->setWordWrap(true);
    rbElement = new QRadioButton(
        oeffnen ? QStringLiteral("Dieses Serienelement öffnen.") : QStringLiteral("Dieses Serienelement löschen"),
        clientArea());
    rbElement->setObjectName(QStringLiteral("rbElement"));
    rbSerie = new QRadioButton(
        oeffnen ? QStringLiteral("Die Serie öffnen.") : QStringLiteral("Alle Serienelemente löschen"), clientArea());
    rbSerie->setObjectName(QStringLiteral("rbSerie"));
    // Both buttons share clientArea() as parent, so Qt keeps them exclusive. Presetting the single
    // entry means that confirming without a choice never touches the whole series.
    rbElement->setChecked(true);
    spalte->addWidget(LabelFrage);
    spalte->addSpacing(6);
    spalte->addWidget(rbElement);
    spalte->addWidget(rbSerie);
    spalte->addStretch(1);

    okAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    resize(380, 170);
}

// Reads only the radio button, not how the dialog ended, so the answer counts only after OK.
bool TFormSerienauswahl::serie() const
{
    return rbSerie->isChecked();
}

} // namespace calendar
