/*
 * Takes the user from the export dialog to finished bookkeeping files. FibuExport shows
 * TFO_FibuExport01, whose CheckRecord decides whether OK may close it and, for a period exported
 * before, deletes the old rows inside the dialog's own transaction. That transaction is committed
 * after OK; then earlier files are cleared away, the booking records are generated and the
 * exporter of the chosen format runs. The order matters: the Diamant exporter reads in a
 * transaction of its own and has to find the deletions committed. The functions for folders and
 * earlier files work on the format text and a folder alone, without the form.
 */
#include "velmaro/bookkeeping/export/uFO_FibuExport01.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/widgets/PropertyStore.h"
#include "velmaro/bookkeeping/export/uFO_DATEVSchnittstelleDM.h"
#include "velmaro/bookkeeping/export/uFO_FibuExportDM.h"
#include "velmaro/bookkeeping/records/uFO_FibuSystemKonfiguration.h"
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/output/uUN_MAPISendMail.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <exception>

namespace {

// These two texts are the entries of ComboBoxFormat and also the keys that Format() is compared
// with, so a changed wording changes every branch on the format.
const QString kDatev = QStringLiteral("DATEV");
const QString kDiamant = QStringLiteral("Diamant/2");
const QString kFehlendeDaten = QStringLiteral("Fehlende Daten...");
// the subfolder of the export folder where the files of earlier exports are kept
const QString kFruehereExporte = QStringLiteral("Frühere Exporte");

// Gives a path one spelling, so that typed, stored and listed folders can be joined with "/": "
// C:\Export " becomes "C:/Export". A trailing slash stays.
QString ordnerPfad(QString pfad)
{
    pfad.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return pfad.trimmed();
}

// the calendar of a date field, with a "Heute" button below it
QToolButton* kalenderKnopf(QWidget* eltern, ui::DbDateEdit* feld, const QString& name)
{
    // The field and its popup are tied together by the three connections below: opening copies the
    // field's date into the calendar, a click on a day or on "Heute" writes back and closes the
    // popup. The caller places the button itself.
    auto* knopf = ui::make<QToolButton>(eltern, name);
    knopf->setArrowType(Qt::DownArrow);
    knopf->setPopupMode(QToolButton::InstantPopup);
    knopf->setToolTip(QStringLiteral("Kalender"));
    auto* menu = new QMenu(knopf);
    auto* inhalt = new QWidget(menu);
    auto* spalte = new QVBoxLayout(inhalt);
    auto* kalender = ui::make<QCalendarWidget>(inhalt, name + QStringLiteral("Kalender"));
    kalender->setFirstDayOfWeek(Qt::Monday);
    kalender->setGridVisible(true);
    auto* heute = ui::make<QPushButton>(inhalt, name + QStringLiteral("Heute"), QStringLiteral("Heute"));
    spalte->addWidget(kalender);
    spalte->addWidget(heute);
    auto* aktion = new QWidgetAction(menu);
    // The action takes ownership of the panel, and the menu belongs to the button, so nothing here
    // has to be deleted by hand.
    aktion->setDefaultWidget(inhalt);
    menu->addAction(aktion);
    knopf->setMenu(menu);
    // The date is fetched at each opening, since the field may have been typed into meanwhile. An
    // empty field has no valid value and opens the calendar on today.
    QObject::connect(menu, &QMenu::aboutToShow, kalender, [feld, kalender] {
        const QVariant d = feld->value();
        kalender->setSelectedDate(d.isValid() ? d.toDate() : QDate::currentDate());
    });
    // clicked comes from the user's mouse alone. setSelectedDate above does not raise it, so
    // merely opening the popup leaves the field untouched.
    QObject::connect(kalender, &QCalendarWidget::clicked, menu, [feld, menu](const QDate& d) {
        feld->setValue(d);
        menu->close();
    });
    QObject::connect(heute, &QPushButton::clicked, menu, [feld, menu] {
        feld->setValue(QDate::currentDate());
        menu->close();
    });
    return knopf;
}

// Puts field and button side by side as one cell of the period grid. The layout makes both of them
// children of the new row widget, whatever parent they were created with.
QWidget* datumZeile(QWidget* eltern, ui::DbDateEdit* feld, QToolButton* knopf)
{
    auto* zeile = new QWidget(eltern);
    auto* h = new QHBoxLayout(zeile);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(feld);
    h->addWidget(knopf);
    return zeile;
}

// Creates a box that starts ticked. That is the state of a first session; a stored tick replaces
// it when zustand_ is restored at the end of the constructor.
QCheckBox* haken(QWidget* eltern, const QString& name, const QString& text, const QString& hinweis)
{
    auto* box = ui::make<QCheckBox>(eltern, name, text);
    box->setChecked(true);
    box->setToolTip(hinweis);
    return box;
}

} // namespace

