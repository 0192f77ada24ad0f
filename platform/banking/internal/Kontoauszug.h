#pragma once
// The statement as the bank sent it: the booked MT940 data of the HIKAZ answers, read from
// AqBanking's message log of the dialog (its own import keeps no trace of what it could not
// read), and the check of that text: structure, characters, amounts, field lengths and
// whether the lines lead from the opening balance (:60F:) to the closing one (:62F:).
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <vector>

namespace banking::intern {

struct Mt940Saldo
{
    qint64 cent = 0; // signed
    QDate datum;
    QString waehrung;
};

// A :61: line and the statement it stands in.
struct Mt940Zeile
{
    QString auszug; // ":25:/:20:/:28C:" of its statement; empty when the statement names none
    int nummer = 0; // which statement of the text holds it, from 0: a repeated statement has another
    qint64 cent = 0; // signed
};

struct Mt940Pruefung
{
    QString fehler; // why the statement is malformed; empty when it is sound
    Mt940Saldo anfang; // :60F: of the first statement
    Mt940Saldo ende; // :62F: of the last statement
    int umsaetze = 0; // the :61: lines
    std::vector<Mt940Zeile> zeilen; // the :61: lines in order
    bool leer = true; // no statement at all
};

// How far each message log under the AqBanking folder reached: its size by path. AqHBCI names
// a dialog's log by the second it began, so a second dialog within that second appends to the
// first one's file.
using LogStand = QHash<QString, qint64>;
LogStand LogStandJetzt(const QString& aqbankingOrdner);

// The booked MT940 data of every HIKAZ answer written to the message logs under the AqBanking
// folder after `vorher`, in order; empty when there is none.
QByteArray HikazAusLogs(const QString& aqbankingOrdner, const LogStand& vorher);

// Checks an MT940 text of one or more statements.
Mt940Pruefung Mt940Pruefen(const QByteArray& text);

} // namespace banking::intern
