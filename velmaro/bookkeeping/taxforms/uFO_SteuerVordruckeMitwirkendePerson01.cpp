/*
 * Edits nine text values about the person who helped with a VAT return, in a modal dialog that
 * works on an array owned by its caller. Anzeigen() gives the dialog a copy of the ten values and
 * takes the copy over only after OK. felder() ties each edit to its array index: FormShow() loads
 * through it, pruefen() checks through it and ActionOKExecute() stores through it. No field is
 * optional, so OK closes the dialog only when all nine edits hold text.
 */
#include "velmaro/bookkeeping/taxforms/uFO_SteuerVordruckeMitwirkendePerson01.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// the messages of the nine edits in table order
const char* const kLeerMeldungen[] = {
    "Sie müssen den Namen eingeben!",
    "Sie müssen den Vornamen eingeben!",
    "Sie müssen die Strasse und die Hausnummer eingeben!",
    "Sie müssen die PLZ und den Ort eingeben!",
    "Sie müssen die Telefonnummer eingeben!",
    "Sie müssen die erste Mandantennummer eingeben!",
    "Sie müssen das Bearbeiterkennzeichen eingeben!",
    "Sie müssen die zweite Mandantennummer eingeben!",
    "Sie müssen die dritte Mandantennummer eingeben!",
};

void fehler(QWidget* parent, const QString& text)
{
    ui::showMessage({ ui::Icon::Error, StandardmeldungenAnwendungsname(), text, ui::buttons(ui::Ok), ui::NoButton,
        ui::NoButton, parent });
}

} // namespace

// Keeps a reference to werte, so the array must outlive the dialog. The edits stay empty here;
// FormShow() fills them.
TFO_SteuerVordruckeMitwirkendePerson01::TFO_SteuerVordruckeMitwirkendePerson01(TAdvisorWerte& werte, QWidget* parent)
    : ui::DialogBase(parent)
    , werte_(werte)
{
    setObjectName(QStringLiteral("FO_SteuerVordruckeMitwirkendePerson01"));
    setWindowTitle(QStringLiteral("Angaben zur mitwirkenden Person"));
    QWidget* client = clientArea();
    QVBoxLayout* spalte = FibuKopfSpalte(client,
        QStringLiteral("Geben Sie hier bitte die nötigen Angaben zur Person, \n"
                       "die bei der Anfertigung der Steueranmeldung bzw. \n"
                       "der Steuererklärung mitgewirkt hat."));
    auto* gitter = new QGridLayout;
    spalte->addLayout(gitter);
    int zeile = 0;
    // Adds a labelled edit in grid row zeile and, when zweiteZeile is not empty, a smaller hint
    // below it. A hint takes a row of its own: the first client number is in row 5 and its hint in
    // row 6, so the processor mark lands in row 7.
    auto edit = [&](const char* name, const QString& label, const QString& zweiteZeile, int laenge) {
        auto* l = new QLabel(label, client);
        gitter->addWidget(l, zeile, 0, Qt::AlignTop);
        auto* e = new QLineEdit(client);
        e->setObjectName(QLatin1String(name));
        // QLineEdit also cuts text set by code to this length, so FormShow() shows at most laenge
        // characters of a value.
        e->setMaxLength(laenge);
        gitter->addWidget(e, zeile, 1);
        ++zeile;
        if (!zweiteZeile.isEmpty()) {
            auto* z = new QLabel(zweiteZeile, client);
            QFont klein = z->font();
            klein.setPointSizeF(klein.pointSizeF() * 0.85);
            z->setFont(klein);
            z->setWordWrap(true);
            gitter->addWidget(z, zeile++, 1);
        }
        return e;
    };
    RzEdit_Name = edit("RzEdit_Name", QStringLiteral("Name:"), {}, 40);
    RzEdit_Vorname = edit("RzEdit_Vorname", QStringLiteral("Vorname:"), {}, 40);
    RzEdit_Strasse = edit("RzEdit_Strasse", QStringLiteral("Straße, Hausnummer:"), {}, 40);
    RzEdit_PLZ = edit("RzEdit_PLZ", QStringLiteral("Postleitzahl, Ort:"), {}, 40);
    RzEdit_Telefon = edit("RzEdit_Telefon", QStringLiteral("Telefon:"), {}, 40);
    RzEdit_MandantenNr1 = edit("RzEdit_MandantenNr1", QStringLiteral("Mandanten-Nummer:"),
        QStringLiteral("Ausdruck auf der kompr. StE - keine Verarbeitung - keine Zuordnung zu einer "
                       "Bescheidkennzahl"),
        20);
    RzEdit_Bearbeiterkennzeichen
        = edit("RzEdit_Bearbeiterkennzeichen", QStringLiteral("Bearbeiterkennzeichen:"), {}, 40);
    RzEdit_MandantenNr2 = edit("RzEdit_MandantenNr2", QStringLiteral("Mandanten-Nummer:"),
        QStringLiteral("kein Ausdruck auf der kompr. StE - Verarbeitung im zentralen System - Zuordnung zu einer "
                       "Bescheidkennzahl"),
        60);
    RzEdit_MandantenNr3 = edit("RzEdit_MandantenNr3", QStringLiteral("Mandanten-Nummer:"), {}, 60);
    spalte->addStretch(1);

    std::tie(ActionOK, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionOK"), QStringLiteral("OK"), [this] { ActionOKExecute(); },
        [this] { ActionAbbrechenExecute(); });
    setEnterAsTab(true);
    resize(560, 460);
}

