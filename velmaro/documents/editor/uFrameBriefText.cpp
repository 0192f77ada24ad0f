/*
 * Edits the subject (TEXT1) and body (TEXT2) of a letter in the engine's current header, in a
 * frame and in a dialog around that frame. The subject is bound by a field link; the body is
 * loaded and written by the frame itself, as RTF or as plain text depending on Rtf. Aktivieren
 * ties the frame to the header, and Deaktivieren writes the body and lets go again. Changes put
 * the header into edit, and the body reaches its field on focus loss, on an insertion, before a
 * template change and on closing. BriefTextBearbeiten runs all this modally and posts or cancels
 * the header.
 */
#include "velmaro/documents/editor/uFrameBriefText.h"

#include "platform/fb/Query.h"
#include "platform/report/richtext/RtfConverter.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/editor/uBriefTextFormat.h"
#include "velmaro/documents/editor/uFormTextFunktionBearbeiten.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>

namespace {

struct Eintrag
{
    const char* caption;
    const char* text; // nullptr: a separator
};

// Null without a data module. The frame asks for the header each time it needs it and keeps no
// pointer of its own.
fb::Query* kopf()
{
    return DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
}

// Only a header in browse state is switched. One already in Edit or Insert stays as it is, and a
// missing or closed one is ignored, so callers need no test of their own.
void bearbeiten(fb::Query* k)
{
    if (k && k->active() && k->state() == fb::DataSetState::Browse)
        k->edit();
}

} // namespace

