/*
 * Edits the text modules and templates stored in SYS_TEXTMODULES, in a modal dialog with eight
 * pages, one for each KIND. All pages share one query and one data source; leaving a page stores
 * the open row, and arriving on the next reopens the query with its KIND. Most widgets are bound
 * to columns, but the letter body is converted between RTF and a rich text editor by hand.
 * Language, kind and default mark are filled in just before a post; afterwards the other defaults
 * are cleared and a refresh is queued. Closing the dialog commits or rolls back the main
 * transaction.
 */
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/richtext/RtfConverter.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/partners/uPlatzhalterMenues.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// the document engine has an enumeration of the same name for its template categories
using namespace uFormStammdatenTextbausteine;

namespace {

constexpr int kNichtLoeschbar = 9; // the module that the editor never deletes

// The position in both tables is KIND minus 1, the same as the page index, so the order here must
// match the stored kinds: index 5, "Briefe", is KIND 6.
const char* const kSeiten[8] = { "Angebote", "Aufträge", "Lieferscheine", "Rechnungen", "Mahnungen", "Briefe",
    "Anschriftformate", "Bestellungen" };
// The word goes into the caption of the default checkbox. A nullptr entry means the page gets no
// checkbox from the common code: dunning has none, and the address page builds its own inside its
// inner page.
const char* const kStandard[8] = { "Angeboten", "Auftragsbestätigungen", "Lieferscheinen", "Rechnungen", nullptr,
    "Briefen", nullptr, "Bestellungen" };

// Tells whether address formats may be edited. If the global object or its parameters do not
// exist, the answer is no, and the address page then shows just the samples.
bool anschriftformateBearbeiten()
{
    return Global && Global->Anwendungsparameter && Global->Anwendungsparameter->AnschriftformateBearbeiten();
}

QLabel* text(QWidget* parent, const QString& t, QRect g)
{
    auto* l = new QLabel(t, parent);
    l->setGeometry(g);
    return l;
}

} // namespace

