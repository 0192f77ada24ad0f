/*
 * Lets the user edit one booking account through controls bound to the current row of the data
 * module's query. A change travels from the control through its link into the query, where the
 * profit-statement lines are validated, and comes back as fieldChanged, which adjusts the panels
 * and saves certain fields at once. These saves and the one behind OK go through speichern(),
 * whose flag keeps changes made during a save from starting another one. OK first writes pending
 * input, then checks the record, then saves; closing any other way than by OK or Cancel asks
 * first.
 */
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungen01.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/ValueListCombo.h"
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungenDM.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// One list for the total, debit and credit boxes. The numbers are what is stored in the
// EUER_CATEGORY columns, so renumbering an entry would give existing accounts a different subject
// area.
std::vector<ui::ValueListItem> sachgebiete()
{
    return { { 1, QStringLiteral("Allgemeine Angaben") }, { 2, QStringLiteral("Betriebseinnahmen") },
        { 3, QStringLiteral("Betriebsausgaben") }, { 4, QStringLiteral("Rücklagen und Ansparabschreibungen") },
        { 5, QStringLiteral("Entnahmen und Einlagen bei Schuldzinsenabzug") } };
}

// Creates a control owned by its parent and gives it the object name by which it can be found. T
// must be constructible from the parent alone, which is why the check boxes with a caption are
// created by hand.
template<class T> T* benannt(QWidget* eltern, const char* name, const QString& hinweis = {})
{
    auto* w = new T(eltern);
    w->setObjectName(QLatin1String(name));
    if (!hinweis.isEmpty())
        w->setToolTip(hinweis);
    return w;
}

// a row for a line number of a tax form (three digits) on the form layout's widget
QLineEdit* positionsZeile(QFormLayout* f, const char* name, const QString& text, const QString& hinweis = {})
{
    // The layout must already be installed on a widget, since that widget becomes the parent of
    // the new control. The same goes for sachgebietZeile().
    auto* e = benannt<QLineEdit>(f->parentWidget(), name, hinweis);
    e->setMaxLength(3);
    f->addRow(text, e);
    return e;
}

// a row choosing the subject area of the profit statement
ui::ValueListCombo* sachgebietZeile(QFormLayout* f, const char* name)
{
    auto* c = benannt<ui::ValueListCombo>(f->parentWidget(), name);
    c->setItems(sachgebiete());
    f->addRow(QStringLiteral("Sachgebiet Einnahmen-Überschussrechnung:"), c);
    return c;
}

} // namespace

