#pragma once
// The article picker of the document line editors ("Artikelauswahl..."): the user ticks any
// number of articles and takes them over in one step. The ticks are kept in the dialog, so
// that no article row is written or locked by ticking.
#include "platform/memtable/MemTable.h"
#include "platform/ui/core/DialogBase.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

// an article chosen in the picker
struct TArtikel
{
    int ID = 0;
    QString ARTNO;
    QString DESCRIPTION;
    int VATCODE = 0;
};

class TFormArtikelAuswahlFuerVorgaenge : public ui::DialogBase
{
    Q_OBJECT
public:
    // modus 0: sales documents, 1: purchase orders
    TFormArtikelAuswahlFuerVorgaenge(int modus, QWidget* parent = nullptr);
    ~TFormArtikelAuswahlFuerVorgaenge() override;

    // reads the articles of the mode into the list (ticks are kept by article)
    void ListeLesen();

    fb::Query* IBOQueryBAS_ARTICLES;
    memtable::Table Artikel; // the list with the ticks (TMPSELECT)
    ui::DataSource* DataSourceArtikel;
    ui::DataGrid* cxGridArtikel;
    ui::GridView* cxGridArtikelDBTableView1;
    QCheckBox* CheckBoxAnsichtEinzeilig;
    QAction *ActionUebernehmen, *ActionAbbrechen, *ActionNeuerArtikel;

    void ActionUebernehmenExecute();
    void ActionAbbrechenExecute();
    void ActionNeuerArtikelExecute();

    // ticks or unticks the current article
    void HakenUmschalten();
    int Ergebnis() const { return ergebnis_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int modus_;
    int ergebnis_ = 0;
};

namespace uFormArtikelAuswahlFuerVorgaenge {
// shows the picker: 1 when articles were taken over (the result list of the mode holds them in
// article-number order), 0 otherwise
int AuswahlAnzeigen(int modus);
// the articles the last take-over of mode 0 (sales documents) and mode 1 (purchase orders) chose
const QList<TArtikel>& ArtikellisteVerkauf();
const QList<TArtikel>& ArtikellisteEinkauf();
// "Neuen Artikel anlegen...": the article form for a new article in the document transaction
// ("-1" as number: a number is proposed); the new article's id, -1000 when nothing was saved.
// Filled by the article screens; empty: the command is not offered.
std::function<int(fb::Transaction& transaktion, const QString& artikelnummer)>& ArtikelNeu();
} // namespace uFormArtikelAuswahlFuerVorgaenge
