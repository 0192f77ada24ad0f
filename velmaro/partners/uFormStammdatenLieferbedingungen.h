#pragma once
// The delivery conditions: a read-only list of their names beside an edit area with the
// texts printed on quotes, order confirmations and delivery notes.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class GridView;
}

class TFormStammdatenLieferbedingungen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormStammdatenLieferbedingungen(QWidget* parent = nullptr);
    ~TFormStammdatenLieferbedingungen() override;

    std::unique_ptr<fb::Query> IBOQuerySUP_DELCONDITIONS;
    ui::DataSource* DataSourceSUP_DELCONDITIONS;
    ui::GridView* GridView;
    QLineEdit* DBEditName;
    QPlainTextEdit* DBMemoAngebot;
    QPlainTextEdit* DBMemoAuftrag;
    QPlainTextEdit* DBMemoLieferschein;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    void Oeffnen();
    void ActionNeuExecute();
    void ActionLoeschenExecute();
    // deletes the current condition and sets everything that used it back to none: 1 done,
    // 255 after an error (shown; nothing changed)
    int AktuellesLoeschen();

protected:
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void enablen();

    bool beendet_ = false;
    bool geschrieben_ = false; // a row was saved into the dialog's unit of work
};

namespace uFormStammdatenLieferbedingungen {
// Opens the editor in the connection's main transaction; returns id unchanged.
int Bearbeiten(int id);
}
