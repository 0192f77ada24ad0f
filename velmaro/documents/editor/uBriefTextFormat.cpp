/*
 * Gives a QTextEdit the tools of a small word processor: an edit bar, a format bar, a context menu
 * built from both, and a find and replace dialog. Button actions read the editor's present state
 * and write the change back, characters through zeichenformat and paragraphs through the cursor or
 * the editor. In the other direction a caret move runs SchriftAnzeigen, which updates the font
 * boxes while anzeigen_ holds back their handlers. The dialog keeps no text of its own and calls
 * Suchen, Ersetzen and AlleErsetzen, which share the editor's selection as the current match.
 * Everything starts switched off until Einschalten(true).
 */
#include "velmaro/documents/editor/uBriefTextFormat.h"

#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Counted in Qt's indent levels, not in pixels; the document's indent width decides how far one
// level moves a paragraph.
constexpr int kEinzugSchritt = 1;

// Applies a change to the selection or, without one, to the word at the caret. The word is
// selected in a copy of the editor's cursor, so the user's caret does not move. The format starts
// empty and is merged, so only the properties set by aendern change: making a word bold keeps its
// font and colour.
void zeichenformat(QTextEdit* e, const std::function<void(QTextCharFormat&)>& aendern)
{
    QTextCursor c = e->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    QTextCharFormat f;
    aendern(f);
    c.mergeCharFormat(f);
    // Also sets the format for what is typed next, which matters when the caret stands where there
    // is no word to change.
    e->mergeCurrentCharFormat(f);
}

} // namespace

// Builds the bars first, because the builders fill them and the context menu reads their actions.
// The editor must exist already and stay alive as long as this object, which keeps only the
// pointer.
TBriefTextFormat::TBriefTextFormat(QTextEdit* editor, QWidget* parent)
    : QObject(parent)
    , editor_(editor)
{
    setObjectName(QStringLiteral("BriefTextFormat"));
    ToolBarBearbeiten = ui::make<QToolBar>(parent, QStringLiteral("ToolBarBearbeiten"));
    ToolBarFormat = ui::make<QToolBar>(parent, QStringLiteral("ToolBarFormat"));
    bearbeitenLeisteBauen();
    formatLeisteBauen();

    // the two font dialogs, only in the context menu
    auto schriftDialog = [this](bool erweitert) {
        QFont neu;
        // Nothing is applied when the dialog is cancelled. Otherwise setFont writes the whole
        // font, so family, size, weight and slant are replaced together, unlike with the single
        // buttons.
        if (ui::fontBox(editor_->currentFont(), neu, editor_->window(), QStringLiteral("Schriftart"), erweitert))
            zeichenformat(editor_, [&neu](QTextCharFormat& c) { c.setFont(neu); });
    };
    ActionSchriftStandard = new QAction(QStringLiteral("&Font...") + QStringLiteral(" (Standard)"), this);
    ActionSchriftStandard->setObjectName(QStringLiteral("ActionSchriftStandard"));
    connect(ActionSchriftStandard, &QAction::triggered, this, [schriftDialog] { schriftDialog(false); });
    ActionSchriftErweitert = new QAction(QStringLiteral("&Font...") + QStringLiteral(" (Erweitert)"), this);
    ActionSchriftErweitert->setObjectName(QStringLiteral("ActionSchriftErweitert"));
    connect(ActionSchriftErweitert, &QAction::triggered, this, [schriftDialog] { schriftDialog(true); });

    Kontextmenue = new QMenu(editor_);
    Kontextmenue->setObjectName(QStringLiteral("PopupMenuFormat"));
    // The menu is filled anew each time it opens. Clearing it does not delete the bars' actions,
    // since they do not belong to the menu; the old separators do and are removed.
    connect(Kontextmenue, &QMenu::aboutToShow, this, [this] {
        Kontextmenue->clear();
        Kontextmenue->addActions(ToolBarBearbeiten->actions());
        Kontextmenue->addSeparator();
        Kontextmenue->addActions({ ActionSchriftStandard, ActionSchriftErweitert });
        Kontextmenue->addSeparator();
        // The font boxes and the colour button sit in the bar as widget actions. They are left out
        // here, as their widgets already have their place in the bar.
        for (QAction* a : ToolBarFormat->actions())
            if (!qobject_cast<QWidgetAction*>(a))
                Kontextmenue->addAction(a);
    });
    connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { SchriftAnzeigen(); });
    Einschalten(false);
}

