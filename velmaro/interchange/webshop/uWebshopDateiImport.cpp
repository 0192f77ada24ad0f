/*
 * Reads web-shop orders from a delimited text file into the import table of a TDataModuleWebShop,
 * with a two-step dialog that picks the file and maps its columns to order fields. A
 * TImportVorlage carries the whole description of an import: it is filled from the dialog or from
 * a template file, and drives both the preview and the real import, so both split the file by the
 * same parser. Errors while reading travel as exceptions with a user-readable text; the preview
 * shows them in a label, the import logs them and shows a message. Both entry points run through
 * dateiImport, which creates the data module, shows the dialog and starts the import once it is
 * confirmed. After the rows are in the table, WebShopImportAbschliessen does the rest and supplies
 * the result.
 */
#include "velmaro/interchange/webshop/uWebshopDateiImport.h"

#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/uDataModuleWebShop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A word stands for the tab character in the combo box and in template files, because a raw tab
// would be lost when Laden trims the value and the separator would then fall back to the
// semicolon.
const QString kTab = QStringLiteral("Tab");
const QString kFeld = QStringLiteral("Feld.");
const QString kKeineSpalte = QStringLiteral("(nicht zuordnen)");
// Upper limit of data rows shown in the preview; the heading row does not count.
constexpr int kVorschauZeilen = 8;

// Inverse of trennerAusText, so a separator survives being written to a template or the combo box
// and read back.
QString trennerText(QChar c)
{
    return c == u'\t' ? kTab : QString(c);
}

// Only the first character counts, so ";;" gives ";". Empty text gives the semicolon, which means
// a caller gets a usable separator even while the user has cleared the editable combo box.
QChar trennerAusText(const QString& t)
{
    if (t == kTab)
        return u'\t';
    return t.isEmpty() ? QChar(u';') : t.at(0);
}

// The text is stored as UTF-8 in the exception; whoever catches it has to turn what() back with
// QString::fromUtf8, or the umlauts in the message break.
[[noreturn]] void fehler(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// What shows a text to be UTF-8: its byte-order mark, or the first word that holds a
// multi-byte sequence (as UTF-8 reads it) when the whole text is valid UTF-8; nothing for
// plain ASCII or for text that is no UTF-8.
std::optional<QString> utf8Beispiel(const QByteArray& roh)
{
    if (roh.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("mit Byte-Order-Mark");
    // A text with no byte from 0x80 upwards is plain ASCII and reads the same in all the offered
    // encodings, so there is nothing to warn about.
    const auto mehrbyte = std::find_if(roh.cbegin(), roh.cend(), [](char c) { return uchar(c) >= 0x80; });
    if (mehrbyte == roh.cend())
        return std::nullopt;
    // The whole text has to decode cleanly. An umlaut in Windows-1252 is a single byte such as
    // 0xFC, which UTF-8 does not allow, so such a file normally fails here and is not mistaken for
    // UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(roh);
    if (utf8.hasError())
        return std::nullopt;
    const auto stelle = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    // Widens the hit to the word around it: for "Nr;Müller;5" it starts at the ü and grows left to
    // the M and right to the r, giving "Müller" for the error message.
    qsizetype anfang = stelle - text.cbegin(), ende = anfang;
    while (anfang > 0 && text.at(anfang - 1).isLetterOrNumber())
        --anfang;
    while (ende < text.size() && text.at(ende).isLetterOrNumber())
        ++ende;
    return QStringLiteral("\"%1\"").arg(text.mid(anfang, ende - anfang));
}

} // namespace

// The first entry is also the fallback: VorlageSetzen selects index 0 when a template names an
// encoding that is not in this list.
const QStringList& ImportKodierungen()
{
    static const QStringList k { QStringLiteral("Windows-1252"), QStringLiteral("UTF-8"),
        QStringLiteral("ISO-8859-1") };
    return k;
}

// If the file cannot be opened the object stays as it was. Otherwise it is reset first, so keys
// missing from the file have their default values and nothing of an earlier template remains.
// Lines that are empty, start with "#" or have no key before the "=" are skipped, and unknown keys
// are ignored.
bool TImportVorlage::Laden(const QString& pfad, QString* fehlerText)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (fehlerText)
            *fehlerText = f.errorString();
        return false;
    }
    *this = TImportVorlage();
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString& roh : zeilen) {
        const QString zeile = roh.trimmed();
        const qsizetype gleich = zeile.indexOf(u'=');
        if (zeile.isEmpty() || zeile.startsWith(u'#') || gleich < 1)
            continue;
        const QString schluessel = zeile.left(gleich).trimmed();
        // the separator may be a blank: taken untrimmed
        const QString wert = roh.mid(roh.indexOf(u'=') + 1).remove(u'\r');
        // Column numbers count from 1, so "Feld.BestellnummerShop=3" maps that field to the third
        // column. Text that is no number converts to 0 and is dropped together with zero and
        // negative numbers.
        if (schluessel == QLatin1String("Datei"))
            Datei = wert.trimmed();
        else if (schluessel == QLatin1String("Kodierung"))
            Kodierung = wert.trimmed();
        else if (schluessel == QLatin1String("Trennzeichen"))
            Trennzeichen = trennerAusText(wert == QLatin1String(" ") ? wert : wert.trimmed());
        else if (schluessel == QLatin1String("Ueberschrift"))
            Ueberschrift = wert.trimmed() == QLatin1String("1");
        else if (schluessel.startsWith(kFeld) && wert.trimmed().toInt() >= 1)
            Zuordnung.insert(schluessel.mid(kFeld.size()), wert.trimmed().toInt());
    }
    return true;
}