// Without application parameters letters are taken to be RTF. The constructor only builds the
// widgets; header data and templates come with Aktivieren.
TFrameBriefText::TFrameBriefText(QWidget* parent)
    : ui::Frame(parent)
    , Rtf(Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->BriefeInRTF() : true)
{
    setObjectName(QStringLiteral("FrameBriefText"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Textvorlage:"), this), 0, 0);
    ComboTextvorlage = ui::make<QComboBox>(this, QStringLiteral("wwDBLookupComboTextvorlage"));
    ComboTextvorlage->setMaxVisibleItems(30);
    g->addWidget(ComboTextvorlage, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Betreffzeile:"), this), 1, 0);
    DBMemoBetreff = ui::make<QPlainTextEdit>(this, QStringLiteral("DBMemoBetreff"));
    DBMemoBetreff->setMaximumHeight(60);
    g->addWidget(DBMemoBetreff, 1, 1);
    auto knopf = [this](const char* name, const QString& text) {
        auto* b = ui::make<QPushButton>(this, QLatin1String(name));
        b->setText(text);
        // The buttons start hidden; eventFilter shows the pair that belongs to the text with the
        // focus.
        b->hide();
        return b;
    };
    ButtonVariableBetreff = knopf("ButtonVariableBetreff", QStringLiteral("Variable einfügen..."));
    ButtonVariableBetreff->setMenu(variablenMenue(ButtonVariableBetreff, true));
    ButtonBedingungBetreff = knopf("ButtonBedingungBetreff", QStringLiteral("Bedingung einfügen..."));
    ButtonVariableBrief = knopf("ButtonVariableBrief", QStringLiteral("Variable einfügen..."));
    ButtonVariableBrief->setMenu(variablenMenue(ButtonVariableBrief, false));
    ButtonBedingungBrief = knopf("ButtonBedingungBrief", QStringLiteral("Bedingung einfügen..."));
    auto* knoepfe = new QHBoxLayout;
    for (QPushButton* b : { ButtonVariableBetreff, ButtonBedingungBetreff, ButtonVariableBrief, ButtonBedingungBrief })
        knoepfe->addWidget(b);
    knoepfe->addStretch();
    g->addLayout(knoepfe, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Brieftext:"), this), 3, 0, Qt::AlignTop);
    auto* spalte = new QVBoxLayout;
    DBRichEditBrieftext = ui::make<QTextEdit>(this, QStringLiteral("DBRichEditBrieftext"));
    Format = new TBriefTextFormat(DBRichEditBrieftext, this);
    ToolBarFormat = Format->ToolBarFormat;
    spalte->addWidget(Format->ToolBarBearbeiten);
    spalte->addWidget(ToolBarFormat);
    spalte->addWidget(DBRichEditBrieftext, 1);
    g->addLayout(spalte, 3, 1);
    g->setRowStretch(3, 1);
    connect(ButtonBedingungBetreff, &QPushButton::clicked, this, [this] {
        const QString t = TextFunktionNeu();
        if (!t.isEmpty() && t != QLatin1String("-1"))
            TextEinfuegen(true, t);
    });
    connect(ButtonBedingungBrief, &QPushButton::clicked, this, [this] {
        const QString t = TextFunktionNeu();
        if (!t.isEmpty() && t != QLatin1String("-1"))
            TextEinfuegen(false, t);
    });
    // activated fires for the user's choice only. The setCurrentIndex calls in this class
    // therefore do not set off a template change, as currentIndexChanged would.
    connect(ComboTextvorlage, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { textvorlageGewaehlt(index); });
    // textChanged also fires when brieftextLesen fills the editor. Without the lesen_ test, merely
    // showing a letter would put its header into edit.
    connect(DBRichEditBrieftext, &QTextEdit::textChanged, this, [this] {
        if (!lesen_)
            bearbeiten(kopf());
    });
    DBMemoBetreff->installEventFilter(this);
    DBRichEditBrieftext->installEventFilter(this);
}

// Serves both texts: betreff is captured in each action and decides where the placeholder goes.
// Each button therefore needs a menu of its own.
QMenu* TFrameBriefText::variablenMenue(QWidget* parent, bool betreff)
{
    auto* menu = new QMenu(parent);
    auto gruppe = [&](const QString& titel, std::initializer_list<Eintrag> eintraege) {
        QMenu* m = titel.isEmpty() ? menu : menu->addMenu(titel);
        for (const Eintrag& e : eintraege) {
            if (!e.text) {
                m->addSeparator();
                continue;
            }
            const QString text = QString::fromLatin1(e.text);
            m->addAction(QString::fromUtf8(e.caption), this, [this, betreff, text] { TextEinfuegen(betreff, text); });
        }
    };
    gruppe(QStringLiteral("Ansprechpartner"),
        { { "Anrede", "<M_CONTACT_ADDRESS>" }, { "Titel", "<M_CONTACT_TITLE>" }, { "Vorname", "<M_CONTACT_NAME2>" },
            { "Nachname", "<M_CONTACT_NAME1>" }, { "Briefanrede", "<M_LETTERADDRESS>" } });
    gruppe(QStringLiteral("Kunde"),
        { { "Kundennummer", "<M_CUSTNO>" }, { "Debitorennummer", "<M_DEBITORNO>" },
            { "Umsatzsteuer Identnummer", "<M_VATID>" }, { "Landeskennzeichen", "<M_COUNTRYC>" }, { "", nullptr },
            { "Telefon", "<M_PHONE1>" }, { "Fax", "<M_FAX>" }, { "EMail", "<M_EMAIL>" } });
    gruppe(QString(), { { "Datum Brief", "<M_DATE>" }, { "Datum aktuell", "<TODAY>" } });
    gruppe(QStringLiteral("Sachbearbeiter"),
        { { "Anrede", "<M_EMPLOYEE_ADDRESS>" }, { "Titel", "<M_EMPLOYEE_TITLE>" }, { "Vorname", "<M_EMPLOYEE_NAME2>" },
            { "Nachname", "<M_EMPLOYEE_NAME1>" } });
    return menu;
}

// The filter sits on the subject and the body only, so whatever is not the subject is the body.
// Events are only watched and go on to the base class.
bool TFrameBriefText::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (ereignis->type() == QEvent::FocusIn) {
        // the buttons of the text that has the focus
        const bool betreff = objekt == DBMemoBetreff;
        ButtonVariableBetreff->setVisible(betreff);
        ButtonBedingungBetreff->setVisible(betreff);
        ButtonVariableBrief->setVisible(!betreff);
        ButtonBedingungBrief->setVisible(!betreff);
        if (!betreff)
            Format->SchriftAnzeigen();
    } else if (ereignis->type() == QEvent::FocusOut && objekt == DBRichEditBrieftext) {
        // The body has no field link, so leaving it is the moment to bring TEXT2 up to date.
        BrieftextSchreiben();
    }
    return ui::Frame::eventFilter(objekt, ereignis);
}

// Without a header nothing is set up. Each call needs its Deaktivieren, because a new data source
// and link are created without releasing earlier ones.
void TFrameBriefText::Aktivieren()
{
    fb::Query* k = kopf();
    if (!k)
        return;
    Format->Einschalten(Rtf);
    // With RTF off, pasted text arrives without formatting, in line with what will be stored.
    DBRichEditBrieftext->setAcceptRichText(Rtf);
    quelle_ = new ui::DataSource(*k, this);
    betreffLink_ = ui::bind(DBMemoBetreff, quelle_, QStringLiteral("TEXT1"));
    // the letter templates of this workstation's language
    ComboTextvorlage->clear();
    {
        TDataModuleVorgaenge& e = *DataModuleVorgaenge;
        // The templates are read in a short read-only transaction that ends with this block; as
        // nothing is written, a rollback closes it.
        fb::Transaction t(e.Verbindung());
        t.setReadOnly(true);
        fb::Cursor c(e.Verbindung(), &t);
        c.setSql(QStringLiteral("select ID, LABEL from SYS_TEXTMODULES where (ID > 0) and (KIND = 6) and "
                                "(LANGUAGEID = :LANGUAGEID) order by UPPER(LABEL)"));
        c.paramByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
        // The label is what the user sees, while the id travels as item data, so that a row can be
        // found by TEXTID.
        for (c.open(); !c.eof(); c.next())
            ComboTextvorlage->addItem(feldwerte::text(c, "LABEL"), feldwerte::wert(c, "ID"));
        c.close();
        t.rollback();
    }
    // findData gives -1 when TEXTID is not among the templates listed, for instance one in another
    // language; the box then shows no selection.
    ComboTextvorlage->setCurrentIndex(ComboTextvorlage->findData(feldwerte::wert(*k, "TEXTID")));
    brieftextLesen();
}

// The body is written while the frame is still in use, and the link is deleted before the data
// source it was bound to. Posting or cancelling the header is left to the caller.
void TFrameBriefText::Deaktivieren()
{
    BrieftextSchreiben();
    delete betreffLink_;
    betreffLink_ = nullptr;
    delete quelle_;
    quelle_ = nullptr;
}

void TFrameBriefText::brieftextLesen()
{
    // Both ways of filling the editor below change its text, so the flag has to span them all.
    lesen_ = true;
    const QString text = kopf() ? feldwerte::text(*kopf(), "TEXT2") : QString();
    // a letter written in RTF stays readable as text when RTF is switched off
    if (text.startsWith(QLatin1String("{\\rtf")))
        report::RtfConverter::rtfLesen(text.toLatin1(), *DBRichEditBrieftext->document());
    else
        DBRichEditBrieftext->setPlainText(text);
    // The RTF was rendered above and is now set again as its own plain text, which drops the
    // formatting without showing RTF codes. The stored letter stays RTF until the header is in
    // edit and BrieftextSchreiben finds that the texts differ.
    if (!Rtf && text.startsWith(QLatin1String("{\\rtf")))
        DBRichEditBrieftext->setPlainText(DBRichEditBrieftext->toPlainText());
    lesen_ = false;
}

// Does nothing in browse state, so a letter that was only looked at is not rewritten, even if
// converting it back would give slightly different RTF.
void TFrameBriefText::BrieftextSchreiben()
{
    fb::Query* k = kopf();
    if (!k || !k->active() || k->state() == fb::DataSetState::Browse)
        return;
    const QString text = Rtf ? QString::fromLatin1(report::RtfConverter::rtfSchreiben(*DBRichEditBrieftext->document()))
                             : DBRichEditBrieftext->toPlainText();
    // An unchanged body is not assigned again.
    if (feldwerte::text(*k, "TEXT2") != text)
        k->fieldByName(QStringLiteral("TEXT2")).setValue(text);
}

// The header must be in edit first, because BrieftextSchreiben passes over one in browse state.
// Each branch then writes its text to the field at once and does not wait for the focus to move.
void TFrameBriefText::TextEinfuegen(bool betreff, const QString& text)
{
    bearbeiten(kopf());
    if (betreff) {
        DBMemoBetreff->setFocus();
        DBMemoBetreff->textCursor().insertText(text);
        if (betreffLink_)
            betreffLink_->write();
    } else {
        DBRichEditBrieftext->setFocus();
        DBRichEditBrieftext->textCursor().insertText(text);
        BrieftextSchreiben();
    }
}

// The fields, not the widgets, carry the change: the editor is written out, the template id is
// set, and then both texts are read back.
void TFrameBriefText::textvorlageGewaehlt(int index)
{
    fb::Query* k = kopf();
    if (!k || index < 0)
        return;
    // What was typed has to be in TEXT2 before TEXTID is set, or the engine would judge the texts
    // by an outdated body.
    BrieftextSchreiben();
    bearbeiten(k);
    // the engine puts the template's texts in (asking first when they were changed)
    k->fieldByName(QStringLiteral("TEXTID")).setValue(ComboTextvorlage->itemData(index));
    // The subject is refreshed through its link; the body has none and is loaded again by
    // brieftextLesen.
    if (betreffLink_)
        betreffLink_->show();
    brieftextLesen();
    // The box follows the id the field holds now, which need not be the one clicked if the engine
    // kept another.
    ComboTextvorlage->setCurrentIndex(ComboTextvorlage->findData(feldwerte::wert(*k, "TEXTID")));
}

// Only hosts the frame. Whoever shows the dialog calls Aktivieren before and Deaktivieren after,
// as BriefTextBearbeiten does.
TFormBriefText::TFormBriefText(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormBriefText"));
    setWindowTitle(QStringLiteral("Brieftext bearbeiten..."));
    auto* l = new QVBoxLayout(clientArea());
    FrameBriefText1 = ui::make<TFrameBriefText>(clientArea(), QStringLiteral("FrameBriefText1"));
    l->addWidget(FrameBriefText1);
    // F11 can fire with the focus still in the body, so the text is written here and does not
    // depend on a focus change.
    ActionOK = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        FrameBriefText1->BrieftextSchreiben();
        setModalResult(mrOk);
    });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(720, 520);
}

// Gives 1 when confirmed, 0 when cancelled and the error code 255, narrowed to signed char, when
// there is no header or an exception occurs.
signed char BriefTextBearbeiten()
{
    ui::WaitCursor warten;
    fb::Query* k = kopf();
    if (!k)
        return static_cast<signed char>(255);
    // A function and not a stored value, because the header's state changes while the dialog is
    // open.
    auto offen = [k] { return k->state() == fb::DataSetState::Edit || k->state() == fb::DataSetState::Insert; };
    try {
        TFormBriefText form(ui::mainWindow());
        form.FrameBriefText1->Aktivieren();
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        const bool ok = ui::execModal(form) == ui::DialogBase::mrOk;
        // Comes before the header is posted or cancelled: after OK the body is then in its field
        // in time for the post, and after a cancel whatever it wrote is dropped along with the
        // rest.
        form.FrameBriefText1->Deaktivieren();
        if (ok) {
            // Confirming without a change leaves the header in browse state, where there is
            // nothing to post; the result is 1 all the same.
            if (offen())
                k->post();
            return 1;
        }
        if (offen())
            k->cancel();
        return 0;
    } catch (const std::exception&) {
        // Cancelling may fail as well, and the caller must still receive the error code.
        try {
            if (offen())
                k->cancel();
        } catch (const std::exception&) {
            // the header went with its transaction
        }
        return static_cast<signed char>(255);
    }
}
