/*
 * Lets the user put together a condition for a document text and turns it into one piece of markup
 * with an if, a then and an else part. TextFunktionNeu shows the dialog modally and returns that
 * text. Field captions and placeholders come from one table and are matched by index, which
 * Bedingung uses to translate the choices. The buttons set Bestaetigt and schaltflaeche_ before
 * closing; FormCloseQuery asks or checks on that basis, and Bestaetigt finally decides whether
 * Bedingung is read.
 */
#include "velmaro/documents/editor/uFormTextFunktionBearbeiten.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Filling an empty QComboBox selects its first entry, so the lists have a valid choice from the
// start and Bedingung finds an index. The 20 visible rows show all the fields of kFelder without
// scrolling.
QComboBox* liste(QWidget* parent, const char* name, const QStringList& eintraege)
{
    auto* c = ui::make<QComboBox>(parent, QLatin1String(name));
    c->addItems(eintraege);
    c->setMaxVisibleItems(20);
    return c;
}

QString inAnfuehrungszeichen(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// the fields a text function offers, with the placeholder each stands for in a document text
struct Feld
{
    const char* name;
    const char* platzhalter;
};
// The position in this table links the two columns: index 12 is "Summe Netto" in the lists and
// M_TOTALNET in the text. A new row therefore serves both, and the order here is the order the
// user sees.
const Feld kFelder[] = {
    { "Ansprechpartner: Anrede", "<M_CONTACT_ADDRESS>" },
    { "Ansprechpartner: Titel", "<M_CONTACT_TITLE>" },
    { "Ansprechpartner: Vorname", "<M_CONTACT_NAME2>" },
    { "Ansprechpartner: Nachname", "<M_CONTACT_NAME1>" },
    { "Ansprechpartner: Briefanrede", "<M_LETTERADDRESS>" },
    { "Kunde: Kundennummer", "<M_CUSTNO>" },
    { "Kunde: Debitorennummer", "<M_DEBITORNO>" },
    { "Kunde: Umsatzsteuer Identnummer", "<M_VATID>" },
    { "Kunde: Landeskennzeichen", "<M_COUNTRYC>" },
    { "Kunde: Telefon", "<M_PHONE1>" },
    { "Kunde: Fax", "<M_FAX>" },
    { "Kunde: EMail", "<M_EMAIL>" },
    { "Summe Netto", "<M_TOTALNET>" },
    { "Summe Brutto", "<M_TOTALGROSS>" },
    { "Datum Vorgang", "<M_DATE>" },
    { "Datum aktuell", "<TODAY>" },
    { "Sachbearbeiter: Anrede", "<M_EMPLOYEE_ADDRESS>" },
    { "Sachbearbeiter: Titel", "<M_EMPLOYEE_TITLE>" },
    { "Sachbearbeiter: Vorname", "<M_EMPLOYEE_NAME2>" },
    { "Sachbearbeiter: Nachname", "<M_EMPLOYEE_NAME1>" },
};

// one column of the fields' table
QStringList spalte(const char* Feld::*teil)
{
    QStringList l;
    for (const Feld& f : kFelder)
        l << QString::fromUtf8(f.*teil);
    return l;
}

} // namespace

const QStringList& TFormTextFunktionBearbeiten::Feldnamen()
{
    static const QStringList namen = spalte(&Feld::name);
    return namen;
}

const QStringList& TFormTextFunktionBearbeiten::Platzhalter()
{
    static const QStringList platzhalter = spalte(&Feld::platzhalter);
    return platzhalter;
}