// The table of functions that other units plug in. As a local static it is built on the first
// call, so it can be used during static initialisation whatever the order of the units. An entry
// may be empty and has to be tested before it is called.
TTextbausteinDienste& TextbausteinDienste()
{
    static TTextbausteinDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(TextbausteinDienste)

TFormStammdatenTextbausteine::TFormStammdatenTextbausteine(QWidget* parent)
    : ui::DialogBase(parent)
{
    // The order matters here: the data source must exist before the pages bind their widgets to
    // it, and the pages must exist before the letter editor and the page hooks are connected.
    setObjectName(QStringLiteral("FormStammdatenTextbausteine"));
    setWindowTitle(QStringLiteral("Stammdaten Textbausteine und Vorlagen"));
    IBOQuerySYS_TEXTMODULES = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // Rows with an ID of 0 or less stay hidden. Both parameters need a value before the query
    // opens: Oeffnen sets language and kind, a later page change sets the kind alone.
    IBOQuerySYS_TEXTMODULES->setSql(QStringLiteral("select * from SYS_TEXTMODULES where (ID > 0) and "
                                                   "(LANGUAGEID=:LANGUAGEID) and (KIND=:KIND) order by UPPER(LABEL)"));
    IBOQuerySYS_TEXTMODULES->setRequestLive(true);
    IBOQuerySYS_TEXTMODULES->setGeneratorLinks({ QStringLiteral("ID=SYS_TXT_PRIMARYKEY") });
    // A new row starts with an explicit 0, so it is not the default until the user ticks the box
    // or vorSpeichern finds no other default.
    IBOQuerySYS_TEXTMODULES->onNewRecord
        = [](fb::Query& q) { q.fieldByName(QStringLiteral("DEFAULTTXT")).setInteger(0); };
    IBOQuerySYS_TEXTMODULES->beforePost = [this](fb::Query& q) { vorSpeichern(q); };
    IBOQuerySYS_TEXTMODULES->afterPost = [this](fb::Query& q) {
        // Remembers that something was posted but not yet committed. FormCloseQuery needs this to
        // ask before a cancel throws away rows saved earlier, even when no row is being edited any
        // more.
        geschrieben_ = true;
        nachSpeichernVormerken(q);
    };
    DataSourceSYS_TEXTMODULES = new ui::DataSource(*IBOQuerySYS_TEXTMODULES, this);

    using F = TFormStammdatenTextbausteine;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeu, "ActionNeu", "Neu", Qt::Key_F2, [](F& f) { f.ActionNeuExecute(); } },
        { &F::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F3, [](F& f) { f.ActionLoeschenExecute(); } },
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.setModalResult(mrOk); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12,
            [](F& f) {
                f.abbrechen_ = true;
                f.setModalResult(mrCancel);
            } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    ActionLoeschen->setEnabled(false);
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    QWidget* client = clientArea();
    client->setMinimumSize(790, 470);
    PageControlMain = ui::make<ui::PageControl>(client, QStringLiteral("PageControlMain"));
    PageControlMain->setGeometry(6, 6, 778, 458);
    for (int art = 1; art <= 8; ++art)
        PageControlMain->addPage(seiteAnlegen(art), QString::fromUtf8(kSeiten[art - 1]));
    // The hook gets page indexes and seiteVerlassen wants the kind, hence the + 1. It runs while
    // the old row is still current, so a refused save can keep the user on the page.
    PageControlMain->changing = [this](int von, int, bool& erlaubt) { erlaubt = seiteVerlassen(von + 1); };
    // By now the old row is stored, so the query can be closed without losing input. The parameter
    // has to change between close and open for the new page's rows to be fetched.
    connect(PageControlMain, &ui::PageControl::changed, this, [this] {
        IBOQuerySYS_TEXTMODULES->close();
        IBOQuerySYS_TEXTMODULES->paramByName(QStringLiteral("KIND")).setInteger(AktuelleArt());
        IBOQuerySYS_TEXTMODULES->open();
        zeileZeigen();
    });

    EditorFussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    ui::DataSource* ds = DataSourceSYS_TEXTMODULES;
    connect(ds, &ui::DataSource::scrolled, this, [this] { zeileZeigen(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] { zeileZeigen(); });
    connect(ds, &ui::DataSource::opened, this, [this] { zeileZeigen(); });
    connect(ds, &ui::DataSource::fieldChanged, this, [this] { Enablen(); });
    connect(ds, &ui::DataSource::stateChanged, this, [this] { Enablen(); });
    // Focus is watched for the whole application, because the placeholder buttons depend on which
    // text field was entered last; zielSetzen ignores whatever lies outside the active page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* neu) { zielSetzen(neu); });
    connect(DBRichEditBrieftext, &QTextEdit::textChanged, this, [this] {
        // The body is also replaced when another row is shown. Without this guard, merely moving
        // through the list would put rows into edit state and rewrite their stored text.
        if (briefZeigen_)
            return;
        // The letter editor is not bound to a column, so the row must be put into edit state here.
        // The change mark is set only if that succeeds; briefSchreiben relies on it.
        if (DataSourceSYS_TEXTMODULES->ensureEditing())
            briefGeaendert_ = true;
    });
}

TFormStammdatenTextbausteine::~TFormStammdatenTextbausteine()
{
    // The data source is a child object and outlives the query, which is a member and is destroyed
    // earlier. Detaching it first keeps it from holding a query that no longer exists.
    DataSourceSYS_TEXTMODULES->clearDataSet();
}

// Builds the page for one kind and stores its widgets under index art - 1. The page shares the
// common data source, so its widgets show rows of its own kind only while it is the active page.
// The columns change their meaning with the kind: TEXTMODULE_INTRO holds an introduction, a
// letter's subject or an address template.
QWidget* TFormStammdatenTextbausteine::seiteAnlegen(int art)
{
    ui::DataSource* ds = DataSourceSYS_TEXTMODULES;
    const int i = art - 1;
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheet%1").arg(QString::fromUtf8(kSeiten[i])));
    auto* grid = ui::make<ui::DataGrid>(seite, QStringLiteral("Grid%1").arg(art));
    grid->setGeometry(4, 4, 220, 420);
    GridView[i] = grid->addView(QStringLiteral("GridDBTableView%1").arg(art));
    GridView[i]->setDataSource(ds);
    EditorBezeichnungsliste(*GridView[i], 200);
    // Lets eventFilter catch the delete key in the list.
    GridView[i]->installEventFilter(this);

    // The text column runs from 232 to 562 and the buttons start at 570, leaving a gap of 8.
    constexpr int x = 232, w = 330, bx = 570, bw = 126;
    const QString nameText = art == tbBrief ? QStringLiteral("Name der Textvorlage:")
        : art == tbAnschrift                ? QStringLiteral("Name der Formatvorlage:")
                                            : QStringLiteral("Name des Textbausteins:");
    text(seite, nameText, { x, 4, w, 18 });
    DBEditName[i] = ui::make<QLineEdit>(seite, QStringLiteral("DBEditName%1").arg(art));
    DBEditName[i]->setGeometry(x, 22, w, 22);
    ui::bind(DBEditName[i], ds, QStringLiteral("LABEL"));
    DBEditName[i]->setEnabled(art != tbMahnung); // the dunning modules keep their names
    // Pages without these widgets keep nullptr, so code that uses the arrays has to test the entry
    // first.
    DBCheckBoxStandard[i] = nullptr;
    DBMemoEinleitung[i] = nullptr;
    DBMemoSchluss[i] = nullptr;

    // each text field gets its own pair of placeholder buttons at its right, hidden until it has the focus
    auto knopfpaar = [this, seite, art](QWidget* feld, int px, int py) {
        auto* menu = new QMenu(QStringLiteral("Variable einfügen..."), seite);
        auto einfuegen = [this](const QString& p) { MenuVarEinfuegenClick(p); };
        if (art == tbBrief)
            BriefPlatzhalterMenue(*menu, einfuegen);
        else if (art == tbAnschrift)
            AnschriftPlatzhalterMenue(*menu, einfuegen);
        else
            DokumentPlatzhalterMenue(*menu, einfuegen, nullptr);
        Knopfpaar paar { feld, nullptr, nullptr };
        paar.variable
            = ui::make<ui::MenuButton>(seite, QStringLiteral("RzMenuButtonVariable_") + feld->objectName(), menu);
        paar.variable->setGeometry(px, py, 126, 24);
        // Without focus of its own the button leaves the cursor in the text field, so the
        // placeholder lands where the user was typing.
        paar.variable->setFocusPolicy(Qt::NoFocus);
        paar.bedingung = ui::make<QPushButton>(
            seite, QStringLiteral("RzBitBtnBedingung_") + feld->objectName(), QStringLiteral("Bedingung einfügen..."));
        paar.bedingung->setGeometry(px, py + 28, 126, 24);
        paar.bedingung->setFocusPolicy(Qt::NoFocus);
        connect(paar.bedingung, &QPushButton::clicked, this, [this] { RzBitBtnBedingungClick(); });
        paar.variable->hide();
        paar.bedingung->hide();
        // zielSetzen goes through this list to find the pair that belongs to a field; a text field
        // missing from it would never get its buttons.
        Knopfpaare.push_back(paar);
    };

    auto memo = [&](const QString& name, const char* spalte, int y, int h) {
        auto* m = ui::make<QPlainTextEdit>(seite, name);
        m->setGeometry(x, y, w, h);
        ui::bind(m, ds, QString::fromLatin1(spalte));
        return m;
    };
    // y is the running top edge. On an offer page the two text blocks move it from 52 to 208 and
    // then 364, where the checkbox goes. The dunning subject line adds 48 first, so there the
    // blocks start at 100 and end at 412.
    int y = 52;
    if (art == tbMahnung) {
        text(seite, QStringLiteral("Betreffzeile der Mahnung:"), { x, y, w, 18 });
        DBEditBetreffMahnung = ui::make<QLineEdit>(seite, QStringLiteral("DBEditBetreffMahnung"));
        DBEditBetreffMahnung->setGeometry(x, y + 18, w, 22);
        ui::bind(DBEditBetreffMahnung, ds, QStringLiteral("TEXT_HEADER"));
        knopfpaar(DBEditBetreffMahnung, bx, y + 18);
        y += 48;
    }
    if (art == tbBrief) {
        text(seite, QStringLiteral("Betreffzeile"), { x, y, w, 18 });
        DBEditBetreffBrief = ui::make<QLineEdit>(seite, QStringLiteral("DBEditBetreffBrief"));
        DBEditBetreffBrief->setGeometry(x, y + 18, w, 22);
        // For letters the subject is kept in TEXTMODULE_INTRO and the body in TEXTMODULE_END,
        // whereas the dunning subject has the column TEXT_HEADER to itself.
        ui::bind(DBEditBetreffBrief, ds, QStringLiteral("TEXTMODULE_INTRO"));
        knopfpaar(DBEditBetreffBrief, bx, y + 18);
        text(seite, QStringLiteral("Brieftext:"), { x, y + 48, w, 18 });
        DBRichEditBrieftext = ui::make<QTextEdit>(seite, QStringLiteral("DBRichEditBrieftext"));
        DBRichEditBrieftext->setGeometry(x, y + 120, w, 224);
        // Pasted text arrives as plain text, so formatting comes from the two toolbars and from
        // the stored RTF.
        DBRichEditBrieftext->setAcceptRichText(false);
        ToolBarBrieftext = briefWerkzeuge(seite, DBRichEditBrieftext);
        ToolBarBrieftext->setGeometry(x, y + 66, w, 26);
        ToolBarSchrift = schriftWerkzeuge(seite, DBRichEditBrieftext);
        ToolBarSchrift->setGeometry(x, y + 93, w, 26);
        knopfpaar(DBRichEditBrieftext, bx, y + 120);
    } else if (art == tbAnschrift) {
        PageControlAnschrift = ui::make<ui::PageControl>(seite, QStringLiteral("PageControlAnschrift"));
        PageControlAnschrift->setGeometry(x, y, w + bw + 8, 370);
        auto* bearbeitung = new QWidget;
        bearbeitung->setObjectName(QStringLiteral("TabSheetBearbeitung"));
        text(bearbeitung, QStringLiteral("Vorlagendefinition:"), { 4, 4, w, 18 });
        DBMemoVorlage = ui::make<QPlainTextEdit>(bearbeitung, QStringLiteral("DBMemoVorlage"));
        DBMemoVorlage->setGeometry(4, 22, w - 8, 260);
        ui::bind(DBMemoVorlage, ds, QStringLiteral("TEXTMODULE_INTRO"));
        DBCheckBoxStandard[i] = ui::make<QCheckBox>(bearbeitung, QStringLiteral("DBCheckBoxStandard7"),
            QStringLiteral("Diese Formatvorlage standardmäßig verwenden"));
        DBCheckBoxStandard[i]->setGeometry(4, 290, w, 22);
        auto* muster = new QWidget;
        muster->setObjectName(QStringLiteral("TabSheetMuster"));
        text(muster, QStringLiteral("Muster Firma:"), { 4, 4, 200, 18 });
        MemoMusterFirma = ui::make<QPlainTextEdit>(muster, QStringLiteral("MemoMusterFirma"));
        MemoMusterFirma->setGeometry(4, 22, 220, 160);
        MemoMusterFirma->setReadOnly(true);
        text(muster, QStringLiteral("Muster Privatkunde:"), { 232, 4, 200, 18 });
        MemoMusterPrivat = ui::make<QPlainTextEdit>(muster, QStringLiteral("MemoMusterPrivat"));
        MemoMusterPrivat->setGeometry(232, 22, 220, 160);
        MemoMusterPrivat->setReadOnly(true);
        PageControlAnschrift->addPage(bearbeitung, QStringLiteral("Bearbeitung"));
        PageControlAnschrift->addPage(muster, QStringLiteral("Muster"));
        // The samples are worked out when their page is opened, so they take in what was just
        // typed on the editing page.
        connect(PageControlAnschrift, &ui::PageControl::changed, this, [this](int seite) {
            if (seite == 1)
                MusterZeigen();
        });
        // The buttons are children of the outer page, not of the inner page control, yet lie over
        // its right part: it spans 232 to 696 and they begin at 570. That is why they have to be
        // raised. back() is the pair this call has just added.
        knopfpaar(DBMemoVorlage, x + w + 8, y + 50);
        Knopfpaare.back().variable->raise(); // above the template's page control
        Knopfpaare.back().bedingung->raise();
    } else {
        text(seite, QStringLiteral("Einleitungstext:"), { x, y, w, 18 });
        DBMemoEinleitung[i] = memo(QStringLiteral("DBMemoEinleitung%1").arg(art), "TEXTMODULE_INTRO", y + 18, 130);
        knopfpaar(DBMemoEinleitung[i], bx, y + 18);
        y += 156;
        text(seite, QStringLiteral("Schlußtext:"), { x, y, w, 18 });
        DBMemoSchluss[i] = memo(QStringLiteral("DBMemoSchluss%1").arg(art), "TEXTMODULE_END", y + 18, 130);
        knopfpaar(DBMemoSchluss[i], bx, y + 18);
        y += 156;
    }
    if (kStandard[i]) {
        DBCheckBoxStandard[i] = ui::make<QCheckBox>(seite, QStringLiteral("DBCheckBoxStandard%1").arg(art),
            QStringLiteral("Diesen Textbaustein in %1 standardmäßig verwenden").arg(QString::fromUtf8(kStandard[i])));
        // The letter page does not move y, so its checkbox has a fixed place: the body starts at
        // 172 and is 224 high, ending at 396, and the box follows at 400.
        DBCheckBoxStandard[i]->setGeometry(x, art == tbBrief ? 440 - 40 : y, w + bw + 16, 22);
    }
    if (DBCheckBoxStandard[i]) {
        // The column holds numbers, so ticked is stored as 1 and unticked as 0, the values that
        // vorSpeichern and the delete warning compare with.
        ui::BindOptions o;
        o.checkedValue = 1;
        o.uncheckedValue = 0;
        ui::bind(DBCheckBoxStandard[i], ds, QStringLiteral("DEFAULTTXT"), o);
    }
    return seite;
}

// Must run before the dialog is shown, because it supplies the query parameters and opens the
// query. A kind outside 1 to 8 falls back to the offers.
void TFormStammdatenTextbausteine::Oeffnen(int art)
{
    if (art < 1 || art > 8)
        art = tbAngebot;
    // Both parameters are set before the page is switched, since the handler for a page change
    // opens the query itself and would otherwise use a missing language.
    IBOQuerySYS_TEXTMODULES->paramByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
    IBOQuerySYS_TEXTMODULES->paramByName(QStringLiteral("KIND")).setInteger(art);
    PageControlMain->setActivePageIndex(art - 1);
    IBOQuerySYS_TEXTMODULES->open();
    const bool anschrift = anschriftformateBearbeiten();
    // Without the right to edit address formats the tab bar disappears and page 1, the samples, is
    // fixed, which leaves the user no way to the template definition.
    PageControlAnschrift->tabBar()->setVisible(anschrift);
    PageControlAnschrift->setActivePageIndex(anschrift ? 0 : 1);
    zeileZeigen();
}

int TFormStammdatenTextbausteine::AktuelleArt() const
{
    return PageControlMain->activePageIndex() + 1;
}

// Switches to another kind from code under the same rule as a click on a tab: the hook is asked
// first and the open row stored. Returns false, with the page unchanged, if that row could not be
// saved. art counts from 1.
bool TFormStammdatenTextbausteine::ArtZeigen(int art)
{
    bool erlaubt = true;
    PageControlMain->changing(PageControlMain->activePageIndex(), art - 1, erlaubt);
    if (!erlaubt)
        return false;
    PageControlMain->setActivePageIndex(art - 1);
    return true;
}

// Decides whether the page may be left. A row that is not being edited needs no work; otherwise
// the row must have a name and be saved successfully.
bool TFormStammdatenTextbausteine::seiteVerlassen(int art)
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    if (q.state() != fb::DataSetState::Edit && q.state() != fb::DataSetState::Insert)
        return true;
    // The name may still sit in the widget alone. It is written to the field first, because the
    // test below reads the field and would otherwise report a name as missing that the user has
    // just typed.
    if (auto* link = ui::FieldLink::of(DBEditName[art - 1]))
        link->write();
    if (q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Eingaben..."),
            art == tbAnschrift ? QStringLiteral("Sie müssen den Namen der Formatvorlage eingeben!")
                               : QStringLiteral("Sie müssen den Namen des Textbausteins eingeben!"),
            ui::buttons(ui::Ok) });
        DBEditName[art - 1]->setFocus();
        return false;
    }
    return speichern();
}