// Builds the three groups, binds their controls, and then installs the field checks and the change
// handler. The data source, the handlers and the checks work on the query of dm, so dm has to
// outlive the dialog.
TFO_FiBuKontoEinstellungen01::TFO_FiBuKontoEinstellungen01(TFO_FiBuKontoEinstellungenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_FiBuKontoEinstellungen01"));
    setWindowTitle(QStringLiteral("FiBuKonto-Einstellungen"));
    DataSourceKonto = new ui::DataSource(dm_.IBOQueryKonto, this);
    DataSourceKonto->setObjectName(QStringLiteral("DataSourceKonto"));

    QWidget* client = clientArea();
    QVBoxLayout* spalte = FibuKopfSpalte(
        client, QStringLiteral("Stellen Sie hier die nötigen Parameter für das ausgewählte Fibu-Konto ein."));

    // general group
    auto* allgemein = new QGroupBox(QStringLiteral(" Allgemeine Angaben "), client);
    allgemein->setObjectName(QStringLiteral("GroupBoxAllgemein"));
    auto* fa = new QFormLayout(allgemein);
    EditKonto = benannt<ui::DbNumberEdit>(allgemein, "EditKonto", QStringLiteral("Die Nummer des Kontos."));
    EditKonto->setDecimals(0);
    fa->addRow(QStringLiteral("Konto:"), EditKonto);
    EditBezeichnung = benannt<QLineEdit>(allgemein, "EditBezeichnung", QStringLiteral("Die Bezeichnung des Kontos."));
    EditBezeichnung->setMaxLength(50);
    fa->addRow(QStringLiteral("Bezeichnung:"), EditBezeichnung);
    ComboBoxKontoart = benannt<ui::ValueListCombo>(allgemein, "ComboBoxKontoart");
    // Here the stored value is the displayed word itself, whereas the other lists store a number.
    // Changing a caption for display must leave the first part of the pair as it is.
    ComboBoxKontoart->setItems({ { QStringLiteral("Einnahme"), QStringLiteral("Einnahme") },
        { QStringLiteral("Ausgabe"), QStringLiteral("Ausgabe") }, { QStringLiteral("Geld"), QStringLiteral("Geld") },
        { QStringLiteral("Vermögen"), QStringLiteral("Vermögen") } });
    fa->addRow(QStringLiteral("Kontoart:"), ComboBoxKontoart);
    ComboBoxAnzeigeIn = benannt<ui::ValueListCombo>(allgemein, "ComboBoxAnzeigeIn");
    ComboBoxAnzeigeIn->setItems({ { 1, QStringLiteral("Kontenliste Standard") },
        { 2, QStringLiteral("Kontenliste Erweitert") }, { 3, QStringLiteral("Unsichtbar") } });
    fa->addRow(QStringLiteral("Anzeige in:"), ComboBoxAnzeigeIn);
    ComboBoxSteuerart = benannt<ui::ValueListCombo>(allgemein, "ComboBoxSteuerart");
    ComboBoxSteuerart->setItems({ { 0, QStringLiteral("ohne Mehrwertsteuer") },
        { 1, QStringLiteral("ggf. Umsatzsteuer") }, { 2, QStringLiteral("ggf. Vorsteuer") } });
    fa->addRow(QStringLiteral("Steuerart:"), ComboBoxSteuerart);
    EditStandardSteuersatz = benannt<ui::DbNumberEdit>(allgemein, "EditStandardSteuersatz");
    EditStandardSteuersatz->setDisplayFormat(QStringLiteral("#,##0.00 %"));
    fa->addRow(QStringLiteral("Standard-Steuersatz:"), EditStandardSteuersatz);
    CheckBoxAutomatikkonto = new QCheckBox(QStringLiteral("Konten-Automatik (bei Export im DATEV-Format)"), allgemein);
    CheckBoxAutomatikkonto->setObjectName(QStringLiteral("CheckBoxAutomatikkonto"));
    fa->addRow(QString(), CheckBoxAutomatikkonto);
    EditNichtAbziehbarerAnteil = benannt<ui::DbNumberEdit>(allgemein, "EditNichtAbziehbarerAnteil");
    EditNichtAbziehbarerAnteil->setDisplayFormat(QStringLiteral("#,##0.00 %"));
    fa->addRow(QStringLiteral("Nicht abziehbarer Anteil:"), EditNichtAbziehbarerAnteil);
    EditZuVerwendendesKonto = benannt<ui::DbNumberEdit>(allgemein, "EditZuVerwendendesKonto");
    EditZuVerwendendesKonto->setDecimals(0);
    fa->addRow(QStringLiteral("Zu verwendendes Konto:"), EditZuVerwendendesKonto);
    EditAnfangsbestand = benannt<ui::DbNumberEdit>(allgemein, "EditAnfangsbestand");
    fa->addRow(QStringLiteral("Anfangsbestand:"), EditAnfangsbestand);
    spalte->addWidget(allgemein);

    // VAT group
    auto* ust = new QGroupBox(QStringLiteral(" Umsatzsteuer "), client);
    ust->setObjectName(QStringLiteral("GroupBoxUmsatzsteuer"));
    auto* fu = new QFormLayout(ust);
    CheckBoxAuswertungUmsatzsteuer = new QCheckBox(QStringLiteral("Auswertung Umsatzsteuer"), ust);
    CheckBoxAuswertungUmsatzsteuer->setObjectName(QStringLiteral("CheckBoxAuswertungUmsatzsteuer"));
    fu->addRow(QString(), CheckBoxAuswertungUmsatzsteuer);
    EditPositionUStVA = positionsZeile(fu, "EditPositionUStVA", QStringLiteral("Position Umsatzsteuer-Voranmeldung:"));
    EditPositionUStErklaerung
        = positionsZeile(fu, "EditPositionUStErklaerung", QStringLiteral("Position Umsatzsteuererklärung:"));
    spalte->addWidget(ust);

    // profit statement group with its total and its split panel
    auto* euer = new QGroupBox(QStringLiteral(" Einnahmen-Überschussrechnung "), client);
    euer->setObjectName(QStringLiteral("GroupBoxEUER"));
    auto* fe = new QVBoxLayout(euer);
    CheckBoxEUERGetrennt = new QCheckBox(QStringLiteral("Soll / Haben in EÜR getrennt"), euer);
    CheckBoxEUERGetrennt->setObjectName(QStringLiteral("CheckBoxEUERGetrennt"));
    fe->addWidget(CheckBoxEUERGetrennt);
    const QString zeilenHinweis = QStringLiteral("Die Zeile des Vordrucks der Einnahmen-Überschussrechnung.");
    // The two panels take the same place in the group; panelsSetzen() shows exactly one of them.
    PanelEUERGesamt = benannt<QWidget>(euer, "PanelEUERGesamt");
    auto* fg = new QFormLayout(PanelEUERGesamt);
    fg->setContentsMargins(0, 0, 0, 0);
    EditEUERGesamt = positionsZeile(
        fg, "EditEUERGesamt", QStringLiteral("Position Einnahmen-Überschussrechnung (gesamt):"), zeilenHinweis);
    ComboBoxSachgebiet = sachgebietZeile(fg, "ComboBoxSachgebiet");
    fe->addWidget(PanelEUERGesamt);
    PanelEUERGetrennt = benannt<QWidget>(euer, "PanelEUERGetrennt");
    auto* fs = new QFormLayout(PanelEUERGetrennt);
    fs->setContentsMargins(0, 0, 0, 0);
    EditEUERSoll = positionsZeile(
        fs, "EditEUERSoll", QStringLiteral("Position Einnahmen-Überschussrechnung (Soll):"), zeilenHinweis);
    ComboBoxSachgebietSoll = sachgebietZeile(fs, "ComboBoxSachgebietSoll");
    EditEUERHaben = positionsZeile(
        fs, "EditEUERHaben", QStringLiteral("Position Einnahmen-Überschussrechnung (Haben):"), zeilenHinweis);
    ComboBoxSachgebietHaben = sachgebietZeile(fs, "ComboBoxSachgebietHaben");
    fe->addWidget(PanelEUERGetrennt);
    spalte->addWidget(euer);
    spalte->addStretch(1);

    // bindings
    const ui::BindOptions einsNull { 1, 0, false };
    ui::bind(EditKonto, DataSourceKonto, QStringLiteral("ID"));
    ui::bind(EditBezeichnung, DataSourceKonto, QStringLiteral("ACCOUNTTEXT"));
    ui::bind(ComboBoxKontoart, DataSourceKonto, QStringLiteral("CATEGORY"));
    ui::bind(ComboBoxAnzeigeIn, DataSourceKonto, QStringLiteral("PRIORITY"));
    ui::bind(ComboBoxSteuerart, DataSourceKonto, QStringLiteral("USTCODE"));
    ui::bind(EditStandardSteuersatz, DataSourceKonto, QStringLiteral("VATDEFAULT"));
    // With these options the box stores 1 or 0, the values panelsSetzen() compares with for
    // EUER_SH.
    ui::bind(CheckBoxAutomatikkonto, DataSourceKonto, QStringLiteral("AUTOACCOUNT"), einsNull);
    ui::bind(EditNichtAbziehbarerAnteil, DataSourceKonto, QStringLiteral("NONREMOVABLEPERC"));
    ui::bind(EditZuVerwendendesKonto, DataSourceKonto, QStringLiteral("NONREMOVABLEACCOUNTNO"));
    ui::bind(EditAnfangsbestand, DataSourceKonto, QStringLiteral("BEGINBALANCE"));
    ui::bind(CheckBoxAuswertungUmsatzsteuer, DataSourceKonto, QStringLiteral("REPORTVAT"), einsNull);
    ui::bind(EditPositionUStVA, DataSourceKonto, QStringLiteral("POSVATNOTIFICATION"));
    ui::bind(EditPositionUStErklaerung, DataSourceKonto, QStringLiteral("POSVATDECLARATION"));
    ui::bind(CheckBoxEUERGetrennt, DataSourceKonto, QStringLiteral("EUER_SH"), einsNull);
    ui::bind(EditEUERGesamt, DataSourceKonto, QStringLiteral("EUER_POSTOTAL"));
    ui::bind(ComboBoxSachgebiet, DataSourceKonto, QStringLiteral("EUER_CATEGORY"));
    ui::bind(EditEUERSoll, DataSourceKonto, QStringLiteral("EUER_POSS"));
    ui::bind(ComboBoxSachgebietSoll, DataSourceKonto, QStringLiteral("EUER_CATEGORY_S"));
    ui::bind(EditEUERHaben, DataSourceKonto, QStringLiteral("EUER_POSH"));
    ui::bind(ComboBoxSachgebietHaben, DataSourceKonto, QStringLiteral("EUER_CATEGORY_H"));

    // the profit-statement lines must be lines of the form; an empty line is none
    for (const char* spalteName : { "EUER_POSTOTAL", "EUER_POSS", "EUER_POSH" }) {
        // An exception refuses the value, and the field keeps its previous one: after 102 has been
        // accepted, 999 throws and 102 remains. NULL and blanks count as no line and pass without
        // a lookup. The check captures this dialog, so these columns must not be written through
        // the query once the dialog is gone.
        dm_.IBOQueryKonto.setFieldValidate(
            QLatin1String(spalteName), [this](fb::Query&, fb::Field, const QVariant& wert) {
                const QString text = wert.isNull() ? QString() : wert.toString().trimmed();
                if (text.isEmpty() || dm_.PruefeVordruckPositionEUER(text))
                    return;
                throw std::runtime_error((QStringLiteral("Die von Ihnen angegebene Position (") + text
                    + QStringLiteral("), an der dieses Konto auf der Einnahmen-Überschussrechnung ausgegeben werden "
                                     "soll, ist auf dem entsprechenden Vordruck nicht vorhanden.\r\n\r\nGeben Sie "
                                     "bitte die korrekte Position an."))
                                             .toStdString());
            });
    }
    connect(DataSourceKonto, &ui::DataSource::fieldChanged, this, [this](int feld) { feldGeaendert(feld); });

    std::tie(ActionOK, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionOK"), QStringLiteral("OK"), [this] { ActionOKExecute(); },
        [this] { ActionAbbrechenExecute(); });
    setEnterAsTab(true);
}

