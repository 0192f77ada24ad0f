/*
 * Builds the settings page for the company's address and tax data and keeps it in step with the
 * company record. Text boxes are bound to record fields, while the combo boxes are filled here and
 * write the user's choice to the record in their own handlers. Anzeigen fills the page from the
 * record, leaving a postcode, town or tax number box completes or checks the input, and Pruefen
 * writes open input back before it tests the record. The tax office shown follows the record's
 * TAXOFFICE, and the chosen state narrows the list of offices.
 */
#include "velmaro/settings/uFirmendatenSeite.h"

#include <algorithm>

#include "platform/fb/Query.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Used before writing, so that leaving a box or checking the page does not touch a record that is
// merely being shown.
bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

QString feld(fb::Query& q, const char* name)
{
    return q.fieldByName(QString::fromLatin1(name)).asString();
}

// Above 0 the number is accepted and formatiert is used in its place, 0 means it looks wrong, and
// a negative result means no verdict. Callers must keep 0 and -1 apart, or every number would be
// reported as wrong when no check is installed.
int steuernummerPruefen(const QString& nummer, int finanzamt, QString& formatiert)
{
    if (auto& f = KonfigurationFirmendatenDienste().IstSteuernummerKorrekt)
        return f(nummer, finanzamt, formatiert);
    return -1; // no check available: the number is taken as typed
}

// A routine set in the services takes the place of the built-in search and gets the same
// arguments. Callers here pass modus 0 to find the town for a postcode and 1 for the reverse.
void ortPlzSuchen(const QString& land, const QString& plz, const QString& ort, QString& ergebnis, int modus)
{
    if (auto& f = KonfigurationFirmendatenDienste().OrtPLZSuche)
        f(land, plz, ort, ergebnis, modus);
    else
        OrtPLZSuche(land, plz, ort, ergebnis, modus);
}

QLineEdit* zeile(QWidget* parent, QGridLayout* g, int r, const QString& label, const QString& name, ui::DataSource* ds,
    const char* spalte, const QString& hinweis = {})
{
    auto* l = new QLabel(label, parent);
    g->addWidget(l, r, 0);
    auto* e = ui::make<QLineEdit>(parent, name);
    // More than keyboard access: MarkierePflichtfelder finds the label of a mandatory box through
    // its buddy.
    l->setBuddy(e);
    ui::bind(e, ds, QString::fromLatin1(spalte));
    if (!hinweis.isEmpty())
        e->setToolTip(hinweis);
    g->addWidget(e, r, 1);
    return e;
}

} // namespace

