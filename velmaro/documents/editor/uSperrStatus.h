#pragma once
// The issued-state lock of an invoice in the document editor: switching the input controls of
// a frame off and on (controls that were off already stay off), releasing an issued invoice
// for editing and the state line that tells whether the invoice was issued, when payment is
// due, what is still open and which dunning level was reached.
#include <QColor>
#include <QDate>
#include <QString>

class QWidget;
namespace fb {
class Query;
}

namespace sperrstatus {

// the thresholds of LOCKED: below 1 not issued, below 10 the user fields editable, below 20
// the payment state, its links and the order category still usable
constexpr int NichtAusgegeben = 1, Benutzerfelder = 10, Zahlungsstatus = 20;
// the user group that may release an issued invoice
constexpr int Administratoren = 20;
// the mark of a control that was off before a frame was locked
constexpr int SchonGesperrt = 99;

// Enables (an) or disables the input controls inside bereich, nested frames included. On
// locking, a control that is off already is marked (tag 99) unless markieren is off (the line
// editor and the invoice position frame); on unlocking, marked controls stay off.
void ControlsEnable(QWidget* bereich, bool an, bool markieren = true);

// the state line of an invoice header
struct Zustand
{
    QString links; // issue, due date or open amount
    QColor farbe; // black, red or green
    QString mahnstufe; // the highest dunning level reached (shown in red)
};
// bezahlt: what was paid on the invoice; betragsformat: the currency display format
Zustand Rechnungszustand(fb::Query& kopf, double bezahlt, const QDate& heute, const QString& betragsformat);

// "Bearbeitung freigeben": an administrator sets LOCKED of the header to 0 (posted, not
// committed); anybody else is refused with a message. True when released.
bool BearbeitungFreigeben(fb::Query& kopf, int benutzergruppe);

} // namespace sperrstatus
