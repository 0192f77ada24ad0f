// The article list beside the line grid: its filter, the type-ahead of the article-number
// cell, the keys of that cell and of the list, and taking the list's article into a line.
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace positionen;

namespace {

// a filter literal: in single quotes, quotes inside doubled
QString literal(const QString& text)
{
    // O'Neil becomes 'O''Neil'; a single quote left as it is would end the literal early and break
    // the filter.
    QString t = text;
    t.replace(QLatin1Char('\''), S("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

// Builds the filter from the category and the search text; an empty result means that the list is
// not restricted. Category Holz with the search text m?8 gives (LABEL= 'Holz') AND
// ((upper(DESCRIPTION) like '%M_8%') OR (upper(ARTNO) like '%M_8%')).
QString uFrameVorgangsPositionenBearbeiten::ArtikelListenFilter(const QString& kategorie, const QString& suche)
{
    const bool alle = kategorie.isEmpty() || kategorie == AlleKategorien();
    const QString kategorieFilter = S("(LABEL= ") + literal(kategorie) + S(")");
    if (suche.isEmpty())
        return alle ? QString() : kategorieFilter;
    QString s = suche;
    s.replace(QLatin1Char('?'), QLatin1Char('_'));
    // "?" stands for one character in the text as in the number
    const QString muster = literal(QLatin1Char('%') + s.toUpper() + QLatin1Char('%'));
    const QString text = S("(upper(DESCRIPTION) like ") + muster + S(") OR (upper(ARTNO) like ") + muster + S(")");
    // The added brackets keep the OR within the category. AND binds tighter, so without them a
    // match in the number would show articles of other categories too.
    return alle ? text : kategorieFilter + S(" AND (") + text + S(")");
}

void TFrameVorgangsPositionenBearbeiten::ArtikelListenFilterSetzen()
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    if (!a.active())
        return;
    // Category and search text are both read afresh, so a caller that has just reset one of them
    // only needs to call this method.
    const QString filter = uFrameVorgangsPositionenBearbeiten::ArtikelListenFilter(
        ComboBoxArtikelKategorien->currentText(), RzEditSucheingabe->text());
    a.setFilter(filter);
    a.setFiltered(!filter.isEmpty());
    // A new filter can leave another article current, or none, so the button and the stock are
    // brought up to date here.
    artikelzeileGewechselt();
}

// Puts the list on the article with this number and tells whether one was found. The shown
// articles are searched first; only if that fails are category and search text given up and the
// full list searched once more.
bool TFrameVorgangsPositionenBearbeiten::ArtikellistePositionieren(const QString& text)
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    if (!a.active() || text.isEmpty())
        return false;
    const fb::LocateOptions teil { true, true };
    if (a.locate(S("ARTNO"), text, teil))
        return true;
    // The list is already unrestricted here, so a second search could find nothing new.
    if (ComboBoxArtikelKategorien->currentIndex() == 0 && RzEditSucheingabe->text().isEmpty())
        return false;
    // not among the shown articles: all of them
    {
        // Both fields are reset without signals, so the filter is applied once, below, when both
        // have their new values.
        const QSignalBlocker k(ComboBoxArtikelKategorien);
        const QSignalBlocker s(RzEditSucheingabe);
        ComboBoxArtikelKategorien->setCurrentIndex(0);
        RzEditSucheingabe->clear();
    }
    ArtikelListenFilterSetzen();
    return a.locate(S("ARTNO"), text, teil);
}

// Returns the typed text with the rest of the first matching number, or nothing if there is no
// match. What was typed keeps its case: ab1 with the article AB100 gives ab100.
QString TFrameVorgangsPositionenBearbeiten::ArtikelnummerErgaenzen(const QString& eingabe)
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    if (eingabe.isEmpty() || !a.active())
        return {};
    // After a miss on xy, typing on to xyz is answered here without a search; going back to x does
    // not begin with xy and is searched again.
    if (typeAheadGemerkt_ && eingabe.startsWith(typeAheadPraefix_, Qt::CaseInsensitive))
        return {}; // no article begins so
    if (!a.locate(S("ARTNO"), eingabe, fb::LocateOptions { true, true })) {
        {
            const QSignalBlocker k(ComboBoxArtikelKategorien);
            ComboBoxArtikelKategorien->setCurrentIndex(0);
        }
        ArtikelListenFilterSetzen();
        typeAheadGemerkt_ = true;
        typeAheadPraefix_ = eingabe;
        return {};
    }
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    const QString gefunden = text(a, "ARTNO");
    return eingabe + gefunden.mid(eingabe.size()).trimmed();
}

QWidget* TFrameVorgangsPositionenBearbeiten::artikelnummerEditor(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // artikelnummerTaste and artikelAusListeMitWeitergehen recognise the article cell by this
    // name, so it has to stay the same in all three places.
    edit->setObjectName(S("EditArtikelnummer"));
    // textEdited is emitted for typing but not for setText, so a number put into the cell by the
    // program starts no completion.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& getippt) {
        if (PanelArtikelliste->isHidden())
            return;
        ui::completeTyped(edit, getippt, ArtikelnummerErgaenzen(getippt));
    });
    return edit;
}

void TFrameVorgangsPositionenBearbeiten::artikelnummerZurueck(QLineEdit*, const QString& vorher)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    ArtikellistePositionieren(vorher);
    bearbeiten(q);
    setzen(q, "ARTNO", vorigeArtikelnummer_);
}

