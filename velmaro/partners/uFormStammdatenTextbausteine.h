#pragma once
// The text modules of the documents on eight pages, one per kind (TTextbausteinArt): names,
// introduction and closing texts, dunning subjects, letter templates with their body and the
// address formats with a sample preview. Each kind keeps one default module per language.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolBar;
class QWidget;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class GridView;
class MenuButton;
class PageControl;
}

namespace uFormStammdatenTextbausteine {
// TTextbausteinArt: the kind of a text module (SYS_TEXTMODULES.KIND)
enum TTextbausteinArt : int {
    tbAngebot = 1,
    tbAuftrag = 2,
    tbLieferschein = 3,
    tbRechnung = 4,
    tbMahnung = 5,
    tbBrief = 6,
    tbAnschrift = 7,
    tbBestellung = 8,
};
}

// Services of the document screens the editor calls
struct TTextbausteinDienste
{
    // the condition dialog: the block text to insert, "" or "-1" when cancelled.
    // Empty: "Bedingung einfügen..." stays disabled.
    std::function<QString()> TextFunktionNeu;
};
TTextbausteinDienste& TextbausteinDienste();

class TFormStammdatenTextbausteine : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormStammdatenTextbausteine(QWidget* parent = nullptr);
    ~TFormStammdatenTextbausteine() override;

    std::unique_ptr<fb::Query> IBOQuerySYS_TEXTMODULES;
    ui::DataSource* DataSourceSYS_TEXTMODULES;
    ui::PageControl* PageControlMain;
    ui::GridView* GridView[8];
    QLineEdit* DBEditName[8];
    QCheckBox* DBCheckBoxStandard[8]; // nullptr on the dunning page
    QPlainTextEdit* DBMemoEinleitung[8]; // kinds 1 to 5 and 8
    QPlainTextEdit* DBMemoSchluss[8];
    QLineEdit* DBEditBetreffMahnung;
    QLineEdit* DBEditBetreffBrief;
    QTextEdit* DBRichEditBrieftext; // the letter body, stored as RTF
    QToolBar* ToolBarBrieftext; // bold, italic, underline, alignment and lists of the body
    QToolBar* ToolBarSchrift; // font, size and colour of the body's text
    QFontComboBox* FontComboBrieftext;
    QComboBox* ComboBoxGroesse; // point sizes; a typed size is taken as well
    QPlainTextEdit* DBMemoVorlage; // the address template
    ui::PageControl* PageControlAnschrift; // "Bearbeitung", "Muster"
    QPlainTextEdit* MemoMusterFirma;
    QPlainTextEdit* MemoMusterPrivat;
    // "Variable einfügen..." and "Bedingung einfügen..." beside each text field, shown while it has the focus
    struct Knopfpaar
    {
        QWidget* feld;
        ui::MenuButton* variable;
        QPushButton* bedingung;
    };
    std::vector<Knopfpaar> Knopfpaare;
    QAction* ActionNeu;
    QAction* ActionLoeschen;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // shows the page of kind art (the quote page for 0 or less) and opens its rows
    void Oeffnen(int art);
    int AktuelleArt() const;
    // changes to the page of kind art as the user would (false when refused)
    bool ArtZeigen(int art);

    void ActionNeuExecute();
    void ActionLoeschenExecute();
    void MenuVarEinfuegenClick(const QString& text);
    void RzBitBtnBedingungClick();
    void MusterZeigen();
    void Enablen();
    // the work after a save: the rows are read again in their name order
    void NachSpeichern();

protected:
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* seiteAnlegen(int art);
    void vorSpeichern(fb::Query& q);
    void nachSpeichernVormerken(fb::Query& q);
    void zeileZeigen();
    // the tool bar of the letter body
    QToolBar* briefWerkzeuge(QWidget* parent, QTextEdit* edit);
    QToolBar* schriftWerkzeuge(QWidget* parent, QTextEdit* edit);
    void briefSchreiben();
    bool seiteVerlassen(int art);
    void zielSetzen(QWidget* feld);
    bool speichern();

    QWidget* ziel_ = nullptr; // the text field that placeholders go into
    bool briefGeaendert_ = false;
    bool briefZeigen_ = false;
    bool nachSpeichernOffen_ = false;
    bool beendet_ = false;
    bool geschrieben_ = false; // a row was saved into the dialog's unit of work
    bool abbrechen_ = false;
    int standardId_ = 0; // saved as default: the other defaults of its kind are cleared
};

namespace uFormStammdatenTextbausteine {
// Opens the editor on the page of the given kind (1 to 8; 0 or less: quotes); returns the kind.
int Bearbeiten(int art);
}