// Writes the format Laden reads, one key per line. Only mapped fields appear, since Vorlage leaves
// unassigned ones out.
bool TImportVorlage::Speichern(const QString& pfad) const
{
    // The folder may not exist before the first template is saved.
    QDir().mkpath(QFileInfo(pfad).absolutePath());
    QString t = QStringLiteral("# Importvorlage der Webshop-Bestellungen\n");
    t += QStringLiteral("Datei=") + Datei + u'\n';
    t += QStringLiteral("Kodierung=") + Kodierung + u'\n';
    t += QStringLiteral("Trennzeichen=") + trennerText(Trennzeichen) + u'\n';
    t += QStringLiteral("Ueberschrift=") + (Ueberschrift ? u'1' : u'0') + u'\n';
    for (auto i = Zuordnung.cbegin(); i != Zuordnung.cend(); ++i)
        t += kFeld + i.key() + u'=' + QString::number(i.value()) + u'\n';
    return rtl::replaceFileContent(pfad, t.toUtf8());
}

// The name goes into the path unchanged; the check for path separators is made in the save action
// of the dialog.
QString ImportVorlageDatei(const QString& name)
{
    return QDir(ProgrammOrdner()).filePath(QStringLiteral("Import/") + name + QStringLiteral(".imp"));
}

