/*
 * Lets the user choose format, separator, heading line, date pattern and target for an export; the
 * dialog itself writes no export. OptionenLaden and OptionenSpeichern carry the choices from and
 * to an options file, while ExportFormat, GewaehltesFormat and Datei hand them to the caller. The
 * index of the format box ties the parts together: it selects the filter and the suffix and
 * decides which fields can be edited.
 */
#include "velmaro/interchange/export/uFormDatenExport.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

const QString Abschnitt = QStringLiteral("Export");
// Filter and Endungen are read with the same index, so both must keep the order of the Format
// values; a new format needs an entry in each.
const QStringList Filter = { QStringLiteral("CSV-Datei (*.csv)"), QStringLiteral("Excel-Arbeitsmappe (*.xlsx)") };
const QStringList Endungen = { QStringLiteral("csv"), QStringLiteral("xlsx") };

} // namespace

TFormDatenExport::TFormDatenExport(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("QExport3Dialog1"));
    setWindowTitle(QStringLiteral("Daten exportieren"));
    QWidget* client = clientArea();
    client->setMinimumWidth(460);
    auto* form = new QFormLayout(client);

    LabelZeilen = new QLabel(client);
    LabelZeilen->setObjectName(QStringLiteral("LabelZeilen"));
    form->addRow(LabelZeilen);
    ComboBoxFormat = new QComboBox(client);
    ComboBoxFormat->setObjectName(QStringLiteral("ComboBoxFormat"));
    ComboBoxFormat->addItems(Filter);
    ComboBoxFormat->setCurrentIndex(FormatXlsx);
    form->addRow(QStringLiteral("Format:"), ComboBoxFormat);
    EditTrennzeichen = new QLineEdit(QStringLiteral(";"), client);
    EditTrennzeichen->setObjectName(QStringLiteral("EditTrennzeichen"));
    // The limit also applies to a separator set by OptionenLaden, since QLineEdit cuts longer
    // text.
    EditTrennzeichen->setMaxLength(1);
    EditTrennzeichen->setMaximumWidth(40);
    form->addRow(QStringLiteral("Trennzeichen:"), EditTrennzeichen);
    CheckBoxUeberschrift = new QCheckBox(QStringLiteral("Feldnamen in der ersten Zeile"), client);
    CheckBoxUeberschrift->setObjectName(QStringLiteral("CheckBoxUeberschrift"));
    CheckBoxUeberschrift->setChecked(true);
    form->addRow(QString(), CheckBoxUeberschrift);
    EditDatumsformat = new QLineEdit(QStringLiteral("dd.MM.yyyy"), client);
    EditDatumsformat->setObjectName(QStringLiteral("EditDatumsformat"));
    form->addRow(QStringLiteral("Datumsformat:"), EditDatumsformat);
    auto* dateiZeile = new QHBoxLayout;
    EditDatei = new QLineEdit(client);
    EditDatei->setObjectName(QStringLiteral("EditDatei"));
    ButtonDatei = new QPushButton(QStringLiteral("..."), client);
    ButtonDatei->setObjectName(QStringLiteral("ButtonDatei"));
    ButtonDatei->setMaximumWidth(32);
    dateiZeile->addWidget(EditDatei);
    dateiZeile->addWidget(ButtonDatei);
    form->addRow(QStringLiteral("Datei:"), dateiZeile);
    connect(ButtonDatei, &QPushButton::clicked, this, [this] { ButtonDateiClick(); });
    // Connected only after the initial index is set and the fields exist: FormatGeaendert reads
    // EditDatei and switches the other edits, which would not be there yet when the box is filled.
    connect(ComboBoxFormat, &QComboBox::currentIndexChanged, this, [this] { FormatGeaendert(); });

    ActionExportieren = actions().add(QStringLiteral("ActionExportieren"), QStringLiteral("Exportieren"),
        QKeySequence(Qt::Key_F11), [this] { ActionExportierenExecute(); });
    ActionExportieren->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    addFooterButton(ActionExportieren, QStringLiteral("ButtonExportieren"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    // Brings the fields in line with the preset spreadsheet format, for which no change signal has
    // reached the handler.
    FormatGeaendert();
}

// An empty separator falls back to ";" and a blank date pattern to the default of TExportFormat.
// The separator is not trimmed, so a blank or a tab can serve as one. Decimal separator, time and
// time stamp patterns keep their defaults.
TExportFormat TFormDatenExport::ExportFormat() const
{
    TExportFormat f;
    const QString trenner = EditTrennzeichen->text();
    f.trennzeichen = trenner.isEmpty() ? QStringLiteral(";") : trenner;
    f.ueberschrift = CheckBoxUeberschrift->isChecked();
    if (!EditDatumsformat->text().trimmed().isEmpty())
        f.datumsformat = EditDatumsformat->text().trimmed();
    return f;
}

TFormDatenExport::Format TFormDatenExport::GewaehltesFormat() const
{
    // Whatever is not CSV counts as spreadsheet, even a box without selection (index -1), so the
    // result can be used as an index.
    return ComboBoxFormat->currentIndex() == FormatCsv ? FormatCsv : FormatXlsx;
}

QString TFormDatenExport::Datei() const
{
    return EditDatei->text().trimmed();
}

// An empty entry leaves its field as it is, so a partly filled options file keeps the dialog's
// presets for the rest.
void TFormDatenExport::OptionenLaden(const QString& cfgDatei)
{
    auto lies = [&](const char* key) { return ReadINI(cfgDatei, Abschnitt, QString::fromLatin1(key)); };
    // The format is stored by its suffix, in any case: "XLSX" gives 1. An unknown or empty one
    // gives -1 and is passed over.
    const int format = Endungen.indexOf(lies("Format").toLower());
    if (format >= 0)
        ComboBoxFormat->setCurrentIndex(format);
    if (!lies("Trennzeichen").isEmpty())
        EditTrennzeichen->setText(lies("Trennzeichen"));
    // Only "0" clears the box; any other text sets it.
    if (!lies("Ueberschrift").isEmpty())
        CheckBoxUeberschrift->setChecked(lies("Ueberschrift") != QLatin1String("0"));
    if (!lies("Datumsformat").isEmpty())
        EditDatumsformat->setText(lies("Datumsformat"));
    // Comes after the format, whose change rewrites the suffix of the file field. Set last, the
    // stored path stays as it was saved.
    if (!lies("Datei").isEmpty())
        EditDatei->setText(lies("Datei"));
}

bool TFormDatenExport::OptionenSpeichern(const QString& cfgDatei) const
{
    auto schreib = [&](const char* key, const QString& wert) {
        return WriteINI(cfgDatei, Abschnitt, QString::fromLatin1(key), wert);
    };
    // The chain stops at the first key that cannot be written, leaving the later ones as they
    // were, and returns false. Separator and date pattern are saved for a spreadsheet too, so they
    // are back at the next CSV export.
    return schreib("Format", Endungen.value(GewaehltesFormat())) && schreib("Trennzeichen", EditTrennzeichen->text())
        && schreib("Ueberschrift", CheckBoxUeberschrift->isChecked() ? QStringLiteral("1") : QStringLiteral("0"))
        && schreib("Datumsformat", EditDatumsformat->text()) && schreib("Datei", Datei());
}

void TFormDatenExport::FormatGeaendert()
{
    const bool csv = GewaehltesFormat() == FormatCsv;
    // The spreadsheet has no separator and stores dates as values, so both fields matter for CSV
    // only.
    EditTrennzeichen->setEnabled(csv);
    EditDatumsformat->setEnabled(csv);
    // the file keeps its name and takes the format's suffix
    const QString datei = Datei();
    if (!datei.isEmpty()) {
        // Only the last suffix is exchanged: /daten/umsatz.2024.csv becomes
        // /daten/umsatz.2024.xlsx. A bare name gains the path of the current folder: umsatz
        // becomes ./umsatz.xlsx.
        const QFileInfo fi(datei);
        EditDatei->setText(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.')
            + Endungen.value(GewaehltesFormat()));
    }
}

void TFormDatenExport::ButtonDateiClick()
{
    ui::FileRequest frage;
    frage.caption = QStringLiteral("Exportdatei");
    frage.folder = QFileInfo(Datei()).path();
    frage.fileName = QFileInfo(Datei()).fileName();
    // Offers the chosen format alone; another format has to be picked in the dialog's own box.
    frage.filters = { Filter.value(GewaehltesFormat()) };
    frage.defaultSuffix = Endungen.value(GewaehltesFormat());
    frage.parent = this;
    const QString datei = ui::saveFileName(frage);
    // An empty answer means the save dialog was cancelled; the path entered before then stays.
    if (!datei.isEmpty())
        EditDatei->setText(datei);
}

void TFormDatenExport::ActionExportierenExecute()
{
    // Returning without a modal result keeps the dialog open for another try. Only an empty path
    // is caught here; whether the file can be written shows when the export is written.
    if (Datei().isEmpty()) {
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Hinweis..."),
            QStringLiteral("Bitte geben Sie die Datei an, in die exportiert werden soll."), ui::buttons(ui::Ok), {}, {},
            this });
        return;
    }
    setModalResult(mrOk);
}
