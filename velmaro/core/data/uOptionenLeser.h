#pragma once
// The option table and the few single values the members of the settings object read. The
// members see only this reader; the main data module plugs itself in as its source while it
// exists, so the members never reach the data module or the settings object themselves.
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>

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
        // every row of the option table with its value (empty when not set); may be empty
        std::function<std::map<int, QString>()> alleLesen;
        // lesen inserts the option with its default when it has no row (else it reads empty)
        std::function<bool(int id)> mitVorgabe;
        // lesen of an option that has a default and no row in the table just read: its row is
        // inserted; the rows inserted with their defaults (48 comes with 47) in eingefuegt
        std::function<QString(int id, std::map<int, QString>& eingefuegt)> lesenMitVorgabe;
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

    // the value of an option row; throws std::logic_error without a source. While a
    // TOptionenVorrat lives, the rows come from one read of the whole table.
    QString Option(int id) const;
    // while a TOptionenVorrat lives, every row of the option table as it stands (read when
    // first needed); else null. Nothing is inserted for a missing option.
    const std::map<int, QString>* Vorrat() const;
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
    friend class TOptionenVorrat;
    const Quelle& quelle() const;
    Quelle quelle_;
    // the rows of the whole table while a TOptionenVorrat lives (read at the first option
    // needed, again after a write counted in OptionenGeschrieben)
    int vorratTiefe_ = 0;
    mutable std::optional<std::map<int, QString>> vorrat_;
    mutable unsigned vorratStand_ = 0;
};

// For its lifetime the options come from one read of the option table instead of one
// statement each (a routine that reads many of them at once, such as the settings object's
// load). An option without a row reads empty, or, where it has a default, is read and
// inserted as without a store, and the store takes the rows inserted; any other option
// written meanwhile through the main data module makes the table read again.
class TOptionenVorrat
{
public:
    explicit TOptionenVorrat(TOptionenLeser& leser);
    TOptionenVorrat();
    ~TOptionenVorrat();
    TOptionenVorrat(const TOptionenVorrat&) = delete;
    TOptionenVorrat& operator=(const TOptionenVorrat&) = delete;

private:
    TOptionenLeser& leser_;
};

// the one reader of the program
TOptionenLeser& OptionenLeser();
