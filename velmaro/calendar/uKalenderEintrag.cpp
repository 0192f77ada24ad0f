/*
 * Reads and writes the rows of MOV_CALENDARITEMS and works out which entries a date range shows.
 * Rows come in through select, which adds the privacy condition, and go out through post, which
 * applies applyPostRule and binds the values by column name. A series is stored as one pattern
 * row; load and occurrence compute its occurrences from the rule, and a row with the pattern's id
 * and the occurrence's index takes the place of a computed one. The work runs in the caller's
 * transaction, which no method here commits or rolls back.
 */
#include "velmaro/calendar/uKalenderEintrag.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/calendar/uKalenderSerie.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QStringList>

namespace calendar {

namespace {

// The order is a contract: lesen reads the fields by their position here, and post drops the first
// name, ID, from the columns an update sets. A new column goes at the end, with a line in lesen
// and one in binden, because post makes a parameter for each name.
const QStringList kSpalten = { QStringLiteral("ID"), QStringLiteral("LOCATION"), QStringLiteral("CUSTID"),
    QStringLiteral("SUPPLIERID"), QStringLiteral("EMPLID"), QStringLiteral("ITEMBEGIN"), QStringLiteral("ITEMEND"),
    QStringLiteral("REMINDBEFORE"), QStringLiteral("REMIND"), QStringLiteral("REMINDTIMESTAMP"),
    QStringLiteral("LABEL"), QStringLiteral("NOTES"), QStringLiteral("ITEMCOLOR"), QStringLiteral("ITEMKIND"),
    QStringLiteral("LETTERID"), QStringLiteral("ORDERID"), QStringLiteral("DELID"), QStringLiteral("INVID"),
    QStringLiteral("PURCHASEID"), QStringLiteral("PAYID"), QStringLiteral("PARENTID"), QStringLiteral("EVENTTYPE"),
    QStringLiteral("OPTIONS"), QStringLiteral("RECURRENCEINDEX"), QStringLiteral("RECURRENCEINFO"),
    QStringLiteral("SSTATE"), QStringLiteral("SLOCATION"), QStringLiteral("SREMINDER"), QStringLiteral("PRIVAT"),
    QStringLiteral("EDITUSER"), QStringLiteral("EDITDATE") };

std::optional<int> wahlweise(const fb::Field& f)
{
    return f.isNull() ? std::nullopt : std::optional<int>(f.asInteger());
}

QVariant wert(const std::optional<int>& v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant wert(const QDateTime& v)
{
    return v.isValid() ? QVariant(v) : QVariant();
}

Entry lesen(fb::RowSet& s, int i0)
{
    auto f = [&](int i) { return s.fields(i0 + i); };
    Entry e;
    e.id = f(0).asInteger();
    e.location = f(1).asInteger();
    e.custId = wahlweise(f(2));
    e.supplierId = wahlweise(f(3));
    e.emplId = wahlweise(f(4));
    e.begin = f(5).asDateTime();
    e.end = f(6).asDateTime();
    e.remindBefore = wahlweise(f(7));
    e.remind = f(8).asInteger() == 1;
    e.remindTimestamp = f(9).isNull() ? QDateTime() : f(9).asDateTime();
    e.label = f(10).asString();
    e.notes = f(11).asString();
    e.itemColor = wahlweise(f(12));
    e.itemKind = wahlweise(f(13));
    e.letterId = wahlweise(f(14));
    e.orderId = wahlweise(f(15));
    e.delId = wahlweise(f(16));
    e.invId = wahlweise(f(17));
    e.purchaseId = wahlweise(f(18));
    e.payId = wahlweise(f(19));
    e.parentId = wahlweise(f(20));
    e.eventType = EventType(f(21).asInteger());
    e.options = f(22).asInteger();
    // Null becomes -1, which matches no occurrence, as their indexes start at 0.
    e.recurrenceIndex = f(23).isNull() ? -1 : f(23).asInteger();
    e.recurrenceInfo = f(24).isNull() ? QByteArray() : f(24).asBytes();
    e.sstate = f(25).asInteger();
    e.slocation = f(26).asString();
    e.sreminder = wahlweise(f(27));
    e.privat = f(28).asInteger() == 1;
    e.editUser = wahlweise(f(29));
    e.editDate = f(30).isNull() ? QDateTime() : f(30).asDateTime();
    return e;
}

// Binds by name, so the order of the lines is free, and the same calls serve the insert and the
// update, where ID fills the where clause.
void binden(fb::Statement& s, const Entry& e)
{
    auto p = [&](const QString& name, const QVariant& v) { s.paramByName(name).setValue(v); };
    p(QStringLiteral("ID"), e.id);
    p(QStringLiteral("LOCATION"), e.location);
    p(QStringLiteral("CUSTID"), wert(e.custId));
    p(QStringLiteral("SUPPLIERID"), wert(e.supplierId));
    p(QStringLiteral("EMPLID"), wert(e.emplId));
    p(QStringLiteral("ITEMBEGIN"), wert(e.begin));
    p(QStringLiteral("ITEMEND"), wert(e.end));
    p(QStringLiteral("REMINDBEFORE"), wert(e.remindBefore));
    p(QStringLiteral("REMIND"), e.remind ? 1 : 0);
    p(QStringLiteral("REMINDTIMESTAMP"), wert(e.remindTimestamp));
    p(QStringLiteral("LABEL"), e.label);
    p(QStringLiteral("NOTES"), e.notes.isEmpty() ? QVariant() : QVariant(e.notes));
    p(QStringLiteral("ITEMCOLOR"), wert(e.itemColor));
    p(QStringLiteral("ITEMKIND"), wert(e.itemKind));
    p(QStringLiteral("LETTERID"), wert(e.letterId));
    p(QStringLiteral("ORDERID"), wert(e.orderId));
    p(QStringLiteral("DELID"), wert(e.delId));
    p(QStringLiteral("INVID"), wert(e.invId));
    p(QStringLiteral("PURCHASEID"), wert(e.purchaseId));
    p(QStringLiteral("PAYID"), wert(e.payId));
    p(QStringLiteral("PARENTID"), wert(e.parentId));
    p(QStringLiteral("EVENTTYPE"), int(e.eventType));
    p(QStringLiteral("OPTIONS"), e.options);
    p(QStringLiteral("RECURRENCEINDEX"), e.recurrenceIndex);
    // An empty rule is bound as an empty QVariant, not as empty bytes, since load looks for
    // patterns without a rule by RECURRENCEINFO is null.
    p(QStringLiteral("RECURRENCEINFO"), e.recurrenceInfo.isEmpty() ? QVariant() : QVariant(e.recurrenceInfo));
    p(QStringLiteral("SSTATE"), e.sstate);
    p(QStringLiteral("SLOCATION"), e.slocation);
    p(QStringLiteral("SREMINDER"), wert(e.sreminder));
    p(QStringLiteral("PRIVAT"), e.privat ? 1 : 0);
    p(QStringLiteral("EDITUSER"), wert(e.editUser));
    p(QStringLiteral("EDITDATE"), wert(e.editDate));
}

// private entries are seen by their owner only
const QString kSichtbar = QStringLiteral("(coalesce(PRIVAT, 0) = 0 or EMPLID = :BENUTZER)");

} // namespace

void applyPostRule(Entry& e, int location, int userId, const QDateTime& now)
{
    e.location = location;
    // The reminder moment is the begin less the minutes: 10:00 with 15 gives 09:45, and without a
    // value the begin itself. It is set even while `remind` is off.
    if (e.begin.isValid())
        e.remindTimestamp = e.begin.addSecs(-60LL * e.remindBefore.value_or(0));
    else
        e.remindTimestamp = QDateTime();
    e.editUser = userId;
    e.editDate = now;
    if (!e.emplId)
        e.emplId = kCommonCalendar;
    if (e.custId && *e.custId < 1)
        e.custId.reset();
    if (e.supplierId && *e.supplierId < 1)
        e.supplierId.reset();
    if (!e.itemKind)
        e.itemKind = 0;
    e.sstate = 0;
}

std::vector<Label> labels()
{
    std::vector<Label> out { { kNoColor, QStringLiteral("Keine") } };
    for (int i = 0; i < 10; ++i)
        out.push_back({ KalenderBeschriftungsFarbe(i), KalenderBeschriftungsText(i) });
    return out;
}

int labelIndex(std::optional<int> itemColor)
{
    if (!itemColor || *itemColor == kNoColor)
        return 0;
    // Position 0 is "Keine", so colour i stands at i + 1, the order in which labels() builds its
    // list. If two labels share a colour, the first one wins.
    for (int i = 0; i < 10; ++i)
        if (KalenderBeschriftungsFarbe(i) == *itemColor)
            return i + 1;
    return -1;
}

QColor colorFromColorref(std::optional<int> value)
{
    return value ? ui::toQColor(*value) : QColor();
}

int colorrefFromColor(const QColor& c)
{
    return c.isValid() ? ui::fromQColor(c) : kNoColor;
}

// Keeps references, so the connection and the transaction must outlive the store. The user id
// selects the private rows read and is written as EDITUSER; otherCalendars takes effect in
// resources() alone.
CalendarStore::CalendarStore(fb::Connection& connection, fb::Transaction& transaction, int userId, bool otherCalendars)
    : conn_(connection)
    , tra_(transaction)
    , user_(userId)
    , others_(otherCalendars)
{
}

std::vector<Entry> CalendarStore::select(
    const QString& where, const std::vector<std::pair<QString, QVariant>>& params) const
{
    fb::Cursor c(conn_, &tra_);
    // The parentheses around `where` keep an "or" inside it from reaching past the privacy
    // condition. The text is joined in as it stands, so values belong in `params`, where the name
    // BENUTZER is already taken.
    c.setSql(QStringLiteral("select ") + kSpalten.join(QStringLiteral(", "))
        + QStringLiteral(" from MOV_CALENDARITEMS where ") + kSichtbar + QStringLiteral(" and (") + where
        + QStringLiteral(") order by ITEMBEGIN, ID"));
    c.paramByName(QStringLiteral("BENUTZER")).setInteger(user_);
    for (const auto& [name, v] : params)
        c.paramByName(name).setValue(v);
    std::vector<Entry> out;
    for (c.open(); !c.eof(); c.next())
        out.push_back(lesen(c, 0));
    return out;
}

std::vector<Entry> CalendarStore::all() const
{
    return select(QStringLiteral("1 = 1"), {});
}

std::optional<Entry> CalendarStore::byId(int id) const
{
    auto rows = select(QStringLiteral("ID = :ID"), { { QStringLiteral("ID"), id } });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::optional<Entry> CalendarStore::occurrence(const Entry& pattern, int index)
{
    const auto regel = parseRecurrence(pattern.recurrenceInfo);
    if (!regel || index < 0)
        return std::nullopt;
    // the occurrences up to the one asked for (a series without end is searched ten years)
    const QDateTime bis = regel->until.isValid() ? QDateTime(regel->until.addDays(1), QTime(0, 0))
                                                 : pattern.begin.addYears(regel->count ? 1000 : 10);
    // A copy of the rule is cut to index + 1 dates, so the expansion stops at the one wanted:
    // index 2 of a rule with COUNT=5 expands three dates and takes the last. With COUNT=2 only two
    // dates come back and the result is nothing.
    Recurrence r = *regel;
    if (!r.count || r.count > index + 1)
        r.count = index + 1;
    // Without a lower limit the list begins at index 0, so its positions and the occurrence
    // indexes agree.
    const auto alle = expandRecurrence(r, pattern.begin, QDateTime(), bis);
    if (int(alle.size()) <= index)
        return std::nullopt;
    // The occurrence is a copy of the pattern with id 0, its own role and no rule. load builds its
    // occurrences by the same steps, so a change here belongs there too.
    Entry e = pattern;
    e.id = 0;
    e.eventType = EventType::Occurrence;
    e.parentId = pattern.id;
    e.recurrenceIndex = index;
    e.recurrenceInfo.clear();
    e.begin = alle[size_t(index)].start;
    e.end = e.begin.addSecs(pattern.durationSeconds());
    return e;
}

std::vector<Entry> CalendarStore::load(const QDateTime& from, const QDateTime& to) const
{
    // single entries and changed occurrences in the range; every pattern that began
    // before its end, and the rows that replace or remove occurrences
    const auto rows = select(QStringLiteral("(EVENTTYPE in (0, 4) or EVENTTYPE is null or (EVENTTYPE = 1 and "
                                            "RECURRENCEINFO is null)) and ITEMBEGIN < :BIS and ITEMEND > :VON"),
        { { QStringLiteral("VON"), from }, { QStringLiteral("BIS"), to } });
    // The end of a series stands only in its rule, so series long finished are read too and yield
    // nothing when expanded.
    const auto muster = select(QStringLiteral("EVENTTYPE = 1 and ITEMBEGIN < :BIS"), { { QStringLiteral("BIS"), to } });
    // Read without a date limit: a changed occurrence moved out of the range must still keep the
    // computed one from showing at its old place.
    const auto ausnahmen = select(QStringLiteral("EVENTTYPE in (3, 4) and PARENTID is not null"), {});
    std::vector<Entry> out = rows;
    for (const Entry& m : muster) {
        const auto regel = parseRecurrence(m.recurrenceInfo);
        if (!regel) {
            // a pattern whose rule this program does not read stays one entry
            if (!m.recurrenceInfo.isEmpty() && m.begin < to && m.end > from)
                out.push_back(m);
            // A pattern with a null rule is already in `rows` if it touches the range; adding it
            // here would show it twice.
            continue;
        }
        const int dauer = m.durationSeconds();
        // The search starts one duration early to find occurrences that run into the range. With
        // two hours and a range from 00:00 it starts at 22:00 the day before; an occurrence
        // beginning at 22:00 sharp ends at 00:00 and is dropped by the test on its end below.
        for (const Occurrence& o : expandRecurrence(*regel, m.begin, from.addSecs(-dauer), to)) {
            bool ersetzt = false;
            // Pattern id and index together name the place. A changed occurrence has come in
            // through `rows` if its own time touches the range; a deleted one shows nothing.
            for (const Entry& a : ausnahmen)
                if (a.parentId == m.id && a.recurrenceIndex == o.index)
                    ersetzt = true;
            if (ersetzt)
                continue;
            Entry e = m;
            e.id = 0;
            e.eventType = EventType::Occurrence;
            e.parentId = m.id;
            e.recurrenceIndex = o.index;
            e.recurrenceInfo.clear();
            e.begin = o.start;
            e.end = o.start.addSecs(dauer);
            // An occurrence of no length ends where it begins, so one exactly at `from` fails the
            // first test and is kept by the second.
            if (e.end > from || (dauer == 0 && e.begin >= from))
                out.push_back(e);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.begin < b.begin; });
    return out;
}

std::vector<CalendarStore::Resource> CalendarStore::resources(bool filtered) const
{
    fb::Cursor c(conn_, &tra_);
    // The -1000 in the text is kCommonCalendar, listed even when marked hidden; the two must
    // change together.
    c.setSql(QStringLiteral("select ID, NAME1, NAME2 from BAS_EMPLOYEES where coalesce(HIDDEN, 0) <> 1 or ID = -1000 "
                            "order by ID"));
    std::vector<Resource> out;
    for (c.open(); !c.eof(); c.next()) {
        const int id = c.fields(0).asInteger();
        if (filtered && !others_ && id != user_ && id != kCommonCalendar)
            continue;
        const QString name1 = c.fields(1).asString();
        const QString name2 = c.fields(2).asString();
        out.push_back({ id, name2.isEmpty() ? name1 : name2 + QLatin1Char(' ') + name1 });
    }
    return out;
}

// Writes the whole row, so an update needs a complete Entry: fields left at their defaults
// overwrite the stored values. The event type is not checked. A computed occurrence has id 0 and
// would be inserted as type 2, which load does not read, so edits to one go through
// changeOccurrence.
void CalendarStore::post(Entry& e) const
{
    // The rule and the new id go into a copy, and `e` takes them over only after execute. Until
    // then e.id still tells an insert (0) from an update, which neu.id no longer can.
    Entry neu = e;
    applyPostRule(neu, Global && Global->Location ? Global->Location->ID : 0, user_, QDateTime::currentDateTime());
    if (neu.id == 0)
        neu.id = int(conn_.genId(QStringLiteral("MOV_CALITEMS_PRIMARYKEY")));
    QStringList setzen, werte;
    for (const QString& s : kSpalten) {
        setzen << s + QStringLiteral(" = :") + s;
        werte << QLatin1Char(':') + s;
    }
    fb::Statement s(conn_, &tra_);
    if (e.id == 0)
        s.setSql(QStringLiteral("insert into MOV_CALENDARITEMS (") + kSpalten.join(QStringLiteral(", "))
            + QStringLiteral(") values (") + werte.join(QStringLiteral(", ")) + QLatin1Char(')'));
    else
        s.setSql(QStringLiteral("update MOV_CALENDARITEMS set ") + setzen.mid(1).join(QStringLiteral(", "))
            + QStringLiteral(" where ID = :ID"));
    binden(s, neu);
    s.execute();
    e = neu;
}

bool CalendarStore::remove(int id) const
{
    // byId applies the privacy condition, so a row the user may not see also gives false and
    // stays.
    const auto e = byId(id);
    if (!e || e->isDocument())
        return false;
    fb::Statement s(conn_, &tra_);
    if (e->eventType == EventType::Pattern) {
        s.setSql(QStringLiteral("delete from MOV_CALENDARITEMS where PARENTID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
    }
    fb::Statement d(conn_, &tra_);
    d.setSql(QStringLiteral("delete from MOV_CALENDARITEMS where ID = :ID"));
    d.paramByName(QStringLiteral("ID")).setInteger(id);
    d.execute();
    return true;
}

Entry CalendarStore::changeOccurrence(const Entry& pattern, int index, Entry changed) const
{
    return replaceOccurrence(pattern, index, std::move(changed), EventType::ChangedOccurrence);
}

// The pattern must be a stored row, since its id becomes PARENTID and, with the index, is the key
// by which load finds the replacement. The delete takes changed and deleted rows alike, so an
// earlier replacement does not remain beside the new one.
Entry CalendarStore::replaceOccurrence(const Entry& pattern, int index, Entry changed, EventType type) const
{
    // a row that already stands in the occurrence's place is replaced
    fb::Statement s(conn_, &tra_);
    s.setSql(QStringLiteral("delete from MOV_CALENDARITEMS where PARENTID = :P and RECURRENCEINDEX = :I"));
    s.paramByName(QStringLiteral("P")).setInteger(pattern.id);
    s.paramByName(QStringLiteral("I")).setInteger(index);
    s.execute();
    // Id 0 makes post insert a row under a new id, even if `changed` was read from a stored one.
    changed.id = 0;
    changed.eventType = type;
    changed.parentId = pattern.id;
    changed.recurrenceIndex = index;
    changed.recurrenceInfo.clear();
    post(changed);
    return changed;
}

void CalendarStore::removeOccurrence(const Entry& pattern, int index) const
{
    // The row stored is the unchanged occurrence marked as deleted. load uses it only to leave out
    // the computed one, so the rule and the numbering of the series stay as they are. An index
    // outside the series writes nothing.
    auto o = occurrence(pattern, index);
    if (!o)
        return;
    replaceOccurrence(pattern, index, *o, EventType::DeletedOccurrence);
}

} // namespace calendar
