/*
 * Builds the placeholder menus for document texts, letters and address formats. The three public
 * functions lay out submenus and entries from literal tables, and small helpers turn each table
 * row into an action. Choosing an action hands its placeholder text to the caller's callback, and
 * the same text is kept as the action's data. Document and letter entries insert bare
 * placeholders, while most address entries add a condition that supplies a separating space.
 */
#include "velmaro/partners/uPlatzhalterMenues.h"

#include <QMenu>

namespace {

// One menu entry as two UTF-8 literals: the caption shown and the placeholder inserted.
struct Eintrag
{
    const char* text;
    const char* platzhalter;
};

// Adds the entries in table order and, when erzeugt is given, appends the new actions to that
// list, without clearing it first.
void eintragen(QMenu& menu, std::initializer_list<Eintrag> eintraege, const TPlatzhalterEinfuegen& einfuegen,
    QList<QAction*>* erzeugt = nullptr)
{
    for (const Eintrag& e : eintraege) {
        const QString p = QString::fromUtf8(e.platzhalter);
        // Callback and text are captured by value because the action is triggered long after this
        // call, when the references passed in may be gone.
        QAction* a = menu.addAction(QString::fromUtf8(e.text), [einfuegen, p] { einfuegen(p); });
        a->setData(p);
        if (erzeugt)
            *erzeugt << a;
    }
}

// The new submenu belongs to menu, which deletes it; callers must not.
QMenu* gruppe(QMenu& menu, const char* titel)
{
    return menu.addMenu(QString::fromUtf8(titel));
}

void sachbearbeiter(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen)
{
    eintragen(*gruppe(menu, "Sachbearbeiter"),
        { { "Anrede", "<M_EMPLOYEE_ADDRESS>" }, { "Titel", "<M_EMPLOYEE_TITLE>" }, { "Vorname", "<M_EMPLOYEE_NAME2>" },
            { "Nachname", "<M_EMPLOYEE_NAME1>" } },
        einfuegen);
}

// "<X><!if <X>="" then "" else " " !>": the placeholder followed by a space when it is not empty
QString mitLeerzeichen(const char* name)
{
    // For "PLZ" the result is <PLZ><!if <PLZ>="" then "" else " " !>, so an empty part of the
    // address leaves no stray space in the line.
    const QString p = QStringLiteral("<%1>").arg(QString::fromLatin1(name));
    return p + QStringLiteral("<!if ") + p + QStringLiteral("=\"\" then \"\" else \" \" !>");
}

// Differs from eintragen in that the table holds bare names without angle brackets; mitLeerzeichen
// adds the brackets and the condition. A name written with brackets would get them twice.
void anschriftEintragen(QMenu& menu, std::initializer_list<std::pair<const char*, const char*>> eintraege,
    const TPlatzhalterEinfuegen& einfuegen)
{
    for (const auto& [text, name] : eintraege) {
        const QString p = mitLeerzeichen(name);
        // Captions are read as UTF-8 because "Straße" is not plain ASCII; the placeholder names
        // are, so Latin-1 is enough for them.
        menu.addAction(QString::fromUtf8(text), [einfuegen, p] { einfuegen(p); })->setData(p);
    }
}

} // namespace