// Builds the toolbar for character style, alignment and lists. The buttons act on the editor's
// selection or cursor, and the style buttons in turn follow the format under the cursor.
QToolBar* TFormStammdatenTextbausteine::briefWerkzeuge(QWidget* parent, QTextEdit* edit)
{
    auto* leiste = ui::make<QToolBar>(parent, QStringLiteral("ToolBarBrieftext"));
    // Merging changes just the properties set in f, so making a mixed selection bold keeps its
    // fonts, sizes and colours.
    auto zeichen = [edit](const QTextCharFormat& f) { edit->mergeCurrentCharFormat(f); };
    auto schalter = [&](const char* name, const QString& text, auto setzen) {
        QAction* a = leiste->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // triggered, unlike toggled, is not sent by setChecked. The update of the buttons from the
        // cursor's format below therefore does not write that format back into the text.
        connect(a, &QAction::triggered, edit, [=](bool an) {
            QTextCharFormat f;
            setzen(f, an);
            zeichen(f);
        });
        return a;
    };
    QAction* fett = schalter("ActionFett", QStringLiteral("F"),
        [](QTextCharFormat& f, bool an) { f.setFontWeight(an ? QFont::Bold : QFont::Normal); });
    QAction* kursiv
        = schalter("ActionKursiv", QStringLiteral("K"), [](QTextCharFormat& f, bool an) { f.setFontItalic(an); });
    QAction* unter = schalter(
        "ActionUnterstrichen", QStringLiteral("U"), [](QTextCharFormat& f, bool an) { f.setFontUnderline(an); });
    connect(edit, &QTextEdit::currentCharFormatChanged, leiste, [=](const QTextCharFormat& f) {
        fett->setChecked(f.fontWeight() >= QFont::Bold);
        kursiv->setChecked(f.fontItalic());
        unter->setChecked(f.fontUnderline());
    });
    leiste->addSeparator();
    auto ausrichten = [&](const char* name, const QString& text, Qt::Alignment a) {
        // the first letter on the button, the whole word as its tip
        QAction* act = leiste->addAction(text.left(1));
        act->setToolTip(text);
        act->setObjectName(QString::fromLatin1(name));
        connect(act, &QAction::triggered, edit, [edit, a] { edit->setAlignment(a); });
    };
    ausrichten("ActionLinks", QStringLiteral("Linksbündig"), Qt::AlignLeft);
    ausrichten("ActionZentriert", QStringLiteral("Zentriert"), Qt::AlignHCenter);
    ausrichten("ActionRechts", QStringLiteral("Rechtsbündig"), Qt::AlignRight);
    ausrichten("ActionBlocksatz", QStringLiteral("Blocksatz"), Qt::AlignJustify);
    leiste->addSeparator();
    auto liste = [&](const char* name, const QString& text, QTextListFormat::Style stil) {
        QAction* act = leiste->addAction(text);
        act->setObjectName(QString::fromLatin1(name));
        connect(act, &QAction::triggered, edit, [edit, stil] {
            QTextCursor c = edit->textCursor();
            // In a list of the same style the click ends the list; in a list of the other style,
            // or in none, it goes on to createList, so bullets turn into numbers with one click.
            if (QTextList* l = c.currentList(); l && l->format().style() == stil) {
                // a second click ends the list for this paragraph
                l->remove(c.block());
                // Removing a paragraph from a list leaves the list's indent on the paragraph, so
                // it is set back to 0 to line up with normal text.
                QTextBlockFormat b = c.blockFormat();
                b.setIndent(0);
                c.setBlockFormat(b);
                return;
            }
            QTextListFormat f;
            f.setStyle(stil);
            c.createList(f);
        });
    };
    liste("ActionAufzaehlung", QStringLiteral("•"), QTextListFormat::ListDisc);
    liste("ActionNummerierung", QStringLiteral("1."), QTextListFormat::ListDecimal);
    return leiste;
}

