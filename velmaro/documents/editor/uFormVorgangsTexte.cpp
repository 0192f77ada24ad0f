/*
 * Lets the user edit the intro or closing text of the engine's current document header, or replace
 * both by a stored text module. textBearbeiten runs the editor modally; a field link carries the
 * memo into the header query, which is then posted or cancelled by the modal result. The variable
 * menu and the condition button both end in TextEinfuegen. The module link goes through
 * Auswahl_Anzeigen, whose id is used to load two texts that are posted at once. The editor shares
 * the header dataset with the engine, while the picker reads in a read-only transaction of its
 * own.
 */
#include "velmaro/documents/editor/uFormVorgangsTexte.h"

#include "platform/fb/Query.h"
#include "platform/report/richtext/RtfConverter.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/editor/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

struct Eintrag
{
    const char* caption;
    const char* text; // nullptr: a separator
};

// An empty title puts the entries straight into the given menu, which is how the totals and dates
// land on its top level. The callback is copied into each action, because the reference and the
// entry list are gone by the time an action fires.
void untermenue(QMenu* menu, const QString& titel, std::initializer_list<Eintrag> eintraege,
    const std::function<void(const QString&)>& einfuegen)
{
    QMenu* m = titel.isEmpty() ? menu : menu->addMenu(titel);
    for (const Eintrag& e : eintraege) {
        if (!e.text) {
            m->addSeparator();
            continue;
        }
        const QString text = QString::fromLatin1(e.text);
        m->addAction(QString::fromUtf8(e.caption), [einfuegen, text] { einfuegen(text); });
    }
}

// Null without a data module. Callers test the result before they touch the header.
fb::Query* aktuellerKopf()
{
    return DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
}

// Insert counts as well as Edit, so a header that is still being created is not put into edit
// again and is posted or cancelled like an existing one.
bool inBearbeitung(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

// Errors come back as a code and not as an exception. The code 255 is narrowed to signed char,
// which holds it as -1.
signed char textBearbeiten(bool schlusstext)
{
    ui::WaitCursor warten;
    fb::Query* kopf = aktuellerKopf();
    if (!kopf)
        return static_cast<signed char>(255);
    try {
        TFormRechnungBearbeitenText form(schlusstext, ui::mainWindow());
        // The wait cursor is meant for building the form only; without this reset it would stay
        // over the dialog while the user types.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        if (ui::execModal(form) == ui::DialogBase::mrOk) {
            // The header can be back in browse state here, when nothing was changed or when a
            // module was already posted from inside the dialog, so only an open edit is posted.
            if (inBearbeitung(*kopf))
                kopf->post();
            return 1;
        }
        // This undoes pending changes only. Texts taken from a module were posted by
        // AnderenTextbausteinVerwenden and stay.
        if (inBearbeitung(*kopf))
            kopf->cancel();
        return 0;
    } catch (const std::exception&) {
        // Cancelling can throw too, and the caller must still get the error code.
        try {
            if (inBearbeitung(*kopf))
                kopf->cancel();
        } catch (const std::exception&) {
            // the header is closed with its transaction
        }
        return static_cast<signed char>(255);
    }
}

// art is the number callers pass to the picker, textart the KIND stored in SYS_TEXTMODULES. They
// differ for purchase orders only: 7 is looked up as KIND 8, the reverse of the mapping in
// AnderenTextbausteinVerwenden.
struct Pickerart
{
    int art;
    const char* caption;
    int textart;
};
constexpr Pickerart Pickerarten[] = {
    { 1, "Textbausteine für Angebote", 1 },
    { 2, "Textbausteine für Aufträge", 2 },
    { 3, "Textbausteine für Lieferscheine", 3 },
    { 4, "Textbausteine für Rechnungen", 4 },
    { 6, "Textbausteine für Briefe", 6 },
    { 7, "Textbausteine für Bestellungen", 8 },
};

} // namespace

// A kind without a case of its own gets the invoice wording. For a quote's closing text the result
// reads "Geben Sie hier den Schlußtext ein, wie er auf dem Ausdruck des Angebots erscheinen soll."
QString TFormRechnungBearbeitenText::Erklaerung(bool schlusstext, int vorgangsart)
{
    const char* beleg = "der Rechnung";
    switch (vorgangsart) {
    case vaAngebot:
        beleg = "des Angebots";
        break;
    case vaAuftrag:
        beleg = "des Auftrags";
        break;
    case vaLieferschein:
        beleg = "des Lieferscheins";
        break;
    case vaBestellung:
        beleg = "der Bestellung";
        break;
    default:
        break;
    }
    // The document names above are plain ASCII, so reading them as Latin-1 is right; one with an
    // umlaut would need fromUtf8.
    return QStringLiteral("Geben Sie hier den %1 ein, wie er auf dem Ausdruck %2 erscheinen soll.")
        .arg(schlusstext ? QStringLiteral("Schlußtext") : QStringLiteral("Einleitungstext"), QLatin1String(beleg));
}

