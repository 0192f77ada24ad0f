#pragma once
// The option table and the few single values the members of the settings object read. The
// members see only this reader; the main data module plugs itself in as its source while it
// exists, so the members never reach the data module or the settings object themselves.
#include <QString>
#include <QVariant>

#include <functional>

namespace fb {
class Connection;
class Transaction;
} // namespace fb

class TOptionenLeser
{
public:
    struct Quelle
    {
        std::function<QString(int id)> lesen;
        std::function<void(int id, const QString& wert)> schreiben;
        // the first column of "select ausdruck from tabelle [where bedingung]" (invalid: no row)
        std::function<QVariant(const QString& ausdruck, const QString& tabelle, const QString& bedingung,
            const QString& parameter, const QVariant& wert)>
            einzelwert;
        std::function<fb::Connection&()> verbindung;
        std::function<fb::Transaction&()> transaktion;
        // the caption of the members' messages (the program's name)
        std::function<QString()> anwendungsname;
    };

    void setQuelle(Quelle q) { quelle_ = std::move(q); }
    void quelleEntfernen() { quelle_ = {}; }
    bool hatQuelle() const { return bool(quelle_.lesen); }

    // the value of an option row; throws std::logic_error without a source
    QString Option(int id) const;
    void OptionSchreiben(int id, const QString& wert) const;
    // the first column of "select ausdruck from tabelle [where bedingung]"; 0 or empty
    // without a row. One optional parameter :NAME of the condition.
    int Ganzzahl(const QString& ausdruck, const QString& tabelle, const QString& bedingung) const;
    QString Text(const QString& ausdruck, const QString& tabelle, const QString& bedingung,
        const QString& parameter = {}, const QVariant& wert = {}) const;
    fb::Connection& Verbindung() const;
    fb::Transaction& Transaktion() const;
    QString Anwendungsname() const;

private:
    const Quelle& quelle() const;
    Quelle quelle_;
};

// the one reader of the program
TOptionenLeser& OptionenLeser();