// one button of a tool bar, named for the tests, with its hint
QAction* TBriefTextFormat::aktion(
    QToolBar* leiste, const char* name, const QString& text, const QString& hinweis, std::function<void()> f)
{
    // Passing this as the context ties the handler to this object: Qt drops the connection when it
    // is destroyed, so the captured pointer is not used afterwards.
    QAction* a = leiste->addAction(text, this, std::move(f));
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hinweis);
    return a;
}

// the edit bar: find and replace, the clipboard, undo and redo, symbols and the special characters
void TBriefTextFormat::bearbeitenLeisteBauen()
{
    QToolBar* b = ToolBarBearbeiten;
    // The dialog lives on the stack for the length of the modal call and works on this object by
    // reference; the flag decides whether it offers replacing.
    ActionSuchen = aktion(b, "ActionSuchen", QStringLiteral("Suchen..."), QStringLiteral("Text suchen"), [this] {
        TFormTextSuchen f(*this, false, editor_->window());
        ui::execModal(f);
    });
    ActionErsetzen
        = aktion(b, "ActionErsetzen", QStringLiteral("Ersetzen..."), QStringLiteral("Text ersetzen"), [this] {
              TFormTextSuchen f(*this, true, editor_->window());
              ui::execModal(f);
          });
    b->addSeparator();
    aktion(b, "ActionAusschneiden", QStringLiteral("Ausschneiden"), QStringLiteral("Auswahl ausschneiden"),
        [this] { editor_->cut(); });
    aktion(b, "ActionKopieren", QStringLiteral("Kopieren"), QStringLiteral("Auswahl kopieren"),
        [this] { editor_->copy(); });
    aktion(b, "ActionEinfuegen", QStringLiteral("Einfügen"), QStringLiteral("Aus der Zwischenablage einfügen"),
        [this] { editor_->paste(); });
    b->addSeparator();
    aktion(b, "ActionRueckgaengig", QStringLiteral("Rückgängig"), QStringLiteral("Letzte Änderung rückgängig machen"),
        [this] { editor_->undo(); });
    aktion(b, "ActionWiederherstellen", QStringLiteral("Wiederherstellen"),
        QStringLiteral("Rückgängig gemachte Änderung wiederherstellen"), [this] { editor_->redo(); });
    b->addSeparator();
    aktion(b, "ActionSymbol", QStringLiteral("Symbol..."), QStringLiteral("Symbol einfügen"), [this] {
        bool ok = false;
        const QString zeichen
            = ui::inputBox(QStringLiteral("Symbol einfügen"), QStringLiteral("Zeichen:"), QString(), &ok);
        // Only the first character of the input goes in, so "abc" inserts "a". Cancelling or
        // leaving the box empty inserts nothing.
        if (ok && !zeichen.isEmpty())
            editor_->insertPlainText(zeichen.left(1));
    });
    ActionSonderzeichen
        = aktion(b, "ActionSonderzeichen", QStringLiteral("¶"), QStringLiteral("Sonderzeichen anzeigen"), [this] {
              // defaultTextOption returns a copy, so the changed option has to be set again. Only
              // the two display flags are added or removed; the others stay. Qt switches a
              // checkable action before it reports the trigger, so isChecked already gives the new
              // state.
              QTextOption o = editor_->document()->defaultTextOption();
              o.setFlags(ActionSonderzeichen->isChecked()
                      ? o.flags() | QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                      : o.flags() & ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators));
              editor_->document()->setDefaultTextOption(o);
          });
    ActionSonderzeichen->setCheckable(true);
}