// Splits the file into records of fields without interpreting the heading or the mapping; a
// heading is simply the first record. Records may differ in length, so callers must check a column
// number against the size of each one. Throws when the file cannot be read, decoded or parsed to
// its end.
std::vector<QStringList> ImportDateiLesen(const TImportVorlage& v)
{
    QFile f(v.Datei);
    if (!f.open(QIODevice::ReadOnly))
        fehler(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(v.Datei, f.errorString()));
    const QByteArray roh = f.readAll();
    // Text in the offered encodings holds no zero bytes. UTF-16 files and binary files do, and are
    // turned away here with a clear message before any decoding is tried.
    if (roh.contains('\0'))
        fehler(QStringLiteral("Die Datei \"%1\" ist keine Textdatei.").arg(v.Datei));
    // a UTF-8 file read with a one-byte encoding would import every umlaut garbled
    if (v.Kodierung.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        if (const auto beispiel = utf8Beispiel(roh))
            fehler(QStringLiteral("Die Datei \"%1\" ist in UTF-8 geschrieben (%2), gewählt ist die Kodierung %3. "
                                  "Bitte wählen Sie die Kodierung UTF-8.")
                       .arg(v.Datei, *beispiel, v.Kodierung));
    }
    QStringDecoder decoder(v.Kodierung.toUtf8().constData());
    if (!decoder.isValid())
        fehler(QStringLiteral("Die Kodierung \"%1\" wird nicht unterstützt.").arg(v.Kodierung));
    QString text = decoder(roh);
    // Reached, for example, when UTF-8 is chosen for a file whose umlauts are single bytes.
    if (decoder.hasError())
        fehler(QStringLiteral("Die Datei \"%1\" ist nicht in der Kodierung %2 geschrieben.").arg(v.Datei, v.Kodierung));
    // A byte-order mark left in the text would become part of the first field and so of the first
    // column name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // The parser holds the finished records, the record being built and the field being built.
    // feldBegonnen tells an untouched field from one that already has content or an opening quote;
    // a quote opens a quoted field only at the very start, so in 5"x the quote is an ordinary
    // character.
    std::vector<QStringList> zeilen;
    QStringList zeile;
    QString feld;
    bool inAnfuehrung = false;
    bool feldBegonnen = false;
    auto feldEnde = [&] {
        zeile << feld;
        feld.clear();
        feldBegonnen = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inAnfuehrung) {
            // A doubled quote inside a quoted field stands for one quote: "a""b" yields a"b. The
            // second one is skipped so that it does not close the field.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                feld += u'"';
                ++i;
            } else if (c == u'"') {
                inAnfuehrung = false;
            } else {
                // Separators and line breaks inside quotes belong to the field, so one record can
                // span several lines of the file.
                feld += c;
            }
        } else if (c == u'"' && !feldBegonnen) {
            inAnfuehrung = true;
            feldBegonnen = true;
        } else if (c == v.Trennzeichen) {
            feldEnde();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as one line end; a lone CR or a lone LF ends the record as well.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            feldEnde();
            // A blank line arrives here as one empty field and is dropped. A line of separators
            // only, such as ";;", has three empty fields and is kept.
            if (!(zeile.size() == 1 && zeile.first().isEmpty()))
                zeilen.push_back(zeile);
            zeile.clear();
        } else {
            feld += c;
            feldBegonnen = true;
        }
    }
    // An unclosed quote has swallowed the rest of the file into one field, so the records read so
    // far cannot be relied on.
    if (inAnfuehrung)
        fehler(QStringLiteral("Ein Feld in Anführungszeichen ist nicht abgeschlossen."));
    // Takes in a last line that has no line end. A final "a;" counts as two fields, the second one
    // empty; after a regular line end there is nothing pending and no extra record is made.
    if (feldBegonnen || !zeile.isEmpty()) {
        feldEnde();
        zeilen.push_back(zeile);
    }
    return zeilen;
}

// Converts each mapped column to the type of its field and adds the rows to the table. An unknown
// field name, a column beyond the end of a short record or an empty text leaves the field unset in
// that row. A value that cannot be converted, or a row without BestellnummerShop, stops the import
// with an exception.
void ImportDateiInTabelle(const TImportVorlage& v, TImportTabelle& tabelle)
{
    const std::vector<QStringList> zeilen = ImportDateiLesen(v);
    std::vector<TImportZeile> gelesen;
    // n indexes the records including the heading, and messages report n + 1: with a heading the
    // first data row is "Zeile 2", without one it is "Zeile 1".
    for (size_t n = v.Ueberschrift ? 1 : 0; n < zeilen.size(); ++n) {
        const QStringList& z = zeilen[n];
        TImportZeile zeile;
        for (auto i = v.Zuordnung.cbegin(); i != v.Zuordnung.cend(); ++i) {
            const TImportFeld* feld = ImportFeld(i.key());
            if (!feld || i.value() < 1 || i.value() > z.size())
                continue;
            const QString text = z.at(i.value() - 1).trimmed();
            if (text.isEmpty())
                continue;
            const QVariant wert = ImportWertAusText(*feld, text);
            if (!wert.isValid())
                fehler(QStringLiteral("Zeile %1, Feld %2: \"%3\" ist kein gültiger Wert.")
                           .arg(n + 1)
                           .arg(feld->name, text));
            zeile.insert(feld->name, wert);
        }
        if (!zeile.value(QStringLiteral("BestellnummerShop")).isValid())
            fehler(QStringLiteral("Zeile %1: Die Bestellnummer fehlt.").arg(n + 1));
        gelesen.push_back(zeile);
    }
    // the table receives rows only when the whole file was read
    for (TImportZeile& z : gelesen)
        tabelle.anhaengen(std::move(z));
}