// Builds the widgets first, connects them second and fills them last. The filling has an order of
// its own: period proposal, restored ticks and folder, default folder if none was restored, and
// finally the active format.
TFO_FibuExport01::TFO_FibuExport01(QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
{
    // With this isolation the reads of one transaction see one unchanging state of the tables, so
    // the job number and the last date looked up for the re-export question fit together.
    transaktion_->setIsolation(fb::Isolation::Concurrency);
    setObjectName(QStringLiteral("FO_FibuExport01"));
    setWindowTitle(QStringLiteral("Fibu-Daten exportieren..."));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);

    auto* format = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxFormat"), QStringLiteral("Format"));
    auto* gf = new QGridLayout(format);
    gf->addWidget(new QLabel(QStringLiteral("Wählen Sie das Format für den Fibu-Export aus:"), format), 0, 0, 1, 2);
    ComboBoxFormat = ui::make<QComboBox>(format, QStringLiteral("ComboBoxFormat"));
    // DATEV has to stay at index 0, which is the fallback when the active system's name is not in
    // the list.
    ComboBoxFormat->addItems({ kDatev, kDiamant });
    ComboBoxFormat->setEditable(false);
    ComboBoxFormat->setToolTip(QStringLiteral("Wählen Sie hier das Format der Finanzbuchhaltung,\nin die die Daten "
                                              "übernommen werden sollen."));
    gf->addWidget(ComboBoxFormat, 1, 0);
    ButtonEinstellungen
        = ui::make<QPushButton>(format, QStringLiteral("ButtonEinstellungen"), QStringLiteral("&Einstellungen..."));
    ButtonEinstellungen->setToolTip(QStringLiteral("Öffnet die Einstellungen des gewählten Formats."));
    gf->addWidget(ButtonEinstellungen, 1, 1);
    gf->setColumnStretch(0, 1);
    spalte->addWidget(format);

    auto* zeitraum = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxZeitraum"), QStringLiteral("Zeitraum"));
    auto* gz = new QGridLayout(zeitraum);
    EditVon = ui::make<ui::DbDateEdit>(zeitraum, QStringLiteral("EditVon"));
    EditVon->setToolTip(QStringLiteral("Geben Sie hier das erste Datum des Zeitraums ein,\ndessen Daten exportiert "
                                       "werden sollen."));
    ButtonKalenderVon = kalenderKnopf(zeitraum, EditVon, QStringLiteral("ButtonKalenderVon"));
    EditBis = ui::make<ui::DbDateEdit>(zeitraum, QStringLiteral("EditBis"));
    EditBis->setToolTip(QStringLiteral("Geben Sie hier das letzte Datum des Zeitraums ein,\ndessen Daten exportiert "
                                       "werden sollen."));
    ButtonKalenderBis = kalenderKnopf(zeitraum, EditBis, QStringLiteral("ButtonKalenderBis"));
    gz->addWidget(new QLabel(QStringLiteral("Von:"), zeitraum), 0, 0);
    gz->addWidget(datumZeile(zeitraum, EditVon, ButtonKalenderVon), 0, 1);
    gz->addWidget(new QLabel(QStringLiteral("Bis:"), zeitraum), 0, 2);
    gz->addWidget(datumZeile(zeitraum, EditBis, ButtonKalenderBis), 0, 3);
    gz->setColumnStretch(4, 1);
    spalte->addWidget(zeitraum);

    auto* daten = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxDaten"), QStringLiteral("Daten"));
    auto* gd = new QVBoxLayout(daten);
    CheckBoxRechnungen = haken(daten, QStringLiteral("CheckBoxRechnungen"), QStringLiteral("Rechnungen"),
        QStringLiteral("Die Buchungen der Rechnungen und Gutschriften exportieren."));
    CheckBoxZahlungseingaengeBank
        = haken(daten, QStringLiteral("CheckBoxZahlungseingaengeBank"), QStringLiteral("Zahlungseingänge Bank"),
            QStringLiteral("Die Buchungen der Zahlungen auf Bankkonten exportieren."));
    CheckBoxKassenbuch = haken(daten, QStringLiteral("CheckBoxKassenbuch"), QStringLiteral("Kassenbuch"),
        QStringLiteral("Die Buchungen des Kassenbuchs exportieren."));
    CheckBoxDebitoren
        = haken(daten, QStringLiteral("CheckBoxDebitoren"), QStringLiteral("Änderungen der betreffenden Debitoren"),
            QStringLiteral("Die Stammdaten der betroffenen Debitoren exportieren."));
    for (QCheckBox* b : { CheckBoxRechnungen, CheckBoxZahlungseingaengeBank, CheckBoxKassenbuch, CheckBoxDebitoren })
        gd->addWidget(b);
    spalte->addWidget(daten);

    auto* sonstiges = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxSonstiges"), QStringLiteral("Sonstiges"));
    auto* gs = new QGridLayout(sonstiges);
    gs->addWidget(new QLabel(QStringLiteral("Export-Pfad:"), sonstiges), 0, 0);
    EditExportPfad = ui::make<QLineEdit>(sonstiges, QStringLiteral("EditExportPfad"));
    EditExportPfad->setToolTip(QStringLiteral("Geben Sie hier den Ordner an, in den die Exportdateien\ngeschrieben "
                                              "werden sollen."));
    gs->addWidget(EditExportPfad, 0, 1);
    ButtonExportPfad = ui::make<QToolButton>(sonstiges, QStringLiteral("ButtonExportPfad"));
    ButtonExportPfad->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ButtonExportPfad->setToolTip(QStringLiteral("Ordner wählen"));
    gs->addWidget(ButtonExportPfad, 0, 2);
    CheckBoxAlteDateienLoeschen = haken(sonstiges, QStringLiteral("CheckBoxAlteDateienLoeschen"),
        QStringLiteral("Alte Exportdateien im Exportordner löschen"),
        QStringLiteral("Löscht vor dem Export die früheren Exportdateien\ndes gewählten Formats im Exportordner."));
    gs->addWidget(CheckBoxAlteDateienLoeschen, 1, 0, 1, 3);
    CheckBoxEmail = haken(sonstiges, QStringLiteral("CheckBoxEmail"),
        QStringLiteral("im Anschluß Email mit Exportdateien zeigen"),
        QStringLiteral("Zeigt nach dem Export eine Email mit den\nExportdateien, z. B. für Ihren Steuerberater."));
    gs->addWidget(CheckBoxEmail, 2, 0, 1, 3);
    LabelEmpfaenger
        = ui::make<QLabel>(sonstiges, QStringLiteral("LabelEmpfaenger"), QStringLiteral("Email-Empfänger:"));
    gs->addWidget(LabelEmpfaenger, 3, 0);
    EditEmpfaenger = ui::make<QLineEdit>(sonstiges, QStringLiteral("EditEmpfaenger"));
    EditEmpfaenger->setMaxLength(100);
    EditEmpfaenger->setToolTip(QStringLiteral("Geben Sie hier die Email-Adresse des Empfängers ein."));
    gs->addWidget(EditEmpfaenger, 3, 1, 1, 2);
    spalte->addWidget(sonstiges);
    spalte->addStretch(1);
    setMinimumWidth(540);

    // OK goes through ActionOKExecute and its checks, whereas Abbrechen sets its result directly,
    // so incomplete input never keeps the user from leaving.
    ActionOK = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11,
        QStyle::SP_DialogOkButton, {}, [this] { ActionOKExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, {}, [this] { setModalResult(mrAbort); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "ButtonOK" }, { ActionAbbrechen, "ButtonAbbrechen" } });
    setEnterAsTab(true);

    // The connections come after the boxes got their initial ticks, so the handlers do not run
    // while the dialog is still being built.
    connect(ComboBoxFormat, &QComboBox::currentIndexChanged, this, [this] { ComboBoxFormatChange(); });
    connect(CheckBoxEmail, &QCheckBox::toggled, this, [this] { CheckBoxEmailClick(); });
    connect(ButtonEinstellungen, &QPushButton::clicked, this, [this] { ButtonEinstellungenClick(); });
    connect(ButtonExportPfad, &QToolButton::clicked, this, [this] { ButtonExportPfadClick(); });

    // the ticks and the folder of the last session
    const QString ordner = Global->Pfade && !Global->Pfade->Settings.isEmpty()
        ? ordnerPfad(Global->Pfade->Settings)
        : QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings"));
    // The folder is created before the stores are set up, so that the INI file has a place even in
    // a first session.
    QDir().mkpath(ordner);
    // The ticks are kept apart from the export folder because they are shared by the clients,
    // while the folder belongs to one of them. The two dates are in neither store, so restoring
    // does not overwrite the proposal.
    zustand_ = std::make_unique<ui::PropertyStore>(this, QDir(ordner).filePath(QStringLiteral("FormFibuExport.INI")));
    for (QCheckBox* b : { CheckBoxRechnungen, CheckBoxZahlungseingaengeBank, CheckBoxKassenbuch, CheckBoxDebitoren,
             CheckBoxAlteDateienLoeschen, CheckBoxEmail })
        zustand_->add(b->objectName(), "checked");
    // the folder is the client's own: each client keeps the one chosen for it
    ordnerZustand_
        = std::make_unique<ui::PropertyStore>(this, QDir(ordner).filePath(QStringLiteral("FormFibuExport.INI")),
            objectName() + QStringLiteral(" ") + MandantenOrdnername(AktuellerMandantenname));
    ordnerZustand_->add(EditExportPfad->objectName(), "text");

    // the period proposal follows the last export
    Global->FIBUExport->HoleDaten();
    // A last export that ended on the 31st proposes the 1st as start. If today is the 15th, the
    // end becomes the 15th; if today is still the 1st or earlier, the end becomes the 2nd, so the
    // end always lies after the start.
    const QDate von = Global->FIBUExport->ExportDatumBis.date().addDays(1);
    const QDate heute = QDate::currentDate();
    EditVon->setValue(von);
    EditBis->setValue(heute > von ? heute : von.addDays(1));
    zustand_->restore();
    ordnerZustand_->restore();
    // This has to follow the restore: the default folder is filled in just for a client with no
    // folder of its own stored.
    if (EditExportPfad->text().trimmed().isEmpty())
        EditExportPfad->setText(QDir::toNativeSeparators(StandardExportordner(AktuellerMandantenname)));
    // toggled fires only when a tick changes. The direct call brings the recipient fields in line
    // with the box even if the restored tick equals the initial one.
    CheckBoxEmailClick();
    // the active system, without the tick the user's choice of DATEV sets
    const QSignalBlocker still(ComboBoxFormat);
    // A name that is not found gives -1, which would leave the box without a selection and
    // Format() empty; index 0 is taken instead.
    const int i = ComboBoxFormat->findText(Global->FIBUExport->AktuellesFIBUSystem.Name);
    ComboBoxFormat->setCurrentIndex(i < 0 ? 0 : i);
}

