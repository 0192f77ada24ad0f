#pragma once
// The run window of the banking engine: a small borderless window that owns the engine for
// one statement or payment run and lists its progress lines, with the ten-dot animation.
// It is not modal; while the engine works, its progress lines keep the window painted.
#include "platform/banking/Engine.h"
#include "platform/banking/Protocol.h"
#include "velmaro/banking/online/uFO_Statusanzeige03.h"
#include "velmaro/banking/online/uPaydrelTresor.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>

class QLabel;
class QListWidget;

namespace banking {

class TFO_PaydrelStatusAnzeige01 : public TRahmenFenster
{
    Q_OBJECT
public:
    explicit TFO_PaydrelStatusAnzeige01(QWidget* parent = nullptr);
    ~TFO_PaydrelStatusAnzeige01() override;

    QLabel* LabelAktion;
    QListWidget* ListBoxLog;
    TPunktAnimation* Animation;

    void Protokoll(const QString& zeile);
    QStringList ProtokollZeilen() const;

    // the engine of the running call (created by the window)
    std::unique_ptr<Engine> Paydrel;
    QString BLZ;
    QString Kontonummer;
    QString ZugangsArt;
};

// The start of a statement request: today minus the days back, unless the given start (its
// date part) is on or after that day.
QDate UmsatzStartDatum(const QDate& start, int maxTageZurueck, const QDate& heute = QDate::currentDate());

namespace uFO_PaydrelStatusAnzeige01 {

// The statement of an account from the start date to today. 1 with the statement in
// `umsaetze`, 0 cancelled in the engine, 255 failed (`fehler` then holds the engine's text).
std::uint8_t UmsaetzeHolen(const QString& BLZ, const QString& Kontonummer, const QString& ZugangsArt,
    const QDate& StartDatum, int MaxTageZurueck, TUmsaetze& umsaetze, QString& fehler,
    const TTresorEintrag* eintrag = nullptr);
// Sends a batch of transfers or direct debits: 1 sent, 255 failed (a cancel counts as failed).
std::uint8_t StatusAnzeigeZahlungenSenden(const QString& BLZ, const QString& Kontonummer, const QString& ZugangsArt,
    QString& fehler, const TZahlungen& zahlungen, const TTresorEintrag* eintrag = nullptr);

// the window of the running call (nullptr between runs)
TFO_PaydrelStatusAnzeige01* Fenster();

} // namespace uFO_PaydrelStatusAnzeige01

} // namespace banking
