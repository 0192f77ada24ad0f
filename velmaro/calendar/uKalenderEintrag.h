#pragma once
// Calendar entries: the rows of MOV_CALENDARITEMS as values, the rule applied to every
// row written, the label colours, and the store that loads a date range (with the
// occurrences of series) and writes entries, series and changed occurrences.
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace fb {
class Connection;
class Transaction;
} // namespace fb

namespace calendar {

// EMPLID of the calendar every user sees
constexpr int kCommonCalendar = -1000;
// ITEMCOLOR of an entry without label colour
constexpr int kNoColor = 0x20000000;

enum class EntryKind : short {
    General = 0,
    Quote = 1,
    Order = 2,
    DeliveryNote = 3,
    Invoice = 4,
    Letter = 7,
    PurchaseOrder = 8,
};

// EVENTTYPE: the role of a row within a series
enum class EventType : int {
    Single = 0,
    Pattern = 1,
    Occurrence = 2, // computed from the pattern, never stored
    DeletedOccurrence = 3, // an occurrence removed from its series
    ChangedOccurrence = 4,
};

// OPTIONS bits
constexpr int kOptionAllDay = 1;
constexpr int kOptionEnabled = 2;

struct Entry
{
    int id = 0; // 0 = not stored yet
    int location = 0;
    std::optional<int> custId, supplierId, emplId;
    QDateTime begin, end;
    std::optional<int> remindBefore; // minutes
    bool remind = false;
    QDateTime remindTimestamp;
    QString label, notes;
    std::optional<int> itemColor;
    std::optional<int> itemKind;
    std::optional<int> letterId, orderId, delId, invId, purchaseId, payId, parentId;
    EventType eventType = EventType::Single;
    int options = 0;
    int recurrenceIndex = -1;
    QByteArray recurrenceInfo;
    int sstate = 0;
    QString slocation;
    std::optional<int> sreminder;
    bool privat = false;
    std::optional<int> editUser;
    QDateTime editDate;

    bool allDay() const { return options & kOptionAllDay; }
    void setAllDay(bool on) { options = on ? (options | kOptionAllDay) : (options & ~kOptionAllDay); }
    // entries of documents are opened, never moved or deleted, from the calendar
    bool isDocument() const { return itemKind.value_or(0) > 0; }
    bool isSeries() const { return eventType != EventType::Single; }
    int durationSeconds() const { return begin.isValid() && end.isValid() ? int(begin.secsTo(end)) : 0; }
};

// The rule applied to every row posted: location, reminder moment, editor, default
// calendar, links below 1 dropped, kind 0 for none, state 0.
void applyPostRule(Entry& e, int location, int userId, const QDateTime& now);

// A label of the entry editor: the stored colour and its caption
struct Label
{
    int itemColor;
    QString caption;
};
// the eleven labels: "Keine" and the captions of options 100..109 (the global settings)
std::vector<Label> labels();
// index of the label of a stored colour, -1 for a colour of no label
int labelIndex(std::optional<int> itemColor);

// a stored colour number (ui::toQColor: red in the low byte, a system colour from the
// palette) as a colour; invalid for kNoColor and for no value
QColor colorFromColorref(std::optional<int> value);
int colorrefFromColor(const QColor& c); // kNoColor for an invalid colour

// The rows of MOV_CALENDARITEMS through one transaction of the caller. Private entries
// of other users are never read.
class CalendarStore
{
public:
    // userId: the logged-in user; otherCalendars: the right to see other users' calendars
    CalendarStore(fb::Connection& connection, fb::Transaction& transaction, int userId, bool otherCalendars);
    fb::Transaction& transaction() const { return tra_; }

    // one row by id; nothing when it does not exist or is not visible to the user
    std::optional<Entry> byId(int id) const;
    // every row the user may see (single entries, patterns, changed and removed occurrences)
    std::vector<Entry> all() const;
    // the entries shown between from and to: single entries, changed occurrences and the
    // occurrences of the series in place of which no changed or deleted row is stored
    std::vector<Entry> load(const QDateTime& from, const QDateTime& to) const;
    // the calendar owners offered: employees not hidden and the common calendar, filtered
    // to the user's own and the common calendar without the right
    struct Resource
    {
        int id;
        QString name;
    };
    std::vector<Resource> resources(bool filtered) const;

    // inserts (id 0, the new id is set) or updates the row after the post rule
    void post(Entry& e) const;
    // deletes an entry; a series pattern with its changed and deleted occurrences.
    // Document entries are refused (false).
    bool remove(int id) const;
    // writes one occurrence of a series changed; the row that stands in its place
    Entry changeOccurrence(const Entry& pattern, int index, Entry changed) const;
    // removes one occurrence from its series
    void removeOccurrence(const Entry& pattern, int index) const;
    // the occurrence `index` of a pattern as the calendar shows it without change
    static std::optional<Entry> occurrence(const Entry& pattern, int index);

private:
    Entry replaceOccurrence(const Entry& pattern, int index, Entry changed, EventType type) const;
    std::vector<Entry> select(const QString& where, const std::vector<std::pair<QString, QVariant>>& params) const;

    fb::Connection& conn_;
    fb::Transaction& tra_;
    int user_;
    bool others_;
};

} // namespace calendar
