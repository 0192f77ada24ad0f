#pragma once
// The bank-code search over the directory of German banks: completion of a bank name from a
// bank code, of a bank code from a city or bank name, and the free search with its filter
// panel, all through the one list window; and the check of an account number against its
// bank code.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/banking/bankcodes/uBankleitzahlVerzeichnis.h"

#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace bankcodes {
class TBankListe;
}

class TFormBLZSuche : public ui::DialogBase
{
    Q_OBJECT
public:
    enum class Art {
        Ort, // city or bank-name hits: "BLZ-Suche" with the city column
        Bankleitzahl, // code hits: "Bank-Suche" without the city column
        Frei // everything: "BLZ-Suche" with the search panel
    };
    TFormBLZSuche(Art art, std::vector<bankcodes::TBankEintrag> eintraege, QWidget* parent = nullptr);
    ~TFormBLZSuche() override;

    QLabel* LabelHinweis; // the line above the list
    QTableView* GridBLZ;
    QLabel* LabelUebernehmen; // how an entry is taken
    QGroupBox* GroupBoxSuchkriterien;
    QLineEdit* EditStadt;
    QLineEdit* EditBankname;
    QLineEdit* EditBLZ;
    QComboBox* ComboBoxInstitutsgruppe;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;

    // the entry under the list's cursor (nullptr when the list is empty)
    const bankcodes::TBankEintrag* Aktuell() const;
    // rows the list shows at the moment
    int Zeilen() const;

    void ActionUebernehmenExecute();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void filtern(std::function<bool(const bankcodes::TBankEintrag&)> bedingung);
    void suchfelderLeeren();
    int gruppe() const; // -1 for "(alle)"

    bankcodes::TBankListe* liste_;
    bool leeren_ = false; // the fields are being cleared by the program
};

namespace uFormBLZSuche {

// Looks a bank up: a city (substring, any case), a bank name (the same) or a bank code (its
// leading digits), or, with all three empty, the free search. A single hit is taken without
// the list unless `immerListe`. 1 with code and name of the entry taken, 0 otherwise (the
// code and the name are then unchanged; the city is never changed). A directory that cannot
// be read is reported and gives 0.
unsigned char OrtBLZSuche(const QString& ort, int& bankleitzahl, QString& bankname, bool immerListe,
    const QString& verzeichnis = bankcodes::VerzeichnisDatei());

} // namespace uFormBLZSuche

// The check-digit test of a German account number against its bank code: 0 fine, -4 the
// account number does not fit the bank code, -1 nothing can be said (method or bank unknown).
signed char PruefeBankverbindung(int bankleitzahl, double kontonummer);