// Builds the toolbar for font, size and colour. The boxes work both ways: a choice changes the
// text, and a move of the cursor updates the boxes.
QToolBar* TFormStammdatenTextbausteine::schriftWerkzeuge(QWidget* parent, QTextEdit* edit)
{
    auto* leiste = ui::make<QToolBar>(parent, QStringLiteral("ToolBarSchrift"));
    FontComboBrieftext = ui::make<QFontComboBox>(leiste, QStringLiteral("FontComboBrieftext"));
    FontComboBrieftext->setFocusPolicy(Qt::ClickFocus);
    FontComboBrieftext->setMaximumWidth(170);
    leiste->addWidget(FontComboBrieftext);
    // The expression removes a bracketed part at the end together with the blank before it:
    // "Courier [Xyz]" becomes "Courier", while a name without brackets passes unchanged.
    connect(FontComboBrieftext, &QFontComboBox::textActivated, edit, [edit](const QString& schrift) {
        // the list names a family with several foundries "Family [Foundry]"; other readers know the family
        static const QRegularExpression hersteller(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
        QTextCharFormat f;
        f.setFontFamilies({ QString(schrift).remove(hersteller) });
        edit->mergeCurrentCharFormat(f);
        // Going back to the editor lets the user type on, and it also brings back the letter's
        // placeholder buttons, which zielSetzen hid when the box took the focus.
        edit->setFocus();
    });

    ComboBoxGroesse = ui::make<QComboBox>(leiste, QStringLiteral("ComboBoxGroesse"));
    ComboBoxGroesse->setEditable(true);
    ComboBoxGroesse->setFocusPolicy(Qt::ClickFocus);
    ComboBoxGroesse->setMinimumContentsLength(3);
    for (int pt : { 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72 })
        ComboBoxGroesse->addItem(QString::number(pt));
    leiste->addWidget(ComboBoxGroesse);
    connect(ComboBoxGroesse, &QComboBox::textActivated, edit, [this, edit](const QString& text) {
        // Input that is no number becomes 0 and is refused like any other value below 1; the box
        // then returns to the size at the cursor and the text stays as it is.
        const double pt = rtl::StrToFloatGerman(text).value_or(0);
        if (pt < 1 || pt > 1638) { // RTF keeps half points in 15 bits
            ComboBoxGroesse->setEditText(QString::number(edit->currentCharFormat().fontPointSize()));
            return;
        }
        QTextCharFormat f;
        f.setFontPointSize(pt);
        edit->mergeCurrentCharFormat(f);
        edit->setFocus();
    });

    // the colour button: a fixed palette, "Automatisch" for the reader's own colour
    auto* knopf = ui::make<QToolButton>(leiste, QStringLiteral("ToolButtonFarbe"));
    knopf->setText(QStringLiteral("Farbe"));
    knopf->setToolTip(QStringLiteral("Schriftfarbe"));
    knopf->setPopupMode(QToolButton::InstantPopup);
    auto* menue = new QMenu(knopf);
    struct Farbe
    {
        const char* name;
        const char* titel;
        // The values have no alpha part and need none, because QColor built from a QRgb ignores it
        // and is always opaque.
        QRgb wert;
    };
    static const Farbe kFarben[] = { { "Schwarz", "Schwarz", 0x000000 }, { "Rot", "Rot", 0xFF0000 },
        { "Gruen", "Grün", 0x008000 }, { "Blau", "Blau", 0x0000FF }, { "Gelb", "Gelb", 0xFFFF00 },
        { "Tuerkis", "Türkis", 0x00FFFF }, { "Violett", "Violett", 0xFF00FF }, { "Grau", "Grau", 0x808080 },
        { "Dunkelrot", "Dunkelrot", 0x800000 }, { "Dunkelblau", "Dunkelblau", 0x000080 }, { "Oliv", "Oliv", 0x808000 },
        { "Petrol", "Petrol", 0x008080 } };
    QAction* automatisch = menue->addAction(QStringLiteral("Automatisch"));
    automatisch->setObjectName(QStringLiteral("ActionFarbeAutomatisch"));
    connect(automatisch, &QAction::triggered, edit, [edit] {
        QTextCharFormat f;
        // The brush must be set explicitly, as a merge skips properties that the new format lacks
        // and would leave the old colour in place.
        f.setForeground(QBrush()); // no brush: the text takes the reader's colour again
        edit->mergeCurrentCharFormat(f);
    });
    menue->addSeparator();
    for (const Farbe& farbe : kFarben) {
        QPixmap muster(12, 12);
        muster.fill(QColor(farbe.wert));
        QAction* a = menue->addAction(QIcon(muster), QString::fromUtf8(farbe.titel));
        a->setObjectName(QStringLiteral("ActionFarbe") + QString::fromLatin1(farbe.name));
        connect(a, &QAction::triggered, edit, [edit, wert = farbe.wert] {
            QTextCharFormat f;
            f.setForeground(QColor(wert));
            edit->mergeCurrentCharFormat(f);
        });
    }
    knopf->setMenu(menue);
    leiste->addWidget(knopf);

    connect(edit, &QTextEdit::currentCharFormatChanged, leiste, [this](const QTextCharFormat& f) {
        const QStringList familien = f.fontFamilies().toStringList();
        // Text without a font family or size of its own leaves the box with its previous entry.
        // The blockers keep the boxes quiet while they merely follow the cursor.
        if (!familien.isEmpty()) {
            const QSignalBlocker still(FontComboBrieftext);
            FontComboBrieftext->setCurrentFont(QFont(familien.front()));
        }
        if (f.fontPointSize() > 0) {
            const QSignalBlocker still(ComboBoxGroesse);
            ComboBoxGroesse->setEditText(rtl::FloatToStr(f.fontPointSize()));
        }
    });
    return leiste;
}

// Brings the parts that are not bound to columns in line with the current row: the letter body,
// the address samples and the actions. It runs after scrolling, opening, refreshing, page changes
// and deleting.
void TFormStammdatenTextbausteine::zeileZeigen()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    // During an edit or insert the body is left alone, since reloading it would overwrite what the
    // user has typed but not yet saved.
    if (AktuelleArt() == tbBrief && q.state() == fb::DataSetState::Browse) {
        // the body is shown as stored; only a body the user changes is written again
        briefZeigen_ = true;
        const QByteArray rtf
            = q.active() && q.recNo() >= 0 ? q.fieldByName(QStringLiteral("TEXTMODULE_END")).asBytes() : QByteArray();
        // A stored body that is not RTF is shown as plain text. An empty list yields an empty byte
        // array and so clears the editor of the previous row's text.
        if (rtl::istRtf(rtf))
            report::RtfConverter::rtfLesen(rtf, *DBRichEditBrieftext->document());
        else
            DBRichEditBrieftext->setPlainText(QString::fromLatin1(rtf));
        // Cleared only after loading, so that the freshly shown body counts as unchanged and
        // briefSchreiben leaves the stored bytes as they are.
        briefGeaendert_ = false;
        briefZeigen_ = false;
    }
    if (AktuelleArt() == tbAnschrift)
        MusterZeigen();
    Enablen();
}

