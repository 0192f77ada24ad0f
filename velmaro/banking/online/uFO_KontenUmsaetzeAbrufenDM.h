#pragma once
// Fetching the latest statement of an own online account: the account is chosen (a window
// when there are several), the engine is asked for everything since the last stored booking
// day, and the balances and every new statement line are stored in MOV_BANKINGBALANCES and
// MOV_BANKINGPAYMENTS. The lines of the last stored day that the bank delivers again are
// recognised by their content, so none is stored twice and none is lost; a statement that one
// answer holds twice (the same account, :20: and :28C:) is stored once.
#include "platform/banking/Protocol.h"
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <cstdint>
#include <memory>

namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
}

namespace banking {

// The choice among several online accounts.
class TFO_KontenUmsaetzeAbrufen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_KontenUmsaetzeAbrufen01(fb::Query& konten, QWidget* parent = nullptr);

    fb::Query& Konten; // the accounts query; its current row is the choice
    ui::DataSource* DataSourceKonten;
    ui::DataGrid* Grid;
    ui::GridView* GridView;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
};

class TFO_KontenUmsaetzeAbrufenDM
{
public:
    // `transaktion`: the caller's, which is never committed here; nullptr: the module's own
    explicit TFO_KontenUmsaetzeAbrufenDM(fb::Transaction* transaktion);
    ~TFO_KontenUmsaetzeAbrufenDM();
    TFO_KontenUmsaetzeAbrufenDM(const TFO_KontenUmsaetzeAbrufenDM&) = delete;
    TFO_KontenUmsaetzeAbrufenDM& operator=(const TFO_KontenUmsaetzeAbrufenDM&) = delete;

    std::unique_ptr<fb::Transaction> IB_TransactionKontenUmsaetze;
    // the active own accounts processed online
    std::unique_ptr<fb::Query> IBOQueryBAS_CUSTOMERS_BANKACCOUNTS;

    fb::Transaction& Transaktion() const { return *transaktion_; }

    // The retrieval for the account the accounts query stands on: 1 when at least one line
    // was stored, else 0. Everything it writes stands or falls together.
    std::uint8_t KontenUmsaetzeAbrufen();
    // Stores the balances and the new lines of a statement for account `konto`; `tagD` is the
    // last booking day stored before (invalid: none). Answers the number of lines stored.
    int UmsaetzeSpeichern(int konto, const TUmsaetze& umsaetze, const QDate& tagD);
    // the last booking day stored for the account (invalid when it has no lines)
    QDate LetzterBuchungstag(int konto) const;

private:
    void saldoSpeichern(int konto, const TSaldo& saldo, bool anfang);
    fb::Transaction* transaktion_;
};

namespace uFO_KontenUmsaetzeAbrufenDM {

// Chooses the account and fetches its statement: 1 when at least one line was stored. With a
// transaction the caller commits; without one the module commits after a retrieval that
// stored lines and rolls back otherwise.
std::uint8_t Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_KontenUmsaetzeAbrufenDM

} // namespace banking