// the format bar: the font's name and size, bold to colour, the alignment, lists and the indent
void TBriefTextFormat::formatLeisteBauen()
{
    QToolBar* f = ToolBarFormat;
    ComboSchriftart = ui::make<QFontComboBox>(f, QStringLiteral("ComboSchriftart"));
    ComboSchriftart->setToolTip(QStringLiteral("Schriftart"));
    ComboSchriftart->setEditable(true);
    f->addWidget(ComboSchriftart);
    ComboSchriftgroesse = ui::make<QComboBox>(f, QStringLiteral("ComboSchriftgroesse"));
    ComboSchriftgroesse->setToolTip(QStringLiteral("Schriftgröße"));
    // The box has a line edit only once it is editable, and the event filter below is installed on
    // that line edit. It also lets the user type a size that is not in the list.
    ComboSchriftgroesse->setEditable(true);
    for (int g : QFontDatabase::standardSizes())
        ComboSchriftgroesse->addItem(QString::number(g));
    f->addWidget(ComboSchriftgroesse);
    // Enter in a box applies it; choosing from the list too
    for (QComboBox* box : { static_cast<QComboBox*>(ComboSchriftart), ComboSchriftgroesse })
        box->lineEdit()->installEventFilter(this);
    // Qt sends activated for a choice by the user, not when code changes the box. The anzeigen_
    // check additionally keeps an update from SchriftAnzeigen from being applied to the text.
    connect(ComboSchriftart, &QComboBox::activated, this, [this] {
        if (!anzeigen_)
            SchriftartUebernehmen(ComboSchriftart->currentText());
    });
    connect(ComboSchriftgroesse, &QComboBox::activated, this, [this] {
        if (!anzeigen_)
            SchriftgroesseUebernehmen(ComboSchriftgroesse->currentText());
    });
    f->addSeparator();
    aktion(f, "ActionFett", QStringLiteral("F"), QStringLiteral("Fett"), [this] {
        // Anything heavier than Normal counts as bold, so semi-bold text (600) goes to Normal
        // (400) and not to Bold (700). The state is read before the change, since zeichenformat
        // alters it.
        const bool fett = editor_->fontWeight() > QFont::Normal;
        zeichenformat(editor_, [fett](QTextCharFormat& c) { c.setFontWeight(fett ? QFont::Normal : QFont::Bold); });
    });
    aktion(f, "ActionKursiv", QStringLiteral("K"), QStringLiteral("Kursiv"), [this] {
        const bool kursiv = editor_->fontItalic();
        zeichenformat(editor_, [kursiv](QTextCharFormat& c) { c.setFontItalic(!kursiv); });
    });
    aktion(f, "ActionUnterstrichen", QStringLiteral("U"), QStringLiteral("Unterstrichen"), [this] {
        const bool unter = editor_->fontUnderline();
        zeichenformat(editor_, [unter](QTextCharFormat& c) { c.setFontUnderline(!unter); });
    });
    aktion(f, "ActionGroesser", QStringLiteral("A+"), QStringLiteral("Schrift vergrößern"), [this] {
        // fontPointSize is 0 when the text carries no size of its own. The editor's font then
        // supplies it: 0 with a 9 point editor font gives 10.
        const qreal g = editor_->fontPointSize() > 0 ? editor_->fontPointSize() : editor_->font().pointSizeF();
        zeichenformat(editor_, [g](QTextCharFormat& c) { c.setFontPointSize(g + 1); });
        // Changing the format does not move the caret, so cursorPositionChanged cannot be relied
        // on to refresh the size box.
        SchriftAnzeigen();
    });
    aktion(f, "ActionKleiner", QStringLiteral("A-"), QStringLiteral("Schrift verkleinern"), [this] {
        const qreal g = editor_->fontPointSize() > 0 ? editor_->fontPointSize() : editor_->font().pointSizeF();
        // Stops at 1 point, because Qt needs a size above zero: at 1 the step would give 0, and
        // the size stays 1.
        zeichenformat(editor_, [g](QTextCharFormat& c) { c.setFontPointSize(std::max<qreal>(1, g - 1)); });
        SchriftAnzeigen();
    });
    ButtonSchriftfarbe = ui::make<QToolButton>(f, QStringLiteral("ButtonSchriftfarbe"));
    ButtonSchriftfarbe->setText(QStringLiteral("Farbe"));
    ButtonSchriftfarbe->setToolTip(QStringLiteral("Schriftfarbe"));
    // Checkable only so that schriftfarbe can hold the button down while the picker is open.
    ButtonSchriftfarbe->setCheckable(true);
    connect(ButtonSchriftfarbe, &QToolButton::clicked, this, [this] { schriftfarbe(); });
    f->addWidget(ButtonSchriftfarbe);
    f->addSeparator();
    // AlignAbsolute keeps left as left in right-to-left paragraphs too, where Qt would otherwise
    // swap the sides.
    aktion(f, "ActionLinks", QStringLiteral("Links"), QStringLiteral("Linksbündig"),
        [this] { editor_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    aktion(f, "ActionZentriert", QStringLiteral("Zentriert"), QStringLiteral("Zentriert"),
        [this] { editor_->setAlignment(Qt::AlignHCenter); });
    aktion(f, "ActionRechts", QStringLiteral("Rechts"), QStringLiteral("Rechtsbündig"),
        [this] { editor_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    aktion(f, "ActionBlocksatz", QStringLiteral("Blocksatz"), QStringLiteral("Blocksatz"),
        [this] { editor_->setAlignment(Qt::AlignJustify); });
    f->addSeparator();
    ActionAufzaehlung = aktion(f, "ActionAufzaehlung", QStringLiteral("•"), QStringLiteral("Aufzählungszeichen"),
        [this] { listeSetzen(QTextListFormat::ListDisc); });
    ActionNummerierung = aktion(f, "ActionNummerierung", QStringLiteral("1."), QStringLiteral("Nummerierung"),
        [this] { listeSetzen(QTextListFormat::ListDecimal); });
    ActionEinzugKleiner = aktion(f, "ActionEinzugKleiner", QStringLiteral("Einzug -"),
        QStringLiteral("Einzug verkleinern"), [this] { einzug(-kEinzugSchritt); });
    ActionEinzugGroesser = aktion(f, "ActionEinzugGroesser", QStringLiteral("Einzug +"),
        QStringLiteral("Einzug vergrößern"), [this] { einzug(kEinzugSchritt); });
}

// Switches between formatted and plain editing. Plain editing hides both bars and returns to the
// editor's own context menu; the text and its formats are not touched.
void TBriefTextFormat::Einschalten(bool rtf)
{
    ToolBarBearbeiten->setVisible(rtf);
    ToolBarFormat->setVisible(rtf);
    if (rtf) {
        editor_->setContextMenuPolicy(Qt::CustomContextMenu);
        // Removes the connection of an earlier call first. Without this, a second
        // Einschalten(true) would leave two connections and open the menu twice for one click.
        disconnect(editor_, &QWidget::customContextMenuRequested, this, nullptr);
        // A scroll area such as QTextEdit reports this position relative to its viewport, so the
        // viewport has to map it; the editor itself would be off by its frame.
        connect(editor_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Kontextmenue->popup(editor_->viewport()->mapToGlobal(p)); });
    } else {
        // With the default policy Qt no longer sends customContextMenuRequested, so a connection
        // left from before has no effect.
        editor_->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
}

void TBriefTextFormat::SchriftAnzeigen()
{
    // the boxes follow the caret without applying anything
    anzeigen_ = true;
    const QFont schrift = editor_->currentFont();
    ComboSchriftart->setCurrentFont(schrift);
    // The same fallback as for the size buttons. The box shows whole points while the text keeps
    // its exact size: 11.6 appears as 12.
    const qreal g = editor_->fontPointSize() > 0 ? editor_->fontPointSize() : schrift.pointSizeF();
    ComboSchriftgroesse->setEditText(QString::number(qRound(g)));
    anzeigen_ = false;
}

// Takes a typed name only if such a family is installed, ignoring case and outer blanks: " arial "
// finds "Arial", but "Ari" alone does not. The installed spelling is what goes into the text. An
// unknown name beeps, returns false and changes nothing.
bool TBriefTextFormat::SchriftartUebernehmen(const QString& name)
{
    QString gefunden;
    for (const QString& familie : QFontDatabase::families())
        if (familie.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            gefunden = familie;
            break;
        }
    if (gefunden.isEmpty()) {
        QApplication::beep();
        return false;
    }
    zeichenformat(editor_, [&gefunden](QTextCharFormat& c) { c.setFontFamilies({ gefunden }); });
    // Hands the keyboard back to the text, so that typing goes on there and not in the box.
    editor_->setFocus();
    return true;
}

bool TBriefTextFormat::SchriftgroesseUebernehmen(const QString& groesse)
{
    bool zahl = false;
    // Whole numbers only: "12" is accepted, while "12pt" and "10,5" fail the conversion. Zero and
    // negative sizes convert but are refused by the next check.
    const int g = groesse.trimmed().toInt(&zahl);
    if (!zahl || g <= 0) {
        QApplication::beep();
        return false;
    }
    zeichenformat(editor_, [g](QTextCharFormat& c) { c.setFontPointSize(g); });
    editor_->setFocus();
    return true;
}

// Watches the line edits of the two font boxes and applies their text on Enter. Because the key is
// swallowed, the combo box does not handle it as well and apply the same text again through
// activated. Other keys pass on unchanged.
bool TBriefTextFormat::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (ereignis->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent*>(ereignis)->key();
        // Return is the key of the main block, Enter the one of the number pad; Qt reports them as
        // different keys.
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            if (objekt == ComboSchriftart->lineEdit())
                SchriftartUebernehmen(ComboSchriftart->lineEdit()->text());
            else if (objekt == ComboSchriftgroesse->lineEdit())
                SchriftgroesseUebernehmen(ComboSchriftgroesse->lineEdit()->text());
            else
                return QObject::eventFilter(objekt, ereignis);
            return true; // the key is swallowed
        }
    }
    return QObject::eventFilter(objekt, ereignis);
}

void TBriefTextFormat::listeSetzen(int stil)
{
    QTextCursor c = editor_->textCursor();
    // A list of the other style does not match here, so pressing the numbering button in a bullet
    // list goes on to createList and turns it into a numbered one.
    if (QTextList* liste = c.currentList(); liste && liste->format().style() == QTextListFormat::Style(stil)) {
        // the same list again: the paragraphs leave it
        QTextBlockFormat b = c.blockFormat();
        liste->remove(c.block());
        b.setIndent(0);
        c.setBlockFormat(b);
        return;
    }
    QTextListFormat f;
    f.setStyle(QTextListFormat::Style(stil));
    // createList works on the cursor's selection, so the selected paragraphs become items of one
    // list; without a selection it is the caret's paragraph.
    c.createList(f);
}

void TBriefTextFormat::einzug(int schritt)
{
    QTextCursor c = editor_->textCursor();
    QTextBlockFormat b = c.blockFormat();
    // An indent cannot go below zero: from 1 a step back gives 0, and from 0 it stays 0.
    b.setIndent(std::max(0, b.indent() + schritt));
    c.setBlockFormat(b);
}

void TBriefTextFormat::schriftfarbe()
{
    // the button stays down while the picker is open
    ButtonSchriftfarbe->setChecked(true);
    QColor farbe;
    // The picker starts from the colour at the caret. farbe counts only when the call returns
    // true, so cancelling leaves the text as it was.
    const bool gewaehlt = ui::colorBox(editor_->textColor(), farbe, editor_->window(), QStringLiteral("Schriftfarbe"));
    // Released before the result is looked at, so the button comes up after cancelling as well.
    ButtonSchriftfarbe->setChecked(false);
    if (gewaehlt)
        zeichenformat(editor_, [&farbe](QTextCharFormat& c) { c.setForeground(farbe); });
}

// Selects the next match after the caret and starts again from the top when there is none below.
// That selection is also what Ersetzen later checks. Returns false for an empty term or when the
// text does not contain it; the caret then stays where it was.
bool TBriefTextFormat::Suchen(const QString& text, bool grossKlein)
{
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = grossKlein ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    // With a selection, find starts behind its end, so repeated calls move on from match to match.
    QTextCursor c = editor_->document()->find(text, editor_->textCursor(), flags);
    // The second search from position 0 also covers the part before the caret. If the text has a
    // single match and it is selected already, this finds it again and the call still returns
    // true.
    if (c.isNull())
        c = editor_->document()->find(text, 0, flags);
    if (c.isNull())
        return false;
    editor_->setTextCursor(c);
    return true;
}

bool TBriefTextFormat::Ersetzen(const QString& text, const QString& neu, bool grossKlein)
{
    // the selection that is the text found before is replaced, then the next one is found
    QTextCursor c = editor_->textCursor();
    const Qt::CaseSensitivity cs = grossKlein ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Checked because the user may have selected something else since the last search. In that
    // case nothing is replaced and the call only finds, so the first press usually selects a match
    // and the second replaces it.
    if (c.hasSelection() && c.selectedText().compare(text, cs) == 0) {
        c.insertText(neu);
        // c is a copy whose position is now behind the new text. Setting it in the editor makes
        // the search continue from there and not inside the replacement.
        editor_->setTextCursor(c);
        // The result is not passed on: a replacement was made, so the answer is true even if no
        // further match follows.
        Suchen(text, grossKlein);
        return true;
    }
    return Suchen(text, grossKlein);
}

int TBriefTextFormat::AlleErsetzen(const QString& text, const QString& neu, bool grossKlein)
{
    if (text.isEmpty())
        return 0;
    const QTextDocument::FindFlags flags = grossKlein ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    int anzahl = 0;
    // This cursor only holds the edit block, which joins the replacements into one undo step. The
    // block has to be closed after the loop, so no return may be added in between.
    QTextCursor bearbeitung(editor_->document());
    bearbeitung.beginEditBlock();
    QTextCursor c = editor_->document()->find(text, 0, flags);
    while (!c.isNull()) {
        c.insertText(neu);
        ++anzahl;
        // Goes on behind the inserted text and does not wrap around, so the loop ends even if the
        // new text contains the old: replacing "a" by "aa" in "a a" gives "aa aa" and a count of
        // 2.
        c = editor_->document()->find(text, c, flags);
    }
    bearbeitung.endEditBlock();
    return anzahl;
}

// One dialog for both uses; ersetzen adds the second field and two buttons. It keeps only a
// reference to the format object, which must therefore outlive it.
TFormTextSuchen::TFormTextSuchen(TBriefTextFormat& format, bool ersetzen, QWidget* parent)
    : ui::DialogBase(parent)
    , format_(format)
{
    setObjectName(QStringLiteral("FormTextSuchen"));
    setWindowTitle(ersetzen ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));
    auto* g = new QGridLayout(clientArea());
    g->addWidget(new QLabel(QStringLiteral("Suchen nach:"), clientArea()), 0, 0);
    EditSuchen = ui::make<QLineEdit>(clientArea(), QStringLiteral("EditSuchen"));
    EditSuchen->setMinimumWidth(260);
    g->addWidget(EditSuchen, 0, 1);
    // Created in both modes, because the replace commands in the table below read it; for plain
    // searching it is only hidden.
    EditErsetzen = ui::make<QLineEdit>(clientArea(), QStringLiteral("EditErsetzen"));
    if (ersetzen) {
        g->addWidget(new QLabel(QStringLiteral("Ersetzen durch:"), clientArea()), 1, 0);
        g->addWidget(EditErsetzen, 1, 1);
    } else {
        EditErsetzen->hide();
    }
    CheckGrossKlein = ui::make<QCheckBox>(
        clientArea(), QStringLiteral("CheckGrossKlein"), QStringLiteral("Groß-/Kleinschreibung beachten"));
    g->addWidget(CheckGrossKlein, 2, 1);
    // a term not found is said under the dialog's title
    using F = TFormTextSuchen;
    // Static and without captures, so the command functions can call it without capturing anything
    // either. They get the dialog as their argument.
    static constexpr auto nichtGefunden = [](const F& f) {
        ui::showMessage({ ui::Icon::Information, f.windowTitle(),
            QStringLiteral("Der Suchbegriff \"%1\" wurde nicht gefunden.").arg(f.EditSuchen->text()) });
    };
    // Shared by all instances of the dialog, so it holds member pointers and functions that take
    // the dialog, and no state of a single one.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionWeitersuchen, "ActionWeitersuchen", "Weitersuchen", Qt::Key_F3,
            [](F& f) {
                if (!f.format_.Suchen(f.EditSuchen->text(), f.CheckGrossKlein->isChecked()))
                    nichtGefunden(f);
            } },
        { &F::ActionErsetzen, "ActionErsetzen", "Ersetzen", 0,
            [](F& f) {
                // False means that nothing was replaced and nothing found. A press that only
                // selects the next match gives true and shows no message.
                if (!f.format_.Ersetzen(f.EditSuchen->text(), f.EditErsetzen->text(), f.CheckGrossKlein->isChecked()))
                    nichtGefunden(f);
            } },
        { &F::ActionAlleErsetzen, "ActionAlleErsetzen", "Alle ersetzen", 0,
            [](F& f) {
                const int n = f.format_.AlleErsetzen(
                    f.EditSuchen->text(), f.EditErsetzen->text(), f.CheckGrossKlein->isChecked());
                // Zero stands for an empty search term as well as for a term without a match.
                if (n == 0)
                    nichtGefunden(f);
                else
                    ui::showMessage({ ui::Icon::Information, f.windowTitle(),
                        QStringLiteral("Es wurden %1 Stellen ersetzt.").arg(n) });
            } },
        { &F::ActionSchliessen, "ActionSchliessen", "Schließen", Qt::Key_F12,
            [](F& f) { f.setModalResult(mrCancel); } },
    };
    // The footer buttons below take these actions, so the commands have to be added first.
    ui::addCommands(actions(), *this, kBefehle);
    addFooterButton(ActionWeitersuchen, QStringLiteral("RzBitBtnWeitersuchen"), true);
    // The replace actions are in the table in both modes; plain searching only leaves out their
    // buttons.
    if (ersetzen) {
        addFooterButton(ActionErsetzen, QStringLiteral("RzBitBtnErsetzen"));
        addFooterButton(ActionAlleErsetzen, QStringLiteral("RzBitBtnAlleErsetzen"));
    }
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"));
}