TFirmendatenSeite::TFirmendatenSeite(TFO_KonfigurationFirmendatenDM& dm, ui::DataSource* firma, QWidget* parent)
    : QWidget(parent)
    , dm_(dm)
    , firma_(firma)
{
    QWidget* seite = this;
    auto* anschrift = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupFirmendaten_Anschrift"));
    anschrift->setTitle(QStringLiteral("Firmenangaben"));
    anschrift->setGeometry(0, 0, 690, 300);
    auto* g = new QGridLayout(anschrift);
    ui::DataSource* ds = firma_;
    EditFirmenname = zeile(anschrift, g, 0, QStringLiteral("Firmenname:"), QStringLiteral("DBEditFirmenname"), ds,
        "NAME1", QStringLiteral("Der Name Ihrer Firma (Pflichtfeld)"));
    EditName2 = zeile(anschrift, g, 1, QStringLiteral("ggf. abweichende Firmenbezeichnung:"),
        QStringLiteral("DBEditName2"), ds, "NAME2");
    EditArt = zeile(anschrift, g, 2, QStringLiteral("Art des Unternehmens:"), QStringLiteral("DBEditArt"), ds,
        "COMPANYKIND", QStringLiteral("z.B. GmbH, e.K., GbR (Pflichtfeld)"));
    EditStrasse = zeile(anschrift, g, 3, QStringLiteral("Straße:"), QStringLiteral("DBEditStrasse"), ds, "STREET");
    g->addWidget(new QLabel(QStringLiteral("Land:"), anschrift), 4, 0);
    ComboLand = ui::make<QComboBox>(anschrift, QStringLiteral("DBLookupComboBoxLand"));
    g->addWidget(ComboLand, 4, 1);
    EditPLZ = zeile(anschrift, g, 5, QStringLiteral("PLZ:"), QStringLiteral("DBEditPLZ"), ds, "ZIPCODE");
    EditOrt = zeile(anschrift, g, 6, QStringLiteral("Ort:"), QStringLiteral("DBEditOrt"), ds, "CITY");
    EditTelefon = zeile(anschrift, g, 7, QStringLiteral("Telefon:"), QStringLiteral("DBEditTelefon"), ds, "PHONE1");
    EditFax = zeile(anschrift, g, 8, QStringLiteral("Fax:"), QStringLiteral("DBEditFax"), ds, "FAX");
    EditEMail = zeile(anschrift, g, 9, QStringLiteral("E-Mail:"), QStringLiteral("DBEditEMail"), ds, "EMAIL");

    auto* fa = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupFirmendaten_04"));
    fa->setTitle(QStringLiteral("Finanzamt"));
    fa->setGeometry(0, 306, 690, 250);
    auto* f = new QGridLayout(fa);
    EditSteuernummer = zeile(fa, f, 0, QStringLiteral("Steuernummer:"), QStringLiteral("DBEditSteuernummer"), ds,
        "TAXNUMBER", QStringLiteral("Ihre Steuernummer, wie sie das Finanzamt vergeben hat"));
    EditUStId
        = zeile(fa, f, 1, QStringLiteral("Umsatzsteuer Identnummer:"), QStringLiteral("DBEditUStId"), ds, "VATID");
    f->addWidget(new QLabel(QStringLiteral("Bundesland:"), fa), 2, 0);
    ComboBundesland = ui::make<QComboBox>(fa, QStringLiteral("DBComboBoxBundesland"));
    // The state code is the item's data and is what goes into REGION; the text is only for
    // display. This list is filled once, while countries and offices are filled again by Anzeigen.
    for (const auto& [code, text] : Bundeslaender())
        ComboBundesland->addItem(text, code);
    f->addWidget(ComboBundesland, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("Finanzamt:"), fa), 3, 0);
    ComboFinanzamt = ui::make<QComboBox>(fa, QStringLiteral("DBLookupComboBoxFinanzamt"));
    f->addWidget(ComboFinanzamt, 3, 1);
    const char* const faLabels[7] = { "Straße:", "PLZ:", "Ort:", "Telefon 1:", "Fax:", "E-Mail:", "Homepage:" };
    auto* adresse = new QGridLayout;
    // Two label and value pairs to a row: i = 3 lands in row 1, columns 2 and 3, and the last one,
    // i = 6, in row 3, columns 0 and 1.
    for (int i = 0; i < 7; ++i) {
        adresse->addWidget(new QLabel(QString::fromUtf8(faLabels[i]), fa), i / 2, (i % 2) * 2);
        LabelFinanzamt[size_t(i)] = ui::make<QLabel>(fa, QStringLiteral("LabelFinanzamt%1").arg(i + 1));
        adresse->addWidget(LabelFinanzamt[size_t(i)], i / 2, (i % 2) * 2 + 1);
    }
    LabelFinanzamt[6]->setOpenExternalLinks(true);
    auto* anschriftFa = new QLabel(QStringLiteral("Anschrift Finanzamt"), fa);
    f->addWidget(anschriftFa, 4, 0);
    f->addLayout(adresse, 4, 1);

    // postcode and town assistance on leaving a changed field
    connect(EditPLZ, &QLineEdit::textEdited, this, [this] { plzGeaendert_ = true; });
    // Typing sets the flag but text set by the program does not, so walking through boxes with
    // loaded values starts no search.
    connect(EditOrt, &QLineEdit::textEdited, this, [this] { ortGeaendert_ = true; });
    connect(EditPLZ, &QLineEdit::editingFinished, this, [this] { plzVerlassen(); });
    connect(EditOrt, &QLineEdit::editingFinished, this, [this] { ortVerlassen(); });
    connect(EditSteuernummer, &QLineEdit::editingFinished, this, [this] { steuernummerVerlassen(); });
    // activated comes only from a choice by the user, not from setCurrentIndex. The office list is
    // narrowed even when the record cannot be put into edit mode; then only the write to REGION is
    // left out.
    connect(ComboBundesland, &QComboBox::activated, this, [this] {
        if (lesen_)
            return;
        if (firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("REGION"))
                .setString(ComboBundesland->currentData().toString());
        finanzaemterFiltern();
    });
    connect(ComboFinanzamt, &QComboBox::activated, this, [this] {
        if (lesen_)
            return;
        if (firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("TAXOFFICE"))
                .setString(ComboFinanzamt->currentData().toString());
        finanzamtAnzeigen();
    });
    connect(ComboLand, &QComboBox::activated, this, [this] {
        if (!lesen_ && firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("COUNTRY"))
                .setString(ComboLand->currentData().toString());
    });
}