// Works out from page, row and permission what may be done. It is called on each field or state
// change, so deleting becomes possible as soon as the row has a name.
void TFormStammdatenTextbausteine::Enablen()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    const int art = AktuelleArt();
    // A row being inserted counts as a row even if it has no record number yet.
    const bool zeile = q.active() && (q.recNo() >= 0 || q.state() == fb::DataSetState::Insert);
    const bool name = zeile && !q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty();
    const int id = zeile ? q.fieldByName(QStringLiteral("ID")).asInteger() : 0;
    // Dunning modules can be neither added nor deleted: both actions stay visible there but
    // disabled. On the address page they vanish altogether if the user lacks the permission.
    const bool neuErlaubt = art != tbMahnung && (art != tbAnschrift || anschriftformateBearbeiten());
    ActionNeu->setVisible(art != tbAnschrift || anschriftformateBearbeiten());
    ActionLoeschen->setVisible(ActionNeu->isVisible());
    ActionNeu->setEnabled(neuErlaubt);
    ActionLoeschen->setEnabled(neuErlaubt && name && id != kNichtLoeschbar);
}

// Formats two fixed example addresses with the current template, so its effect can be seen without
// a real customer.
void TFormStammdatenTextbausteine::MusterZeigen()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    QString vorlage;
    if (q.active() && (q.recNo() >= 0 || q.state() != fb::DataSetState::Browse))
        vorlage = q.fieldByName(QStringLiteral("TEXTMODULE_INTRO")).asString();
    // Text still waiting in the widget is newer than the field, so it takes precedence and the
    // samples match what is on screen.
    if (auto* link = ui::FieldLink::of(DBMemoVorlage); link && link->pending())
        vorlage = DBMemoVorlage->toPlainText();
    // a company in Austria with a contact person, and the same person as private customer
    MemoMusterFirma->setPlainText(AnschriftFormatieren(0, vorlage, QStringLiteral("Firma"), QString(),
        QStringLiteral("Beispiel Handels GmbH"), QStringLiteral("Niederlassung Graz"), QString(),
        QString::fromUtf8("Hauptplatz 12"), QStringLiteral("A"), QStringLiteral("8010"), QStringLiteral("Graz"),
        QStringLiteral("Frau"), QStringLiteral("Dr."), QString::fromUtf8("Müller"), QStringLiteral("Anna")));
    MemoMusterPrivat->setPlainText(
        AnschriftFormatieren(1, vorlage, QStringLiteral("Frau"), QStringLiteral("Dr."), QString::fromUtf8("Müller"),
            QStringLiteral("Anna"), QString(), QString::fromUtf8("Hauptplatz 12"), QStringLiteral("A"),
            QStringLiteral("8010"), QStringLiteral("Graz"), QString(), QString(), QString(), QString()));
}

