/*
 * Builds the columns, arrow buttons and memo for dialogs that move part quantities between two
 * halves, and attaches rules to the queries behind them. It keeps no state of its own: the hooks
 * stay on the query or view and run later, when a cell changes, a row is posted or a cell is
 * painted. A typed quantity passes two stages, a clamp when the field changes and a refusal before
 * the post, both judged by teilmengen::MengeBegrenzen. Arrow actions are created without text and
 * get their arrow when the button row is built. Header changes are posted in the query's
 * transaction, and nothing here commits.
 */
#include "velmaro/documents/partial/uTeilmengenMaske.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/documents/header/uFormAdresseAendern.h"
#include "velmaro/documents/partial/uTeilmengen.h"

#include <QAction>
#include <QColor>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace teilmengenmaske {

namespace {

QToolButton* pfeil(QWidget* parent, QAction* aktion, const QString& pfeile)
{
    auto* b = new QToolButton(parent);
    // The arrow goes on the action because a QToolButton takes its text from its default action.
    aktion->setText(pfeile);
    b->setDefaultAction(aktion);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(56, 28);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgb(219, 216, 209); border: 1px solid gray; }"
                                    "QToolButton:hover { background: rgb(229, 227, 222); }"));
    return b;
}

// Works on the current row and keeps the sign: 10 with 4 done leaves 6, -10 with -4 done leaves
// -6.
double offeneMenge(fb::Query& q, const QString& erledigtFeld)
{
    return q.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble() - q.fieldByName(erledigtFeld).asDouble();
}

} // namespace

ui::GridColumn Menge(const char* feld, const QString& caption, bool bearbeitbar)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, 70);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = QStringLiteral("#,##0.00");
    c.readOnly = !bearbeitbar;
    return c;
}

ui::GridColumn Auswahl()
{
    ui::GridColumn c = ui::gridColumn("TMPSELECT", QStringLiteral(" "), 24);
    c.editor = ui::EditorKind::Check;
    c.readOnly = false;
    return c;
}

ui::GridColumn Nummer()
{
    ui::GridColumn c = ui::gridColumn("POSID", QStringLiteral("#"), 30);
    c.displayFormat = QStringLiteral("00");
    return c;
}

ui::GridColumn Verborgen(ui::GridColumn c)
{
    c.visibility = ui::ColumnVisibility::Offered;
    return c;
}

QAction* Pfeilaktion(ui::ActionList& aktionen, const char* name, const QString& tipp, std::function<void()> fn)
{
    QAction* a = aktionen.add(QLatin1String(name), QString(), QKeySequence(), std::move(fn));
    a->setToolTip(tipp);
    return a;
}

void Rueckpfeile(
    ui::ActionList& aktionen, const std::function<void(bool alle)>& zuruecknehmen, QAction*& einzeln, QAction*& alle)
{
    // Both lambdas copy zuruecknehmen, since they run on a later click, when the reference passed
    // in may be gone.
    einzeln = Pfeilaktion(aktionen, "ActionEinzelnHoch", QStringLiteral("Ausgewählte Positionen zurücknehmen"),
        [zuruecknehmen] { zuruecknehmen(false); });
    alle = Pfeilaktion(aktionen, "ActionAlleHoch", QStringLiteral("Alle Positionen zurücknehmen"),
        [zuruecknehmen] { zuruecknehmen(true); });
}

// The query comes back unopened; the caller still binds its parameters, attaches its hooks and
// opens it.
std::unique_ptr<fb::Query> Positionsabfrage(fb::Transaction& t, const QString& sql)
{
    auto q = std::make_unique<fb::Query>(t.connection(), &t);
    q->setSql(sql);
    q->setRequestLive(true);
    q->setFetchWholeRows(true);
    return q;
}

// The buttons belong to parent, but the layout has no owner until the caller puts it into another
// layout or widget.
QHBoxLayout* Pfeilleiste(
    QWidget* parent, QAction* alleRunter, QAction* einzelnRunter, QAction* einzelnHoch, QAction* alleHoch)
{
    auto* pfeile = new QHBoxLayout;
    pfeile->addStretch();
    pfeile->addWidget(pfeil(parent, alleRunter, QStringLiteral("\u25BC\u25BC")));
    pfeile->addWidget(pfeil(parent, einzelnRunter, QStringLiteral("\u25BC")));
    pfeile->addSpacing(24);
    pfeile->addWidget(pfeil(parent, einzelnHoch, QStringLiteral("\u25B2")));
    pfeile->addWidget(pfeil(parent, alleHoch, QStringLiteral("\u25B2\u25B2")));
    pfeile->addStretch();
    return pfeile;
}

QPlainTextEdit* Anschriftsmemo(QWidget* parent, const char* name)
{
    auto* m = ui::make<QPlainTextEdit>(parent, QLatin1String(name));
    m->setReadOnly(true);
    m->setFixedWidth(190);
    return m;
}

// Replaces any earlier onCellStyle of the view. The lambda holds q by reference and feld as a bare
// pointer, so both must outlive the view's painting; pass a string literal for feld.
void Faerben(ui::GridView* view, fb::Query& q, const char* feld, const QColor& farbe, bool nurPositiv)
{
    view->onCellStyle = [&q, feld, farbe, nurPositiv](int zeile, QStyleOptionViewItem& o) {
        const int spalte = q.fieldIndex(QLatin1String(feld));
        if (zeile < 0 || zeile >= q.rowCount() || spalte < 0)
            return;
        const double wert = q.value(zeile, spalte).toDouble();
        // A value of -3 is painted when nurPositiv is false and left alone when it is true; 0 is
        // left alone in both cases.
        if (nurPositiv ? wert <= 0 : wert == 0)
            return;
        o.backgroundBrush = farbe;
        o.palette.setColor(QPalette::Base, farbe);
        o.palette.setColor(QPalette::AlternateBase, farbe);
    };
}

