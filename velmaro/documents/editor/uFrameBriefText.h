#pragma once
// The texts of a letter: the subject line, the body (rich text stored as RTF when letters are
// written in RTF, else as plain text) and the text template whose texts the engine puts in
// when another one is chosen; each text has its variable menu and the condition editor.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"

class QComboBox;
class TBriefTextFormat;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolBar;
namespace ui {
class DataSource;
class FieldLink;
} // namespace ui

class TFrameBriefText : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameBriefText(QWidget* parent = nullptr);

    // the body is read and written as RTF (with the formatting tool bar), else as plain text
    bool Rtf;

    // binds subject, body and template to the engine's current header (the letter)
    void Aktivieren();
    // writes the body back and unbinds
    void Deaktivieren();
    // the body into TEXT2 of the header (put into edit)
    void BrieftextSchreiben();
    // inserts at the caret of the subject (betreff) or of the body, the header put into edit
    void TextEinfuegen(bool betreff, const QString& text);

    QPlainTextEdit* DBMemoBetreff;
    QTextEdit* DBRichEditBrieftext;
    QComboBox* ComboTextvorlage;
    QToolBar* ToolBarFormat;
    TBriefTextFormat* Format;
    QPushButton* ButtonVariableBetreff;
    QPushButton* ButtonBedingungBetreff;
    QPushButton* ButtonVariableBrief;
    QPushButton* ButtonBedingungBrief;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void brieftextLesen();
    void textvorlageGewaehlt(int index);
    QMenu* variablenMenue(QWidget* parent, bool betreff);

    ui::DataSource* quelle_ = nullptr;
    ui::FieldLink* betreffLink_ = nullptr;
    bool lesen_ = false;
};

// "Brieftext bearbeiten...": the frame in a dialog
class TFormBriefText : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormBriefText(QWidget* parent = nullptr);
    TFrameBriefText* FrameBriefText1;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
};

// The letter text dialog of the open letter: 1 confirmed (header posted), 0 cancelled
// (pending changes cancelled), 255 after an error.
signed char BriefTextBearbeiten();