// Keeps ziel_, the field that placeholders go into, and shows the buttons of that field alone.
// Focus moving to nothing or off the active page changes nothing, so the target survives an opened
// menu or dialog.
void TFormStammdatenTextbausteine::zielSetzen(QWidget* neu)
{
    const int i = PageControlMain->activePageIndex();
    if (!neu || !PageControlMain->page(i)->isAncestorOf(neu))
        return;
    const Knopfpaar* eigenes = nullptr; // the pair of the field that takes the focus, or of the clicked button
    bool knopf = false;
    for (const Knopfpaar& p : Knopfpaare) {
        if (p.feld == neu)
            eigenes = &p;
        else if (p.variable == neu || p.variable->isAncestorOf(neu) || p.bedingung == neu) {
            eigenes = &p;
            knopf = true;
        }
    }
    // A click on a button of a pair keeps the target. Any other widget of the page resets it:
    // entering the name field gives nullptr, and all pairs are hidden.
    if (!knopf)
        ziel_ = eigenes ? eigenes->feld : nullptr;
    for (const Knopfpaar& p : Knopfpaare) {
        const bool zeigen = ziel_ && p.feld == ziel_;
        p.variable->setVisible(zeigen);
        p.bedingung->setVisible(zeigen);
        // address templates are typed by hand
        p.bedingung->setEnabled(p.feld != DBMemoVorlage && bool(TextbausteinDienste().TextFunktionNeu));
    }
}