// Position and index part from the sixth entry on because index 5 (ADVISOR6) is left out: position
// 5 holds index 6, position 8 holds index 9. The positions must stay in step with kLeerMeldungen,
// the indexes with the column order.
std::array<std::pair<QLineEdit*, int>, 9> TFO_SteuerVordruckeMitwirkendePerson01::felder() const
{
    return { { { RzEdit_Name, 0 }, { RzEdit_Vorname, 1 }, { RzEdit_Strasse, 2 }, { RzEdit_PLZ, 3 },
        { RzEdit_Telefon, 4 }, { RzEdit_MandantenNr1, 6 }, { RzEdit_Bearbeiterkennzeichen, 7 },
        { RzEdit_MandantenNr2, 8 }, { RzEdit_MandantenNr3, 9 } } };
}

void TFO_SteuerVordruckeMitwirkendePerson01::FormShow()
{
    for (const auto& [edit, index] : felder())
        edit->setText(werte_[size_t(index)]);
}

bool TFO_SteuerVordruckeMitwirkendePerson01::pruefen()
{
    const auto f = felder();
    // i is the position in felder(), not the ADVISOR index, and picks the matching message: an
    // empty RzEdit_MandantenNr1 has i = 5 and gets the sixth text. The loop stops at the first
    // gap, so one message appears at a time.
    for (size_t i = 0; i < f.size(); ++i) {
        // a field of blanks counts as filled
        if (f[i].first->text().isEmpty()) {
            fehler(this, QString::fromUtf8(kLeerMeldungen[i]));
            f[i].first->setFocus();
            return false;
        }
    }
    return true;
}

void TFO_SteuerVordruckeMitwirkendePerson01::ActionOKExecute()
{
    // Checking before storing leaves the array as it was when a field is empty; the dialog then
    // stays open.
    if (!pruefen())
        return;
    for (const auto& [edit, index] : felder())
        werte_[size_t(index)] = edit->text();
    setModalResult(mrOk);
}

void TFO_SteuerVordruckeMitwirkendePerson01::ActionAbbrechenExecute()
{
    // Set before the modal result, so that a reject() reached from this button skips the question.
    abbrechen_ = true;
    setModalResult(mrCancel);
}

void TFO_SteuerVordruckeMitwirkendePerson01::reject()
{
    // A false result keeps the dialog open. The callback gives the helper the same checked OK path
    // as the button, so saving from the question cannot bypass pruefen().
    if (!abbrechen_ && !FibuSchliessenOhneSpeichern(this, [this] { ActionOKExecute(); }))
        return;
    ui::DialogBase::reject();
}

namespace uFO_SteuerVordruckeMitwirkendePersonDM {

bool Anzeigen(fb::Transaction* transaktion, TAdvisorWerte& werte)
{
    // The optional lets the wait cursor end before the modal loop starts; a plain local would last
    // until the function returns.
    std::optional<ui::WaitCursor> sanduhr(std::in_place);
    TFibuTransaktion t(transaktion);
    // Declared before the dialog, which refers to it and so has to be destroyed first.
    TAdvisorWerte kopie = werte;
    TFO_SteuerVordruckeMitwirkendePerson01 dialog(kopie);
    sanduhr.reset();
    if (ui::execModal(dialog) == ui::DialogBase::mrOk) {
        kopie[5] = werte[5]; // the sixth line is not edited here
        werte = kopie;
        t.Bestaetigen();
        return true;
    }
    t.Verwerfen();
    return false;
}

} // namespace uFO_SteuerVordruckeMitwirkendePersonDM