void OffeneMengeBegrenzen(fb::Query& q, const char* erledigtFeld)
{
    const QString erledigt = QLatin1String(erledigtFeld);
    q.setFieldChange(QStringLiteral("TMPAMOUNT"), [erledigt](fb::Query& d, fb::Field f) {
        d.fieldByName(QStringLiteral("TMPSELECT")).setInteger(1);
        const auto m = teilmengen::MengeBegrenzen(f.asDouble(), offeneMenge(d, erledigt));
        // Written only when the clamp changed something: 12 with 10 open becomes 10, and a further
        // run on 10 finds nothing to do, so the hook can not loop. A refused quantity stays in the
        // cell until the post.
        if (m && *m != f.asDouble())
            f.setValue(*m);
    });
    q.beforePost = [erledigt](fb::Query& d) {
        const double eingabe = d.fieldByName(QStringLiteral("TMPAMOUNT")).asDouble();
        const double offen = offeneMenge(d, erledigt);
        if (!teilmengen::MengeBegrenzen(eingabe, offen)) {
            teilmengen::MengeAbgelehnt(eingabe);
            d.fieldByName(QStringLiteral("TMPAMOUNT")).setValue(offen);
            // Cleared after the quantity is written, because a change of TMPAMOUNT runs the hook
            // above, which ticks the row. The post itself goes on with the corrected values.
            d.fieldByName(QStringLiteral("TMPSELECT")).setInteger(0);
        }
    };
}

void KopfdatumVorbelegen(fb::Query& kopf, const char* datumFeld)
{
    const QString feld = QLatin1String(datumFeld);
    kopf.beforePost = [feld](fb::Query& q) {
        fb::Field datum = q.fieldByName(feld);
        // 30 December 1899 is day zero of the Delphi date count, so a stored 0 is treated like a
        // missing date.
        if (datum.isNull() || !datum.asDateTime().date().isValid() || datum.asDateTime().date() <= QDate(1899, 12, 30))
            datum.setValue(kopffelder::Tag(DataModuleVorgaenge->Heute()));
    };
}

void KopfZeigen(fb::Query& kopf, const char* nummerFeld, const char* datumFeld, QLabel* nummer, QDateEdit* datum,
    QPlainTextEdit* memo)
{
    fb::Query& k = kopf;
    nummer->setText(feldwerte::text(k, nummerFeld));
    {
        // Without the blocker, showing a header would look like a date chosen by the user and
        // could be written back. An invalid date is ignored by setDate, so the box then keeps what
        // it showed before.
        const QSignalBlocker still(datum);
        datum->setDate(feldwerte::wert(k, datumFeld).toDate());
    }
    memo->setPlainText(AnschriftFormatierenNachVorlage(feldwerte::ganz(k, "CUSTKIND"), feldwerte::text(k, "ADDRESS"),
        feldwerte::text(k, "TITLE"), feldwerte::text(k, "NAME1"), feldwerte::text(k, "NAME2"),
        feldwerte::text(k, "NAME3"), feldwerte::text(k, "STREET"), feldwerte::text(k, "COUNTRY"),
        feldwerte::text(k, "ZIPCODE"), feldwerte::text(k, "CITY"), feldwerte::text(k, "CONTACTADDR"),
        feldwerte::text(k, "CONTACTTITLE"), feldwerte::text(k, "CONTACTNAME1"), feldwerte::text(k, "CONTACTNAME2")));
}

// True means the box may stay as it is, which includes the cases where there is no header row or
// the date is unchanged and nothing is posted.
bool KopfdatumAendern(fb::Query& kopf, const char* datumFeld, const QDate& datum)
{
    if (!kopf.active() || kopf.eof())
        return true;
    if (!datum.isValid())
        return false;
    if (feldwerte::wert(kopf, datumFeld).toDate() == datum)
        return true;
    kopf.edit();
    kopf.fieldByName(QLatin1String(datumFeld)).setValue(kopffelder::Tag(datum));
    kopf.post();
    return true;
}

void KopfadresseAendern(fb::Query& kopf, int art)
{
    AdresseBearbeiten(art, &kopf);
    // Whatever the address dialog left unposted is dropped here, so the refresh starts from a
    // header that is not being edited.
    if (kopf.state() == fb::DataSetState::Edit || kopf.state() == fb::DataSetState::Insert)
        kopf.cancel();
    kopf.refresh();
}

// Call this before a move: the post runs the beforePost hooks, so a refused quantity is reset and
// unticked before the marks are read.
void OffeneZeilenSpeichern(std::initializer_list<fb::Query*> abfragen)
{
    for (fb::Query* q : abfragen)
        if (q->active() && (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert))
            q->post();
}

// The cursor is opened here, so it needs only its SQL and parameters. Entries already in the hash
// stay, and a repeated ID replaces the earlier one.
void ArtikelLesen(fb::Cursor& c, QHash<int, QStringList>& artikel)
{
    for (c.open(); !c.eof(); c.next())
        artikel.insert(feldwerte::ganz(c, "ID"),
            { feldwerte::text(c, "ARTNO"), feldwerte::text(c, "ARTDESCR"), feldwerte::text(c, "CUSTARTNO") });
}

} // namespace teilmengenmaske
