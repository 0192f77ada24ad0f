#pragma once
// The intro and closing texts of the open document ("Einleitungstext", "Schlußtext") with
// their variable menu, the condition editor and the replacement of both texts by a stored
// text module, and the text-module picker.
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class DataGrid;
class DataSource;
class FieldLink;
class GridView;
} // namespace ui

class TFormRechnungBearbeitenText : public ui::DialogBase
{
    Q_OBJECT
public:
    // schlusstext: the closing text (TEXT2), else the intro text (TEXT1) of the engine's
    // current header
    explicit TFormRechnungBearbeitenText(bool schlusstext, QWidget* parent = nullptr);

    // the explanation above the text by the kind of the open document
    static QString Erklaerung(bool schlusstext, int vorgangsart);

    // inserts the text at the caret (replacing a selection), the header put into edit
    void TextEinfuegen(const QString& text);
    // "Bedingung einfügen...": the condition editor's text at the caret
    void BedingungEinfuegen();
    // "Anderen Textbaustein verwenden...": both texts replaced by a module and posted
    void AnderenTextbausteinVerwenden();

    QLabel* LabelErklaerung;
    QPlainTextEdit* DBMemoText;
    QLabel* LinkTextbaustein;
    QPushButton* ButtonVariable;
    QMenu* MenuVariablen;
    QPushButton* ButtonBedingung;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

private:
    ui::DataSource* quelle_ = nullptr;
    ui::FieldLink* link_ = nullptr;
};

// The text dialogs of the engine's current header: 1 confirmed (the header posted), 0
// cancelled (pending header changes cancelled), 255 after an error.
signed char RechungsEinleitungstextBearbeiten();
signed char RechungsSchlusstextBearbeiten();

class TFormTextbausteineAuswahl : public ui::DialogBase
{
    Q_OBJECT
public:
    // art: 1 quotes, 2 orders, 3 delivery notes, 4 invoices, 6 letters, 7 purchase orders
    explicit TFormTextbausteineAuswahl(int art, QWidget* parent = nullptr);
    ~TFormTextbausteineAuswahl() override;

    int Ergebnis = -1000;

    std::unique_ptr<fb::Transaction> Transaktion;
    std::unique_ptr<fb::Query> IBOQuerySYS_TEXTMODULES;
    ui::DataSource* DataSourceTextbausteine;
    ui::DataGrid* cxGrid;
    ui::GridView* cxGridView;
    QLabel* LabelAnfang;
    QLabel* LabelEnde;
    QPlainTextEdit* MemoAnfang;
    QPlainTextEdit* MemoEnde;
    QTextEdit* RichEnde;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;

private:
    void vorschau();
    bool brief_;
};

// The picker: the id of the chosen text module, -1000 when cancelled (0 when there was
// none to choose).
int Auswahl_Anzeigen(int art);
