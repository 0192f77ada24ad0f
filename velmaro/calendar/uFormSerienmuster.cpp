/*
 * Edits the recurrence rule of a series: how often it repeats, on which days and when it ends. The
 * constructor builds the controls and fills them from the given rule or from a default derived
 * from the start date. recurrence() goes the other way and builds a new rule from the controls.
 * Both directions number weekdays from 1 for Monday, as QDate::dayOfWeek() does, and use -1 as the
 * ordinal for "letzten". The start date stays in start_ because the month of a yearly rule comes
 * from it.
 */
#include "velmaro/calendar/uFormSerienmuster.h"

#include "velmaro/calendar/uKalenderDialog.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace calendar {

namespace {
// Monday has to stay first: index + 1 is stored as the weekday, so "Mittwoch" at index 2 becomes
// 3.
const char* const kTagNamen[] = { "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag" };
const char* const kOrdinale[] = { "ersten", "zweiten", "dritten", "vierten", "fünften", "letzten" };
} // namespace

TFormSerienmuster::TFormSerienmuster(const std::optional<Recurrence>& rule, const QDate& start, QWidget* parent)
    : ui::DialogBase(parent)
    , start_(start)
{
    setObjectName(QStringLiteral("FormSerienmuster"));
    setWindowTitle(QStringLiteral("Terminserie"));
    auto* spalte = new QVBoxLayout(clientArea());

    auto* muster = new QGroupBox(QStringLiteral("Serienmuster"), clientArea());
    auto* m = new QGridLayout(muster);
    rbTaeglich = new QRadioButton(QStringLiteral("Täglich"), muster);
    rbWoechentlich = new QRadioButton(QStringLiteral("Wöchentlich"), muster);
    rbMonatlich = new QRadioButton(QStringLiteral("Monatlich"), muster);
    rbJaehrlich = new QRadioButton(QStringLiteral("Jährlich"), muster);
    int zeile = 0;
    for (QRadioButton* r : { rbTaeglich, rbWoechentlich, rbMonatlich, rbJaehrlich })
        m->addWidget(r, zeile++, 0);
    auto* jede = new QHBoxLayout;
    seInterval = new QSpinBox(muster);
    seInterval->setRange(1, 999);
    jede->addWidget(new QLabel(QStringLiteral("Jede(n)")));
    jede->addWidget(seInterval);
    jede->addWidget(new QLabel(QStringLiteral(". Wiederholung")));
    jede->addStretch(1);
    m->addLayout(jede, 0, 1);
    tage_ = new QWidget(muster);
    auto* t = new QGridLayout(tage_);
    t->setContentsMargins(0, 0, 0, 0);
    // Four days fit in a row: Donnerstag (3) lands in row 0, column 3, and Freitag (4) starts row
    // 1.
    for (int i = 0; i < 7; ++i) {
        cbTage[i] = new QCheckBox(QString::fromUtf8(kTagNamen[i]), tage_);
        t->addWidget(cbTage[i], i / 4, i % 4);
    }
    m->addWidget(tage_, 1, 1, 1, 1);
    // A parent of its own makes the two day choices a separate exclusive group. Directly in the
    // group box, choosing "Am" would uncheck the frequency.
    monat_ = new QWidget(muster);
    auto* mo = new QGridLayout(monat_);
    mo->setContentsMargins(0, 0, 0, 0);
    rbMonatstag = new QRadioButton(QStringLiteral("Am %1. Tag").arg(start.day()), monat_);
    rbWochentag = new QRadioButton(QStringLiteral("Am"), monat_);
    cbOrdinal = new QComboBox(monat_);
    // The item data carries the ordinal, 1 to 5, and -1 for the last entry, so the rule does not
    // depend on the list position.
    for (int i = 0; i < 6; ++i)
        cbOrdinal->addItem(QString::fromUtf8(kOrdinale[i]), i < 5 ? i + 1 : -1);
    cbWochentag = new QComboBox(monat_);
    for (int i = 0; i < 7; ++i)
        cbWochentag->addItem(QString::fromUtf8(kTagNamen[i]), i + 1);
    mo->addWidget(rbMonatstag, 0, 0, 1, 3);
    mo->addWidget(rbWochentag, 1, 0);
    mo->addWidget(cbOrdinal, 1, 1);
    mo->addWidget(cbWochentag, 1, 2);
    m->addWidget(monat_, 2, 1, 2, 1);
    spalte->addWidget(muster);

    auto* dauer = new QGroupBox(QStringLiteral("Seriendauer"), clientArea());
    auto* d = new QGridLayout(dauer);
    rbKeinEnde = new QRadioButton(QStringLiteral("Kein Enddatum"), dauer);
    rbEndetNach = new QRadioButton(QStringLiteral("Endet nach:"), dauer);
    rbEndetAm = new QRadioButton(QStringLiteral("Endet am:"), dauer);
    seAnzahl = new QSpinBox(dauer);
    seAnzahl->setRange(1, 9999);
    seAnzahl->setSuffix(QStringLiteral(" Terminen"));
    deEndetAm = new QDateEdit(dauer);
    deEndetAm->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    deEndetAm->setCalendarPopup(true);
    d->addWidget(rbKeinEnde, 0, 0);
    d->addWidget(rbEndetNach, 1, 0);
    d->addWidget(seAnzahl, 1, 1);
    d->addWidget(rbEndetAm, 2, 0);
    d->addWidget(deEndetAm, 2, 1);
    spalte->addWidget(dauer);

    // the rule shown: the stored one, else weekly on the start's day ending after 10
    Recurrence r;
    if (rule) {
        r = *rule;
    } else {
        r.frequency = Recurrence::Frequency::Weekly;
        r.weekdays = { start.dayOfWeek() };
        r.count = 10;
    }
    QRadioButton* frequenzen[] = { rbTaeglich, rbWoechentlich, rbMonatlich, rbJaehrlich };
    // The enumerator's value is the index, so the array must keep the order of
    // Recurrence::Frequency.
    frequenzen[int(r.frequency)]->setChecked(true);
    seInterval->setValue(r.interval);
    // Days are ticked for a weekly rule only, because a monthly or yearly rule uses weekdays for
    // the day that belongs to its ordinal.
    for (int i = 0; i < 7; ++i)
        cbTage[i]->setChecked(r.frequency == Recurrence::Frequency::Weekly
            && std::find(r.weekdays.begin(), r.weekdays.end(), i + 1) != r.weekdays.end());
    const bool nachWochentag = r.weekdayOrdinal != 0 && !r.weekdays.empty();
    rbWochentag->setChecked(nachWochentag);
    rbMonatstag->setChecked(!nachWochentag);
    // Without a weekday rule the boxes propose the start date's own position in its month: day 17
    // gives (17 - 1) / 7 + 1 = 3, "dritten".
    cbOrdinal->setCurrentIndex(
        cbOrdinal->findData(nachWochentag ? r.weekdayOrdinal : std::min((start.day() - 1) / 7 + 1, 5)));
    cbWochentag->setCurrentIndex((nachWochentag ? r.weekdays.front() : start.dayOfWeek()) - 1);
    // Both end fields get a usable value even when the rule does not use them: a count of 0 means
    // no count and shows 10, a missing end date shows three months after the start. If a rule has
    // both, the count decides which button is checked.
    seAnzahl->setValue(r.count ? r.count : 10);
    deEndetAm->setDate(r.until.isValid() ? r.until : start.addMonths(3));
    (r.count ? rbEndetNach : r.until.isValid() ? rbEndetAm : rbKeinEnde)->setChecked(true);
    for (QRadioButton* f : frequenzen)
        connect(f, &QRadioButton::toggled, this, [this] { frequencyChanged(); });
    // The buttons were set before the signals were connected, so the first show and hide has to be
    // triggered here.
    frequencyChanged();

    okAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
}