void TFrameVorgangsPositionenBearbeiten::artikelnummerBestaetigen(QLineEdit* edit)
{
    // the typed number into the line, so that it takes the article
    if (edit->text() != text(*IBOQueryMOV_ORDERS_POSITIONS_Neukern, "ARTNO")) {
        if (ui::FieldLink* link = ui::FieldLink::of(edit))
            link->write();
    }
}

void TFrameVorgangsPositionenBearbeiten::ArtikelAusListeUebernehmen()
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (aktiv_ && a.active() && a.recNo() >= 0 && q.active() && q.recNo() >= 0)
        artikelInZeile();
}

// Takes the list's article into the line and then chooses where to go on. With a visible price
// column and a price of 0 the focus goes to the price cell; with a price of 12.50, or with the
// column hidden, the line is posted and the next one entered.
void TFrameVorgangsPositionenBearbeiten::artikelAusListeMitWeitergehen()
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // Kept before anything moves, because entering the next line can move the list. A blank next
    // line gets the list back on this article, ready to be taken again.
    const QVariant merkArtikel = a.recNo() >= 0 ? feld(a, "ID").value() : QVariant();
    // the article cell's editor ends on its own line: left open, it wrote the number into the
    // line the focus moves to, a second line of the article with quantity 1 and no price
    if (auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer")); edit && edit->isVisible())
        emit view->itemDelegate()->closeEditor(edit, QAbstractItemDelegate::NoHint);
    // A line still being edited that already shows the number has its article, so it is not taken
    // a second time.
    if (text(q, "ARTNO") != text(a, "ARTNO") || q.state() == fb::DataSetState::Browse)
        ArtikelAusListeUebernehmen();
    const char* preisFeld = brutto() ? "PRICEGROSS" : "PRICENET";
    const ui::GridColumn* preis = view->column(S(preisFeld));
    const bool preisSichtbar = preis && preis->visible();
    if (!preisSichtbar || zahl(q, preisFeld) != 0) {
        buchen(q);
        if (q.recNo() + 1 < q.rowCount()) {
            q.next();
            view->setCurrentIndex(view->viewIndex(view->focusedRow(), 1));
            if (text(q, "ARTNO").isEmpty() && merkArtikel.isValid())
                a.locate(S("ID"), merkArtikel);
        }
    } else {
        view->setCurrentIndex(view->viewIndex(view->focusedRow(), view->columnIndex(S(preisFeld))));
    }
}

void TFrameVorgangsPositionenBearbeiten::artikellisteZeigen()
{
    // While a line operation is running the rows change under the grid; the list must not follow
    // these passing states.
    if (!aktiv_ || beschaeftigt_)
        return;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // The remembered miss belongs to the typing in one cell, so it ends when the focus moves.
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    const QModelIndex fokus = view->currentIndex();
    const ui::GridColumn* artikelSpalte = view->column(S("ARTNO"));
    const bool artikelnummer = fokus.isValid() && fokus.column() == view->columnIndex(S("ARTNO")) && artikelSpalte
        && !artikelSpalte->readOnly;
    if (artikelnummer) {
        {
            const QSignalBlocker s(RzEditSucheingabe);
            RzEditSucheingabe->clear();
        }
        cxGridArtikelDBTableView1->clearColumnFilters();
        ArtikelListenFilterSetzen();
        if (q.recNo() >= 0)
            ArtikellistePositionieren(text(q, "ARTNO"));
        PanelArtikelliste->setVisible(CheckBoxArtikellisteEinblenden->isChecked());
    } else {
        PanelArtikelliste->hide();
    }
    // Comes after the filter, which has already called ArtikelBestaendeSetzen for the list's row;
    // the line's own article has the last word.
    if (q.recNo() >= 0)
        ArtikelBestaendeSetzen(ganzzahl(q, "ARTID"));
    befehlszustaendeSetzen();
}

void TFrameVorgangsPositionenBearbeiten::artikelzeileGewechselt()
{
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    const bool mitNummer = a.active() && a.recNo() >= 0 && !text(a, "ARTNO").isEmpty();
    ButtonUebernehmen->setEnabled(mitNummer);
    cxGridArtikelDBTableView1->setFilterButtonsShown(mitNummer);
    if (mitNummer && aktiv_)
        ArtikelBestaendeSetzen(ganzzahl(a, "ID"));
}

// Watches the two viewports for dragging and handles the keys of the search field and the list.
// Viewport events are passed on with false, so that the grids still process them; a key handled
// here ends with true.
bool TFrameVorgangsPositionenBearbeiten::eventFilter(QObject* o, QEvent* e)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    if (o == view->viewport()) {
        rowDrag(o, e);
        return false;
    }
    if (o == cxGridArtikelDBTableView1->viewport()) {
        artikelZiehen(e);
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return ui::Frame::eventFilter(o, e);
    const int taste = static_cast<QKeyEvent*>(e)->key();
    if (o == RzEditSucheingabe) {
        if (taste == Qt::Key_Up || taste == Qt::Key_Down) {
            cxGridArtikelDBTableView1->setFocus();
            fb::Query& a = *IBOQueryArtikelnummerLookup;
            if (a.active() && (taste == Qt::Key_Up ? a.prior() : a.next()))
                ArtikelAusListeUebernehmen();
            return true;
        }
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            view->setFocus();
            return true;
        }
    } else if (o == cxGridArtikelDBTableView1 && aktiv_ && listenTaste(taste)) {
        return true;
    }
    return ui::Frame::eventFilter(o, e);
}