TFO_FibuExport01::~TFO_FibuExport01()
{
    // The stores are written here because the child widgets still exist while this body runs; the
    // base class deletes them afterwards. It happens however the dialog was closed, so ticks and
    // folder of a cancelled dialog are remembered too.
    zustand_->store();
    ordnerZustand_->store();
    // A destructor must not let an exception out, hence the catch. After FibuExport has committed
    // or rolled back there is no open transaction left, and the check skips the rollback.
    try {
        if (transaktion_->inTransaction())
            transaktion_->rollback();
    } catch (const std::exception&) {
        // the connection is gone: nothing of the dialog was committed
    }
}

void TFO_FibuExport01::FormShow()
{
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

QString TFO_FibuExport01::Format() const
{
    // The visible text doubles as the key of the format; callers compare it with the two constants
    // at the top.
    return ComboBoxFormat->currentText();
}

QDate TFO_FibuExport01::Von() const
{
    return EditVon->value().toDate();
}

QDate TFO_FibuExport01::Bis() const
{
    return EditBis->value().toDate();
}

QString TFO_FibuExport01::Exportpfad() const
{
    // The field shows native separators, while the rest of the code gets forward slashes and no
    // blanks at the ends. Input of blanks alone therefore counts as empty in CheckRecord.
    return ordnerPfad(EditExportPfad->text());
}

void TFO_FibuExport01::ComboBoxFormatChange()
{
    // earlier files go only when the user confirms they were handed over (FruehereExportdateienAbraeumen),
    // whatever the format: the box stays the user's choice
    CheckBoxAlteDateienLoeschen->setEnabled(true);
}

void TFO_FibuExport01::CheckBoxEmailClick()
{
    LabelEmpfaenger->setEnabled(CheckBoxEmail->isChecked());
    EditEmpfaenger->setEnabled(CheckBoxEmail->isChecked());
}

void TFO_FibuExport01::ButtonEinstellungenClick()
{
    if (Format() == kDatev)
        uFO_DATEVKonfigurationDM::Anzeigen(nullptr);
    else if (Format() == kDiamant)
        uFO_DIAMANTKonfigurationDM::Anzeigen(nullptr);
}

void TFO_FibuExport01::ButtonExportPfadClick()
{
    // The selection starts in the folder now entered. An empty answer means that none was chosen,
    // and the field keeps its text.
    const QString ordner
        = ui::folderName({ .caption = QStringLiteral("Export-Pfad wählen"), .folder = Exportpfad(), .parent = this });
    if (!ordner.isEmpty())
        EditExportPfad->setText(QDir::toNativeSeparators(ordner));
}

void TFO_FibuExport01::ActionOKExecute()
{
    // The dialog closes only if every check passes; otherwise it stays open with the input as it
    // was and the user can correct it.
    if (CheckRecord())
        setModalResult(mrOk);
}

// Shows the message, puts the cursor into the field at fault and returns false in every case, so
// that a check can report and fail in a single return statement. fokus may be null when no single
// field is to blame.
bool TFO_FibuExport01::fehler(const QString& caption, const QString& text, QWidget* fokus)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
    if (fokus)
        fokus->setFocus();
    return false;
}