// Sets the panels and the replacement account's field for the row being shown; later changes reach
// the same two methods through feldGeaendert().
void TFO_FiBuKontoEinstellungen01::FormShow()
{
    QString waehrung = QStringLiteral("€");
    EditAnfangsbestand->setDisplayFormat(QStringLiteral("#,##0.00 ") + waehrung);
    panelsSetzen();
    anteilSetzen();
}

void TFO_FiBuKontoEinstellungen01::panelsSetzen()
{
    // NULL counts as not split, so fixture account 44 shows the total panel, while 4500 with a 1
    // shows the debit and credit panel.
    const QVariant sh = dm_.IBOQueryKonto.fieldByName(QStringLiteral("EUER_SH")).value();
    const bool getrennt = !sh.isNull() && sh.toInt() == 1;
    PanelEUERGetrennt->setVisible(getrennt);
    PanelEUERGesamt->setVisible(!getrennt);
}

void TFO_FiBuKontoEinstellungen01::anteilSetzen()
{
    // A replacement account makes sense only with a share above 0: the 10 of fixture account 4500
    // enables the field, 0 disables it.
    const bool anteil = dm_.IBOQueryKonto.fieldByName(QStringLiteral("NONREMOVABLEPERC")).asDouble() > 0;
    EditZuVerwendendesKonto->setEnabled(anteil);
}