TFormTextFunktionBearbeiten::TFormTextFunktionBearbeiten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormTextFunktionBearbeiten"));
    setWindowTitle(QStringLiteral("Bedingung einfügen..."));
    auto* haupt = new QVBoxLayout(clientArea());
    const QStringList& felder = Feldnamen();

    auto* wenn = new QGroupBox(QStringLiteral("Wenn..."), clientArea());
    auto* wennLayout = new QGridLayout(wenn);
    ComboFeld = liste(wenn, "ComboFeld", felder);
    ComboVergleich = liste(wenn, "ComboVergleich",
        { QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
            QStringLiteral("<>") });
    ComboVergleichsart
        = liste(wenn, "ComboVergleichsart", { QStringLiteral("Text"), QStringLiteral("Zahl"), QStringLiteral("Feld") });
    EditVergleichswert = ui::make<QLineEdit>(wenn, QStringLiteral("EditVergleichswert"));
    ComboVergleichsfeld = liste(wenn, "ComboVergleichsfeld", felder);
    wennLayout->addWidget(ComboFeld, 0, 0);
    wennLayout->addWidget(ComboVergleich, 0, 1);
    wennLayout->addWidget(ComboVergleichsart, 0, 2);
    wennLayout->addWidget(EditVergleichswert, 0, 3);
    wennLayout->addWidget(ComboVergleichsfeld, 0, 3);
    wennLayout->setColumnStretch(0, 2);
    wennLayout->setColumnStretch(3, 2);
    haupt->addWidget(wenn);

    // Builds one result group and serves both the then and the else part. The widgets go into the
    // members through the reference parameters, and the connections further down rely on them
    // being set.
    auto ergebnis = [&](const QString& titel, const char* artName, const char* editName, const char* feldName,
                        QComboBox*& art, QLineEdit*& edit, QComboBox*& feld) {
        auto* gruppe = new QGroupBox(titel, clientArea());
        auto* layout = new QGridLayout(gruppe);
        art = liste(gruppe, artName, { QStringLiteral("Wert"), QStringLiteral("Feld") });
        edit = ui::make<QLineEdit>(gruppe, QLatin1String(editName));
        feld = liste(gruppe, feldName, felder);
        layout->addWidget(art, 0, 0);
        layout->addWidget(edit, 0, 1);
        layout->addWidget(feld, 0, 1);
        layout->setColumnStretch(1, 1);
        haupt->addWidget(gruppe);
    };
    ergebnis(QStringLiteral("dann folgendes einfügen"), "ComboDannArt", "EditDann", "ComboDannFeld", ComboDannArt,
        EditDann, ComboDannFeld);
    ergebnis(QStringLiteral("sonst folgendes einfügen"), "ComboSonstArt", "EditSonst", "ComboSonstFeld", ComboSonstArt,
        EditSonst, ComboSonstFeld);

    ActionOK = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        // Marks the close as coming from a button while setModalResult runs, so FormCloseQuery
        // does not ask about changes. It is cleared again because an invalid number can keep the
        // window open, and the next close may come from the title bar.
        schaltflaeche_ = true;
        Bestaetigt = true;
        setModalResult(mrOk);
        schaltflaeche_ = false;
    });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            schaltflaeche_ = true;
            Bestaetigt = false;
            setModalResult(mrAbort);
            schaltflaeche_ = false;
        });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setFixedSize(620, 330);

    for (QComboBox* c : { ComboFeld, ComboVergleich, ComboVergleichsart, ComboVergleichsfeld, ComboDannArt,
             ComboDannFeld, ComboSonstArt, ComboSonstFeld })
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            Geaendert = true;
            sichtbarkeit();
        });
    for (QLineEdit* e : { EditVergleichswert, EditDann, EditSonst })
        connect(e, &QLineEdit::textChanged, this, [this] { Geaendert = true; });
    sichtbarkeit();
    // Cleared last, so the dialog opens as unchanged. Afterwards a letter typed and deleted again
    // still counts as a change.
    Geaendert = false;
}

// Of each pair sharing a cell exactly one widget is shown. Hiding keeps the contents, so switching
// from "Zahl" to "Feld" and back brings the typed value back. The kinds are recognised by their
// list text, so "Feld" here must match the entries made in the constructor.
void TFormTextFunktionBearbeiten::sichtbarkeit()
{
    const bool vergleichsfeld = ComboVergleichsart->currentText() == QLatin1String("Feld");
    EditVergleichswert->setVisible(!vergleichsfeld);
    ComboVergleichsfeld->setVisible(vergleichsfeld);
    const bool dannFeld = ComboDannArt->currentText() == QLatin1String("Feld");
    EditDann->setVisible(!dannFeld);
    ComboDannFeld->setVisible(dannFeld);
    const bool sonstFeld = ComboSonstArt->currentText() == QLatin1String("Feld");
    EditSonst->setVisible(!sonstFeld);
    ComboSonstFeld->setVisible(sonstFeld);
}