// The checks stop at the first failure, so the user sees one message at a time. The question about
// a repeated export stands last because a yes to it deletes rows, which must not happen while
// another input is still missing.
bool TFO_FibuExport01::CheckRecord()
{
    // This call hands the chosen format over before the other fields are looked at, and no later
    // failure hands the former one back. The Diamant exporter afterwards takes its settings from
    // the active system, so the step cannot be left out.
    if (!Global->FIBUExport->SetzeAktivesFibusystem(Format()))
        return fehler(QStringLiteral("Export-Format..."),
            QStringLiteral("Die Einstellungen des Export-Formats sind nicht korrekt!\r\n\r\nKontrollieren Sie die "
                           "Einstellungen und versuchen Sie es erneut."),
            ComboBoxFormat);
    if (!Von().isValid())
        return fehler(kFehlendeDaten, QStringLiteral("Sie müssen das Startdatum eingeben!"), EditVon);
    if (!Bis().isValid())
        return fehler(kFehlendeDaten, QStringLiteral("Sie müssen das Enddatum eingeben!"), EditBis);
    // a single day is a period of its own
    if (Bis() < Von())
        return fehler(QStringLiteral("Fehlerhafte Daten..."),
            QStringLiteral("Das Enddatum kann nicht vor dem Startdatum liegen!"), EditBis);
    // The debtor box is left out of this condition on purpose of the rule: debtors accompany
    // bookings. With only that box ticked the check fails.
    if (!CheckBoxRechnungen->isChecked() && !CheckBoxZahlungseingaengeBank->isChecked()
        && !CheckBoxKassenbuch->isChecked())
        return fehler(kFehlendeDaten, QStringLiteral("Sie müssen mindestens eine Datenart angeben!"), nullptr);
    if (Exportpfad().isEmpty())
        return fehler(kFehlendeDaten, QStringLiteral("Sie müssen den Exportpfad angeben!"), EditExportPfad);
    // The check creates the folder as well. mkpath also succeeds for a folder that exists, so only
    // a path that cannot be made is refused.
    if (!QDir().mkpath(Exportpfad()))
        return fehler(kFehlendeDaten, QStringLiteral("Der angegebene Exportpfad ist ungültig!"), EditExportPfad);
    // The proposed start, one day after the last export, passes without a question. With an export
    // up to the 31st, a start on the 30th leads to it.
    if (Von() < Global->FIBUExport->ExportDatumBis.date())
        return ErneutExportierenPruefen();
    return true;
}