// The data module must exist, which textBearbeiten ensures by returning early when there is no
// header.
TFormRechnungBearbeitenText::TFormRechnungBearbeitenText(bool schlusstext, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(
        schlusstext ? QStringLiteral("FormRechnungBearbeitenSText") : QStringLiteral("FormRechnungBearbeitenEText"));
    setWindowTitle(schlusstext ? QStringLiteral("Schlußtext") : QStringLiteral("Einleitungstext"));
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    auto* haupt = new QVBoxLayout(clientArea());
    LabelErklaerung = ui::make<QLabel>(clientArea(), QStringLiteral("LabelErklaerung"));
    LabelErklaerung->setText(Erklaerung(schlusstext, e.Vorgangsart));
    LabelErklaerung->setWordWrap(true);
    haupt->addWidget(LabelErklaerung);
    DBMemoText = ui::make<QPlainTextEdit>(clientArea(), QStringLiteral("DBMemoText"));
    haupt->addWidget(DBMemoText, 1);
    // Without a header the memo stays unbound and both pointers stay null, which is why the later
    // methods test them. Only one of the two texts is bound, although the module link replaces
    // both.
    if (fb::Query* kopf = aktuellerKopf()) {
        quelle_ = new ui::DataSource(*kopf, this);
        link_ = new ui::FieldLink(DBMemoText, quelle_, schlusstext ? QStringLiteral("TEXT2") : QStringLiteral("TEXT1"));
    }

    auto* zeile = new QHBoxLayout;
    LinkTextbaustein = ui::make<ui::LinkLabel>(
        clientArea(), QStringLiteral("LinkTextbaustein"), QStringLiteral("Anderen Textbaustein verwenden..."));
    connect(LinkTextbaustein, &QLabel::linkActivated, this, [this] { AnderenTextbausteinVerwenden(); });
    zeile->addWidget(LinkTextbaustein);
    zeile->addStretch();
    ButtonVariable = ui::make<QPushButton>(clientArea(), QStringLiteral("ButtonVariable"));
    ButtonVariable->setText(QStringLiteral("Variable einfügen..."));
    MenuVariablen = new QMenu(ButtonVariable);
    // Capturing this is sound because the menu belongs to ButtonVariable and is destroyed with the
    // dialog.
    const auto einfuegen = [this](const QString& text) { TextEinfuegen(text); };
    untermenue(MenuVariablen, QStringLiteral("Ansprechpartner"),
        { { "Anrede", "<M_CONTACT_ADDRESS>" }, { "Vorname", "<M_CONTACT_NAME2>" }, { "Nachname", "<M_CONTACT_NAME1>" },
            { "Briefanrede", "<M_LETTERADDRESS>" } },
        einfuegen);
    untermenue(MenuVariablen, QStringLiteral("Kunde"),
        { { "Kundennummer", "<M_CUSTNO>" }, { "Debitorennummer", "<M_DEBITORNO>" },
            { "Umsatzsteuer Identnummer", "<M_VATID>" }, { "Landeskennzeichen", "<M_COUNTRYC>" }, { "", nullptr },
            { "Telefon", "<M_PHONE1>" }, { "Fax", "<M_FAX>" }, { "EMail", "<M_EMAIL>" } },
        einfuegen);
    untermenue(MenuVariablen, QString(),
        { { "Summe Netto", "<M_TOTALNET>" }, { "Summe Brutto", "<M_TOTALGROSS>" }, { "", nullptr },
            { "Datum Vorgang", "<M_DATE>" }, { "Datum aktuell", "<TODAY>" } },
        einfuegen);
    untermenue(MenuVariablen, QStringLiteral("Sachbearbeiter"),
        { { "Anrede", "<M_EMPLOYEE_ADDRESS>" }, { "Vorname", "<M_EMPLOYEE_NAME2>" },
            { "Nachname", "<M_EMPLOYEE_NAME1>" } },
        einfuegen);
    ButtonVariable->setMenu(MenuVariablen);
    ButtonBedingung = ui::make<QPushButton>(clientArea(), QStringLiteral("ButtonBedingung"));
    ButtonBedingung->setText(QStringLiteral("Bedingung einfügen..."));
    connect(ButtonBedingung, &QPushButton::clicked, this, [this] { BedingungEinfuegen(); });
    zeile->addWidget(ButtonVariable);
    zeile->addWidget(ButtonBedingung);
    haupt->addLayout(zeile);

    // F11 can fire while the memo still has the focus, so its text is written to the field before
    // the dialog closes and textBearbeiten posts the header.
    ActionOK = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        if (link_)
            link_->write();
        setModalResult(mrOk);
    });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setFixedSize(560, 360);
}

