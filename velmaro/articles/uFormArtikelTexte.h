#pragma once
// The two small dialogs of article texts: the editor of a line's description with a larger
// memo, and the picker of a placeholder of a printed document line (quantity, price, dates
// ...) with its number or date format, to be inserted into an article's description.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;
namespace ui {
class GradientPanel;
}

class TFormArtikeltextEdit : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikeltextEdit(QWidget* parent = nullptr);

    QGroupBox* GroupBoxArtikeltext;
    QPlainTextEdit* MemoArtikeltext;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // the text shown first, to tell a change
    QString TextBeimZeigen;
    // ended by OK, or by Ja to the question on closing
    bool Bestaetigt = false;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
};

// Edits text in the editor with the range [selStart, selStart + selLength) selected:
// 1 confirmed (text replaced), 0 cancelled (text unchanged), 255 after a failure.
int ArtikelTextBearbeiten(QString& text, int selStart, int selLength);

// what a placeholder stands for
enum class TVariablenArt { Text = 1, Ganzzahl = 2, Zahl = 3, Datum = 4 };

struct TArtikelVariable
{
    QString Bezeichnung; // display label of the report record's field
    QString Feld; // its name ("P_PRICE")
    TVariablenArt Art = TVariablenArt::Text;
};

// the line fields of the document report record that carry a readable label, in the
// record's order without its first field; fields of other kinds than text, numbers and
// dates are left out
std::vector<TArtikelVariable> ArtikelVariablen();

// the placeholder of field feld: "<feld>" for texts, "<feld;format>" for numbers (format
// "#,##" with separator, then "0", then "." and the decimals) and dates ("dd.mm.yyyy" for an
// empty date format)
QString ArtikelVariablenText(
    const TArtikelVariable& v, int dezimalstellen, bool tausender, const QString& datumsformat);

class TFormArtikelMengenVariablen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelMengenVariablen(QWidget* parent = nullptr);

    QLabel* LabelVariable;
    QComboBox* ComboBoxVariable;
    QWidget* PanelZahl;
    QSpinBox* SpinEditDezimalstellen;
    QCheckBox* CheckBoxTausender;
    QWidget* PanelDatum;
    QLineEdit* EditDatumsformat;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    std::vector<TArtikelVariable> Variablen;

    // the placeholder for the current choice; empty without one
    QString Ergebnis() const;

protected:
    void FormShow() override;

private:
    void variableGewaehlt();
};

// Lets the user pick a placeholder: on OK text receives it, else text becomes empty.
void ArtikeltextVariableHolen(QString& text);
