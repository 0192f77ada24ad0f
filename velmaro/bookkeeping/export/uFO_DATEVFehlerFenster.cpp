/*
 * Builds the two modal windows that close an export run and leads from one to the other.
 * ErzeugeFehlerFenster shows the report text; when the run had errors, its details button calls
 * ErzeugeDebugGrid with the same error list, and that second window shows the errors row by row
 * and can write them to a log. Each window keeps its own copy of the list, so neither depends on
 * the caller's. The constructors build content and footer, and FormShow styles the footer later,
 * when the window is shown.
 */
#include "velmaro/bookkeeping/export/uFO_DATEVFehlerFenster.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/bookkeeping/export/uDATEVFehler.h"
#include "velmaro/bookkeeping/records/uFO_FibuFehlerAnzeigen01.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// the icon of an error category: 0 information, 1 warning, 2 error, 3 fatal
QIcon kategorieSymbol(const QStyle* style, int kategorie)
{
    // The default branch takes 3 and also a value outside 0 to 3, so an unknown category gets the
    // fatal icon instead of none.
    switch (kategorie) {
    case 0:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case 1:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 2:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        return style->standardIcon(QStyle::SP_BrowserStop);
    }
}

void fussGestalten(ui::GradientPanel* hintergrund, QLabel* bild)
{
    try {
        FussBereichGestalten(hintergrund, bild);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

} // namespace

TFO_DATEVFehlerMemo::TFO_DATEVFehlerMemo(
    const QString& bericht, bool fehlerVorhanden, const QList<datev::FieldError>& tabelle, QWidget* parent)
    : ui::DialogBase(parent)
    , tabelle_(tabelle)
{
    setObjectName(QStringLiteral("FO_DATEVFehlerMemo"));
    setWindowTitle(QStringLiteral("Exportbericht"));
    setSizeGripEnabled(true);
    resize(520, 360);
    auto* spalte = new QVBoxLayout(clientArea());
    MemoStatus = ProtokollFeldAnlegen(clientArea(), spalte, QStringLiteral(" Statusmeldungen "),
        QStringLiteral("GroupBoxStatusmeldungen"), QStringLiteral("MemoStatus"));
    MemoStatus->setReadOnly(true);
    // Plain text keeps characters such as < in a message literal instead of reading them as
    // markup.
    MemoStatus->setPlainText(bericht);

    // The lambda reads the member tabelle_, not the constructor's parameter, which may be gone by
    // the time the button is clicked. Passing this makes the report window the parent of the list
    // window.
    ActionDetails = actions().add(QStringLiteral("ActionDetails"), QStringLiteral("Details anzeigen..."),
        QKeySequence(), [this] { ErzeugeDebugGrid(tabelle_, this); });
    ActionSchliessen = actions().add(
        QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"), Qt::Key_F12, [this] { setModalResult(mrOk); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    // Without errors the action gets no button and is disabled as well, because it stays
    // registered in actions().
    if (fehlerVorhanden)
        addFooterButton(ActionDetails, QStringLiteral("ButtonDetails"));
    else
        ActionDetails->setEnabled(false);
    addFooterButton(ActionSchliessen, QStringLiteral("ButtonSchliessen"), true);
}

void TFO_DATEVFehlerMemo::FormShow()
{
    fussGestalten(RzBackgroundFrameFooter, ImageFooter);
}

TFO_DATEVFehlerliste::TFO_DATEVFehlerliste(const QList<datev::FieldError>& tabelle, QWidget* parent)
    : ui::DialogBase(parent)
    , tabelle_(tabelle)
{
    setObjectName(QStringLiteral("FO_DATEVFehlerliste"));
    setWindowTitle(QStringLiteral("Ergebnis Export"));
    setSizeGripEnabled(true);
    resize(900, 400);
    auto* spalte = new QVBoxLayout(clientArea());
    auto* gruppe = new QGroupBox(QStringLiteral(" Fehlerprotokoll "), clientArea());
    gruppe->setObjectName(QStringLiteral("GroupBoxFehlerprotokoll"));
    auto* lg = new QVBoxLayout(gruppe);
    // The row count is fixed here, so an empty list gives a grid with headers only. Column 0 holds
    // the category icon, columns 1 to 4 the texts.
    GridFehler = new QTableWidget(int(tabelle_.size()), 5, gruppe);
    GridFehler->setObjectName(QStringLiteral("GridFehler"));
    GridFehler->setHorizontalHeaderLabels({ QStringLiteral("Kategorie"), QStringLiteral("Feldname"),
        QStringLiteral("Beschreibung"), QStringLiteral("Feldinhalt"), QStringLiteral("Inhalt_Korrigiert") });
    GridFehler->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GridFehler->horizontalHeader()->setSectionsClickable(false);
    GridFehler->verticalHeader()->hide();
    GridFehler->setAlternatingRowColors(true);
    GridFehler->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridFehler->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridFehler->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting has to be off while the cells are filled: otherwise setItem could move a row after
    // its first cells were set, and the rest would land in another row.
    GridFehler->setSortingEnabled(false);
    GridFehler->setWordWrap(false);
    // Long texts are cut to one line with an ellipsis, so the tooltips set below carry the full
    // text.
    GridFehler->setTextElideMode(Qt::ElideRight);
    for (int r = 0; r < tabelle_.size(); ++r) {
        const datev::FieldError& e = tabelle_[r];
        // The cell shows only the icon; the category number is readable in its tooltip. The grid
        // takes ownership of each item passed to setItem.
        auto* symbol = new QTableWidgetItem(kategorieSymbol(style(), e.category), QString());
        symbol->setToolTip(QString::number(e.category));
        GridFehler->setItem(r, 0, symbol);
        // The order must match the header labels from the second one on. Index c goes to column c
        // + 1, so correctedContent at index 3 lands in column 4, "Inhalt_Korrigiert".
        const QString texte[] = { e.fieldName, e.description, e.content, e.correctedContent };
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texte[c]);
            item->setToolTip(texte[c]);
            GridFehler->setItem(r, c + 1, item);
        }
    }
    lg->addWidget(GridFehler);
    spalte->addWidget(gruppe, 1);

    ActionProtokollSpeichern = actions().add(QStringLiteral("ActionProtokollSpeichern"),
        QStringLiteral("Protokoll speichern..."), QKeySequence(), [this] { ActionProtokollSpeichernExecute(); });
    ActionSchliessen = actions().add(
        QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"), Qt::Key_F12, [this] { setModalResult(mrOk); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionProtokollSpeichern, QStringLiteral("ButtonProtokollSpeichern"));
    addFooterButton(ActionSchliessen, QStringLiteral("ButtonSchliessen"), true);
}

void TFO_DATEVFehlerliste::FormShow()
{
    fussGestalten(RzBackgroundFrameFooter, ImageFooter);
}

void TFO_DATEVFehlerliste::ActionProtokollSpeichernExecute()
{
    ui::FileRequest r;
    r.caption = QStringLiteral("Protokoll speichern...");
    r.overwritePrompt = false;
    r.parent = this;
    const QString datei = ui::saveFileName(r);
    // An empty name means that no file was chosen, so nothing is written.
    if (datei.isEmpty())
        return;
    // The log is built from the stored list and not from the grid, so texts cut in the display do
    // not affect it.
    ProtokollDateiSchreiben(this, datei, bookkeeping::DatevProtokollText(tabelle_));
}

void ErzeugeFehlerFenster(const QString& bericht, bool fehlerVorhanden, const QList<datev::FieldError>& tabelle)
{
    // The window lives on the stack, so the call must stay modal: its copy of the list and its
    // actions end with this function.
    TFO_DATEVFehlerMemo fenster(bericht, fehlerVorhanden, tabelle);
    ui::execModal(fenster);
}

void ErzeugeDebugGrid(const QList<datev::FieldError>& tabelle, QWidget* parent)
{
    TFO_DATEVFehlerliste fenster(tabelle, parent);
    ui::execModal(fenster);
}
