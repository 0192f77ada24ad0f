/*
 * Does the position work on document lines for whichever table a PositionenTabelle names, by
 * putting its names into the SQL text, and holds grid helpers for dragging and for spotting the
 * end of the list. The changes run in the caller's transaction and are not committed here.
 * Inserting at a position first pushes the later lines down, which can leave gaps in POSID;
 * positionenNummerieren closes them. An editor with an open query goes through
 * offeneZeilenNummerieren, so that its rows are posted before and reread after.
 */
#include "velmaro/documents/lines/uPositionenTabelle.h"

#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace positionen {

namespace {

// the statement text with the table's names; they are constants of this program, never input
QString sql(const char* muster, const PositionenTabelle& tabelle)
{
    // not every statement names the header column
    return S(muster)
        .replace(QLatin1String("%1"), S(tabelle.tabelle))
        .replace(QLatin1String("%2"), S(tabelle.kopfSpalte));
}

} // namespace

// Leaves abPosition free for the caller to fill: with lines at 1, 2, 3 and abPosition 2 the result
// is 1, 3, 4.
void positionenNachruecken(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, int abPosition)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(sql("update %1 set POSID = POSID + 1 where (%2 = :KOPFID) and (POSID >= :POSID)", tabelle));
    s.paramByName(S("KOPFID")).setInteger(kopfID);
    s.paramByName(S("POSID")).setInteger(abPosition);
    s.execute();
}

void positionenNummerieren(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID)
{
    std::vector<int> ids;
    {
        // The ids are collected and the cursor is closed before the first update, because the
        // updates change the very column the cursor sorts by.
        fb::Cursor c(t.connection(), &t);
        c.setSql(sql("select ID, POSID from %1 where %2 = :KOPFID order by POSID", tabelle));
        c.paramByName(S("KOPFID")).setInteger(kopfID);
        for (c.open(); !c.eof(); c.next())
            ids.push_back(c.fields(0).asInteger());
        c.close();
    }
    fb::Statement s(t.connection(), &t);
    s.setSql(sql("update %1 set POSID = :POSID where ID = :ID", tabelle));
    // Positions 1, 2, 4, 7 become 1, 2, 3, 4; the order stays and only the gaps go.
    for (size_t i = 0; i < ids.size(); ++i) {
        s.paramByName(S("POSID")).setInteger(int(i + 1));
        s.paramByName(S("ID")).setInteger(ids[i]);
        s.execute();
    }
}

// A move leaves a gap where the line stood. Moving A from 1 to 3 in A1 B2 C3 first makes C 4, then
// A 3, which gives B2 A3 C4; the numbers run from 1 again after positionenNummerieren.
void positionVerschieben(
    fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, int ziel, int quellId, bool kopieren)
{
    positionenNachruecken(t, tabelle, kopfID, ziel);
    if (!kopieren) {
        fb::Statement s(t.connection(), &t);
        s.setSql(sql("update %1 set POSID = :NeuPOSID where (ID = :QUELLID)", tabelle));
        s.paramByName(S("NeuPOSID")).setInteger(ziel);
        s.paramByName(S("QUELLID")).setInteger(quellId);
        s.execute();
        return;
    }
    fb::Query quelle(t.connection(), &t);
    quelle.setSql(sql("select * from %1 where (ID = :QUELLID)", tabelle));
    quelle.paramByName(S("QUELLID")).setInteger(quellId);
    quelle.open();
    fb::Query kopie(t.connection(), &t);
    // The position has just been cleared, so this live query serves to append the new row there,
    // with its ID drawn from the table's generator.
    kopie.setSql(sql("select * from %1 where (%2 = :KOPFID) and (POSID = :POSID)", tabelle));
    kopie.setRequestLive(true);
    kopie.setGeneratorLinks({ S("ID=") + S(tabelle.generator) });
    kopie.paramByName(S("KOPFID")).setInteger(kopfID);
    kopie.paramByName(S("POSID")).setInteger(ziel);
    kopie.open();
    if (!quelle.isEmpty()) {
        kopie.append();
        // every column but the key, the position and who changed it when
        for (int i = 0; i < quelle.fieldCount(); ++i) {
            const QString name = quelle.column(i).name;
            if (name == S("ID") || name == S("POSID") || name == S("EDITUSER") || name == S("EDITDATE"))
                continue;
            // Columns are matched by name, and one the target does not have is left out.
            const int spalte = kopie.fieldIndex(name);
            if (spalte >= 0)
                kopie.fields(spalte).setValue(quelle.fields(i).value());
        }
        setzen(kopie, "POSID", ziel);
        setzen(kopie, "EDITUSER", Global->User->ID);
        setzen(kopie, "EDITDATE", QDateTime::currentDateTime());
        kopie.post();
    }
    kopie.close();
    quelle.close();
}

