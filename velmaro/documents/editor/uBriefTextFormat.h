#pragma once
// The formatting of a letter body: the tool bars of the rich-text editor (find and replace,
// clipboard, undo, symbols and special characters, character and paragraph formats, bullets,
// numbering, indent, font colour and the font name and size boxes) and the same actions in
// the editor's context menu.
#include "platform/ui/core/DialogBase.h"

#include <QObject>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

class TBriefTextFormat : public QObject
{
    Q_OBJECT
public:
    // builds the tool bars into parent for the editor
    TBriefTextFormat(QTextEdit* editor, QWidget* parent);

    // shows the tool bars and the context menu (the body is rich text), or hides them
    void Einschalten(bool rtf);
    // the font boxes show the font at the caret
    void SchriftAnzeigen();
    // Enter in a font box: applies a known font name or a whole size to the selection; anything
    // else beeps and changes nothing. true when applied.
    bool SchriftartUebernehmen(const QString& name);
    bool SchriftgroesseUebernehmen(const QString& groesse);
    // the next place of text after the caret (from the start when none follows); false when
    // there is none
    bool Suchen(const QString& text, bool grossKlein);
    // the selection, when it is the text, replaced by neu and the next place found; false when
    // the text is nowhere
    bool Ersetzen(const QString& text, const QString& neu, bool grossKlein);
    // every text replaced by neu; how many
    int AlleErsetzen(const QString& text, const QString& neu, bool grossKlein);

    QToolBar *ToolBarBearbeiten = nullptr, *ToolBarFormat = nullptr;
    QFontComboBox* ComboSchriftart = nullptr;
    QComboBox* ComboSchriftgroesse = nullptr;
    QToolButton* ButtonSchriftfarbe = nullptr;
    QMenu* Kontextmenue = nullptr;
    QAction *ActionSuchen = nullptr, *ActionErsetzen = nullptr, *ActionSonderzeichen = nullptr,
            *ActionSchriftStandard = nullptr, *ActionSchriftErweitert = nullptr, *ActionEinzugKleiner = nullptr,
            *ActionEinzugGroesser = nullptr, *ActionAufzaehlung = nullptr, *ActionNummerierung = nullptr;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    QAction* aktion(
        QToolBar* leiste, const char* name, const QString& text, const QString& hinweis, std::function<void()> f);
    // the edit bar and the format bar with their actions
    void bearbeitenLeisteBauen();
    void formatLeisteBauen();
    void listeSetzen(int stil);
    void einzug(int schritt);
    void schriftfarbe();
    QTextEdit* editor_;
    bool anzeigen_ = false;
};

// "Suchen" and "Ersetzen" in the letter body
class TFormTextSuchen : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormTextSuchen(TBriefTextFormat& format, bool ersetzen, QWidget* parent = nullptr);
    QLineEdit *EditSuchen = nullptr, *EditErsetzen = nullptr;
    QCheckBox* CheckGrossKlein = nullptr;
    QAction *ActionWeitersuchen = nullptr, *ActionErsetzen = nullptr, *ActionAlleErsetzen = nullptr,
            *ActionSchliessen = nullptr;

private:
    TBriefTextFormat& format_;
};