// Rebuilds the office list for the chosen state. It reads the state from the combo box but the
// selected office from the record, so ComboBundesland has to be set before this is called.
void TFirmendatenSeite::finanzaemterFiltern()
{
    const QString code = ComboBundesland->currentData().toString();
    const QString gewaehlt = feld(*dm_.IBOQueryBAS_COMPANY, "TAXOFFICE");
    const TFinanzaemter& fa = *dm_.Finanzaemter;
    ComboFinanzamt->clear();
    // a prefix of the office numbers, never a filter text built from the input
    for (int z : fa.ZeilenDesLandes(code))
        ComboFinanzamt->addItem(fa.Wert(z, QStringLiteral("Finanzamtsname")), fa.Wert(z, QStringLiteral("BUFA_Nr")));
    // An office outside the chosen state is not in the list; findData then gives -1 and the box
    // shows no selection. The record keeps its TAXOFFICE, and the labels below still describe that
    // office.
    ComboFinanzamt->setCurrentIndex(ComboFinanzamt->findData(gewaehlt));
    finanzamtAnzeigen();
}

void TFirmendatenSeite::finanzamtAnzeigen()
{
    const TFinanzaemter& fa = *dm_.Finanzaemter;
    // An empty or unknown number gives row -1, for which Wert returns empty strings, so the labels
    // are cleared instead of keeping the previous office's address.
    const int z = fa.ZeileVon(feld(*dm_.IBOQueryBAS_COMPANY, "TAXOFFICE"));
    const char* const spalten[7] = { "Strasse", "PLZ", "Ort", "Telefon", "FAX", "EMail_Adresse", "URL" };
    for (int i = 0; i < 7; ++i)
        LabelFinanzamt[size_t(i)]->setText(fa.Wert(z, QString::fromLatin1(spalten[i])));
    const QString url = LabelFinanzamt[6]->text();
    // The address is escaped because it stands inside an attribute and as link text; a plain & or
    // quotation mark would otherwise disturb the markup. An empty address stays an empty label.
    if (!url.isEmpty())
        LabelFinanzamt[6]->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

// Fills in an office only when none is stored, so an earlier choice survives a change of postcode.
// It does not check for edit mode itself; the caller must have done so.
void TFirmendatenSeite::finanzamtSuchen(const QString& plz)
{
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    if (!feld(f, "TAXOFFICE").isEmpty())
        return;
    const QString nummer = dm_.SucheFinanzamtNummerNachPLZ(plz);
    if (nummer.isEmpty())
        return;
    f.fieldByName(QStringLiteral("TAXOFFICE")).setString(nummer);
    finanzaemterFiltern();
}

// Shared by both boxes: takes the one just left and fills the other from it. geaendert is the
// caller's own flag, passed by reference and cleared before any further exit, so a second
// editingFinished without new typing does nothing.
void TFirmendatenSeite::ortPlzErgaenzen(
    bool& geaendert, QLineEdit* eingabe, QLineEdit* andere, int richtung, const char* zielFeld)
{
    if (!geaendert)
        return;
    geaendert = false;
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    const QString text = eingabe->text();
    if (text.isEmpty() || !bearbeitet(f))
        return;
    // The typed text goes into the record before the field of the other box is set.
    if (auto* link = ui::FieldLink::of(eingabe))
        link->write();
    const QString anderer = andere->text();
    QString ergebnis;
    // The search takes the postcode before the town in both directions, so the two texts swap
    // places; richtung alone says which one was typed.
    if (richtung == 0)
        ortPlzSuchen(feld(f, "COUNTRY"), text, anderer, ergebnis, richtung);
    else
        ortPlzSuchen(feld(f, "COUNTRY"), anderer, text, ergebnis, richtung);
    if (!anderer.isEmpty() && ergebnis.isEmpty())
        ergebnis = anderer; // what was typed in the other box stays when nothing is found
    f.fieldByName(QLatin1String(zielFeld)).setString(ergebnis);
    // The office search needs a postcode: the typed text when the postcode box was left, the
    // search result when the town box was left. Typing 10115 looks up 10115; typing Berlin looks
    // up the postcode just found, or the one kept from the other box.
    finanzamtSuchen(richtung == 0 ? text : ergebnis);
}

void TFirmendatenSeite::plzVerlassen()
{
    ortPlzErgaenzen(plzGeaendert_, EditPLZ, EditOrt, 0, "CITY");
}

void TFirmendatenSeite::ortVerlassen()
{
    ortPlzErgaenzen(ortGeaendert_, EditOrt, EditPLZ, 1, "ZIPCODE");
}

// Takes the number from the box but the office from the record, and needs both. An accepted number
// is replaced by its formatted form; a doubtful one only brings a hint and stays, since Pruefen
// asks about it again.
void TFirmendatenSeite::steuernummerVerlassen()
{
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    const QString nummer = EditSteuernummer->text();
    const QString amt = feld(f, "TAXOFFICE").trimmed();
    if (nummer.isEmpty() || amt.isEmpty())
        return;
    QString formatiert;
    const int r = steuernummerPruefen(nummer, amt.toInt(), formatiert);
    if (r > 0) {
        if (firma_->ensureEditing())
            f.fieldByName(QStringLiteral("TAXNUMBER")).setString(formatiert);
    } else if (r == 0) {
        HinweisAnzeigen(QStringLiteral("Die eingegebene Steuernummer scheint nicht korrekt zu sein!"));
    }
}

// Tests the record and not the boxes, which is why Uebernehmen has to run first: text in a box
// that still has the focus would otherwise be missed. Stops at the first problem, reports it
// through fehler and returns false.
bool TFirmendatenSeite::Pruefen()
{
    try {
        Uebernehmen();
        fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
        // Each entry joins the column tested, the name used in the message and the box that gets
        // the focus. The order decides which gap is reported first. MarkierePflichtfelder has its
        // own list of the same five boxes, so a new mandatory field belongs in both.
        const struct
        {
            const char* spalte;
            const char* name;
            QLineEdit* edit;
        } pflicht[] = { { "NAME1", "Firmenname", EditFirmenname }, { "STREET", "Straße", EditStrasse },
            { "COMPANYKIND", "Art des Unternehmens", EditArt }, { "ZIPCODE", "PLZ", EditPLZ },
            { "CITY", "Ort", EditOrt } };
        for (const auto& p : pflicht)
            if (feld(f, p.spalte).isEmpty()) {
                fehler(p.edit, QStringLiteral("Das Feld \"%1\" darf nicht leer sein!").arg(QString::fromUtf8(p.name)));
                return false;
            }
        const QString nummer = feld(f, "TAXNUMBER").trimmed();
        const QString amt = feld(f, "TAXOFFICE").trimmed();
        if (!nummer.isEmpty() && !amt.isEmpty()) {
            QString formatiert;
            // Only a result of 0 leads to the question; without an installed check the number
            // passes. Answer 6 accepts the number as it is, and any other answer fails the check.
            if (steuernummerPruefen(nummer, amt.toInt(), formatiert) == 0
                && FrageAnzeigen_JaNein(QStringLiteral("Die eingegebene Steuernummer scheint nicht korrekt zu "
                                                       "sein.\r\n\r\nSoll sie trotzdem gespeichert werden?"))
                    != 6) {
                // The text is empty because the question has already told the user what is wrong;
                // only the focus moves.
                fehler(EditSteuernummer, QString());
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        // An exception counts as a failed check, with no particular box to go to.
        fehler(nullptr, QStringLiteral("Es ist ein Fehler beim Prüfen der Firmendaten aufgetreten!"));
        return false;
    }
}

// Fills the combo boxes from the record; the order matters, as finanzaemterFiltern reads the state
// chosen just before it. While lesen_ is set, the combo handlers write nothing to the record.
void TFirmendatenSeite::Anzeigen()
{
    lesen_ = true;
    fb::Query& l = *dm_.IBOQuerySUP_COUNTRIES;
    ComboLand->clear();
    const int code = l.fieldIndex(QStringLiteral("CODE"));
    const int land = l.fieldIndex(QStringLiteral("COUNTRY"));
    for (int r = 0; r < l.rowCount(); ++r)
        ComboLand->addItem(l.text(r, code) + QStringLiteral(" - ") + l.text(r, land), l.text(r, code));
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    ComboLand->setCurrentIndex(ComboLand->findData(feld(f, "COUNTRY")));
    // An unknown or empty REGION shows the first state of the list instead of no selection. This
    // changes only the display and the office filter, not the record.
    ComboBundesland->setCurrentIndex(std::max(0, ComboBundesland->findData(feld(f, "REGION"))));
    finanzaemterFiltern();
    lesen_ = false;
}

// Writes the text of every bound box to the record, even if its box has not been left yet. The
// combo boxes are missing here because their handlers write at the moment of choice.
void TFirmendatenSeite::Uebernehmen()
{
    if (!bearbeitet(*dm_.IBOQueryBAS_COMPANY))
        return;
    for (QLineEdit* e : { EditFirmenname, EditName2, EditArt, EditStrasse, EditPLZ, EditOrt, EditTelefon, EditFax,
             EditEMail, EditSteuernummer, EditUStId })
        if (auto* link = ui::FieldLink::of(e))
            link->write();
}

// VorFehler runs first, so its owner can react before the focus moves to the box and the message
// appears. A null widget leaves the focus alone, and an empty text shows no message.
void TFirmendatenSeite::fehler(QWidget* feldW, const QString& text)
{
    if (VorFehler)
        VorFehler();
    if (feldW)
        feldW->setFocus();
    if (!text.isEmpty())
        MeldungAnzeigen(text);
}

void TFirmendatenSeite::MarkierePflichtfelder()
{
    const QWidget* pflicht[] = { EditFirmenname, EditArt, EditStrasse, EditPLZ, EditOrt };
    // Searches all labels below the page, those inside the group boxes included. Labels without a
    // buddy cannot match, since the boxes in the list have all been created by the constructor.
    for (QLabel* l : findChildren<QLabel*>())
        if (std::find(std::begin(pflicht), std::end(pflicht), l->buddy()) != std::end(pflicht)) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
}
