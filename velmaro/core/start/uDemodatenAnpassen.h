#pragma once
// The sample database's dates moved forward once, so that its newest invoice falls on
// today, with the document numbers that carry their date renewed.
#include <QDate>
#include <QString>

namespace fb {
class Connection;
}

namespace uDemodatenAnpassen {

// The number of a document dated `datum` with the counter `zaehler` (the last two digits
// of its old number): year, month and day (two digits each) followed by the counter.
int VorgaengeNummerieren(const QString& zaehler, const QDate& datum);

// Moves the sample data of the logged-in database when it is the sample database (number
// 0) whose option 46 is "0": every step in one transaction that also sets option 46 to 1.
// `heute` is the day the newest invoice moves to. 1 when done or nothing was to do, 0
// after a failure, which has been shown and has left the database as it was.
int DatenAnpassen(const QDate& heute = QDate::currentDate());

} // namespace uDemodatenAnpassen