// --- the wizard ------------------------------------------------------------------------------

TFormWebshopDateiImport::TFormWebshopDateiImport(const QStringList& felder, QWidget* parent)
    : ui::DialogBase(parent)
    , felder_(felder)
{
    setObjectName(QStringLiteral("FormWebshopDateiImport"));
    setWindowTitle(QStringLiteral("Dateiimport-Assistent"));
    ActionDateiWaehlen
        = actions().add(QStringLiteral("ActionDateiWaehlen"), QStringLiteral("Durchsuchen..."), {}, [this] {
              ui::FileRequest r;
              r.caption = QStringLiteral("Importdatei wählen");
              r.filters = { QStringLiteral("Textdateien (*.csv *.txt)"), QStringLiteral("Alle Dateien (*)") };
              r.folder = QFileInfo(EditDatei->text()).absolutePath();
              r.parent = this;
              const QString datei = ui::openFileName(r);
              if (!datei.isEmpty()) {
                  EditDatei->setText(datei);
                  Vorschau();
              }
          });
    using F = TFormWebshopDateiImport;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionZurueck, "ActionZurueck", "< Zurück", 0, [](F& f) { f.SeiteZeigen(f.Seite() - 1); } },
        { &F::ActionWeiter, "ActionWeiter", "Weiter >", 0,
            [](F& f) {
                // Reads the file again before moving on, so the column lists of step 2 match the
                // present file and settings. An unreadable file or one without columns keeps the
                // user on step 1, where the error is shown.
                if (f.Vorschau())
                    f.SeiteZeigen(f.Seite() + 1);
            } },
        { &F::ActionFertig, "ActionFertig", "Fertig stellen", Qt::Key_F11, [](F& f) { f.setModalResult(mrOk); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrCancel); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    ActionVorlageSpeichern
        = actions().add(QStringLiteral("ActionVorlageSpeichern"), QStringLiteral("Vorlage speichern..."), {}, [this] {
              bool ok = false;
              const QString name
                  = ui::inputBox(QStringLiteral("Vorlage speichern"), QStringLiteral("Name der Vorlage:"), {}, &ok)
                        .trimmed();
              if (!ok || name.isEmpty())
                  return;
              // The name becomes part of the file name below the Import folder, so a separator
              // would put the template somewhere the load dialog does not open.
              if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) {
                  ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
                      QStringLiteral("Der Name der Vorlage darf keine Pfadangaben enthalten!") });
                  return;
              }
              if (!Vorlage().Speichern(ImportVorlageDatei(name)))
                  ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
                      QStringLiteral("Die Vorlage konnte nicht gespeichert werden!") });
          });
    ActionVorlageLaden
        = actions().add(QStringLiteral("ActionVorlageLaden"), QStringLiteral("Vorlage laden..."), {}, [this] {
              ui::FileRequest r;
              r.caption = QStringLiteral("Importvorlage laden");
              r.filters = { QStringLiteral("Importvorlagen (*.imp)") };
              // The name "x" serves only to obtain the template folder from the path that
              // ImportVorlageDatei builds.
              r.folder = QFileInfo(ImportVorlageDatei(QStringLiteral("x"))).absolutePath();
              r.parent = this;
              const QString datei = ui::openFileName(r);
              // Loaded into a local object first, so cancelling or a file that cannot be opened
              // leaves the dialog's settings untouched.
              TImportVorlage v;
              if (!datei.isEmpty() && v.Laden(datei))
                  VorlageSetzen(v);
          });

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    Seiten = ui::make<QStackedWidget>(client, QStringLiteral("Seiten"));
    layout->addWidget(Seiten, 1);

    // page 1: the file
    auto* datei = ui::make<QWidget>(Seiten, QStringLiteral("SeiteDatei"));
    auto* form = new QFormLayout(datei);
    form->addRow(new QLabel(QStringLiteral("<b>Schritt 1 von 2:</b> Welche Datei soll eingelesen werden?"), datei));
    auto* zeile = new QHBoxLayout;
    EditDatei = ui::make<QLineEdit>(datei, QStringLiteral("EditDatei"));
    zeile->addWidget(EditDatei, 1);
    auto* durchsuchen = ui::make<QToolButton>(datei, QStringLiteral("ButtonDurchsuchen"));
    // A tool button shows the icon text, which Qt derives from the action text without the
    // trailing dots unless it is set explicitly.
    ActionDateiWaehlen->setIconText(ActionDateiWaehlen->text());
    durchsuchen->setDefaultAction(ActionDateiWaehlen);
    zeile->addWidget(durchsuchen);
    form->addRow(QStringLiteral("Datei:"), zeile);
    ComboBoxKodierung = ui::make<QComboBox>(datei, QStringLiteral("ComboBoxKodierung"));
    ComboBoxKodierung->addItems(ImportKodierungen());
    form->addRow(QStringLiteral("Zeichensatz:"), ComboBoxKodierung);
    ComboBoxTrennzeichen = ui::make<QComboBox>(datei, QStringLiteral("ComboBoxTrennzeichen"));
    ComboBoxTrennzeichen->setEditable(true);
    ComboBoxTrennzeichen->addItems({ QStringLiteral(";"), QStringLiteral(","), kTab, QStringLiteral("|") });
    form->addRow(QStringLiteral("Trennzeichen:"), ComboBoxTrennzeichen);
    CheckBoxUeberschrift = ui::make<QCheckBox>(datei, QStringLiteral("CheckBoxUeberschrift"));
    CheckBoxUeberschrift->setText(QStringLiteral("Die erste Zeile enthält die Spaltennamen"));
    form->addRow(QString(), CheckBoxUeberschrift);
    TabelleVorschau = ui::make<QTableWidget>(datei, QStringLiteral("TabelleVorschau"));
    TabelleVorschau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->addRow(QStringLiteral("Vorschau:"), TabelleVorschau);
    LabelFehler = ui::make<QLabel>(datei, QStringLiteral("LabelFehler"));
    LabelFehler->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelFehler->setWordWrap(true);
    form->addRow(QString(), LabelFehler);
    Seiten->addWidget(datei);

    // page 2: the mapping
    auto* zuordnung = ui::make<QWidget>(Seiten, QStringLiteral("SeiteZuordnung"));
    auto* zl = new QVBoxLayout(zuordnung);
    zl->addWidget(new QLabel(
        QStringLiteral("<b>Schritt 2 von 2:</b> Welche Spalte der Datei gehört zu welchem Feld der Bestellung?"),
        zuordnung));
    TabelleZuordnung = ui::make<QTableWidget>(zuordnung, QStringLiteral("TabelleZuordnung"));
    TabelleZuordnung->setColumnCount(2);
    TabelleZuordnung->setHorizontalHeaderLabels({ QStringLiteral("Feld"), QStringLiteral("Spalte der Datei") });
    // Row i belongs to felder_.at(i), and its second cell always holds a combo box. VorlageSetzen,
    // Vorlage and spaltenListen rely on both when they cast the cell widget.
    TabelleZuordnung->setRowCount(int(felder_.size()));
    TabelleZuordnung->verticalHeader()->hide();
    TabelleZuordnung->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TabelleZuordnung->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < felder_.size(); ++i) {
        auto* name = new QTableWidgetItem(felder_.at(i));
        name->setFlags(Qt::ItemIsEnabled);
        TabelleZuordnung->setItem(i, 0, name);
        auto* spalte = new QComboBox(TabelleZuordnung);
        spalte->setObjectName(QStringLiteral("Spalte.") + felder_.at(i));
        TabelleZuordnung->setCellWidget(i, 1, spalte);
    }
    zl->addWidget(TabelleZuordnung, 1);
    Seiten->addWidget(zuordnung);

    auto* knoepfe = new QHBoxLayout;
    for (QAction* a : { ActionVorlageLaden, ActionVorlageSpeichern }) {
        // Cutting the six letters of "Action" turns ActionVorlageLaden into ButtonVorlageLaden.
        auto* b = ui::make<QToolButton>(client, QStringLiteral("Button") + a->objectName().mid(6));
        b->setDefaultAction(a);
        // the template road has no load and save
        connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
        knoepfe->addWidget(b);
    }
    knoepfe->addStretch(1);
    for (QAction* a : { ActionZurueck, ActionWeiter }) {
        auto* b = ui::make<QToolButton>(client, QStringLiteral("Button") + a->objectName().mid(6));
        b->setDefaultAction(a);
        knoepfe->addWidget(b);
    }
    layout->addLayout(knoepfe);
    addFooterButton(ActionFertig, QStringLiteral("ButtonFertig"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // Connected only after all widgets exist and the lists are filled, because Vorschau touches
    // nearly all of them and would otherwise run on a half-built dialog.
    connect(ComboBoxKodierung, &QComboBox::currentIndexChanged, this, [this] { Vorschau(); });
    connect(ComboBoxTrennzeichen, &QComboBox::currentTextChanged, this, [this] { Vorschau(); });
    connect(CheckBoxUeberschrift, &QCheckBox::toggled, this, [this] { Vorschau(); });
    connect(EditDatei, &QLineEdit::editingFinished, this, [this] { Vorschau(); });
    // Ticking the box fires toggled and so a first Vorschau without a file, which puts the "not
    // assigned" entry into every column list.
    CheckBoxUeberschrift->setChecked(true);
    SeiteZeigen(0);
    resize(760, 520);
}

int TFormWebshopDateiImport::Seite() const
{
    return Seiten->currentIndex();
}

// Out-of-range numbers are clamped to the first or last page, and the buttons are brought in line
// with the page shown.
void TFormWebshopDateiImport::SeiteZeigen(int seite)
{
    Seiten->setCurrentIndex(std::clamp(seite, 0, Seiten->count() - 1));
    knoepfeEinstellen();
}

// spalten_ is empty while no file has been read successfully, which blocks both moving on and
// finishing.
void TFormWebshopDateiImport::knoepfeEinstellen()
{
    ActionZurueck->setEnabled(Seite() > 0);
    ActionWeiter->setEnabled(Seite() < Seiten->count() - 1 && !spalten_.isEmpty());
    ActionFertig->setEnabled(Seite() == Seiten->count() - 1 && !spalten_.isEmpty());
}

void TFormWebshopDateiImport::VorlageSetzen(const TImportVorlage& v)
{
    {
        // Without the blockers each changed control would start its own preview with a mix of old
        // and new settings; one run follows once all are set.
        const QSignalBlocker b1(ComboBoxKodierung), b2(ComboBoxTrennzeichen), b3(CheckBoxUeberschrift);
        EditDatei->setText(v.Datei);
        const int k = ComboBoxKodierung->findText(v.Kodierung);
        ComboBoxKodierung->setCurrentIndex(k >= 0 ? k : 0);
        ComboBoxTrennzeichen->setCurrentText(trennerText(v.Trennzeichen));
        CheckBoxUeberschrift->setChecked(v.Ueberschrift);
    }
    // Has to come before the mapping is set: it fills the column lists, and an index can be
    // selected only once its entry exists.
    Vorschau();
    for (int i = 0; i < felder_.size(); ++i) {
        auto* c = static_cast<QComboBox*>(TabelleZuordnung->cellWidget(i, 1));
        c->setCurrentIndex(std::clamp(v.Zuordnung.value(felder_.at(i), 0), 0, int(c->count() - 1)));
    }
}

// The list index is the column number itself, because entry 0 means "not assigned" and the columns
// follow from 1. Unassigned fields are left out of the mapping.
TImportVorlage TFormWebshopDateiImport::Vorlage() const
{
    TImportVorlage v;
    v.Datei = EditDatei->text().trimmed();
    v.Kodierung = ComboBoxKodierung->currentText();
    v.Trennzeichen = trennerAusText(ComboBoxTrennzeichen->currentText());
    v.Ueberschrift = CheckBoxUeberschrift->isChecked();
    for (int i = 0; i < felder_.size(); ++i) {
        const int spalte = static_cast<QComboBox*>(TabelleZuordnung->cellWidget(i, 1))->currentIndex();
        if (spalte >= 1)
            v.Zuordnung.insert(felder_.at(i), spalte);
    }
    return v;
}

// Returns true when the file could be read and has at least one column. The old state is cleared
// first, so after a failure spalten_ is empty and the buttons are disabled.
bool TFormWebshopDateiImport::Vorschau()
{
    spalten_.clear();
    TabelleVorschau->clear();
    TabelleVorschau->setRowCount(0);
    TabelleVorschau->setColumnCount(0);
    LabelFehler->clear();
    const TImportVorlage v = Vorlage();
    bool ok = false;
    if (!v.Datei.isEmpty()) {
        try {
            const std::vector<QStringList> zeilen = ImportDateiLesen(v);
            // The widest record sets the number of columns. A heading with two names over rows of
            // three fields gives the third column the label "3: Spalte".
            qsizetype breite = 0;
            for (const QStringList& z : zeilen)
                breite = std::max(breite, z.size());
            for (qsizetype s = 0; s < breite; ++s) {
                const QString name
                    = v.Ueberschrift && !zeilen.empty() && s < zeilen.front().size() ? zeilen.front().at(s) : QString();
                spalten_ << QStringLiteral("%1: %2").arg(s + 1).arg(name.isEmpty() ? QStringLiteral("Spalte") : name);
            }
            TabelleVorschau->setColumnCount(int(breite));
            TabelleVorschau->setHorizontalHeaderLabels(spalten_);
            const size_t ab = v.Ueberschrift ? 1 : 0;
            const size_t bis = std::min(zeilen.size(), ab + kVorschauZeilen);
            // The comparison guards the unsigned subtraction: for an empty file with the heading
            // option set, ab is 1 and bis is 0, and the difference would wrap around.
            TabelleVorschau->setRowCount(int(bis > ab ? bis - ab : 0));
            for (size_t n = ab; n < bis; ++n)
                for (qsizetype s = 0; s < zeilen[n].size(); ++s)
                    TabelleVorschau->setItem(int(n - ab), int(s), new QTableWidgetItem(zeilen[n].at(s)));
            TabelleVorschau->resizeColumnsToContents();
            ok = breite > 0;
        } catch (const std::exception& e) {
            LabelFehler->setText(QString::fromUtf8(e.what()));
        }
    }
    // Runs after a failure too, so the mapping page does not offer columns of a file that is no
    // longer readable.
    spaltenListen();
    knoepfeEinstellen();
    return ok;
}

// Rebuilds the lists and keeps each choice by position. With column 5 chosen and a new file of
// three columns the list has only four entries, so the choice falls back to "not assigned".
void TFormWebshopDateiImport::spaltenListen()
{
    for (int i = 0; i < TabelleZuordnung->rowCount(); ++i) {
        auto* c = static_cast<QComboBox*>(TabelleZuordnung->cellWidget(i, 1));
        const int vorher = c->currentIndex();
        const QSignalBlocker block(c);
        c->clear();
        c->addItem(kKeineSpalte);
        c->addItems(spalten_);
        c->setCurrentIndex(vorher >= 0 && vorher < c->count() ? vorher : 0);
    }
}

// --- the roads -------------------------------------------------------------------------------

QString ImportFehlerprotokoll()
{
    return QDir(ProgrammOrdner()).filePath(QStringLiteral("ErrorLog/WebShopImport.log"));
}

namespace {

// one line per failed import in the error log of the program folder
void fehlerProtokollieren(const TImportVorlage& vorlage, const QString& text)
{
    QDir().mkpath(QFileInfo(ImportFehlerprotokoll()).absolutePath());
    QFile f(ImportFehlerprotokoll());
    // A log that cannot be written is passed over; the caller still shows the error to the user.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u'\t' + vorlage.Datei
        + u'\t' + text + u'\n')
                .toUtf8());
}

} // namespace

