/*
 * Switches the input controls of a widget tree off and on, turns an invoice header row into a
 * coloured status text with its dunning level, and sets LOCKED back to 0 for administrators. The
 * functions keep no state between calls: what locking has to remember stays as a tag on the
 * control itself, and everything else comes from the header query passed in. Release and status
 * text meet in LOCKED: once it is 0, Rechnungszustand takes its early exit and reports the invoice
 * as not issued.
 */
#include "velmaro/documents/editor/uSperrStatus.h"

#include "platform/fb/Query.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/documents/engine/uFeldWerte.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace sperrstatus {

namespace {

// the input controls the lock switches; anything else is a container whose children are
bool eingabe(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const ui::DataGrid*>(w);
}

QDate datum(const QVariant& v)
{
    // A null or unreadable value yields an invalid QDate, and so does day 0 itself, so callers
    // need to test only isValid().
    const QDate d = v.toDate();
    // a date counts as set when it is after day 0
    return d.isValid() && d > QDate(1899, 12, 30) ? d : QDate();
}

} // namespace

// Walks the children recursively and switches only the leaves that eingabe() knows; containers in
// between keep their own state. Child windows such as dialogs are left out.
void ControlsEnable(QWidget* bereich, bool an, bool markieren)
{
    if (!bereich)
        return;
    for (QObject* o : bereich->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        if (!eingabe(w)) {
            ControlsEnable(w, an, markieren);
            continue;
        }
        if (an) {
            // The mark is not removed here, so a marked control stays off through later unlocks as
            // well.
            if (ui::tag(w) != SchonGesperrt)
                w->setEnabled(true);
        } else if (w->isEnabledTo(bereich)) {
            // isEnabledTo looks only at the control's state below bereich. With isEnabled(), a
            // disabled ancestor would make every child look off already, and all of them would be
            // marked.
            w->setEnabled(false);
        } else if (markieren) {
            ui::setTag(w, SchonGesperrt);
        }
    }
}

Zustand Rechnungszustand(fb::Query& kopf, double bezahlt, const QDate& heute, const QString& betragsformat)
{
    Zustand z;
    z.farbe = Qt::black;
    if (feldwerte::ganz(kopf, "LOCKED") < NichtAusgegeben) {
        z.links = QStringLiteral("Die Rechnung wurde noch nicht ausgegeben");
        return z;
    }
    const int zahlungstage = feldwerte::ganz(kopf, "PAYDAYS");
    // The due day itself still counts as in time: INVDATE 2 March with PAYDAYS 14 gives 16 March,
    // and red starts on 17 March.
    const QDate faellig = feldwerte::wert(kopf, "INVDATE").toDate().addDays(zahlungstage);
    const QString datumText = rtl::DateToStr(faellig);
    const QString offen = rtl::FormatFloat(betragsformat, feldwerte::zahl(kopf, "TOTALGROSS") - bezahlt);
    const QColor rot(Qt::red);
    switch (feldwerte::ganz(kopf, "PAYSTATE")) {
    case 10:
        if (heute <= faellig) {
            z.links = QStringLiteral("Die Zahlung wird zum ") + datumText + QStringLiteral(" erwartet");
        } else {
            z.farbe = rot;
            // With PAYDAYS 0 the due date equals the invoice date, which is why the second text
            // can call it the day of creation.
            z.links = zahlungstage != 0
                ? QStringLiteral("Die Rechnung ist seit dem ") + datumText + QStringLiteral(" überfällig")
                : QStringLiteral("Die Rechnung mit Zahlungsziel \"sofort\" wurde am ") + datumText
                    + QStringLiteral(" erstellt");
        }
        break;
    case 20:
        z.farbe = rot;
        z.links = QStringLiteral("Noch offener Betrag: ") + offen;
        break;
    case 30:
        z.farbe = Qt::darkGreen;
        z.links = QStringLiteral("bereits vollständig bezahlt");
        break;
    case 40:
        z.farbe = rot;
        z.links = QStringLiteral("wird geprüft - Offener Betrag: ") + offen;
        break;
    case 50:
        z.farbe = rot;
        z.links = QStringLiteral("uneinbringbar - Offener Betrag: ") + offen;
        break;
    // An unknown PAYSTATE leaves the line empty and black; the dunning level below is still worked
    // out.
    default:
        break;
    }
    // the highest dunning level set wins
    const char* const felder[] = { "REMINDDATE1", "REMINDDATE2", "REMINDDATE3", "REMINDDATE4" };
    // Runs parallel to felder, index by index. The loop overwrites upwards, so with REMINDDATE1
    // and REMINDDATE3 set the result is "2. Mahnung am" with the third date.
    const char* const texte[] = { "Zahlungserinnerung am ", "1. Mahnung am ", "2. Mahnung am ", "3. Mahnung am " };
    for (int i = 0; i < 4; ++i)
        if (const QDate d = datum(feldwerte::wert(kopf, felder[i])); d.isValid())
            z.mahnstufe = QString::fromUtf8(texte[i]) + rtl::DateToStr(d);
    return z;
}

bool BearbeitungFreigeben(fb::Query& kopf, int benutzergruppe)
{
    // the action is offered to administrators only; the handler checks again
    if (benutzergruppe != Administratoren) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Berechtigung..."),
            QStringLiteral("Nur ein Administrator kann eine ausgegebene Rechnung zur Bearbeitung freigeben."),
            ui::buttons(ui::Ok) });
        return false;
    }
    // A header already in edit or insert state is not put into edit again; the post below then
    // writes its pending changes together with LOCKED.
    if (kopf.state() != fb::DataSetState::Edit && kopf.state() != fb::DataSetState::Insert)
        kopf.edit();
    kopf.fieldByName(QStringLiteral("LOCKED")).setInteger(0);
    kopf.post();
    return true;
}

} // namespace sperrstatus
