#pragma once
// The read-only directory of German bank codes the program looks banks up in: the SQLite
// file "BANKCODES.sqlite" in the program folder (written by the import command from the
// Bundesbank's bank-code file, see uBankleitzahlDatei.h). Searches compare on lower case,
// also for umlauts, and never turn typed text into SQL.
#include <QString>

#include <vector>

namespace bankcodes {

struct TBankEintrag
{
    int Bankleitzahl = 0;
    QString Bankname;
    QString Ort;
    int Gruppe = 0;
};

// the directory file of the program folder
QString VerzeichnisDatei();
// true when that file exists (completion of bank details is offered only then)
bool VerzeichnisVorhanden();

class TBankleitzahlVerzeichnis
{
public:
    // reads every row of `datei` (default: the program folder's); throws std::runtime_error
    // when the file is missing or unreadable
    explicit TBankleitzahlVerzeichnis(const QString& datei = VerzeichnisDatei());

    const std::vector<TBankEintrag>& Alle() const { return eintraege_; }
    // rows whose city contains the text (any case)
    std::vector<TBankEintrag> OrtEnthaelt(const QString& text) const;
    // rows whose bank name contains the text (any case)
    std::vector<TBankEintrag> NameEnthaelt(const QString& text) const;
    // each pair of bank code and name once whose code begins with the digits of `praefix`
    std::vector<TBankEintrag> CodeBeginntMit(int praefix) const;

private:
    std::vector<TBankEintrag> eintraege_;
};

} // namespace bankcodes