// Inserts a placeholder or block at the cursor of the target field and makes sure there is a row
// being edited to receive it. Without a target and without a usable focused text field nothing
// happens.
void TFormStammdatenTextbausteine::MenuVarEinfuegenClick(const QString& text)
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    QWidget* ziel = ziel_;
    if (!ziel) {
        // the text field that had the focus last
        QWidget* f = focusWidget();
        const int i = PageControlMain->activePageIndex();
        if (f && PageControlMain->page(i)->isAncestorOf(f)
            && (qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QLineEdit*>(f)))
            ziel = f;
    }
    if (!ziel)
        return;
    // The row must be in edit state before the text changes. An empty list has nothing to edit, so
    // a new row is started instead.
    if (q.state() == fb::DataSetState::Browse) {
        if (q.rowCount() > 0)
            q.edit();
        else
            ActionNeuExecute();
    }
    // Has to follow the step above, because starting a new row moves the focus to the name field.
    ziel->setFocus();
    if (auto* m = qobject_cast<QPlainTextEdit*>(ziel))
        m->insertPlainText(text);
    else if (auto* r = qobject_cast<QTextEdit*>(ziel))
        r->textCursor().insertText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(ziel))
        e->insert(text);
    // Passes the new text to the column at once. The letter editor has no link; its change is
    // noted through textChanged.
    if (auto* link = ui::FieldLink::of(ziel))
        link->write();
}

// Lets the plugged-in function build a conditional block and inserts it like a placeholder. An
// empty result or "-1" stands for no block and changes nothing.
void TFormStammdatenTextbausteine::RzBitBtnBedingungClick()
{
    if (!TextbausteinDienste().TextFunktionNeu)
        return;
    const QString block = TextbausteinDienste().TextFunktionNeu();
    if (block.isEmpty() || block == QLatin1String("-1"))
        return;
    MenuVarEinfuegenClick(block);
}

void TFormStammdatenTextbausteine::ActionNeuExecute()
{
    // The open row is stored first; if that fails, no new row is started and the user stays with
    // the faulty one. The check of the action also covers callers other than the button, such as
    // the placeholder menu.
    if (!ActionNeu->isEnabled() || !speichern())
        return;
    IBOQuerySYS_TEXTMODULES->append();
    Enablen();
    if (AktuelleArt() != tbAnschrift)
        DBEditName[AktuelleArt() - 1]->setFocus();
}

// Turns the editor's content into RTF for the row, but only after a real change, so a body that
// was merely viewed is not converted again.
void TFormStammdatenTextbausteine::briefSchreiben()
{
    if (!briefGeaendert_)
        return;
    // Latin-1 maps each byte to one character and back, so the RTF bytes pass through the string
    // field unchanged.
    const QByteArray rtf = report::RtfConverter::rtfSchreiben(*DBRichEditBrieftext->document());
    IBOQuerySYS_TEXTMODULES->fieldByName(QStringLiteral("TEXTMODULE_END")).setString(QString::fromLatin1(rtf));
}

// Completes and checks the row right before it is posted, whichever way the post began, by grid or
// by button. Throwing TSpeichernAbgelehnt breaks off the routine and carries the message for the
// user.
void TFormStammdatenTextbausteine::vorSpeichern(fb::Query& q)
{
    const int art = AktuelleArt();
    if (art == tbBrief)
        briefSchreiben();
    // Language and kind come from the dialog, not from the user; without them a new row would not
    // match the query's own condition and would vanish at the next refresh.
    q.fieldByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
    q.fieldByName(QStringLiteral("KIND")).setInteger(art);
    AenderungsStempelSetzen(q);
    if (q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty()) {
        DBEditName[art - 1]->setFocus();
        throw TSpeichernAbgelehnt({ ui::Icon::Error, QStringLiteral("Fehlende Eingaben..."),
            art == tbAnschrift ? QStringLiteral("Sie müssen den Namen der Formatvorlage eingeben!")
                               : QStringLiteral("Sie müssen den Namen des Textbausteins eingeben!"),
            ui::buttons(ui::Ok) });
    }
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    standardId_ = 0;
    if (q.fieldByName(QStringLiteral("DEFAULTTXT")).asInteger() == 1) {
        // the other defaults are cleared once this row is stored
        standardId_ = id;
    } else {
        // Sees to it that a language and kind has a default. If rows 12 and 15 exist and 12 is the
        // default, saving 15 unticked changes nothing; if 12 is the one saved unticked, the count
        // is 0 and 12 is ticked again.
        const int andere = DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("count(*)"),
            QStringLiteral("SYS_TEXTMODULES"),
            QStringLiteral("(LANGUAGEID = :LANGUAGEID) and (KIND = :KIND) and (DEFAULTTXT = 1) and (ID <> :ID)"),
            { { QStringLiteral("LANGUAGEID"), OberflaechenSprachNummer() }, { QStringLiteral("KIND"), art },
                { QStringLiteral("ID"), id } });
        if (andere == 0) {
            q.fieldByName(QStringLiteral("DEFAULTTXT")).setInteger(1);
            standardId_ = id;
        }
    }
}