// The order matters: the header goes into edit before the memo changes, and the link writes right
// afterwards, so the field holds the insertion even if the user never leaves the memo.
void TFormRechnungBearbeitenText::TextEinfuegen(const QString& text)
{
    DBMemoText->setFocus();
    if (quelle_)
        quelle_->ensureEditing();
    DBMemoText->textCursor().insertText(text);
    if (link_)
        link_->write();
}

void TFormRechnungBearbeitenText::BedingungEinfuegen()
{
    const QString text = TextFunktionNeu();
    // The condition editor answers with an empty text when cancelled and "-1" after an error;
    // neither may end up in the document.
    if (!text.isEmpty() && text != QLatin1String("-1"))
        TextEinfuegen(text);
}

// Works on the header directly and posts it at once, without waiting for the dialog's OK. That is
// why the question comes first.
void TFormRechnungBearbeitenText::AnderenTextbausteinVerwenden()
{
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Textbausteine..."),
            QStringLiteral(
                "Das Einfügen von anderen Textbausteinen verändert Einleitungs- und Schlußtext!\n\r\n\rMöchten "
                "Sie wirklich beide Texte ersetzen?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    ui::WaitCursor warten;
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // the picker's kinds: the text-module kind of the open document (purchase orders 7)
    const int art = e.AktuelleTextbausteinArt == 8 ? 7 : e.AktuelleTextbausteinArt;
    const int id = Auswahl_Anzeigen(art);
    fb::Query* kopf = aktuellerKopf();
    // One test covers both ways of having no choice, -1000 for a cancelled picker and 0 for an
    // empty list, since the picker lists only ids above 0.
    if (id <= 0 || !kopf)
        return;
    // Both texts are read before the header is touched, so an exception here leaves it as it was.
    const auto [anfang, ende] = kopffelder::TextbausteinTexteLesen(e.Verbindung(), id);
    // The memo is written first so that the assignments below come last and the module's texts win
    // over what was typed.
    if (link_)
        link_->write();
    if (!inBearbeitung(*kopf))
        kopf->edit();
    kopf->fieldByName(QStringLiteral("TEXT1")).setValue(anfang);
    kopf->fieldByName(QStringLiteral("TEXT2")).setValue(ende);
    kopf->post();
}

signed char RechungsEinleitungstextBearbeiten()
{
    return textBearbeiten(false);
}

signed char RechungsSchlusstextBearbeiten()
{
    return textBearbeiten(true);
}

// An art missing from Pickerarten is used as the KIND itself and leaves the window without a
// title. Letters (6) get other labels and a rich-text body.
TFormTextbausteineAuswahl::TFormTextbausteineAuswahl(int art, QWidget* parent)
    : ui::DialogBase(parent)
    , brief_(art == 6)
{
    setObjectName(QStringLiteral("FormTextbausteineAuswahl"));
    int textart = art;
    for (const Pickerart& p : Pickerarten)
        if (p.art == art) {
            setWindowTitle(QString::fromUtf8(p.caption));
            textart = p.textart;
        }
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // A separate read-only transaction keeps browsing the modules apart from the one the document
    // is edited in.
    Transaktion = std::make_unique<fb::Transaction>(e.Verbindung());
    Transaktion->setReadOnly(true);
    IBOQuerySYS_TEXTMODULES = std::make_unique<fb::Query>(e.Verbindung(), Transaktion.get());
    // Leaving out ids of 0 and below keeps those values free to mean "nothing chosen" in Ergebnis.
    IBOQuerySYS_TEXTMODULES->setSql(QStringLiteral("select * from SYS_TEXTMODULES where (ID > 0) and "
                                                   "(LANGUAGEID=:LANGUAGEID) and (KIND=:KIND) order by UPPER(LABEL);"));
    IBOQuerySYS_TEXTMODULES->paramByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
    IBOQuerySYS_TEXTMODULES->paramByName(QStringLiteral("KIND")).setInteger(textart);
    DataSourceTextbausteine = new ui::DataSource(*IBOQuerySYS_TEXTMODULES, this);

    auto* haupt = new QHBoxLayout(clientArea());
    cxGrid = ui::make<ui::DataGrid>(clientArea(), QStringLiteral("cxGrid"));
    cxGridView = cxGrid->addView(QStringLiteral("cxGridView"));
    cxGridView->setDataSource(DataSourceTextbausteine);
    ui::GridColumn c;
    c.field = QStringLiteral("LABEL");
    c.caption = QStringLiteral("Vorhandene Textbausteine");
    // Room for about 27 average characters. With an average of 7 pixels the column gets 189 and
    // the grid, 30 wider, 219.
    c.width = 27 * fontMetrics().averageCharWidth();
    cxGridView->setColumns({ c });
    cxGridView->setEditable(false);
    cxGridView->setStyleSheet(QStringLiteral("QTreeView { background: rgb(239, 239, 231); alternate-background-color: "
                                             "rgb(247, 247, 239); }"));
    cxGridView->setAlternatingRowColors(true);
    cxGrid->setFixedWidth(c.width + 30);
    haupt->addWidget(cxGrid);
    auto* rechts = new QVBoxLayout;
    LabelAnfang
        = new QLabel(brief_ ? QStringLiteral("Betreffzeile") : QStringLiteral("Einleitungstext:"), clientArea());
    LabelEnde = new QLabel(brief_ ? QStringLiteral("Brieftext:") : QStringLiteral("Schlußtext:"), clientArea());
    MemoAnfang = ui::make<QPlainTextEdit>(clientArea(), QStringLiteral("MemoAnfang"));
    MemoEnde = ui::make<QPlainTextEdit>(clientArea(), QStringLiteral("MemoEnde"));
    RichEnde = ui::make<QTextEdit>(clientArea(), QStringLiteral("RichEnde"));
    // QPlainTextEdit and QTextEdit have no common base with setReadOnly, but both have the
    // readOnly property, so it is set by name.
    for (QWidget* w : std::initializer_list<QWidget*> { MemoAnfang, MemoEnde, RichEnde })
        static_cast<QAbstractScrollArea*>(w)->setProperty("readOnly", true);
    // vorschau fills both bodies; only the one that suits the kind is visible.
    MemoEnde->setVisible(!brief_);
    RichEnde->setVisible(brief_);
    rechts->addWidget(LabelAnfang);
    rechts->addWidget(MemoAnfang, 1);
    rechts->addWidget(LabelEnde);
    rechts->addWidget(MemoEnde, 2);
    rechts->addWidget(RichEnde, 2);
    haupt->addLayout(rechts, 1);

    ActionUebernehmen = actions().add(
        QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"), QKeySequence(Qt::Key_F11), [this] {
            // The id is taken from the current row now, while the query is open; the caller reads
            // Ergebnis after the dialog has ended.
            Ergebnis = feldwerte::ganz(*IBOQuerySYS_TEXTMODULES, "ID");
            setModalResult(mrOk);
        });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            Ergebnis = -1000;
            setModalResult(mrCancel);
        });
    addFooterButton(ActionUebernehmen, QStringLiteral("RzBitBtnUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(640, 400);

    // Connected before the query opens. The direct call at the end of the constructor fills the
    // preview whether or not opening reports a scroll.
    connect(DataSourceTextbausteine, &ui::DataSource::scrolled, this, [this] { vorschau(); });
    IBOQuerySYS_TEXTMODULES->open();
    if (IBOQuerySYS_TEXTMODULES->isEmpty()) {
        // nothing to choose: "Übernehmen" gives 0, which callers ignore
        ActionAbbrechen->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*> { cxGrid, MemoAnfang, MemoEnde, RichEnde })
            w->setEnabled(false);
    }
    vorschau();
}

