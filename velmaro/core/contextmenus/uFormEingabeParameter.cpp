/*
 * Asks the user for the value of one parameter of a database query or statement and writes it into
 * that parameter. The two FuelleParameter overloads turn the parameter's field type into an editor
 * kind, and fuelle then builds the dialog, shows the matching editor, runs it modally and stores
 * the entry. The dialog creates all editors up front, and its buttons only set the modal result,
 * so reading the value back is left to fuelle. The customer search comes through a service slot
 * that has to be filled from outside.
 */
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include <limits>
#include <memory>
#include <stdexcept>

// The object is created on the first call, so other translation units can fill the slot even
// during their own static initialisation. The reference stays valid afterwards, and callers share
// the one instance.
TFormEingabeParameterDienste& FormEingabeParameterDienste()
{
    static TFormEingabeParameterDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(FormEingabeParameterDienste)

TFormEingabeParameter::TFormEingabeParameter(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEingabeParameter"));
    setWindowTitle(QStringLiteral("Eingabe"));
    QWidget* client = clientArea();
    // The height fits one editor row only: the text field ends at 54 + 24 = 78. The editors
    // created below at y = 80 would reach 104, so fuelle has to move them up before the dialog is
    // shown.
    client->setFixedSize(330, 96);

    auto* hinweis
        = ui::make<QLabel>(client, QStringLiteral("Label1"), QStringLiteral("Geben Sie bitte folgenden Wert an:"));
    hinweis->setGeometry(12, 8, 306, 18);
    LabelParamName = ui::make<QLabel>(client, QStringLiteral("LabelParamName"));
    QFont fett = LabelParamName->font();
    fett.setBold(true);
    LabelParamName->setFont(fett);
    LabelParamName->setGeometry(12, 30, 306, 18);

    RzEditString = ui::make<QLineEdit>(client, QStringLiteral("RzEditString"));
    RzEditString->setGeometry(12, 54, 210, 24);
    RzNumericEditInteger = ui::make<QSpinBox>(client, QStringLiteral("RzNumericEditInteger"));
    // A QSpinBox starts with the range 0 to 99. Without the wider range setValue would cut a
    // customer number such as 10025 to 99.
    RzNumericEditInteger->setRange(std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max());
    RzNumericEditInteger->setButtonSymbols(QAbstractSpinBox::NoButtons);
    RzNumericEditInteger->setGeometry(12, 80, 210, 24);
    RzDateTimeEditDate = ui::make<QDateEdit>(client, QStringLiteral("RzDateTimeEditDate"));
    RzDateTimeEditDate->setCalendarPopup(true);
    RzDateTimeEditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    RzDateTimeEditDate->setGeometry(12, 80, 150, 24);
    ButtonHeute = ui::make<QPushButton>(
        RzDateTimeEditDate->parentWidget(), QStringLiteral("ButtonHeute"), QStringLiteral("Heute"));
    // 168 + 54 = 222, the same right edge as the 210 wide editors that start at 12.
    ButtonHeute->setGeometry(168, 80, 54, 24);
    connect(ButtonHeute, &QPushButton::clicked, this, [this] { RzDateTimeEditDate->setDate(QDate::currentDate()); });
    RzNumericEditFloat = ui::make<QLineEdit>(client, QStringLiteral("RzNumericEditFloat"));
    RzNumericEditFloat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RzNumericEditFloat->setGeometry(12, 80, 210, 24);
    RzBitBtnKundensuche
        = ui::make<QPushButton>(client, QStringLiteral("RzBitBtnKundensuche"), QStringLiteral("Suchen..."));
    RzBitBtnKundensuche->setGeometry(230, 54, 88, 24);
    connect(RzBitBtnKundensuche, &QPushButton::clicked, this, [this] { RzBitBtnKundensucheClick(); });

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionOK->setToolTip(QStringLiteral("Klicken Sie hier, um den Wert zu übernehmen."));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    ActionAbbrechen->setToolTip(QStringLiteral("Klicken Sie hier, um die Eingabe abzubrechen."));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui::GradientPanel* fuss = footer();
    const TStatusanzeigeLayout layout = StatusanzeigeLayout();
    fuss->setGradient(
        ui::toQColor(layout.FrameHeaderStart), ui::toQColor(layout.FrameHeaderEnd), ui::GradientDirection::VerticalEnd);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
}

void TFormEingabeParameter::ActionOKExecute()
{
    // mrOk is the only result that fuelle reports as true.
    setModalResult(mrOk);
}

void TFormEingabeParameter::ActionAbbrechenExecute()
{
    setModalResult(mrAbort);
}

void TFormEingabeParameter::FormActivate()
{
    ContainerAktionBeiFocuswechsel(this, true);
}

// The search yields the customer's id, while the parameter needs the customer number, so the
// number is read from the database by that id. An id of 17 may stand for number 10025.
void TFormEingabeParameter::RzBitBtnKundensucheClick()
{
    const auto& suche = FormEingabeParameterDienste().KundenLieferantenSuche;
    // An empty slot gives -1000, which leaves through the same branch as a search without a usable
    // id, and the editors keep their contents.
    const int id = suche ? suche(QString(), QString(), 0, nullptr) : -1000;
    if (id <= 0 || !DataModuleMain)
        return;
    const int nummer = DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("CUSTNO"),
        QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("ID=:ID"), { { QStringLiteral("ID"), id } });
    if (nummer > 0) {
        // Both number editors are filled because the click doesn't know which one fuelle has made
        // visible.
        RzNumericEditInteger->setValue(nummer);
        RzNumericEditFloat->setText(QString::number(nummer));
    }
}