// Runs after each post. Clears the other defaults of the same language and kind: if row 15 was
// saved as default, row 12 loses its mark. This waits until the row is stored, so a failed post
// leaves the old default untouched.
void TFormStammdatenTextbausteine::nachSpeichernVormerken(fb::Query&)
{
    briefGeaendert_ = false;
    if (standardId_ != 0) {
        DataModuleMain->SetzeWert(nullptr, QStringLiteral("SYS_TEXTMODULES"), QStringLiteral("DEFAULTTXT = 0"),
            QStringLiteral("(LANGUAGEID = :LANGUAGEID) and (KIND = :KIND) and (ID <> :ID)"),
            { { QStringLiteral("LANGUAGEID"), OberflaechenSprachNummer() }, { QStringLiteral("KIND"), AktuelleArt() },
                { QStringLiteral("ID"), standardId_ } });
        standardId_ = 0;
    }
    // The refresh is put off to the event loop because the query is still in the middle of its
    // post here. The flag merges several posts into one refresh, and the timer is dropped if the
    // dialog goes away first.
    if (!nachSpeichernOffen_) {
        nachSpeichernOffen_ = true;
        QTimer::singleShot(0, this, [this] { NachSpeichern(); });
    }
}

// Refreshes the list after a save, so that the sorting by name and the cleared defaults show. It
// may be called twice for one post, directly and by the timer; the flag lets the second call do
// nothing.
void TFormStammdatenTextbausteine::NachSpeichern()
{
    if (!nachSpeichernOffen_)
        return;
    nachSpeichernOffen_ = false;
    // If the user is already editing another row, the refresh is skipped so that it cannot disturb
    // that input.
    if (IBOQuerySYS_TEXTMODULES->active() && IBOQuerySYS_TEXTMODULES->state() == fb::DataSetState::Browse)
        IBOQuerySYS_TEXTMODULES->refresh();
}

// Saves the current row and returns false if it was refused. The other methods call it before they
// change row, page or transaction.
bool TFormStammdatenTextbausteine::speichern()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    // A changed letter body is not in a column yet. Without edit state there would be nothing to
    // post, and the text would be lost.
    if (briefGeaendert_ && q.state() == fb::DataSetState::Browse)
        q.edit();
    const bool ok = ZeileSpeichern(q);
    // Done at once rather than through the timer, so callers such as the delete go on with a
    // refreshed list.
    NachSpeichern();
    return ok;
}

void TFormStammdatenTextbausteine::ActionLoeschenExecute()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    if (!ActionLoeschen->isEnabled())
        return;
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Möchten Sie den ausgewählten Textbaustein wirklich löschen?")))
        return;
    // Pending input is stored first, so the deletion works on a row in browse state. A row that
    // cannot be saved is not deleted either.
    if (!speichern())
        return;
    // Tested again, since this is the row that is current after the save and its refresh, whereas
    // the action's state dates from before.
    if (q.fieldByName(QStringLiteral("ID")).asInteger() == kNichtLoeschbar)
        return;
    // Only a warning: the row is deleted all the same, and the other rows keep their marks, so
    // none is the default until one is saved.
    if (q.fieldByName(QStringLiteral("DEFAULTTXT")).asInteger() == 1)
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Textbaustein löschen..."),
            QStringLiteral("Dieser Textbaustein war als Standard definiert.\r\nBitte legen Sie nach dem Löschen einen "
                           "anderen Textbaustein als Standard fest."),
            ui::buttons(ui::Ok) });
    // A refusal by the database, for instance because of a reference to the row, is shown as a
    // message, and the dialog goes on with the row display updated below.
    try {
        q.remove();
        q.refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    zeileZeigen();
    GridView[AktuelleArt() - 1]->setFocus();
}

// Settles what happens to the transaction when the dialog closes. OK saves and commits; any other
// way out asks through closeChoice. Setting canClose to false keeps the dialog open, with the
// transaction untouched.
void TFormStammdatenTextbausteine::FormCloseQuery(int result, bool& canClose)
{
    // Once a close has been settled, a further query passes straight through, so nothing is asked,
    // committed or rolled back twice.
    if (beendet_)
        return;
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    fb::Transaction& haupt = DataModuleMain->IB_TransactionMain();
    bool speichernJa = result == mrOk;
    if (!speichernJa) {
        // Typed text that is still in a widget is handed to its field first, so that the state
        // read below reflects it.
        for (QWidget* w : findChildren<QWidget*>())
            if (auto* link = ui::FieldLink::of(w); link && link->pending())
                link->write();
        const bool offen = q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
        // the text being edited and the texts saved meanwhile are kept only on the answer Yes
        const ui::CloseChoice wahl = ui::closeChoice(offen || geschrieben_);
        if (wahl == ui::CloseChoice::Stay) {
            canClose = false;
            return;
        }
        speichernJa = wahl == ui::CloseChoice::Save;
    }
    if (speichernJa) {
        // A row that fails its check, such as one without a name, stops the close before the
        // commit, and the user can correct it.
        if (!speichern()) {
            canClose = false;
            return;
        }
        if (haupt.started())
            haupt.commit();
    } else {
        // The open edit is dropped before the rollback, which also takes back the rows posted
        // earlier in this dialog.
        q.cancel();
        if (haupt.started())
            haupt.rollback();
    }
    abbrechen_ = false;
    beendet_ = true;
}

bool TFormStammdatenTextbausteine::eventFilter(QObject* o, QEvent* e)
{
    // The delete key in a list runs the delete action. The key is consumed even when the action is
    // disabled, so the grid cannot act on it by itself.
    if (EditorLoeschTaste(e))
        for (ui::GridView* v : GridView)
            if (o == v) {
                if (ActionLoeschen->isEnabled())
                    ActionLoeschenExecute();
                return true;
            }
    return ui::DialogBase::eventFilter(o, e);
}

namespace uFormStammdatenTextbausteine {
// Opens the dialog on the page for art and returns when it is closed. The result is the art passed
// in, not the page last shown, and saving is already settled by FormCloseQuery.
int Bearbeiten(int art)
{
    TFormStammdatenTextbausteine form;
    form.Oeffnen(art);
    ui::execModal(form);
    return art;
}
}
