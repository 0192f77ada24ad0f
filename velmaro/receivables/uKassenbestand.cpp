/*
 * Tests planned till movements against the stored payments of a cash book. The balance is replayed
 * in cents from a given moment, stored entries and pending ones merged by time, and its lowest
 * value decides. A second replay without the pending movements runs only when the first ends up
 * below zero. Nothing is written to the database; a refusal only shows a message.
 */
#include "velmaro/receivables/uKassenbestand.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <algorithm>
#include <limits>

qint64 KassenTiefststand(
    fb::Transaction& t, int kassenbuch, const QDateTime& von, int ohneID, QList<TKassenbewegung> dazu)
{
    std::stable_sort(dazu.begin(), dazu.end(),
        [](const TKassenbewegung& a, const TKassenbewegung& b) { return a.zeitpunkt < b.zeitpunkt; });
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral(
        "select sum(AMOUNT) from MOV_PAYMENTS where (CASHBOOKID = :KB) and (PAYDATE < :VON) and (ID <> :ID)"));
    s.paramByName(QStringLiteral("KB")).setInteger(kassenbuch);
    s.paramByName(QStringLiteral("VON")).setDateTime(von);
    s.paramByName(QStringLiteral("ID")).setInteger(ohneID);
    s.execute();
    // The sum is null when nothing was booked before von, and the till then starts at 0.
    qint64 saldo = s.hasRow() && !s.fields(0).isNull() ? rtl::Money::fromAmount(s.fields(0).asDouble()).toCents() : 0;
    qint64 tiefst = std::numeric_limits<qint64>::max();
    auto buchen = [&](qint64 cents) {
        saldo += cents;
        tiefst = std::min(tiefst, saldo);
    };
    qsizetype naechste = 0;
    fb::Cursor c(t.connection(), &t);
    c.setSql(QStringLiteral("select PAYDATE, AMOUNT from MOV_PAYMENTS where (CASHBOOKID = :KB) and (PAYDATE >= :VON) "
                            "and (ID <> :ID) order by PAYDATE, ID"));
    c.paramByName(QStringLiteral("KB")).setInteger(kassenbuch);
    c.paramByName(QStringLiteral("VON")).setDateTime(von);
    c.paramByName(QStringLiteral("ID")).setInteger(ohneID);
    for (c.open(); !c.eof(); c.next()) {
        const QDateTime zeit = c.fields(0).asDateTime();
        // Strictly earlier, so a stored entry of the same moment goes first: from 100.00, a stored
        // -30.00 and a pending -80.00 at 10:00 give 70.00, then -10.00, so -1000 cents is
        // returned.
        while (naechste < dazu.size() && dazu.at(naechste).zeitpunkt < zeit)
            buchen(dazu.at(naechste++).cents);
        buchen(c.fields(1).isNull() ? 0 : rtl::Money::fromAmount(c.fields(1).asDouble()).toCents());
    }
    c.close();
    while (naechste < dazu.size())
        buchen(dazu.at(naechste++).cents);
    return tiefst == std::numeric_limits<qint64>::max() ? saldo : tiefst;
}

bool KassenbestandReichtFuer(fb::Transaction& t, int kassenbuch, const QDateTime& zeitpunkt,
    const QList<TKassenbewegung>& bewegungen, const QString& was)
{
    const qint64 mit = KassenTiefststand(t, kassenbuch, zeitpunkt, 0, bewegungen);
    // With a stored low of -5.00, a deposit that lifts it to -3.00 passes, while an expense that
    // takes it to -7.00 is refused.
    if (mit >= 0 || mit >= KassenTiefststand(t, kassenbuch, zeitpunkt, 0, {}))
        return true;
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Kassenbestand..."),
        QStringLiteral("Der Kassenbestand reicht für %1 nicht aus: Der Saldo der Kasse fiele damit auf ").arg(was)
            + zahlungsdialoge::Betrag(rtl::Money::fromCents(mit).toDouble())
            + QStringLiteral(".\n\nEine Kasse kann nicht weniger als nichts enthalten."),
        ui::buttons(ui::Ok) });
    return false;
}
