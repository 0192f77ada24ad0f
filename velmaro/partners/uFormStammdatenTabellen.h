#pragma once
// The editors of the small reference tables (customer and article categories, price lists,
// machines, article properties, production steps, order categories, titles, units,
// salutations, countries): a grid edited in place with New, Delete and Close. One dialog
// class serves them all; each member's table, columns, messages and reset statements stand
// in its description. The delivery conditions have a form of their own.
#include "platform/ui/core/DialogBase.h"

#include <QString>
#include <QStringList>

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

enum class TStammdatenTabelle {
    Kundenkategorien,
    Preislisten,
    Artikelkategorien,
    Maschinen,
    ArtikelEigenschaften,
    Produktionsvorgaenge,
    Auftragsarten,
    Titel,
    Einheiten,
    Anreden,
    Laender,
};

struct TStammdatenBeschreibung;

class TFormStammdatenTabelle : public ui::DialogBase
{
    Q_OBJECT
public:
    // transaktion: the caller's transaction, or nullptr for the connection's main one
    TFormStammdatenTabelle(TStammdatenTabelle art, fb::Transaction* transaktion, QWidget* parent = nullptr);
    ~TFormStammdatenTabelle() override;

    const TStammdatenBeschreibung& Beschreibung() const { return *b_; }

    std::unique_ptr<fb::Query> IBOQueryTabelle; // the grid query
    std::unique_ptr<fb::Query> IBOQueryDoppelt; // duplicate check (price lists, properties)
    ui::DataSource* DataSourceTabelle;
    ui::DataGrid* Grid;
    ui::GridView* GridView;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionSchliessen;

    // opens the grid query and moves to the row of `id` (a missing id keeps the first row)
    void Oeffnen(int id, bool positionieren);
    // the id of the current row, 0 without one
    int AktuelleID() const;

    void ActionNeuExecute();
    void ActionLoeschenExecute();
    void ActionSchliessenExecute();
    // the work after a save: a row without name vanishes, an incomplete country warns (runs
    // from the event loop after a post of the grid, at once after a post of the editor's own)
    void NachSpeichern();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void vorSpeichern(fb::Query& q);
    void nachSpeichernVormerken(fb::Query& q);
    void enablen();
    bool zeileBeenden();
    QString name() const;

    const TStammdatenBeschreibung* b_;
    fb::Transaction* transaktion_;
    int nachSpeichernId_ = 0;
    bool nachSpeichernOffen_ = false;
    bool geschlossen_ = false;
};

// The entry routines: the first opens the editor in the connection's main transaction, the
// second in the caller's transaction. What the id and the result mean differs per member.
namespace uFormStammdatenKundenkategorien {
int Bearbeiten(int id);
}
namespace uFormStammdatenPreislisten {
// both return the id of the row current when the dialog closes (0 without rows)
int Bearbeiten(int id);
int Bearbeiten(int id, fb::Transaction& transaktion);
}
namespace uFormStammdatenArtikelkategorien {
int Bearbeiten(int id);
int Bearbeiten(int id, fb::Transaction& transaktion);
}
namespace uFormStammdatenMaschinen {
int Bearbeiten(int id);
int Bearbeiten(int id, fb::Transaction& transaktion);
}
namespace uFormStammdatenArtikelEigenschaften {
void Bearbeiten(int id);
void Bearbeiten(int id, fb::Transaction& transaktion);
}
namespace uFormStammdatenProduktionsvorgaenge {
int Bearbeiten(int id);
int Bearbeiten(int id, fb::Transaction& transaktion);
}
namespace uFormStammdatenAuftragsarten {
int Bearbeiten(int id);
}
namespace uFormStammdatenTitel {
int Bearbeiten(int id);
}
namespace uFormStammdatenEinheiten {
int Bearbeiten(int id);
}
namespace uFormStammdatenAnreden {
int Bearbeiten(int id);
}
namespace uFormStammdatenLaender {
int Bearbeiten(int id);
}