// Returns -2 when reading fails, after emptying the table, writing the log and showing the
// message; otherwise the result of WebShopImportAbschliessen. Exceptions thrown by that final step
// are not caught here and reach the caller.
int WebShopDateiImportAusfuehren(TDataModuleWebShop& dm, const TImportVorlage& vorlage)
{
    try {
        ImportDateiInTabelle(vorlage, dm.SQLMemTableImportKomplett);
    } catch (const std::exception& e) {
        dm.SQLMemTableImportKomplett.leeren();
        const QString text = QString::fromUtf8(e.what());
        fehlerProtokollieren(vorlage, text);
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Import"), QStringLiteral("Fehler beim Import ") + text });
        return -2;
    }
    return WebShopImportAbschliessen(dm, false);
}

namespace {

// Without a template name the dialog starts with its own defaults and the field groups come from
// the settings. With a name all groups are switched on and the dialog is filled from that
// template. Returns 0 when the data module cannot be created or the dialog is cancelled.
int dateiImport(fb::Transaction* transaktion, const QString* vorlagenName)
{
    // Declared outside the second try block because its handler still needs the module.
    std::unique_ptr<TDataModuleWebShop> dm;
    try {
        dm = std::make_unique<TDataModuleWebShop>();
    } catch (const std::exception&) {
        return 0;
    }
    try {
        dm->TransaktionSetzen(transaktion);
        if (vorlagenName) {
            dm->AlleGruppenEinschalten();
        } else {
            TWebshop einstellungen;
            einstellungen.HoleFeldGruppen();
            dm->GruppenAusEinstellungen(einstellungen, true, true);
        }
        // The dialog offers only fields whose group is switched on, so the groups have to be set
        // before this list is built. ID is left out and cannot be mapped.
        QStringList felder;
        for (const TImportFeld& f : ImportFelder())
            if (f.name != QLatin1String("ID") && dm->GruppeAn(f.gruppe))
                felder << f.name;
        TFormWebshopDateiImport form(felder);
        TImportVorlage vorlage;
        QString datei;
        if (vorlagenName) {
            datei = ImportVorlageDatei(*vorlagenName);
            // If the template cannot be opened, vorlage keeps its defaults and the dialog opens
            // with those; confirming it then writes the file.
            vorlage.Laden(datei);
            form.ActionVorlageLaden->setVisible(false);
            form.ActionVorlageSpeichern->setVisible(false);
            form.VorlageSetzen(vorlage);
        }
        if (ui::execModal(form) != ui::DialogBase::mrOk)
            return 0;
        // The dialog's settings replace the loaded ones and are written back before the import
        // runs, so a changed mapping is kept even if the import fails.
        vorlage = form.Vorlage();
        if (vorlagenName)
            vorlage.Speichern(datei);
        return WebShopDateiImportAusfuehren(*dm, vorlage);
    } catch (const std::exception& e) {
        return WebShopImportFehlgeschlagen(*dm, QStringLiteral("WebShopBestellungImportieren"), e);
    }
}

} // namespace

int WebShopBestellungenImportierenKomplettWizard(fb::Transaction* transaktion)
{
    return dateiImport(transaktion, nullptr);
}

// The name is given without folder and extension; ImportVorlageDatei adds both.
int WebShopBestellungenImportierenKomplettVorlage(fb::Transaction* transaktion, const QString& vorlage)
{
    return dateiImport(transaktion, &vorlage);
}