// Blank input counts as 0. Text that can't be converted throws, and the catch block in fuelle
// turns that into the error message and the result false.
double TFormEingabeParameter::FloatWert() const
{
    const QString text = RzNumericEditFloat->text().trimmed();
    if (text.isEmpty())
        return 0.0;
    const std::optional<double> wert = rtl::StrToFloatGerman(text);
    if (!wert)
        throw std::invalid_argument("keine Zahl");
    return *wert;
}

namespace {

// Datum and DatumZeit share the date editor and differ only in the type written to the parameter.
enum class Editor { Text, Ganzzahl, Zahl, Datum, DatumZeit };

Editor editorDerAbfrage(fb::FieldType t)
{
    switch (t) {
    case fb::FieldType::Date:
        return Editor::Datum;
    case fb::FieldType::TimeStamp:
        return Editor::DatumZeit;
    case fb::FieldType::SmallInt:
    case fb::FieldType::Integer:
    case fb::FieldType::BigInt:
        return Editor::Ganzzahl;
    case fb::FieldType::Numeric:
    case fb::FieldType::Float:
    case fb::FieldType::Double:
        return Editor::Zahl;
    // Types without an editor of their own are entered as plain text.
    default:
        return Editor::Text;
    }
}

// the columns of a statement: every numeric column takes the number editor
Editor editorDerSpalte(fb::FieldType t)
{
    // An integer column thus gets the free text field and is stored through setDouble, whereas the
    // same type in a query gets the spin box and setInteger.
    const Editor e = editorDerAbfrage(t);
    return e == Editor::Ganzzahl ? Editor::Zahl : e;
}

// Returns true only after OK. The parameter receives the editor's value before the modal result is
// looked at, so callers must go by the return value and not by whether the parameter has changed.
bool fuelle(fb::Param& param, Editor editor, const QString& artikelnummer, int kundennummer)
{
    // the hourglass only when the normal cursor shows, restored at the end
    std::unique_ptr<ui::WaitCursor> sanduhr;
    if (ui::ScreenCursor::current() == ui::ScreenCursor::Default)
        sanduhr = std::make_unique<ui::WaitCursor>();
    bool ergebnis = false;
    try {
        TFormEingabeParameter form(ui::mainWindow());
        // A local string, because replace changes it in place. A parameter DATUM_VON is shown as
        // "DATUM VON:".
        QString name = param.name();
        form.LabelParamName->setText(name.replace(QLatin1Char('_'), QLatin1Char(' ')) + QLatin1Char(':'));
        form.RzDateTimeEditDate->setDate(QDate::currentDate());
        // Child widgets appear together with their dialog unless hidden explicitly, so all are
        // hidden here and the branch below shows the ones it needs.
        for (QWidget* w : std::initializer_list<QWidget*> { form.RzEditString, form.RzNumericEditInteger,
                 form.RzDateTimeEditDate, form.ButtonHeute, form.RzNumericEditFloat, form.RzBitBtnKundensuche })
            w->hide();
        const int oben = form.RzEditString->y();
        for (QWidget* w : std::initializer_list<QWidget*> {
                 form.RzNumericEditInteger, form.RzDateTimeEditDate, form.ButtonHeute, form.RzNumericEditFloat })
            w->move(w->x(), oben);

        // The whole name must match, in any case: KUNDENNUMMER does, KUNDENNUMMER_VON doesn't. The
        // match matters only for the two number editors, and artikel only for the text editor.
        const bool kunde = param.name().compare(QLatin1String("kundennummer"), Qt::CaseInsensitive) == 0;
        const bool artikel = param.name().compare(QLatin1String("artikelnummer"), Qt::CaseInsensitive) == 0;
        int modal = 0;
        switch (editor) {
        case Editor::Datum:
        case Editor::DatumZeit:
            form.RzDateTimeEditDate->show();
            form.ButtonHeute->show();
            modal = ui::execModal(form);
            if (editor == Editor::Datum)
                param.setDate(form.RzDateTimeEditDate->date());
            else // the editor holds no time: the day at 00:00
                param.setDateTime(QDateTime(form.RzDateTimeEditDate->date(), QTime(0, 0)));
            break;
        case Editor::Ganzzahl:
            // A number of 0 or below means no preset. The spin box then stays at 0, and OK without
            // an entry stores 0.
            if (kunde && kundennummer > 0)
                form.RzNumericEditInteger->setValue(kundennummer);
            form.RzBitBtnKundensuche->setVisible(kunde);
            form.RzNumericEditInteger->show();
            modal = ui::execModal(form);
            param.setInteger(form.RzNumericEditInteger->value());
            break;
        case Editor::Zahl:
            if (kunde && kundennummer > 0)
                form.RzNumericEditFloat->setText(QString::number(kundennummer));
            form.RzBitBtnKundensuche->setVisible(kunde);
            form.RzNumericEditFloat->show();
            modal = ui::execModal(form);
            // The text is converted only after the dialog has closed, so a wrong number can't be
            // corrected in the same dialog.
            param.setDouble(form.FloatWert());
            break;
        case Editor::Text:
            if (artikel && !artikelnummer.isEmpty())
                form.RzEditString->setText(artikelnummer);
            form.RzEditString->show();
            modal = ui::execModal(form);
            param.setString(form.RzEditString->text());
            break;
        }
        ergebnis = modal == ui::DialogBase::mrOk;
        // Lets pending events such as repaints run before the caller carries on with its work.
        QApplication::processEvents();
    } catch (...) {
        // Catches whatever is thrown while the dialog is built, run or read, so the caller sees
        // only false.
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral(
                "Die eingegebenen Parameterwerte sind fehlerhaft. MS-Excel Datei kann nicht gefüllt werden."),
            ui::buttons(ui::Ok) });
        ergebnis = false;
    }
    return ergebnis;
}

} // namespace

// Type and parameter are read with the same index and before fuelle is entered, so an exception
// from these calls reaches the caller instead of the message there.
bool FuelleParameter(fb::Query& abfrage, int index, const QString& artikelnummer, int kundennummer)
{
    const Editor e = editorDerAbfrage(abfrage.paramType(index));
    return fuelle(abfrage.params(index), e, artikelnummer, kundennummer);
}

// Differs from the query overload only in the choice of editor: an Integer parameter is asked for
// with the number field, so fractions can be entered too.
bool FuelleParameter(fb::Statement& anweisung, int index, const QString& artikelnummer, int kundennummer)
{
    const Editor e = editorDerSpalte(anweisung.paramType(index));
    return fuelle(anweisung.params(index), e, artikelnummer, kundennummer);
}