// Works in whole export jobs, not in single days. Suppose jobs 5, 6 and 7 hold January, February
// and March and the start lies in mid-February: the lowest job with a booking from then on is 6,
// the last date before it is the end of January, and a yes deletes jobs 6 and 7. The deletion
// stays uncommitted here; FibuExport commits it once the dialog has closed with OK.
bool TFO_FibuExport01::ErneutExportierenPruefen()
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Answering "Nein" leaves the transaction open, so a second OK can arrive here with it still
    // running and must not start it again.
    if (!transaktion_->inTransaction())
        transaktion_->start();
    // the lowest export job that holds a booking on or after the start
    fb::Cursor q(c, transaktion_.get());
    q.setSql(QStringLiteral("SELECT EXPORT_JOBNO FROM MOV_FINACC_ACCRECORDS where ((ACCOUNTING_DATE>=:AKTDATUM) AND "
                            "(not (EXPORT_JOBNO is null))) order by EXPORT_JOBNO"));
    q.paramByName(QStringLiteral("AKTDATUM")).setDateTime(Von().startOfDay());
    q.open();
    // The rows come sorted by job number, so the first one holds the lowest and the others need
    // not be read. 0 stands for no such job; then there is nothing to delete and no question to
    // ask.
    const int job = q.eof() ? 0 : q.fields(0).asInteger();
    q.close();
    if (job == 0)
        return true;
    // the last booking date of the jobs before it
    fb::Cursor l(c, transaktion_.get());
    l.setSql(QStringLiteral("SELECT max(ACCOUNTING_DATE) as LETZTER FROM MOV_FINACC_ACCRECORDS where "
                            "((EXPORT_JOBNO<:EXPORT_JOBNO) AND (not (EXPORT_JOBNO is null)))"));
    l.paramByName(QStringLiteral("EXPORT_JOBNO")).setInteger(job);
    l.open();
    // max() yields a row even when no earlier job exists, but with a null in it. That happens when
    // the first job of all is affected, and the question is then put without a date.
    const QDate letzter = l.eof() || l.fields(0).isNull() ? QDate() : l.fields(0).asDate();
    l.close();

    QString frage = QStringLiteral("Es wurden bereits Daten bis zum ")
        + rtl::DateToStr(Global->FIBUExport->ExportDatumBis.date()) + QStringLiteral(" exportiert!\r\n");
    frage += letzter.isValid() ? QStringLiteral("Sollen die Daten ab dem ") + rtl::DateToStr(letzter)
            + QStringLiteral(" erneut exportiert werden?")
                               : QStringLiteral("Sollen die Daten erneut exportiert werden?");
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Frage..."), frage, ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return false;
    // Rows not exported yet have a null job number; the comparison is not true for them, so they
    // survive the deletion.
    fb::Statement s(c, transaktion_.get());
    s.setSql(QStringLiteral("DELETE FROM MOV_FINACC_ACCRECORDS where (EXPORT_JOBNO>=:EXPORT_JOBNO)"));
    s.paramByName(QStringLiteral("EXPORT_JOBNO")).setInteger(job);
    s.execute();
    // The debtor rows go by the same number because an export stamps its bookings and its debtors
    // with one common job. Deleting in one table alone would leave half a job behind.
    fb::Statement d(c, transaktion_.get());
    d.setSql(QStringLiteral("DELETE FROM MOV_FINACC_DEBTCRED where (PROCEEDING_JOBNO>=:PROCEEDING_JOBNO)"));
    d.paramByName(QStringLiteral("PROCEEDING_JOBNO")).setInteger(job);
    d.execute();
    return true;
}

