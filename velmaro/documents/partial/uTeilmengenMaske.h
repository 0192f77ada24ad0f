#pragma once
// The pieces the two partial-quantity dialogs ("Lieferscheinerstellung" and
// "Rechnungserstellung") share: the columns of their grids, the arrow buttons between the
// halves, the quantity rule of the editable column, the header of the lower half (number,
// date and address of the document being built) and the article lookup of their rows.
#include "platform/ui/grid/GridColumn.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QColor;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;
namespace fb {
class Cursor;
class Query;
} // namespace fb
namespace fb {
class Transaction;
}
namespace ui {
class ActionList;
class GridView;
} // namespace ui

namespace teilmengenmaske {

// a quantity column (two decimals, right-aligned), editable or not
ui::GridColumn Menge(const char* feld, const QString& caption, bool bearbeitbar);
// the tick column of the rows to move
ui::GridColumn Auswahl();
// the position number
ui::GridColumn Nummer();
// a column offered in the column chooser only
ui::GridColumn Verborgen(ui::GridColumn c);

// an arrow action (its text is the arrow, set by Pfeilleiste) with its tooltip
QAction* Pfeilaktion(ui::ActionList& aktionen, const char* name, const QString& tipp, std::function<void()> fn);
// the two arrows back, ActionEinzelnHoch ("Ausgewählte Positionen zurücknehmen") into einzeln
// and ActionAlleHoch ("Alle Positionen zurücknehmen") into alle, both through zuruecknehmen(alle)
void Rueckpfeile(
    ui::ActionList& aktionen, const std::function<void(bool alle)>& zuruecknehmen, QAction*& einzeln, QAction*& alle);
// a live query of the dialog's rows in the transaction, whole rows fetched
std::unique_ptr<fb::Query> Positionsabfrage(fb::Transaction& t, const QString& sql);

// the row of arrow buttons between the halves: two arrows down move all, one the ticked
// positions; up again the same way
QHBoxLayout* Pfeilleiste(
    QWidget* parent, QAction* alleRunter, QAction* einzelnRunter, QAction* einzelnHoch, QAction* alleHoch);

// a read-only address memo
QPlainTextEdit* Anschriftsmemo(QWidget* parent, const char* name);

// paints the rows whose column holds a value above 0 (nurPositiv) or any value but 0
void Faerben(ui::GridView* view, fb::Query& q, const char* feld, const QColor& farbe, bool nurPositiv);

// the quantity rule of the TMPAMOUNT column: the open rest is INPUTAMOUNT less erledigtFeld; a
// changed quantity ticks the row and stays inside the open rest, 0 or the other sign is
// refused when the row is posted and the quantity goes back to the open rest, unticked
void OffeneMengeBegrenzen(fb::Query& q, const char* erledigtFeld);
// a header posted without a date (datumFeld) is dated today
void KopfdatumVorbelegen(fb::Query& kopf, const char* datumFeld);
// shows the header's number, date (without a change signal) and address
void KopfZeigen(fb::Query& kopf, const char* nummerFeld, const char* datumFeld, QLabel* nummer, QDateEdit* datum,
    QPlainTextEdit* memo);
// a date chosen in the header's date box: written to the header; false when the date is
// invalid and the header is to be shown again (the date can not be emptied)
bool KopfdatumAendern(fb::Query& kopf, const char* datumFeld, const QDate& datum);
// the address dialog (art 1 delivery, 2 invoice address) on the header, read again after it
void KopfadresseAendern(fb::Query& kopf, int art);

// posts the rows being edited in the grids' queries
void OffeneZeilenSpeichern(std::initializer_list<fb::Query*> abfragen);

// the order positions an open cursor (ID, ARTNO, ARTDESCR, CUSTARTNO) lists: number, text and
// the customer's number by position id
void ArtikelLesen(fb::Cursor& c, QHash<int, QStringList>& artikel);

} // namespace teilmengenmaske
