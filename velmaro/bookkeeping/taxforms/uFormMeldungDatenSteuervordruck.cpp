/*
 * Asks where the values of a tax form shall come from and returns the answer as a number. The
 * checked radio button decides the modal result when the user continues, and Anzeigen translates
 * that internal code into 1, 2 or 0 for its callers. The choice is restored from a settings file
 * when the dialog shows and written back when it closes.
 */
#include "velmaro/bookkeeping/taxforms/uFormMeldungDatenSteuervordruck.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/PropertyStore.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kAusBuchungen = 20;
constexpr int kNichtAusBuchungen = 21;

// Restoring and storing share this list, so both handle the same properties. The names have to
// match the object names set in the constructor.
void speicherAnlegen(ui::PropertyStore& s)
{
    s.add(QStringLiteral("RadioButtonAusBuchungen"), "checked")
        .add(QStringLiteral("RadioButtonNichtAusBuchungen"), "checked");
}

} // namespace

TFormMeldungDatenSteuervordruck::TFormMeldungDatenSteuervordruck(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormMeldungDatenSteuervordruck"));
    setWindowTitle(QStringLiteral("Daten ermitteln..."));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    auto* gruppe
        = new QGroupBox(QStringLiteral(" Angaben zur Datenherkunft für den ausgewählten Steuervordruck "), client);
    gruppe->setObjectName(QStringLiteral("GroupBoxDatenherkunft"));
    spalte->addWidget(gruppe);
    auto* g = new QVBoxLayout(gruppe);
    // Creates a bold radio button with its explanation below. Both buttons get the same parent,
    // and this makes Qt treat them as mutually exclusive.
    auto option = [&](const char* name, const QString& titel, const QString& text) {
        auto* r = new QRadioButton(titel, gruppe);
        r->setObjectName(QLatin1String(name));
        QFont fett = r->font();
        fett.setBold(true);
        r->setFont(fett);
        g->addWidget(r);
        auto* l = new QLabel(text, gruppe);
        l->setWordWrap(true);
        l->setContentsMargins(22, 0, 0, 8);
        g->addWidget(l);
        return r;
    };
    RadioButtonAusBuchungen = option("RadioButtonAusBuchungen", QStringLiteral("Aus Buchungen ermitteln"),
        QStringLiteral("Wenn Sie diese Option wählen, werden die Werte für den ausgewählten Steuervordruck aufgrund "
                       "der Buchungen automatisch ermittelt."));
    RadioButtonNichtAusBuchungen = option("RadioButtonNichtAusBuchungen",
        QStringLiteral("Nicht aus Buchungen ermitteln"),
        QStringLiteral("Wenn Sie diese Option wählen, werden keine Daten automatisch ermittelt, sondern die bisher "
                       "eingegebenen und errechneten Daten werden direkt angezeigt. Sie können dann direkt Änderungen "
                       "im Formular vornehmen."));
    // This default holds when no choice has been stored yet.
    RadioButtonAusBuchungen->setChecked(true);
    std::tie(ActionWeiter, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionWeiter"), QStringLiteral("Weiter..."),
        [this] { setModalResult(RadioButtonAusBuchungen->isChecked() ? kAusBuchungen : kNichtAusBuchungen); },
        [this] { setModalResult(mrCancel); });
    resize(520, 300);
}

QString TFormMeldungDatenSteuervordruck::EinstellungsDatei()
{
    return FensterEinstellungsDatei(QStringLiteral("QVFormMain.ini"));
}

void TFormMeldungDatenSteuervordruck::FormShow()
{
    ui::PropertyStore s(this, EinstellungsDatei(), objectName());
    speicherAnlegen(s);
    s.restore();
    // Whatever the file contained, exactly one button is checked afterwards; with no usable entry
    // it is the first.
    if (!RadioButtonNichtAusBuchungen->isChecked())
        RadioButtonAusBuchungen->setChecked(true);
}

void TFormMeldungDatenSteuervordruck::FormClose(int result)
{
    (void)result;
    // The result is not looked at, so the choice is remembered after a cancel as well.
    ui::PropertyStore s(this, EinstellungsDatei(), objectName());
    speicherAnlegen(s);
    s.store();
}

namespace uFormMeldungDatenSteuervordruck {

int Anzeigen()
{
    TFormMeldungDatenSteuervordruck dialog;
    // Cancelling and every other way of closing the dialog fall into the default branch and give
    // 0.
    switch (ui::execModal(dialog)) {
    case kAusBuchungen:
        return 1;
    case kNichtAusBuchungen:
        return 2;
    default:
        return 0;
    }
}

} // namespace uFormMeldungDatenSteuervordruck