// Letters, including umlauts, digits, blanks, "-", "_" and "." are kept and anything else becomes
// "_": "..\Müller & Co." turns into "_Müller _ Co.". The result names the default export folder
// and is part of the key under which the dialog stores the client's folder, so a changed rule
// would lose the connection to both.
QString MandantenOrdnername(const QString& mandant)
{
    // a folder name of its own, whatever the client's name holds: no separator, no "..", no
    // character a file system may refuse
    QString name;
    for (const QChar c : mandant.trimmed())
        name += c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    // Leading dots are removed after the replacement, since a name such as "..\X" would otherwise
    // begin with the step to the parent folder.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Removing a dot can bring a blank to the front: ". X" becomes " X" and is trimmed to "X". A
    // name of nothing but dots ends up empty and gets the fixed name instead.
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Mandant") : name;
}

QString StandardExportordner(const QString& mandant)
{
    return QDir::cleanPath(rtl::programFolder() + QStringLiteral("/FibuExport/") + MandantenOrdnername(mandant));
}

// The one place that decides which files count as earlier exports; deleting, keeping and asking
// all use this list. An unknown format yields an empty list, so no file is touched for it.
QStringList FruehereExportdateien(const QString& format, const QString& ordner)
{
    QStringList dateien;
    if (format == kDatev) {
        for (const QString& d : DatevExportdateien(ordner))
            dateien << ordnerPfad(d);
    } else if (format == kDiamant) {
        const QDir dir(ordnerPfad(ordner));
        // Only the folder itself is searched, so files already moved to the subfolder are not
        // found again. The exporter's unfinished files end in ".part" and do not match the
        // pattern.
        for (const QString& n : dir.entryList({ QStringLiteral("*.ER2") }, QDir::Files | QDir::Hidden, QDir::Name))
            dateien << dir.filePath(n);
    }
    return dateien;
}