// Reacts to each changed field of the query. Changes made while speichern() runs are ignored, as a
// save may itself set fields and would otherwise trigger the next one. The display is adjusted for
// unsaved accounts too, so that comes before the tests that may end the method.
void TFO_FiBuKontoEinstellungen01::feldGeaendert(int feld)
{
    if (speichert_ || !dm_.IBOQueryKonto.active())
        return;
    const QString name = dm_.IBOQueryKonto.column(feld).name;
    if (name == QLatin1String("EUER_SH"))
        panelsSetzen();
    if (name == QLatin1String("NONREMOVABLEPERC"))
        anteilSetzen();
    // Fields not in this list stay in the edited row until one of these changes or OK is pressed,
    // because a save writes the row as a whole.
    static const QStringList sofort { QStringLiteral("ID"), QStringLiteral("PRIORITY"), QStringLiteral("USTCODE"),
        QStringLiteral("AUTOACCOUNT"), QStringLiteral("EUER_SH") };
    if (!sofort.contains(name))
        return;
    // these are written at once; a new account without its number cannot be written yet
    if (dm_.IBOQueryKonto.fieldByName(QStringLiteral("ID")).asInteger() < 1)
        return;
    // after the bound control has finished writing
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            // Tested again because the call runs later from the event loop. If two fields change
            // before that, two calls are queued; once the first has saved the row, the second
            // finds nothing left to write.
            if (!dm_.Bearbeitet() || dm_.IBOQueryKonto.fieldByName(QStringLiteral("ID")).asInteger() < 1)
                return;
            const bool ok = speichern();
            // A refused save can put the previous values back, EUER_SH among them, and
            // feldGeaendert() ignores changes during the save. The panels are therefore matched to
            // the row here.
            panelsSetzen();
            // Only a refused number moves the focus; after another field the user stays where he
            // is.
            if (!ok && name == QLatin1String("ID"))
                EditKonto->setFocus();
        },
        Qt::QueuedConnection);
}

