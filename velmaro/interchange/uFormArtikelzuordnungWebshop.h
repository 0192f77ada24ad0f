#pragma once
// The article picker of the web-shop settings: the active articles of the kinds a document
// line can take, with their category and description.
#include "platform/ui/core/DialogBase.h"

#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;

namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class GradientPanel;
class DataSource;
class GridView;
} // namespace ui

// Opens the article form for a new article (started with the text "-1"); its id, -1000 when
// it was cancelled. Filled by the article form when it is linked in; empty: the picker offers
// no new article.
std::function<int(const QString& start)>& ArtikelFormularDienst();

class TFormArtikelzuordnungWebshop : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelzuordnungWebshop(QWidget* parent = nullptr);
    ~TFormArtikelzuordnungWebshop() override;

    // opens the list (archive display setting of the main window) and moves to artId (> 0)
    void Oeffnen(int artId);
    // the current row's ID, -1 below 1 or without a row
    int GewaehlteId() const;

    std::unique_ptr<fb::Transaction> IB_TransactionArtikel;
    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES;
    ui::DataSource* DataSourceBAS_ARTICLES;
    ui::DataGrid* cxGrid1;
    ui::GridView* cxGrid1DBTableView1;
    QCheckBox* CheckBoxEinzeilig;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;
    QAction* ActionNeuerArtikel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void zeilenGeaendert();
    void neuerArtikel();
    QHash<int, QString> kategorien_;
};

// AuswahlAnzeigen: the id of the chosen article, -1 when cancelled or no valid row was chosen
int AuswahlAnzeigen(int artId);
