#pragma once
// "Lieferscheinerstellung": builds a delivery note from the open positions of one or more
// orders of a customer, or changes which order positions an existing note carries. The upper
// half shows the chosen order's open positions, the lower half the note's positions; the
// arrow buttons move quantities between them. Every move is written at once in the document
// transaction given; the opener commits or rolls it back.
#include "platform/ui/core/DialogBase.h"

#include <QHash>
#include <QStringList>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFormLieferscheinerstellung : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormLieferscheinerstellung(fb::Transaction& transaktion, QWidget* parent = nullptr);
    ~TFormLieferscheinerstellung() override;

    int LieferscheinID = 0;
    bool BestehenderLieferschein = false;
    bool Abgebrochen = false;

    // offers the customer's orders not completely delivered (and the order itself), shows the
    // order and the note; marks of an earlier run are cleared
    void Oeffnen(int auftragID);
    // shows the chosen order in the upper half
    void AuftragLaden(int auftragID);
    int AuftragID() const { return auftragID_; }

    void GewaehltePositionenLiefern(bool alle);
    void GewaehltePositionenRueckgaengig(bool alle);
    // quantities changed in "zu liefern" without an arrow are delivered when the dialog closes
    void UebertragBeimSchliessen();

    QComboBox* ComboAuftrag;
    QLineEdit* EditAuftragsdatum;
    QLabel* LabelLieferscheinnummer;
    QDateEdit* DateLieferdatum;
    std::unique_ptr<fb::Query> IBOQueryAuftrag;
    std::unique_ptr<fb::Query> IBOQueryLieferschein;
    ui::DataSource* DataSourceAuftrag;
    ui::DataSource* DataSourceLieferschein;
    ui::DataGrid* cxGridAuftrag;
    ui::GridView* cxGridAuftragView;
    ui::DataGrid* cxGridLieferschein;
    ui::GridView* cxGridLieferscheinView;
    QAction* ActionAlleLiefern;
    QAction* ActionEinzelnLiefern;
    QAction* ActionEinzelnHoch;
    QAction* ActionAlleHoch;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

private:
    void ActionOKExecute();
    void beidePosten();
    void freigeben();
    void artikelLaden();

    fb::Transaction& transaktion_;
    int auftragID_ = 0;
    bool inBearbeitung_ = false;
    QHash<int, QStringList> artikel_; // order position -> number, text
};
