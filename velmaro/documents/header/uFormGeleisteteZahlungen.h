#pragma once
// "Geleistete Zahlungen zur Rechnung ...": the payments recorded for one invoice, with a new
// payment and the deletion of a payment group through the receivables routines. Works in the
// document transaction it is given and commits nothing.
#include "platform/ui/core/DialogBase.h"

#include <memory>

namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormGeleisteteZahlungen : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormGeleisteteZahlungen(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormGeleisteteZahlungen() override;

    // payments proper and surcharges of :INVID, without cash discounts, commissions and fees
    std::unique_ptr<fb::Query> IBOQueryMOV_PAYMENTS;
    ui::DataSource* DataSourceMOV_PAYMENTS;
    ui::DataGrid* cxGridZahlungen;
    ui::GridView* cxGridZahlungenDBTableView1;
    QAction* ActionSchliessen;
    QAction* ActionNeu;
    QAction* ActionLoeschen;

    int RechnungID = 0;
    // the invoice's payment state, replaced by the result of each new or deleted payment
    unsigned char Zahlungsstatus = 0;

    // "Neu...": the payment dialog of receivables; closes when the invoice is paid in full
    void ActionNeuExecute();
    // "Löschen": the selected row's payment group, asking first
    void ActionLoeschenExecute();

private:
    void loeschenFreigeben();
    fb::Transaction& transaktion_;
};

// Shows the payments of the invoice and returns its payment state after the changes (the
// state passed in when nothing changed, also when an error ended the dialog early).
unsigned char GeleisteteZahlungenAnzeigen(
    int rechnungID, int rechnungsNr, unsigned char zahlungsstatus, fb::Transaction& transaktion);
