// The document lists' search: the columns it offers, the filter for an input by the column's
// kind, Enter in the search edit, "Alle Anzeigen" and the search bar's switch.
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include "platform/fb/Query.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/lists/SearchBar.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QToolButton>

// Refills the column box in the order the grid shows its columns and keeps the user's choice where
// it can. Computed columns are left out: their value comes from a function, while FilterFuer
// builds its condition on the field's name.
void TFrameVorgangsListe::SuchfelderAktualisieren()
{
    const QString gewaehlt = RzComboBoxSuchfeld->currentText();
    RzComboBoxSuchfeld->clear();
    ui::GridView* v = SuchSpaltenView();
    for (int i : v->visualOrder()) {
        const ui::GridColumn& c = v->columns()[size_t(i)];
        if (c.visible() && !c.calc && !c.caption.isEmpty() && !c.field.startsWith(u'x'))
            RzComboBoxSuchfeld->addItem(c.caption, c.field);
    }
    // The choice is found again by caption, since its index may have moved. If the column has
    // gone, the first entry is taken; in an empty box nothing is chosen, and Suchen then asks for
    // a column.
    const int i = RzComboBoxSuchfeld->findText(gewaehlt);
    RzComboBoxSuchfeld->setCurrentIndex(i >= 0 ? i : 0);
}

// Returns either a condition or a message with its title; Suchen tells the two apart by whether
// Meldung is empty. Wildcards reach only the text search at the end: "Mei*r" becomes like
// '%Mei%r%'. Amounts, dates and numbers are checked on the input as typed.
TFrameVorgangsListe::Suchfilter TFrameVorgangsListe::FilterFuer(const QString& feld, const QString& eingabe) const
{
    QString text = eingabe;
    text.replace(u'*', u'%');
    text.replace(u'?', u'_');
    const QString spalte = u'"' + feld + u'"';
    if (art_.Betragsfelder.contains(feld)) {
        // the amount as the column's text begins: "1.234,5" looks for 1234.5...
        const auto betrag = rtl::GermanNumberAsPlain(eingabe);
        if (!betrag)
            return { {}, QStringLiteral("Der Wert muss nummerisch sein!"), QStringLiteral("Ungültige Eingabe...") };
        return { spalte + QStringLiteral(" like ") + ui::SearchBar::literal(*betrag + u'%'), {}, {} };
    }
    if (feld == art_.Datumsfeld) {
        const QDate d = rtl::StrToDate(eingabe);
        if (!d.isValid())
            return { {}, QStringLiteral("Bitte geben Sie ein gültiges Datum ein!"),
                QStringLiteral("Ungültiges Datum...") };
        // The date is written anew from the parsed value, so the condition does not depend on how
        // it was typed.
        return { spalte + QStringLiteral(" = ") + ui::SearchBar::literal(rtl::DateToStr(d)), {}, {} };
    }
    // A number must be whole, but is then searched as text: 12 also finds 3125.
    if (feld == art_.Nummernfeld) {
        bool zahl = false;
        eingabe.trimmed().toLongLong(&zahl);
        if (!zahl)
            return { {}, QStringLiteral("Der Wert muss nummerisch sein!"), QStringLiteral("Ungültige Eingabe...") };
    }
    return { spalte + QStringLiteral(" like ") + ui::SearchBar::literal(u'%' + text + u'%'), {}, {} };
}

// False means that no column was chosen or the input was refused; an empty input counts as success
// and lifts the filter.
bool TFrameVorgangsListe::Suchen()
{
    const QString eingabe = RzEditSucheingabe->text();
    if (eingabe.isEmpty()) {
        {
            ui::ScrollLock sperre(*this);
            Liste->setFiltered(false);
            Liste->setFilter(QString());
        }
        RzToolButtonAlleAnzeigen->hide();
        view()->focusFirst();
        TitelAktualisieren();
        sucheAusgefuehrt_ = true;
        return true;
    }
    const ui::WaitCursor sanduhr;
    // The old filter goes off before the input is checked, so a refused input leaves the list
    // unfiltered.
    Liste->setFiltered(false);
    const QString feld = RzComboBoxSuchfeld->currentData().toString();
    bool gut = true;
    if (feld.isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
            QStringLiteral("Wählen Sie bitte eine gültige Spalte aus!") });
        sucheAusgefuehrt_ = true;
        return false;
    }
    const Suchfilter f = FilterFuer(feld, eingabe);
    if (!f.Meldung.isEmpty()) {
        ui::showMessage({ ui::Icon::Error, f.Titel, f.Meldung });
        gut = false;
    } else {
        ui::ScrollLock sperre(*this);
        Liste->setFilter(f.Filter);
        Liste->setFiltered(true);
    }
    ListeGeladen();
    view()->focusFirst();
    // The term stays selected so that the next one typed replaces it.
    RzEditSucheingabe->selectAll();
    RzToolButtonAlleAnzeigen->show();
    TitelAktualisieren();
    ActionsEnablen();
    sucheAusgefuehrt_ = true;
    return gut;
}

void TFrameVorgangsListe::AlleAnzeigen()
{
    const ui::WaitCursor sanduhr;
    {
        // The block ends the lock before the list is updated and the focus moves.
        ui::ScrollLock sperre(*this);
        Liste->setFiltered(false);
        Liste->setFilter(QString());
    }
    ListeGeladen();
    view()->focusFirst();
    RzEditSucheingabe->clear();
    RzToolButtonAlleAnzeigen->hide();
    TitelAktualisieren();
    ActionsEnablen();
}

// Closing the bar also lifts the filter, so the list does not stay narrowed with its search edit
// out of sight.
void TFrameVorgangsListe::SucheUmschalten()
{
    const bool zeigen = !RzPanelSuche->isVisible();
    RzPanelSuche->setVisible(zeigen);
    if (zeigen) {
        RzEditSucheingabe->setFocus();
    } else {
        AlleAnzeigen();
        RzEditSucheingabe->clear();
    }
}
