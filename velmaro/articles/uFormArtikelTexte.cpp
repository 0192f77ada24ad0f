/*
 * Runs two modal dialogs and hands their results back through a QString reference: an editor for a
 * longer text, and a picker that turns a report field and a format into a placeholder.
 * ArtikelTextBearbeiten fills the memo before the dialog runs and afterwards goes by Bestaetigt
 * alone, not by the modal result. ArtikeltextVariableHolen loads the fields into the form and then
 * into the combo box, whose index serves as index into that list, so both must keep the same
 * order. The picker's format inputs are read only at the end, when the placeholder is put
 * together.
 */
#include "velmaro/articles/uFormArtikelTexte.h"

#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Limits the spin box, and with it the zeros after the point in a picked placeholder;
// ArtikelVariablenText itself sets no upper limit.
constexpr int kMaxDezimalstellen = 30;
// Used twice: as the initial text of the date field and as the fallback when the format passed on
// is empty.
const QString kStandardDatumsformat = QStringLiteral("dd.mm.yyyy");

// Gives both dialogs the same name, shortcut and icon for OK; fn carries what differs, as the
// editor has to set its flag as well.
QAction* okAktion(ui::DialogBase& form, std::function<void()> fn)
{
    QAction* a = form.actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), std::move(fn));
    a->setIcon(form.style()->standardIcon(QStyle::SP_DialogOkButton));
    return a;
}

// Counterpart on F12. Both dialogs pass a function that only sets mrCancel, so in the editor the
// question about changed text is left to FormCloseQuery.
QAction* abbrechenAktion(ui::DialogBase& form, std::function<void()> fn)
{
    QAction* a = form.actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), std::move(fn));
    a->setIcon(form.style()->standardIcon(QStyle::SP_DialogCancelButton));
    return a;
}

} // namespace