// The query is closed before its transaction ends, and a rollback is enough as nothing was
// written. Transaktion is declared before the query, so the query, which was given its pointer, is
// destroyed first.
TFormTextbausteineAuswahl::~TFormTextbausteineAuswahl()
{
    IBOQuerySYS_TEXTMODULES->close();
    if (Transaktion->started())
        Transaktion->rollback();
}

// Runs for every row the user moves to, and once from the constructor, where the list may be
// empty.
void TFormTextbausteineAuswahl::vorschau()
{
    fb::Query& q = *IBOQuerySYS_TEXTMODULES;
    MemoAnfang->setPlainText(feldwerte::text(q, "TEXTMODULE_INTRO"));
    const QString ende = feldwerte::text(q, "TEXTMODULE_END");
    MemoEnde->setPlainText(ende);
    // a letter's body may be RTF
    if (ende.startsWith(QLatin1String("{\\rtf")))
        report::RtfConverter::rtfLesen(ende.toLatin1(), *RichEnde->document());
    else
        RichEnde->setPlainText(ende);
}

int Auswahl_Anzeigen(int art)
{
    ui::WaitCursor warten;
    TFormTextbausteineAuswahl form(art, ui::mainWindow());
    // The constructor has already run the query under the wait cursor; from here on the user is to
    // choose.
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    // any other way of closing than the two buttons leaves -1000
    return ui::execModal(form) == ui::DialogBase::mrOk ? form.Ergebnis : -1000;
}