// Returns what was really deleted, which may be fewer files than were found.
QStringList AlteExportdateienLoeschen(const QString& format, const QString& ordner)
{
    QStringList geloescht;
    // a file that cannot be deleted stays; the export goes on regardless
    for (const QString& d : FruehereExportdateien(format, ordner))
        if (QFile::remove(d))
            geloescht << d;
    return geloescht;
}

// An empty result can mean that there was nothing to move or that the subfolder could not be
// created. The caller tells these apart by comparing with the number of files it found.
QStringList AlteExportdateienAufbewahren(const QString& format, const QString& ordner)
{
    const QStringList dateien = FruehereExportdateien(format, ordner);
    if (dateien.isEmpty())
        return {};
    const QDir ziel(ordnerPfad(ordner) + u'/' + kFruehereExporte);
    if (!QDir().mkpath(ziel.path()))
        return {};
    QStringList verschoben;
    for (const QString& d : dateien) {
        const QFileInfo alt(d);
        // never over a file kept before: a name taken gets a number
        QString neu = ziel.filePath(alt.fileName());
        // If "A.ER2" is taken, "A (2).ER2" is tried, then "A (3).ER2". The number is put into its
        // own literal before the names are joined, so a "%1" inside a file name is left alone.
        for (int n = 2; QFileInfo::exists(neu); ++n)
            neu = ziel.filePath(alt.completeBaseName() + QStringLiteral(" (%1).").arg(n) + alt.suffix());
        // A file that cannot be moved is missing from the result, and the loop carries on with the
        // next one. Files already moved are not brought back.
        if (QFile::rename(d, neu))
            verschoben << neu;
    }
    return verschoben;
}

// Returns whether the export may go on, not whether files were removed. The names are listed in
// the question so that the user can judge what was handed over.
bool FruehereExportdateienAbraeumen(const QString& format, const QString& ordner)
{
    const QStringList dateien = FruehereExportdateien(format, ordner);
    if (dateien.isEmpty())
        return true;
    QStringList namen;
    for (const QString& d : dateien)
        namen << QFileInfo(d).fileName();
    ui::MessageRequest frage;
    frage.icon = ui::Icon::Question;
    frage.caption = QStringLiteral("Alte Exportdateien...");
    frage.text = QStringLiteral("Im Exportordner liegen %1 Dateien früherer Exporte:\r\n\r\n").arg(dateien.size())
        + namen.join(QStringLiteral("\r\n"))
        + QStringLiteral("\r\n\r\nWurden diese Dateien bereits an Ihren Steuerberater übergeben?\r\n\r\nJa: Die "
                         "Dateien werden gelöscht.\r\nNein: Die Dateien bleiben im Unterordner \"")
        + kFruehereExporte + QStringLiteral("\" erhalten.");
    frage.buttons = ui::buttons(ui::Yes, ui::No, ui::Cancel);
    // Pressing Enter without reading thus keeps the files; deleting takes a deliberate choice.
    frage.defaultButton = ui::No;
    switch (ui::showMessage(frage)) {
    case ui::Yes:
        AlteExportdateienLoeschen(format, ordner);
        return true;
    case ui::No:
        // All files must have arrived: with three found and two moved the counts differ, the
        // message appears and the export stops, while the two stay in the subfolder.
        if (AlteExportdateienAufbewahren(format, ordner).size() == dateien.size())
            return true;
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Alte Exportdateien..."),
            QStringLiteral("Die Dateien früherer Exporte konnten nicht in den Unterordner \"") + kFruehereExporte
                + QStringLiteral("\" verschoben werden. Der Export wird nicht ausgeführt."),
            ui::buttons(ui::Ok) });
        return false;
    // Cancel and any other way of leaving the question end here, with the files untouched.
    default:
        return false;
    }
}

