/*
 * Passes option and single-value reads to whichever source is plugged in. Access goes through
 * quelle(), which throws while there is none; only Anwendungsname answers without a source.
 */
#include "velmaro/core/uOptionenLeser.h"

#include <stdexcept>

const TOptionenLeser::Quelle& TOptionenLeser::quelle() const
{
    // Only the lesen function decides whether a source counts as present, so a source must fill
    // the others too; calling an empty one throws std::bad_function_call.
    if (!hatQuelle())
        throw std::logic_error("options read before the main data module exists");
    return quelle_;
}

QString TOptionenLeser::Option(int id) const
{
    return quelle().lesen(id);
}

void TOptionenLeser::OptionSchreiben(int id, const QString& wert) const
{
    quelle().schreiben(id, wert);
}

int TOptionenLeser::Ganzzahl(const QString& ausdruck, const QString& tabelle, const QString& bedingung) const
{
    const QVariant v = quelle().einzelwert(ausdruck, tabelle, bedingung, {}, {});
    // An invalid value means no row and gives 0, the same as a stored 0, so callers cannot tell
    // the two apart.
    return v.isValid() ? v.toInt() : 0;
}

QString TOptionenLeser::Text(const QString& ausdruck, const QString& tabelle, const QString& bedingung,
    const QString& parameter, const QVariant& wert) const
{
    const QVariant v = quelle().einzelwert(ausdruck, tabelle, bedingung, parameter, wert);
    return v.isValid() ? v.toString() : QString();
}

fb::Connection& TOptionenLeser::Verbindung() const
{
    return quelle().verbindung();
}

fb::Transaction& TOptionenLeser::Transaktion() const
{
    return quelle().transaktion();
}

QString TOptionenLeser::Anwendungsname() const
{
    // Gives an empty name instead of throwing, so a message can still be shown without a source.
    return hatQuelle() && quelle_.anwendungsname ? quelle_.anwendungsname() : QString();
}

TOptionenLeser& OptionenLeser()
{
    static TOptionenLeser leser;
    return leser;
}