bool TFormTextFunktionBearbeiten::wertGueltig()
{
    // "Text" and "Feld" need no check. For "Zahl" the text is parsed only to test it; Bedingung
    // inserts it as typed.
    if (ComboVergleichsart->currentText() != QLatin1String("Zahl"))
        return true;
    if (rtl::StrToFloatGerman(EditVergleichswert->text()))
        return true;
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlerhafte Daten..."),
        QStringLiteral("Sie müssen einen Bedingungswert als gültige Dezimalzahl eingeben!"), ui::buttons(ui::Ok) });
    EditVergleichswert->setFocus();
    return false;
}

void TFormTextFunktionBearbeiten::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    if (!schaltflaeche_) {
        // the window's close button: changes are kept or dropped as the user answers
        if (!Geaendert) {
            Bestaetigt = false;
            return;
        }
        switch (ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
            QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie die Änderungen "
                           "speichern?"),
            ui::buttons(ui::Yes, ui::No, ui::Cancel) })) {
        case ui::Yes:
            // Goes on to the number check below, unlike the other answers, so "Yes" with an
            // invalid number keeps the window open.
            Bestaetigt = true;
            break;
        case ui::No:
            Bestaetigt = false;
            return;
        default:
            canClose = false;
            return;
        }
    }
    // The OK button and the answer "Yes" meet here. On an invalid number the confirmation is
    // withdrawn, so the dialog does not count as confirmed while it stays open.
    if (Bestaetigt && !wertGueltig()) {
        Bestaetigt = false;
        canClose = false;
    }
}

// Example: "Summe Netto", >=, "Zahl" with 1000 and the values A and B give the M_TOTALNET
// placeholder directly followed by >=1000, then "A" and else "B". Typed results are quoted even if
// they look like numbers; placeholders and the compared number are not.
QString TFormTextFunktionBearbeiten::Bedingung() const
{
    const QStringList& platzhalter = Platzhalter();
    auto feld = [&](const QComboBox* c) { return platzhalter.value(c->currentIndex()); };
    const QString art = ComboVergleichsart->currentText();
    const QString wert = art == QLatin1String("Text") ? inAnfuehrungszeichen(EditVergleichswert->text())
        : art == QLatin1String("Zahl")                ? EditVergleichswert->text()
                                                      : feld(ComboVergleichsfeld);
    auto ergebnis = [&](const QComboBox* artBox, const QLineEdit* edit, const QComboBox* feldBox) {
        return artBox->currentText() == QLatin1String("Feld") ? feld(feldBox) : inAnfuehrungszeichen(edit->text());
    };
    return QStringLiteral("<!if ") + feld(ComboFeld) + ComboVergleich->currentText() + wert + QStringLiteral(" then ")
        + ergebnis(ComboDannArt, EditDann, ComboDannFeld) + QStringLiteral(" else ")
        + ergebnis(ComboSonstArt, EditSonst, ComboSonstFeld) + QStringLiteral(" !>");
}

// Returns the condition, an empty text when the dialog was not confirmed, or "-1" after a standard
// exception. A condition begins with its if mark, so a caller can tell the three apart.
QString TextFunktionNeu()
{
    ui::WaitCursor warten;
    try {
        TFormTextFunktionBearbeiten form(ui::mainWindow());
        // The wait cursor is meant for building the form only; without this line it would stay
        // while the user works in the dialog.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::execModal(form);
        return form.Bestaetigt ? form.Bedingung() : QString();
    } catch (const std::exception&) {
        return QStringLiteral("-1");
    }
}
