/*
 * Turns calendar entries into iCalendar text and reads such text back into a CalendarStore. Export
 * walks the rows and writes one VEVENT per single entry, series or changed occurrence, while
 * deleted occurrences become EXDATE lines of their series. Import first splits the text into
 * events with their raw properties, then fills an Entry from each, looks for a stored row it
 * stands for, and posts it as a change or a new row. It makes two passes, because a changed
 * occurrence can be attached only after its series has been stored and is known by UID. The
 * writing and reading halves share the UID suffix and the two X- property names, so these must
 * stay in step.
 */
#include "velmaro/calendar/uKalenderAustausch.h"

#include "platform/rtl/FileReplace.h"
#include "velmaro/calendar/uKalenderSerie.h"

#include "platform/rtl/ContentLine.h"
#include "platform/rtl/GermanFormat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <map>
#include <optional>
#include <set>

namespace calendar {

namespace {

// Written by KalenderUid and cut off again in the import to get the row id back. With another
// suffix, files exported earlier would no longer be matched by id.
const QString kUidDomain = QStringLiteral("@velmaro-kalender");
const QString kKalenderProp = QStringLiteral("X-VELMARO-CALENDAR");
const QString kFarbeProp = QStringLiteral("X-VELMARO-ITEMCOLOR");

// ---- writing

QString zeit(const QDateTime& t)
{
    // The text carries no zone, so times go out as plain wall clock time and zeitWert takes them
    // back unchanged, as it finds neither a "Z" nor a TZID.
    return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

void zeile(QByteArray& out, const QString& text)
{
    rtl::appendContentLine(out, text);
}

// An all-day value goes out as a bare date, such as "DTSTART;VALUE=DATE:20240501", a timed one as
// "DTSTART:20240501T093000".
void zeitZeile(QByteArray& out, const QString& name, const QDateTime& t, bool ganzerTag)
{
    if (ganzerTag)
        zeile(out, name + QStringLiteral(";VALUE=DATE:") + t.date().toString(QStringLiteral("yyyyMMdd")));
    else
        zeile(out, name + QLatin1Char(':') + zeit(t));
}

// Writes one VEVENT. A valid `rezidiv` marks the event as a changed occurrence and holds the start
// it had in the series; `ausgelassen` is used for a pattern alone. The UID is passed in because a
// changed occurrence carries that of its series, not one of its own.
void eintragSchreiben(QByteArray& out, const Entry& e, const QString& uid, const QDateTime& rezidiv,
    const std::vector<QDateTime>& ausgelassen)
{
    zeile(out, QStringLiteral("BEGIN:VEVENT"));
    zeile(out, QStringLiteral("UID:") + uid);
    // The stamp is the one time written in UTC, hence the added "Z". A row without an edit date
    // gets the current time.
    const QDateTime stempel = (e.editDate.isValid() ? e.editDate : QDateTime::currentDateTime()).toUTC();
    zeile(out, QStringLiteral("DTSTAMP:") + zeit(stempel) + QLatin1Char('Z'));
    if (rezidiv.isValid())
        zeitZeile(out, QStringLiteral("RECURRENCE-ID"), rezidiv, e.allDay());
    zeitZeile(out, QStringLiteral("DTSTART"), e.begin, e.allDay());
    // An entry without a valid end is written with its begin as the end.
    zeitZeile(out, QStringLiteral("DTEND"), e.end.isValid() ? e.end : e.begin, e.allDay());
    zeile(out, QStringLiteral("SUMMARY:") + rtl::contentLineText(e.label));
    if (!e.slocation.isEmpty())
        zeile(out, QStringLiteral("LOCATION:") + rtl::contentLineText(e.slocation));
    if (!e.notes.isEmpty())
        zeile(out, QStringLiteral("DESCRIPTION:") + rtl::contentLineText(e.notes));
    zeile(out, QStringLiteral("CLASS:") + (e.privat ? QStringLiteral("PRIVATE") : QStringLiteral("PUBLIC")));
    if (e.eventType == EventType::Pattern) {
        // The stored rule may or may not begin with "RRULE:". The prefix is cut here, since it is
        // put in front again below and would otherwise appear twice.
        QString regel = QString::fromUtf8(e.recurrenceInfo).trimmed();
        if (regel.startsWith(QStringLiteral("RRULE:"), Qt::CaseInsensitive))
            regel = regel.mid(6);
        // the end of a series has the value type of its start: a date for an all-day one
        if (e.allDay()) {
            // For example "UNTIL=20240531T235959Z" becomes "UNTIL=20240531". An UNTIL that is
            // already a bare date does not match and stays as it is.
            static const QRegularExpression bis(QStringLiteral("UNTIL=(\\d{8})T\\d{6}Z?"));
            regel.replace(bis, QStringLiteral("UNTIL=\\1"));
        }
        zeile(out, QStringLiteral("RRULE:") + regel);
        for (const QDateTime& t : ausgelassen)
            zeitZeile(out, QStringLiteral("EXDATE"), t, e.allDay());
    }
    // An entry without an employee number is written with the number of the common calendar, so
    // the property is present in each event.
    zeile(out, kKalenderProp + QLatin1Char(':') + QString::number(e.emplId.value_or(kCommonCalendar)));
    if (e.itemColor && *e.itemColor != kNoColor)
        zeile(out, kFarbeProp + QLatin1Char(':') + QString::number(*e.itemColor));
    if (e.remind || e.remindBefore) {
        zeile(out, QStringLiteral("BEGIN:VALARM"));
        zeile(out, QStringLiteral("ACTION:DISPLAY"));
        zeile(out, QStringLiteral("DESCRIPTION:") + rtl::contentLineText(e.label));
        // A reminder without a lead time gives "-PT0M", which the import reads as 0 minutes and so
        // still as an alarm.
        zeile(out, QStringLiteral("TRIGGER:-PT%1M").arg(e.remindBefore.value_or(0)));
        zeile(out, QStringLiteral("END:VALARM"));
    }
    zeile(out, QStringLiteral("END:VEVENT"));
}

// ---- reading

using Property = rtl::ContentLine;

// One VEVENT as read, before any value is interpreted. The properties of its VALARM are not in
// `props`; of the alarm just the lead time is kept.
struct Ereignis
{
    std::vector<Property> props;
    int alarmMinuten = -1; // minutes before the start, -1 without alarm

    // Returns the first property of that name, or nullptr. Repeated ones such as EXDATE therefore
    // need a loop over `props`. The pointer leads into `props` and holds as long as that vector is
    // not changed.
    const Property* prop(const QString& name) const
    {
        for (const Property& p : props)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    QString text(const QString& name) const
    {
        const Property* p = prop(name);
        return p ? p->value : QString();
    }
};

// a date or date-time value: UTC ("Z") and zoned times become local time
QDateTime zeitWert(const Property& p, bool* ganzerTag = nullptr)
{
    const QString v = p.value.trimmed();
    // Eight characters, as in "20240501", count as a date even when the VALUE parameter is absent.
    const bool tag = v.size() == 8 || p.param(QStringLiteral("VALUE")) == QStringLiteral("DATE");
    if (ganzerTag)
        *ganzerTag = tag;
    if (tag)
        return QDateTime(QDate::fromString(v.left(8), QStringLiteral("yyyyMMdd")), QTime(0, 0));
    // The 15 characters are the date, the "T" and the time, as in "20240501T093000"; a "Z" behind
    // them is looked at separately.
    QDateTime t = QDateTime::fromString(v.left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (v.endsWith(QLatin1Char('Z'))) {
        // setTimeZone keeps the clock reading and only says which zone it belongs to; the
        // conversion is done by toLocalTime. Without the first step the value would be taken as
        // local already.
        t.setTimeZone(QTimeZone::utc());
        t = t.toLocalTime();
    } else if (const QString tz = p.param(QStringLiteral("TZID")); !tz.isNull()) {
        const QTimeZone zone(tz.toUtf8());
        // A zone name that Qt does not know leaves the clock time of the file as local time.
        if (zone.isValid()) {
            t.setTimeZone(zone);
            t = t.toLocalTime();
        }
    }
    // Rebuilt from date and time so that the result is a plain local value whichever branch it
    // came through.
    return QDateTime(t.date(), t.time());
}

// "-PT15M", "-P1D", "-PT2H": minutes before the start
int dauerMinuten(const QString& v)
{
    // The sign is optional and each part may be absent. A trigger given as a date and time does
    // not match and yields -1, which means no alarm.
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
    const auto m = re.match(v.trimmed());
    if (!m.hasMatch())
        return -1;
    // "-P1DT2H" gives 1440 + 120 = 1560. Seconds are accepted by the pattern but not added:
    // "-PT1M30S" gives 1.
    return m.captured(1).toInt() * 7 * 24 * 60 + m.captured(2).toInt() * 24 * 60 + m.captured(3).toInt() * 60
        + m.captured(4).toInt();
}

// a DURATION value ("PT1H30M", "P1D", "P2W"): seconds, nothing for a text that is none or
// a negative duration
std::optional<qint64> dauerSekunden(const QString& v)
{
    static const QRegularExpression re(
        QStringLiteral("^\\+?P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
    const auto m = re.match(v.trimmed());
    // As all parts are optional, a bare "P" or "PT" matches the pattern too; the check of the last
    // letter turns these away. "PT1H30M" passes and gives 3600 + 1800 = 5400.
    if (!m.hasMatch() || v.trimmed().endsWith(QLatin1Char('P')) || v.trimmed().endsWith(QLatin1Char('T')))
        return std::nullopt;
    return m.captured(1).toLongLong() * 7 * 86400 + m.captured(2).toLongLong() * 86400
        + m.captured(3).toLongLong() * 3600 + m.captured(4).toLongLong() * 60 + m.captured(5).toLongLong();
}

// Goes through the lines with two states: the event being filled, and whether its alarm block is
// open. Lines outside a VEVENT, such as the calendar header or time zone definitions, are dropped.
std::vector<Ereignis> lesen(const QByteArray& text)
{
    std::vector<Ereignis> out;
    Ereignis* aktuell = nullptr;
    bool alarm = false;
    for (const QString& z : rtl::contentLinesRead(text)) {
        // A line that cannot be taken apart becomes an empty property, so one bad line does not
        // end the reading.
        const Property p = rtl::contentLineParts(z).value_or(Property {});
        if (p.name == QStringLiteral("BEGIN") && p.value.trimmed().toUpper() == QStringLiteral("VEVENT")) {
            out.emplace_back();
            // The pointer leads into `out` and is set anew after each emplace_back, since growing
            // the vector may move its elements.
            aktuell = &out.back();
        } else if (p.name == QStringLiteral("END") && p.value.trimmed().toUpper() == QStringLiteral("VEVENT")) {
            aktuell = nullptr;
        } else if (aktuell && p.name == QStringLiteral("BEGIN")
            && p.value.trimmed().toUpper() == QStringLiteral("VALARM")) {
            alarm = true;
        } else if (aktuell && p.name == QStringLiteral("END")
            && p.value.trimmed().toUpper() == QStringLiteral("VALARM")) {
            alarm = false;
        } else if (aktuell && alarm) {
            // The first trigger that can be read wins. The other alarm lines are swallowed here,
            // so that the alarm's DESCRIPTION is not taken for the notes of the event.
            if (p.name == QStringLiteral("TRIGGER") && aktuell->alarmMinuten < 0)
                aktuell->alarmMinuten = dauerMinuten(p.value);
        } else if (aktuell) {
            aktuell->props.push_back(p);
        }
    }
    return out;
}

// the index of the occurrence of a pattern that starts at `t`, -1 when none does
int occurrenceIndex(const Entry& muster, const QDateTime& t)
{
    const auto regel = parseRecurrence(muster.recurrenceInfo);
    if (!regel)
        return -1;
    // The range ends one second after `t`, so an occurrence starting exactly at `t` lies inside
    // it. For an all-day series the date alone decides.
    for (const Occurrence& o : expandRecurrence(*regel, muster.begin, QDateTime(), t.addSecs(1)))
        if (o.start == t || (muster.allDay() && o.start.date() == t.date()))
            return o.index;
    return -1;
}

// what the import writes of an event, compared to decide whether a row changes
bool gleich(const Entry& a, const Entry& b)
{
    // Optional fields are compared with their defaults filled in: a row without a calendar equals
    // one in the common calendar, and no colour equals kNoColor. Otherwise such rows would be
    // rewritten without a real change.
    return a.label == b.label && a.begin == b.begin && a.end == b.end && a.slocation == b.slocation
        && a.notes == b.notes && a.privat == b.privat
        && a.emplId.value_or(kCommonCalendar) == b.emplId.value_or(kCommonCalendar)
        && a.itemColor.value_or(kNoColor) == b.itemColor.value_or(kNoColor) && a.allDay() == b.allDay()
        && a.remindBefore.value_or(0) == b.remindBefore.value_or(0) && a.remind == b.remind
        && a.eventType == b.eventType && a.recurrenceInfo == b.recurrenceInfo;
}

} // namespace

// Row 17 gets "17@velmaro-kalender".
QString KalenderUid(int id)
{
    return QString::number(id) + kUidDomain;
}

QByteArray KalenderAlsICalendar(const std::vector<Entry>& rows)
{
    QByteArray out;
    zeile(out, QStringLiteral("BEGIN:VCALENDAR"));
    zeile(out, QStringLiteral("VERSION:2.0"));
    zeile(out, QStringLiteral("PRODID:-//Velmaro//Kalender//DE"));
    zeile(out, QStringLiteral("CALSCALE:GREGORIAN"));
    // Collected before anything is written, because a changed occurrence may come before its
    // series in `rows`. The pointers lead into `rows`.
    std::map<int, const Entry*> muster;
    for (const Entry& e : rows)
        if (e.eventType == EventType::Pattern)
            muster[e.id] = &e;
    for (const Entry& e : rows) {
        // A series whose stored rule cannot be parsed is written as a single entry, through a
        // copy, so its first date is exported and no RRULE line is.
        if (e.eventType == EventType::Single
            || (e.eventType == EventType::Pattern && !parseRecurrence(e.recurrenceInfo))) {
            Entry einzeln = e;
            einzeln.eventType = EventType::Single;
            eintragSchreiben(out, einzeln, KalenderUid(e.id), {}, {});
        } else if (e.eventType == EventType::Pattern) {
            // A deleted occurrence is stored as an index into its series; EXDATE needs the start
            // time, so it is computed from the pattern.
            std::vector<QDateTime> ausgelassen;
            for (const Entry& x : rows)
                if (x.eventType == EventType::DeletedOccurrence && x.parentId == e.id)
                    if (auto o = CalendarStore::occurrence(e, x.recurrenceIndex))
                        ausgelassen.push_back(o->begin);
            eintragSchreiben(out, e, KalenderUid(e.id), {}, ausgelassen);
        } else if (e.eventType == EventType::ChangedOccurrence) {
            // A changed occurrence whose series is not among the rows is left out, as there is no
            // UID to tie it to.
            const auto m = muster.find(e.parentId.value_or(0));
            if (m == muster.end())
                continue;
            // RECURRENCE-ID takes the start computed from the series, not the entry's own. For a
            // daily 09:00 series with one date moved to 14:00, it says 09:00 and DTSTART says
            // 14:00.
            if (auto o = CalendarStore::occurrence(*m->second, e.recurrenceIndex))
                eintragSchreiben(out, e, KalenderUid(m->first), o->begin, {});
        }
    }
    zeile(out, QStringLiteral("END:VCALENDAR"));
    return out;
}

bool KalenderExportieren(const std::vector<Entry>& rows, const QString& datei, QString& fehler)
{
    QString grund;
    if (!rtl::replaceFileContent(datei, KalenderAlsICalendar(rows), &grund)) {
        fehler = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(datei, grund);
        return false;
    }
    return true;
}

int KalenderImportieren(CalendarStore& store, const QString& datei, QString& fehler, ImportErgebnis* ergebnis)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        fehler = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(datei, f.errorString());
        return -1;
    }
    return KalenderImportierenText(store, f.readAll(), fehler, ergebnis);
}

// Returns the number of new and changed rows, 0 when the file brings nothing new, and -1 with
// `fehler` set on failure. `ergebnis` may be null and is filled on success alone.
int KalenderImportierenText(CalendarStore& store, const QByteArray& text, QString& fehler, ImportErgebnis* ergebnis)
{
    if (!text.contains("BEGIN:VCALENDAR")) {
        fehler = QStringLiteral("Die Datei ist keine iCalendar-Datei.");
        return -1;
    }
    const std::vector<Ereignis> ereignisse = lesen(text);
    ImportErgebnis erg;
    // Read once, before the first write: the matching below compares with the state before the
    // import, not with rows written during it.
    std::vector<Entry> vorhanden = store.all();
    // the calendars the user may write into; any other one becomes the calendar of every user
    std::vector<int> kalender;
    for (const auto& r : store.resources(true))
        kalender.push_back(r.id);
    // The entries of the first pass as they stand after writing, by UID; the second pass looks up
    // the series of a changed occurrence here.
    std::map<QString, Entry> nachUid;

    // Begin is read first, as a missing end is derived from it. DTEND goes before DURATION;
    // without either, an all-day event lasts one day and a timed one ends at its begin. Whole days
    // are added with addDays, so that the end stays at midnight across a clock change: 1 May with
    // "P2D" (172800 seconds) ends on 3 May.
    auto fuellen = [&](const Ereignis& ev, Entry& e) {
        bool ganzerTag = false;
        if (const Property* p = ev.prop(QStringLiteral("DTSTART")))
            e.begin = zeitWert(*p, &ganzerTag);
        const Property* dauer = ev.prop(QStringLiteral("DURATION"));
        const auto sekunden = dauer ? dauerSekunden(dauer->value) : std::nullopt;
        if (const Property* p = ev.prop(QStringLiteral("DTEND")))
            e.end = zeitWert(*p);
        else if (sekunden)
            e.end
                = ganzerTag && *sekunden % 86400 == 0 ? e.begin.addDays(*sekunden / 86400) : e.begin.addSecs(*sekunden);
        else if (ganzerTag)
            e.end = e.begin.addDays(1);
        else
            e.end = e.begin;
        e.setAllDay(ganzerTag);
        e.label = rtl::contentLineTextRead(ev.text(QStringLiteral("SUMMARY")));
        e.slocation = rtl::contentLineTextRead(ev.text(QStringLiteral("LOCATION")));
        e.notes = rtl::contentLineTextRead(ev.text(QStringLiteral("DESCRIPTION")));
        const QString klasse = ev.text(QStringLiteral("CLASS")).trimmed().toUpper();
        e.privat = klasse == QStringLiteral("PRIVATE") || klasse == QStringLiteral("CONFIDENTIAL");
        bool ok = false;
        const int k = ev.text(kKalenderProp).trimmed().toInt(&ok);
        // A missing or unreadable number, or a calendar not in the list, falls back to the common
        // calendar.
        e.emplId = ok && std::find(kalender.begin(), kalender.end(), k) != kalender.end() ? k : kCommonCalendar;
        const int farbe = ev.text(kFarbeProp).trimmed().toInt(&ok);
        e.itemColor = ok ? std::optional<int>(farbe) : std::nullopt;
        if (ev.alarmMinuten >= 0) {
            e.remindBefore = ev.alarmMinuten;
            e.remind = true;
        } else {
            e.remindBefore.reset();
            e.remind = false;
        }
        e.itemKind = 0;
    };
    // an existing row the event stands for: by UID with the same subject, else by subject,
    // times and calendar
    auto finden = [&](const QString& uid, const Entry& e) -> std::optional<Entry> {
        // The id alone is not enough, as the same number may belong to a different entry in
        // another database; the subject must agree too. The times are not compared here, so an
        // event moved in the file updates its row. Document entries and occurrences of a series
        // are never matched.
        if (uid.endsWith(kUidDomain)) {
            bool ok = false;
            const int id = uid.left(uid.size() - kUidDomain.size()).toInt(&ok);
            for (const Entry& x : vorhanden)
                if (ok && x.id == id && x.label == e.label && !x.isDocument()
                    && (x.eventType == EventType::Single || x.eventType == EventType::Pattern))
                    return x;
        }
        for (const Entry& x : vorhanden)
            if (x.label == e.label && x.begin == e.begin && x.end == e.end && !x.isDocument()
                && x.emplId.value_or(kCommonCalendar) == e.emplId.value_or(kCommonCalendar)
                && (x.eventType == EventType::Single || x.eventType == EventType::Pattern))
                return x;
        return std::nullopt;
    };
    // Starting from a copy of the old row keeps its id and the fields the import does not carry.
    // An unchanged row is neither posted nor counted. In each case `e` leaves as the row now
    // standing for the event, which the callers rely on for `nachUid` and the EXDATE handling.
    auto schreiben = [&](Entry& e, const std::optional<Entry>& alt) {
        if (alt) {
            Entry neu = *alt;
            neu.label = e.label, neu.begin = e.begin, neu.end = e.end, neu.options = e.options;
            neu.slocation = e.slocation, neu.notes = e.notes, neu.privat = e.privat, neu.emplId = e.emplId;
            neu.itemColor = e.itemColor, neu.remindBefore = e.remindBefore, neu.remind = e.remind;
            neu.eventType = e.eventType, neu.recurrenceInfo = e.recurrenceInfo;
            if (gleich(neu, *alt)) {
                e = *alt;
                return;
            }
            e = neu;
            store.post(e);
            ++erg.geaendert;
            return;
        }
        e.id = 0;
        store.post(e);
        ++erg.neu;
    };

    // an event left out: its subject and start with the reason
    std::set<QString> ausgelasseneSerien;
    auto auslassen = [&](const Entry& e, const QString& grund) {
        const QString wann = e.begin.isValid()
            ? (e.allDay() ? rtl::DateToStr(e.begin.date())
                          : rtl::FormatDateTime(e.begin, QStringLiteral("dd.MM.yyyy hh:mm")))
            : QStringLiteral("ohne Beginn");
        erg.nichtImportiert << QStringLiteral("\"%1\" (%2): %3").arg(e.label, wann, grund);
    };

    try {
        // single entries and series first, then the changed occurrences of the series
        for (const Ereignis& ev : ereignisse) {
            if (ev.prop(QStringLiteral("RECURRENCE-ID")))
                continue;
            Entry e;
            fuellen(ev, e);
            const QString uid = ev.text(QStringLiteral("UID")).trimmed();
            if (!e.begin.isValid()) {
                auslassen(e, QStringLiteral("Der Termin hat keinen gültigen Beginn."));
                continue;
            }
            if (const Property* r = ev.prop(QStringLiteral("RRULE"))) {
                const auto regel = parseRecurrence(r->value.toUtf8());
                if (!regel) {
                    // written as a single entry it would lose all its other dates
                    auslassen(e,
                        QStringLiteral("Die Wiederholungsregel \"%1\" kann dieser Kalender nicht abbilden.")
                            .arg(r->value.trimmed()));
                    // Remembered so that the second pass also leaves out the changed occurrences
                    // of this series.
                    if (!uid.isEmpty())
                        ausgelasseneSerien.insert(uid);
                    continue;
                }
                e.eventType = EventType::Pattern;
                // The rule is stored as formatRecurrence writes it, not in the spelling of the
                // file; `gleich` compares this text.
                e.recurrenceInfo = formatRecurrence(*regel);
            }
            schreiben(e, finden(uid, e));
            // Must follow the writing, because `e` may have been replaced by the stored row.
            if (!uid.isEmpty())
                nachUid[uid] = e;
            // occurrences left out of the series
            if (e.eventType != EventType::Pattern)
                continue;
            for (const Property& p : ev.props) {
                if (p.name != QStringLiteral("EXDATE"))
                    continue;
                // One EXDATE may list several dates separated by commas. Each is put into a copy
                // of the property, which keeps the VALUE and TZID parameters needed to read it.
                for (const QString& teil : p.value.split(QLatin1Char(','))) {
                    Property einzeln = p;
                    einzeln.value = teil;
                    const int index = occurrenceIndex(e, zeitWert(einzeln));
                    // A date on which the series has no occurrence is ignored.
                    if (index < 0)
                        continue;
                    // Keeps a repeated import of the same file from removing and counting the
                    // occurrence again.
                    const bool schonWeg = std::any_of(vorhanden.begin(), vorhanden.end(), [&](const Entry& x) {
                        return x.parentId == e.id && x.recurrenceIndex == index
                            && x.eventType == EventType::DeletedOccurrence;
                    });
                    if (!schonWeg) {
                        store.removeOccurrence(e, index);
                        ++erg.neu;
                    }
                }
            }
        }
        for (const Ereignis& ev : ereignisse) {
            const Property* rid = ev.prop(QStringLiteral("RECURRENCE-ID"));
            if (!rid)
                continue;
            Entry e;
            fuellen(ev, e);
            // Has to come before the lookup: a left-out series is not in `nachUid`, so its
            // occurrences would otherwise be written as entries of their own.
            if (ausgelasseneSerien.count(ev.text(QStringLiteral("UID")).trimmed())) {
                auslassen(e, QStringLiteral("Die Serie des Termins wurde nicht importiert."));
                continue;
            }
            const auto m = nachUid.find(ev.text(QStringLiteral("UID")).trimmed());
            // The occurrence is found by its original start from RECURRENCE-ID; DTSTART may
            // already hold the moved time.
            const int index = m == nachUid.end() ? -1 : occurrenceIndex(m->second, zeitWert(*rid));
            if (index < 0) {
                // an occurrence of no series known here stays an entry of its own
                schreiben(e, finden(QString(), e));
                continue;
            }
            std::optional<Entry> alt;
            for (const Entry& x : vorhanden)
                if (x.parentId == m->second.id && x.recurrenceIndex == index
                    && x.eventType == EventType::ChangedOccurrence)
                    alt = x;
            if (alt) {
                // `schreiben` copies the event type into the old row, so it has to be set here, or
                // the row would become a single entry. Its link to the series comes from `alt`.
                e.eventType = EventType::ChangedOccurrence;
                schreiben(e, alt);
            } else {
                store.changeOccurrence(m->second, index, e);
                ++erg.neu;
            }
        }
    } catch (const std::exception& ex) {
        // Rows posted before the exception are not taken back here; undoing them is up to the
        // transaction of the caller.
        fehler = QString::fromUtf8(ex.what());
        return -1;
    }
    if (ergebnis)
        *ergebnis = erg;
    return erg.neu + erg.geaendert;
}

} // namespace calendar