// Leaves the memo empty: ArtikelTextBearbeiten fills it and records the text for comparison before
// the dialog is shown.
TFormArtikeltextEdit::TFormArtikeltextEdit(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikeltextEdit"));
    setWindowTitle(QStringLiteral("Editor"));
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    GroupBoxArtikeltext
        = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxArtikeltext"), QStringLiteral("Artikeltext"));
    auto* innen = new QVBoxLayout(GroupBoxArtikeltext);
    MemoArtikeltext = ui::make<QPlainTextEdit>(GroupBoxArtikeltext, QStringLiteral("MemoArtikeltext"));
    MemoArtikeltext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The Tab key has to insert a tab character, as the tooltip promises for indenting, instead of
    // moving on to the next control.
    MemoArtikeltext->setTabChangesFocus(false);
    MemoArtikeltext->setToolTip(QStringLiteral(
        "Geben Sie hier den Artikeltext ein. \rZum Einrücken von Text verwenden \rSie die Tabulatortaste."));
    innen->addWidget(MemoArtikeltext);
    layout->addWidget(GroupBoxArtikeltext);

    ActionOK = okAktion(*this, [this] {
        // Set before the modal result, so that a close check started by the result already finds
        // the flag and does not ask.
        Bestaetigt = true;
        setModalResult(mrOk);
    });
    ActionAbbrechen = abbrechenAktion(*this, [this] { setModalResult(mrCancel); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(520, 360);
}

void TFormArtikeltextEdit::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Asks only if the dialog was not confirmed and the text differs. The contents are compared, so
// typing something and taking it back raises no question. No closes with Bestaetigt still false,
// which makes the caller drop the edits.
void TFormArtikeltextEdit::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    if (Bestaetigt || MemoArtikeltext->toPlainText() == TextBeimZeigen)
        return;
    switch (ui::askToSaveChanges()) {
    case ui::Yes:
        // ends as confirmed: the caller takes the text
        Bestaetigt = true;
        break;
    case ui::No:
        break;
    default:
        // An answer other than yes or no keeps the dialog open, with the edits still in the memo.
        canClose = false;
        break;
    }
}

// Returns 1 also when the user cancels and then answers the question with yes, since that answer
// sets Bestaetigt too.
int ArtikelTextBearbeiten(QString& text, int selStart, int selLength)
{
    ui::WaitCursor sanduhr;
    try {
        TFormArtikeltextEdit form;
        form.MemoArtikeltext->setPlainText(text);
        // Read back from the memo instead of taken from text: the memo turns "a\r\nb" into "a\nb",
        // so a comparison with the raw input would report a change nobody made.
        form.TextBeimZeigen = form.MemoArtikeltext->toPlainText();
        QTextCursor c = form.MemoArtikeltext->textCursor();
        const int ende = int(form.TextBeimZeigen.size());
        // Both ends are limited to the text. With 10 characters, selStart 8 and selLength 5 the
        // anchor lands at 8 and the cursor at 10. The first call moves both, the second leaves the
        // anchor behind and so makes the selection.
        c.setPosition(std::clamp(selStart, 0, ende));
        c.setPosition(std::clamp(selStart + selLength, 0, ende), QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection only takes effect once the cursor is set
        // again.
        form.MemoArtikeltext->setTextCursor(c);
        ui::execModal(form);
        if (form.Bestaetigt) {
            text = form.MemoArtikeltext->toPlainText();
            return 1;
        }
        return 0;
    } catch (const std::exception&) {
        // No message appears here; the caller learns of the failure from this value alone, and
        // text still holds its input.
        return 255;
    }
}

std::vector<TArtikelVariable> ArtikelVariablen()
{
    std::vector<TArtikelVariable> liste;
    for (const Reportfeld& f : ReportFelder()) {
        const QString name = QString::fromLatin1(f.name);
        const QString bezeichnung = QString::fromUtf8(f.bezeichnung);
        // only line fields that were given a readable label
        if (!name.startsWith(QLatin1String("P_")) || bezeichnung.isEmpty() || bezeichnung == name)
            continue;
        TArtikelVariable v { bezeichnung, name, TVariablenArt::Text };
        switch (f.art) {
        case Reportfeldart::Text:
            v.Art = TVariablenArt::Text;
            break;
        case Reportfeldart::Ganzzahl:
            v.Art = TVariablenArt::Ganzzahl;
            break;
        // Both kinds become Zahl and therefore start with two decimals in the picker.
        case Reportfeldart::KleineZahl:
        case Reportfeldart::Kommazahl:
            v.Art = TVariablenArt::Zahl;
            break;
        case Reportfeldart::Datum:
        case Reportfeldart::DatumZeit:
            v.Art = TVariablenArt::Datum;
            break;
        default:
            // Continues the loop over the fields, so a field of another kind is dropped before
            // push_back and does not end up as Text.
            continue;
        }
        liste.push_back(v);
    }
    return liste;
}

// Only the arguments that fit v.Art are used. P_PRICE as Zahl with 2 decimals and separator gives
// <P_PRICE;#,##0.00>, with 0 decimals and no separator <P_PRICE;0>. Ganzzahl takes the decimals
// just like Zahl, so a whole number comes out only if the caller passes 0.
QString ArtikelVariablenText(const TArtikelVariable& v, int dezimalstellen, bool tausender, const QString& datumsformat)
{
    switch (v.Art) {
    case TVariablenArt::Text:
        return u'<' + v.Feld + u'>';
    case TVariablenArt::Ganzzahl:
    case TVariablenArt::Zahl: {
        QString format = tausender ? QStringLiteral("#,##0") : QStringLiteral("0");
        // With zero or a negative count the point is left out too.
        if (dezimalstellen > 0)
            format += u'.' + QString(dezimalstellen, u'0');
        return u'<' + v.Feld + u';' + format + u'>';
    }
    case TVariablenArt::Datum:
        return u'<' + v.Feld + u';' + (datumsformat.isEmpty() ? kStandardDatumsformat : datumsformat) + u'>';
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

TFormArtikelMengenVariablen::TFormArtikelMengenVariablen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelMengenVariablen"));
    setWindowTitle(QStringLiteral("Variable"));
    QWidget* client = clientArea();
    client->setFixedSize(380, 120);
    LabelVariable = ui::make<QLabel>(client, QStringLiteral("LabelVariable"), QStringLiteral("Variable:"));
    LabelVariable->setGeometry(12, 14, 90, 22);
    ComboBoxVariable = ui::make<QComboBox>(client, QStringLiteral("ComboBoxVariable"));
    ComboBoxVariable->setGeometry(110, 14, 256, 24);
    ComboBoxVariable->setToolTip(QStringLiteral("Wählen Sie hier die Variable\r(den Platzhalter) aus, "
                                                "die\rin der Artikelbeschreibung\reingefügt werden soll."));
    // both panels share the place below the choice
    PanelZahl = ui::make<QWidget>(client, QStringLiteral("PanelZahl"));
    PanelZahl->setGeometry(0, 50, 380, 64);
    auto* dez = ui::make<QLabel>(PanelZahl, QStringLiteral("LabelDezimalstellen"), QStringLiteral("Dezimalstellen:"));
    dez->setGeometry(12, 4, 96, 22);
    SpinEditDezimalstellen = ui::make<QSpinBox>(PanelZahl, QStringLiteral("SpinEditDezimalstellen"));
    SpinEditDezimalstellen->setRange(0, kMaxDezimalstellen);
    SpinEditDezimalstellen->setGeometry(110, 4, 60, 24);
    SpinEditDezimalstellen->setToolTip(QStringLiteral("Geben Sie hier die Anzahl\rder Nachkommastellen ein,\rdie bei "
                                                      "der ausgewählten\rVariable angezeigt werden\rsoll."));
    CheckBoxTausender = ui::make<QCheckBox>(
        PanelZahl, QStringLiteral("CheckBoxTausender"), QStringLiteral("Mit 1000er-Trennzeichen (.)"));
    CheckBoxTausender->setGeometry(110, 34, 250, 22);
    PanelDatum = ui::make<QWidget>(client, QStringLiteral("PanelDatum"));
    PanelDatum->setGeometry(0, 50, 380, 64);
    auto* dat = ui::make<QLabel>(PanelDatum, QStringLiteral("LabelDatumsformat"), QStringLiteral("Datumsformat:"));
    dat->setGeometry(12, 4, 96, 22);
    EditDatumsformat = ui::make<QLineEdit>(PanelDatum, QStringLiteral("EditDatumsformat"));
    EditDatumsformat->setGeometry(110, 4, 140, 24);
    EditDatumsformat->setText(kStandardDatumsformat);
    PanelZahl->hide();
    PanelDatum->hide();
    // The handler reads Variablen when the index changes. The vector therefore has to be filled
    // before the first addItem, which moves the index from -1 to 0; with an empty vector that
    // change would show no panel.
    connect(ComboBoxVariable, &QComboBox::currentIndexChanged, this, [this] { variableGewaehlt(); });

    ActionOK = okAktion(*this, [this] { setModalResult(mrOk); });
    ActionAbbrechen = abbrechenAktion(*this, [this] { setModalResult(mrCancel); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setEnterAsTab(true);
}

void TFormArtikelMengenVariablen::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Hides both panels first, so a text field or an empty choice leaves neither visible. Each change
// to a number field resets the decimals to 0 or 2, while the separator box and the date format
// keep what the user entered.
void TFormArtikelMengenVariablen::variableGewaehlt()
{
    PanelZahl->hide();
    PanelDatum->hide();
    const int i = ComboBoxVariable->currentIndex();
    if (i < 0 || size_t(i) >= Variablen.size())
        return;
    switch (Variablen[size_t(i)].Art) {
    case TVariablenArt::Ganzzahl:
        SpinEditDezimalstellen->setValue(0);
        PanelZahl->show();
        break;
    case TVariablenArt::Zahl:
        SpinEditDezimalstellen->setValue(2);
        PanelZahl->show();
        break;
    case TVariablenArt::Datum:
        PanelDatum->show();
        break;
    case TVariablenArt::Text:
        break;
    }
}

// Passes the inputs of both panels, whichever is visible, and leaves the selection to
// ArtikelVariablenText. A date format of blanks only is trimmed to empty and so becomes the
// default format.
QString TFormArtikelMengenVariablen::Ergebnis() const
{
    const int i = ComboBoxVariable->currentIndex();
    if (i < 0 || size_t(i) >= Variablen.size())
        return {};
    return ArtikelVariablenText(Variablen[size_t(i)], SpinEditDezimalstellen->value(), CheckBoxTausender->isChecked(),
        EditDatumsformat->text().trimmed());
}

void ArtikeltextVariableHolen(QString& text)
{
    ui::WaitCursor sanduhr;
    try {
        TFormArtikelMengenVariablen form;
        form.Variablen = ArtikelVariablen();
        // the first entry added is chosen and shows its panel
        for (const TArtikelVariable& v : form.Variablen)
            form.ComboBoxVariable->addItem(v.Bezeichnung, v.Feld);
        text = ui::execModal(form) == ui::DialogBase::mrOk ? form.Ergebnis() : QString();
    } catch (const std::exception& e) {
        // The caller gets the same empty text as after a cancel; only the message tells the user
        // the difference.
        text.clear();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Die Variable konnte nicht ermittelt werden!\r\n") + QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
    }
}