int positionenAnzahl(fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID)
{
    fb::Statement anzahl(t.connection(), &t);
    anzahl.setSql(sql("select count(*) from %1 where %2 = :KOPFID", tabelle));
    anzahl.paramByName(S("KOPFID")).setInteger(kopfID);
    anzahl.execute();
    return anzahl.fields(0).asInteger();
}

void zeilenVerwerfen(fb::Query& q, TDataModuleVorgaenge& e, const QString& savepoint, fb::Query* auchSchliessen)
{
    try {
        // The open edit is cancelled and the queries are closed before the savepoint is restored,
        // so that no data set goes on showing rows the rollback has undone.
        if (q.active() && q.state() != fb::DataSetState::Browse)
            q.cancel();
        q.close();
        if (auchSchliessen)
            auchSchliessen->close();
        e.SavepointZuruecksetzen(savepoint);
    } catch (const std::exception&) {
        // the caller's message tells the user; the document transaction decides the rest
    }
}

void savepointFreigeben(TDataModuleVorgaenge& e, const QString& savepoint)
{
    try {
        e.SavepointFreigeben(savepoint);
    } catch (const std::exception&) {
        // a savepoint that is gone already needs no release
    }
}

void offeneZeilenNummerieren(
    fb::Query& q, fb::Transaction& t, const PositionenTabelle& tabelle, int kopfID, bool& beschaeftigt)
{
    // Pending input is posted first, since the numbering works on the table and the refresh
    // rereads it.
    buchen(q);
    Schalter still(beschaeftigt);
    // The line is remembered by ID because its position may change; without a current row there is
    // nothing to return to.
    const QVariant aktuell = q.recNo() >= 0 ? feld(q, "ID").value() : QVariant();
    positionenNummerieren(t, tabelle, kopfID);
    q.refresh();
    if (aktuell.isValid())
        q.locate(S("ID"), aktuell);
}

bool amUnterenEnde(const ui::GridView& view)
{
    const int oben = view.viewRowOf(view.indexAt(QPoint(1, 1)));
    // Qt returns -1 as the size hint when there is no row, and the lower bound of 1 keeps the
    // division below valid.
    const int hoehe = std::max(view.sizeHintForRow(0), 1);
    const int passen = view.viewport()->height() / hoehe;
    // With 20 rows and room for 10, this is true once the top row is 10 or later. The minimum of 2
    // keeps a list that has hardly been scrolled from counting as at its end.
    return oben >= 2 && oben >= view.viewRowCount() - passen;
}

void zeileZiehen(ui::GridView& view, fb::Query& q, QEvent* e, const char* mime, bool erlaubt, QPoint& start, int& zeile)
{
    constexpr int kZiehSchwelle = 5; // pixels the mouse moves before a line is dragged
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        start = m->position().toPoint();
        // Another button sets the row to -1, which the move branch reads as no drag prepared.
        zeile = m->button() == Qt::LeftButton ? view.viewRowOf(view.indexAt(start)) : -1;
        return;
    }
    if (e->type() != QEvent::MouseMove)
        return;
    auto* m = static_cast<QMouseEvent*>(e);
    // The distance is the sum of both directions, so 3 pixels across and 2 down are enough.
    if (!(m->buttons() & Qt::LeftButton) || zeile < 0 || !erlaubt
        || (m->position().toPoint() - start).manhattanLength() < kZiehSchwelle)
        return;
    const int quelle = q.value(view.sourceRowOf(zeile), q.fieldIndex(S("ID"))).toInt();
    // Reset before exec, which runs its own event loop until the drop; the same press can then not
    // start a second drag.
    zeile = -1;
    auto* daten = new QMimeData;
    daten->setData(S(mime), QByteArray::number(quelle));
    auto* drag = new QDrag(&view);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself, so neither
    // is freed here.
    drag->setMimeData(daten);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

} // namespace positionen