// Without zahlungsziel the menu goes straight from the dates to the closing group. The list is
// only appended to, so the caller's existing entries stay in it.
void DokumentPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen, QList<QAction*>* zahlungsziel)
{
    eintragen(*gruppe(menu, "Ansprechpartner"),
        { { "Anrede", "<M_CONTACT_ADDRESS>" }, { "Titel", "<M_CONTACT_TITLE>" }, { "Vorname", "<M_CONTACT_NAME2>" },
            { "Nachname", "<M_CONTACT_NAME1>" }, { "Briefanrede", "<M_LETTERADDRESS>" },
            { "Telefon 1", "<M_CONTACT_PHONE1>" }, { "Telefon 2", "<M_CONTACT_PHONE2>" }, { "Fax", "<M_CONTACT_FAX>" },
            { "Mobiltelefon", "<M_CONTACT_MOBIL>" }, { "Email", "<M_CONTACT_EMAIL>" } },
        einfuegen);
    eintragen(*gruppe(menu, "Kunde"),
        { { "Kundennummer", "<M_CUSTNO>" }, { "Debitorennummer", "<M_DEBITORNO>" },
            { "Umsatzsteuer Identnummer", "<M_VATID>" }, { "Landeskennzeichen", "<M_COUNTRYC>" },
            { "Bank: Kontoinhaber", "<M_CUSTACCNAME>" }, { "Bank: Kontonummer", "<M_CUSTACCNO>" },
            { "Bank: Bankleitzahl", "<M_BANKCODE>" }, { "Bank: Bankname", "<M_BANKNAME>" }, { "Telefon", "<M_PHONE1>" },
            { "Fax", "<M_FAX>" }, { "EMail", "<M_EMAIL>" } },
        einfuegen);
    menu.addSeparator();
    eintragen(menu,
        { { "Summe Netto", "<M_TOTALNET>" }, { "Summe Brutto", "<M_TOTALGROSS>" }, { "Datum Vorgang", "<M_DATE>" },
            { "Datum aktuell", "<TODAY>" } },
        einfuegen);
    if (zahlungsziel) {
        eintragen(menu, { { "Datum Zahlungsziel", "<ZAHLUNGSZIEL DATUM>" } }, einfuegen, zahlungsziel);
        // The list receives the submenu's own menu action rather than its three entries. After
        // this block it has gained two actions, the date first and "Skonto" second, so showing or
        // hiding those two covers the whole group.
        QMenu* skonto = gruppe(menu, "Skonto");
        eintragen(*skonto,
            { { "Datum", "<SKONTO DATUM>" }, { "Prozent", "<SKONTO PROZENT>" }, { "Betrag", "<SKONTO BETRAG>" } },
            einfuegen);
        *zahlungsziel << skonto->menuAction();
    }
    menu.addSeparator();
    sachbearbeiter(menu, einfuegen);
}

// Uses the same placeholders as the document menu but leaves out the bank data, the totals and the
// contact's telephone, fax and mail entries. <M_DATE> is captioned as the date of the letter here.
void BriefPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen)
{
    eintragen(*gruppe(menu, "Ansprechpartner"),
        { { "Anrede", "<M_CONTACT_ADDRESS>" }, { "Titel", "<M_CONTACT_TITLE>" }, { "Vorname", "<M_CONTACT_NAME2>" },
            { "Nachname", "<M_CONTACT_NAME1>" }, { "Briefanrede", "<M_LETTERADDRESS>" } },
        einfuegen);
    eintragen(*gruppe(menu, "Kunde"),
        { { "Kundennummer", "<M_CUSTNO>" }, { "Debitorennummer", "<M_DEBITORNO>" },
            { "Umsatzsteuer Identnummer", "<M_VATID>" }, { "Landeskennzeichen", "<M_COUNTRYC>" },
            { "Telefon", "<M_PHONE1>" }, { "Fax", "<M_FAX>" }, { "EMail", "<M_EMAIL>" } },
        einfuegen);
    menu.addSeparator();
    eintragen(menu, { { "Datum Brief", "<M_DATE>" }, { "Datum aktuell", "<TODAY>" } }, einfuegen);
    menu.addSeparator();
    sachbearbeiter(menu, einfuegen);
}

void AnschriftPlatzhalterMenue(QMenu& menu, const TPlatzhalterEinfuegen& einfuegen)
{
    anschriftEintragen(*gruppe(menu, "Ansprechpartner"),
        { { "Anrede", "AP_ANREDE" }, { "Titel", "AP_TITEL" }, { "Vorname", "AP_VORNAME" },
            { "Nachname", "AP_NACHNAME" } },
        einfuegen);
    QMenu* kunde = gruppe(menu, "Kunde");
    // "Ort" and "ORT" are different entries, with the placeholders ORT and ORTG, as are
    // "Landeskennzeichen" and "LAND"; the capitals in the captions carry the difference.
    anschriftEintragen(*kunde,
        { { "Namensvorsatz", "FIRMENANREDE" }, { "Name", "FIRMENNAME" }, { "Namenszusatz", "NAMENSZUSATZ" },
            { "Straße", "STRASSE" }, { "Landeskennzeichen", "LAND" }, { "LAND", "LAND_LANG" }, { "PLZ", "PLZ" },
            { "Ort", "ORT" }, { "ORT", "ORTG" } },
        einfuegen);
    // The long country name appears only when the two country values differ: DE against DE gives
    // nothing, DE against AT gives <LAND_LANG>. Unlike the entries above, it adds no trailing
    // space.
    const QString abweichend = QStringLiteral("<!if <LAND_MANDANT>=<LAND> then \"\" else <LAND_LANG>!>");
    kunde->addAction(QStringLiteral("LAND wenn abweichend"), [einfuegen, abweichend] { einfuegen(abweichend); })
        ->setData(abweichend);
    menu.addAction(QStringLiteral("Leerzeile"), [einfuegen] { einfuegen(QStringLiteral("<LEER>")); })
        ->setData(QStringLiteral("<LEER>"));
}