// Returns false both when the data module refuses the record and when the database reports an
// error. The database error is shown here, so callers need no message of their own and only decide
// where the focus goes.
bool TFO_FiBuKontoEinstellungen01::speichern()
{
    speichert_ = true;
    bool ok = false;
    try {
        ok = dm_.Speichern();
    } catch (const fb::Error& e) {
        MeldungException(QStringLiteral("Beim Speichern des Kontos ist ein Fehler aufgetreten!"), e.message());
    }
    speichert_ = false;
    return ok;
}

// The order matters: the record check reads the query and not the controls, so text still pending
// has to be written first. If a link refuses its value, the dialog stays open and nothing is
// saved.
void TFO_FiBuKontoEinstellungen01::ActionOKExecute()
{
    // what was typed and not yet written
    for (ui::FieldLink* l : findChildren<ui::FieldLink*>())
        if (l->pending() && !l->write())
            return;
    // The check names the incomplete field; an empty name means the record is complete. A new
    // account without a number gives 'Konto', and the dialog stays open after the message.
    QString feld;
    dm_.Datensatzpruefung(feld);
    if (!feld.isEmpty()) {
        MeldungDatensatzUnvollstaendig(feld);
        return;
    }
    if (!speichern()) {
        EditKonto->setFocus();
        return;
    }
    // Reached only after a successful save, so a caller that sees mrOk can rely on the account
    // having been written.
    setModalResult(mrOk);
}

void TFO_FiBuKontoEinstellungen01::ActionAbbrechenExecute()
{
    // Must be set before the modal result, so that a reject() following from it closes without
    // asking.
    abbrechen_ = true;
    setModalResult(mrCancel);
}

// Qt also comes here for Escape and the window's close button. Without the mark set by the cancel
// action the user is asked first, and the question can run the same steps as OK. If it returns
// false, the dialog stays open.
void TFO_FiBuKontoEinstellungen01::reject()
{
    if (!abbrechen_) {
        if (!FibuSchliessenOhneSpeichern(this, [this] { ActionOKExecute(); }))
            return;
    }
    ui::DialogBase::reject();
}