// Runs the whole export and turns each outcome into one of three numbers for the menu. The form
// lives until the end of the try block, so its input can still be read after it closed. On an
// exception it is destroyed first, which rolls back an open transaction, and the message follows.
short FibuExport()
{
    try {
        TFO_FibuExport01 form(ui::mainWindow());
        if (ui::execModal(form) != ui::DialogBase::mrOk) {
            if (form.IB_TransactionFibuExport().inTransaction())
                form.IB_TransactionFibuExport().rollback();
            return 0;
        }
        // a confirmed re-export: the exported rows are gone before anything is generated
        if (form.IB_TransactionFibuExport().inTransaction())
            form.IB_TransactionFibuExport().commit();
        // From this point the deletion for a repeated export stands; a later return or exception
        // does not undo it.
        const QString format = form.Format();
        const QString ordner = form.Exportpfad();
        const QDate von = form.Von(), bis = form.Bis();
        const bool rechnungen = form.CheckBoxRechnungen->isChecked();
        const bool bank = form.CheckBoxZahlungseingaengeBank->isChecked();
        const bool kasse = form.CheckBoxKassenbuch->isChecked();
        const bool debitoren = form.CheckBoxDebitoren->isChecked();
        const bool mail = form.CheckBoxEmail->isChecked();
        const QString empfaenger = form.EditEmpfaenger->text().trimmed();

        // CheckRecord has already created the folder, so this is the normal path. The other branch
        // covers a folder that vanished in between, where there are no earlier files to clear
        // away.
        if (QDir(ordner).exists()) {
            // earlier batches may not have reached the tax adviser yet: deleted only when the
            // user says they were handed over, else kept aside
            if (form.CheckBoxAlteDateienLoeschen->isChecked() && !FruehereExportdateienAbraeumen(format, ordner))
                return 0;
        } else {
            QDir().mkpath(ordner);
        }
        // The table is filled before the exporter runs because the exporter takes its rows from
        // there. A result below 1 ends the run and goes to the caller unchanged.
        const short erzeugt = FibuTabelleFuellen(rechnungen, bank, kasse, von, bis, debitoren);
        if (erzeugt < 1)
            return erzeugt;

        // The exporter adds the files it wrote, and this list alone feeds the mail.
        QStringList dateien;
        // CheckRecord lets no dialog through without one of these three, so bookings are always
        // asked for here.
        const bool buchungen = rechnungen || bank || kasse;
        // Whatever is not DATEV goes to the Diamant exporter. That holds while the box offers two
        // formats; a third one needs a branch of its own.
        const short exportiert = format == kDatev
            ? DATEVExport(buchungen, debitoren, ordner, von, bis, dateien)
            : FibuDatenExportieren_Diamant(buchungen, debitoren, ordner, von, bis, dateien);
        // The mail depends on files, not on the return value: a Diamant run without open rows
        // succeeds but writes nothing, and then no mail is shown.
        if (!dateien.isEmpty() && mail)
            output::SendMailMAPI(QStringLiteral("Fibudaten vom ") + rtl::DateToStr(von) + QStringLiteral(" bis zum ")
                    + rtl::DateToStr(bis),
                QString(), QString(), 0, QString(), empfaenger, dateien, true);
        return exportiert < 1 ? -1 : 1;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return -1;
    }
}

namespace bookkeeping {

void FibuExportDiensteEinrichten()
{
    // Registers the export under the name of its menu action, so the menu can start it without
    // knowing the dialog. The entry has to be set before the action is used.
    MenueDienste().Dialoge[QStringLiteral("ActionFibuExport")] = [] { return int(FibuExport()); };
}

} // namespace bookkeeping