// Hiding leaves the values in place, so switching the frequency back and forth loses no input.
// recurrence() skips the controls that do not belong to the chosen frequency.
void TFormSerienmuster::frequencyChanged()
{
    tage_->setVisible(rbWoechentlich->isChecked());
    monat_->setVisible(rbMonatlich->isChecked() || rbJaehrlich->isChecked());
}

Recurrence TFormSerienmuster::recurrence() const
{
    Recurrence r;
    r.frequency = rbTaeglich->isChecked() ? Recurrence::Frequency::Daily
        : rbWoechentlich->isChecked()     ? Recurrence::Frequency::Weekly
        : rbMonatlich->isChecked()        ? Recurrence::Frequency::Monthly
                                          : Recurrence::Frequency::Yearly;
    r.interval = seInterval->value();
    // Weekly rules collect every ticked day, in ascending order from Monday. Monthly and yearly
    // rules take one weekday with its ordinal, and only when "Am" is chosen; for "Am %1. Tag" both
    // fields keep their defaults.
    if (r.frequency == Recurrence::Frequency::Weekly) {
        for (int i = 0; i < 7; ++i)
            if (cbTage[i]->isChecked())
                r.weekdays.push_back(i + 1);
    } else if (r.frequency != Recurrence::Frequency::Daily && rbWochentag->isChecked()) {
        r.weekdays = { cbWochentag->currentData().toInt() };
        r.weekdayOrdinal = cbOrdinal->currentData().toInt();
    }
    if (r.frequency == Recurrence::Frequency::Yearly)
        r.month = start_.month();
    // At most one of count and until is filled; with "Kein Enddatum" both stay at their defaults.
    if (rbEndetNach->isChecked())
        r.count = seAnzahl->value();
    else if (rbEndetAm->isChecked())
        r.until = deEndetAm->date();
    return r;
}

} // namespace calendar
