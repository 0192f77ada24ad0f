#pragma once
// The editor "Einstellungen Individuelle Felder": per record kind the five user-definable
// fields with their in-use mark and name, and option 120 (quote and order values handed on
// to delivery notes and invoices).
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/grid/GridColumn.h"

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QTabWidget;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataSource;
class GridView;
} // namespace ui

// the editor's tabs in order
enum TIndivFelderSeite : int {
    ifsArtikel = 0,
    ifsKunden,
    ifsLieferanten,
    ifsBriefe,
    ifsAngebote,
    ifsLieferscheine,
    ifsRechnungen,
    ifsBestellungen,
};
inline constexpr int kIndivFelderSeiten = 8;
// the longest field name
inline constexpr int kIndivFeldnameLaenge = 20;

// The columns of one kind's user-definable fields: "Aktiv" (ticked for 1; 0 and an empty value
// show cleared) and the editable "Feldname", namensBreite wide and kIndivFeldnameLaenge long.
std::vector<ui::GridColumn> IndivFelderSpalten(int namensBreite);

class TFormEinstellungenIndividuelleFelder : public ui::DialogBase
{
    Q_OBJECT
public:
    // opens the nine queries in `transaktion` (own transaction when null) and selects `seite`
    TFormEinstellungenIndividuelleFelder(int seite, fb::Transaction* transaktion, QWidget* parent = nullptr);
    ~TFormEinstellungenIndividuelleFelder() override;

    QTabWidget* PageControl = nullptr;
    std::array<ui::GridView*, kIndivFelderSeiten> Grid {};
    QCheckBox* CheckBoxWerteUebergeben = nullptr;
    bool Geaendert() const { return geaendert_; }

    // OK: posts and commits (own transaction); cancel: rolls back
    void Uebernehmen();
    void Verwerfen();

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void gemeinsameWerteAnwenden(bool gemeinsam);
    void gemeinsameWerteSetzen(bool gemeinsam);
    QString optionWert() const;

    std::unique_ptr<fb::Transaction> IB_TransactionINDIVIDUALFIELDS;
    fb::Transaction* transaktion_ = nullptr;
    std::array<std::unique_ptr<fb::Query>, kIndivFelderSeiten> felder_;
    std::unique_ptr<fb::Query> IBOQueryOption120;
    std::array<ui::DataSource*, kIndivFelderSeiten> quellen_ {};
    bool geaendert_ = false;
    bool perKnopf_ = false;
    bool beendet_ = false;
};

// shows the editor modally on tab `seite`; works in `transaktion` or its own; true after OK
bool IndividuelleFelderBearbeiten(int seite, fb::Transaction* transaktion);
