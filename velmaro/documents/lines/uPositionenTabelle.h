#pragma once
// The table work that the line editors of sales documents and purchase orders share: making
// room for a line, numbering the lines 1..n, moving or copying one line to another position,
// appending blank lines at the grid's end and dragging a line. The table differs, the work
// does not.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QPoint>

class QEvent;
class TDataModuleVorgaenge;

namespace ui {
class GridView;
}

namespace positionen {

// the table that holds the lines of one kind of document
struct PositionenTabelle
{
    const char* tabelle; // the lines' table
    const char* kopfSpalte; // the column with the id of the document a line belongs to
    const char* generator; // the generator of new line ids
};

inline constexpr PositionenTabelle kAuftragspositionen { "MOV_ORDERS_POSITIONS", "ORDERID", "MOV_ORDP_PRIMARYKEY" };
inline constexpr PositionenTabelle kBestellpositionen { "MOV_PURCHASE_POSITIONS", "PURCHASEID", "MOV_PURP_PRIMARYKEY" };

// moves the lines from abPosition on one position down
void positionenNachruecken(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, int abPosition);

// numbers the lines of one document 1..n in their present order
void positionenNummerieren(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID);

// moves the line quellId to position ziel, or puts a copy of it there (new id, the current
// user and time); the lines from ziel on move one down first
void positionVerschieben(
    fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, int ziel, int quellId, bool kopieren);

// how many lines document kopfID has
int positionenAnzahl(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID);

// After a failed save of the lines: an open edit of q is cancelled, q and auchSchliessen are
// closed and the document transaction goes back to savepoint. A failure here is left to the
// caller's message.
void zeilenVerwerfen(
    fb::Query& q, TDataModuleVorgaenge& e, const QString& savepoint, fb::Query* auchSchliessen = nullptr);
// releases savepoint; one that is gone already needs no release
void savepointFreigeben(TDataModuleVorgaenge& e, const QString& savepoint);

// renumbers the lines of document kopfID under the open line query q, which is posted,
// refreshed and kept on its line; beschaeftigt is held meanwhile
void offeneZeilenNummerieren(
    fb::Query& q, fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, bool& beschaeftigt);

// true when the grid shows its last rows, so that the editor appends a blank line
bool amUnterenEnde(const ui::GridView& view);

// Starts dragging a line of the grid: a press of the left button remembers the row under the
// mouse in zeile (and where in start), a move a few pixels on with the button held drags the
// line's ID as mime type mime. With erlaubt false a move starts nothing.
void zeileZiehen(
    ui::GridView& view, fb::Query& q, QEvent* e, const char* mime, bool erlaubt, QPoint& start, int& zeile);

} // namespace positionen
