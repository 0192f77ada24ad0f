#pragma once
// The group "Nummernkreise" of "Konfiguration": start values of the customer, supplier, article
// and document number ranges, the numbering scheme and digit count of the document ranges, and
// whether debtor and creditor numbers follow customer and supplier numbers. A start value is
// proposed from the stored start and the highest number in use; one below the highest number in
// use is refused.
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"

#include <QtGlobal>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFO_KonfigurationFirmendatenDM;
namespace fb {
class Transaction;
}

// the ranges of StartwertErmitteln and StartwertPruefen
enum TNummernkreis : int {
    nkKunden = 1,
    nkLieferanten,
    nkArtikel,
    nkAngebote,
    nkAuftraege,
    nkLieferscheine,
    nkRechnungen,
    nkBestellungen,
};

// The highest number in use of a range (1 .. 8), read in `transaktion`; article numbers count
// only where they are all digits, compared as numbers. 0 for an empty range.
qint64 HoechsteNummer(fb::Transaction* transaktion, int kreis);

// one document range's controls (quotes .. purchase orders)
struct TBelegKreisFelder
{
    std::array<QRadioButton*, 4> Schema {}; // values "1" .. "4"
    QLineEdit* Startwert = nullptr;
    QSpinBox* Stellen = nullptr;
};

class TNummernkreiseSchritt : public TKonfigurationSchritt
{
public:
    // fills `seite`; `zeigen` brings the page to the front before a message
    TNummernkreiseSchritt(QWidget* seite, TFO_KonfigurationFirmendatenDM& dm, std::function<void()> zeigen);
    TNummernkreiseSchritt(TFO_KonfigurationFirmendaten01& form, TFO_KonfigurationFirmendatenDM& dm);

    bool auslesen() override;
    bool pruefen() override;
    bool speichern() override;

    // the proposal of a range: the larger of its stored start value and the highest number in
    // use + 1; sets the range's minimum (highest number in use + 1)
    int StartwertErmitteln(int kreis);
    // false (with the message, the field reset to its minimum and focused) when the range's
    // start field holds less than its minimum
    bool StartwertPruefen(int kreis);
    int Minimum(int kreis) const { return minimum_[size_t(kreis)]; }
    QLineEdit* StartFeld(int kreis) const;

    QTabWidget* Tabs = nullptr;
    QLineEdit *StartwertKundennummern = nullptr, *StartwertLieferantennummern = nullptr,
              *StartwertArtikelnummern = nullptr;
    QCheckBox *KundeGleichDebitor = nullptr, *LieferantGleichKreditor = nullptr;
    QRadioButton *ArtikelnummerAlphanumerisch = nullptr, *ArtikelnummerNumerisch = nullptr;
    std::array<TBelegKreisFelder, 5> Belege {}; // quotes, orders, delivery notes, invoices, purchase orders

private:
    void belegKreisAufbauen(int index);
    void freigeben(int index);
    bool optionSchreiben(int id, const QString& wert);
    bool belegKreisSpeichern(int index);

    TFO_KonfigurationFirmendatenDM& dm_;
    std::function<void()> zeigen_;
    std::array<int, 9> minimum_ {};
};

// fills the group "Nummernkreise" of a "Konfiguration" dialog
void NummernkreiseEinsetzen(TFO_KonfigurationFirmendaten01& form);
