/*
 * Writes .xlsx files through libxlsxwriter and uses that to export a grid snapshot. A Workbook
 * builds its content against a temporary file, and only a successful close() puts that file in
 * place of the target. Cells go to the sheet added last; the write methods add one if there is
 * none. A workbook that could not be set up has no book, and then addSheet and close return false
 * and the writes do nothing. exportGridSpreadsheet runs the whole sequence and is reached through
 * the grid's export hook.
 */
#include "platform/desktop/Workbook.h"

#include "platform/rtl/AtomicFile.h"
#include "platform/ui/grid/GridExport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace desktop {

namespace {

// The longest worksheet name the spreadsheet format allows.
constexpr int kMaxSheetName = 31;
constexpr double kPixelsPerCharacter = 7.0;

// Milliseconds go into the fractional seconds: 5 s and 250 ms become 5.25.
lxw_datetime toLxw(const QDateTime& t)
{
    lxw_datetime d {};
    d.year = t.date().year();
    d.month = t.date().month();
    d.day = t.date().day();
    d.hour = t.time().hour();
    d.min = t.time().minute();
    d.sec = t.time().second() + t.time().msec() / 1000.0;
    return d;
}

} // namespace

// The book owns the sheets and formats, so these pointers are valid only until workbook_close. A
// null book means that setup failed or the workbook is already closed.
struct Workbook::Impl
{
    QString target;
    QString temp; // written here, renamed to the target by close()
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* boldDate = nullptr;
    QHash<QString, lxw_format*> numberFormats;
    QHash<QString, lxw_format*> fonts; // bold, font colour and number format

    // Returns one shared format per combination, so that a large sheet does not create a format
    // for every cell. Null stands for the default look. Needs an open book.
    lxw_format* font(bool bold, QRgb color, const QString& numberFormat = {})
    {
        if (!bold && color == 0 && numberFormat.isEmpty())
            return nullptr;
        // Bold with colour 0 and "0.00" gives the key "1|0|0.00". The number format comes last, so
        // whatever characters it contains cannot blur the other two parts.
        const QString key = QStringLiteral("%1|%2|").arg(int(bold)).arg(color) + numberFormat;
        lxw_format* f = fonts.value(key);
        if (!f) {
            f = workbook_add_format(book);
            if (bold)
                format_set_bold(f);
            // Colour 0 means automatic, but opaque black is 0xFF000000 and leaves 0 once the alpha
            // byte is masked off. The library's own constant for black is used then, because it
            // reads a plain 0 as no colour set.
            if (color != 0)
                format_set_font_color(
                    f, (color & 0xFFFFFFu) ? lxw_color_t(color & 0xFFFFFFu) : lxw_color_t(LXW_COLOR_BLACK));
            if (!numberFormat.isEmpty())
                format_set_num_format(f, numberFormat.toUtf8().constData());
            fonts.insert(key, f);
        }
        return f;
    }
};

Workbook::Workbook(const QString& path)
    : d_(std::make_unique<Impl>())
{
    d_->target = path;
    // a name of our own beside the target, so the final rename stays on one file system
    QTemporaryFile t(QFileInfo(path).absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
    // Opening creates the file and so reserves its name. Without auto-removal it outlives this
    // local object; from then on the destructor or close() is responsible for it.
    if (t.open()) {
        d_->temp = t.fileName();
        t.setAutoRemove(false);
    }
    if (d_->temp.isEmpty())
        return;
    lxw_workbook_options options {};
    options.constant_memory = LXW_FALSE;
    d_->book = workbook_new_opt(QFile::encodeName(d_->temp).constData(), &options);
    if (!d_->book)
        return;
    d_->bold = workbook_add_format(d_->book);
    format_set_bold(d_->bold);
    d_->date = workbook_add_format(d_->book);
    format_set_num_format(d_->date, "dd.mm.yyyy");
    d_->dateTime = workbook_add_format(d_->book);
    format_set_num_format(d_->dateTime, "dd.mm.yyyy hh:mm:ss");
    d_->boldDate = workbook_add_format(d_->book);
    format_set_bold(d_->boldDate);
    format_set_num_format(d_->boldDate, "dd.mm.yyyy");
}

Workbook::~Workbook()
{
    // The library frees a workbook only by closing it, which also writes the file, so the removal
    // has to come afterwards. It also clears up after a close() that failed.
    if (d_->book) {
        // never closed: the temporary file goes, the target stays as it was
        workbook_close(d_->book);
        d_->book = nullptr;
    }
    if (!d_->temp.isEmpty())
        QFile::remove(d_->temp);
}

bool Workbook::addSheet(const QString& name)
{
    if (!d_->book)
        return false;
    // Spreadsheet programs reject these characters in a sheet name; "A/B" becomes "A_B". The
    // replacement is one for one, so the length stays within the limit.
    QString n = name.left(kMaxSheetName);
    for (QChar c : { u'[', u']', u':', u'*', u'?', u'/', u'\\' })
        n.replace(c, u'_');
    const QByteArray utf8 = n.toUtf8();
    // With a null name the library picks one itself. It refuses a name already in use, and then
    // there is no current sheet until the next one is added.
    d_->sheet = workbook_add_worksheet(d_->book, n.isEmpty() ? nullptr : utf8.constData());
    return d_->sheet != nullptr;
}

// Bool is left out on purpose of the callers: both write methods give it a boolean cell after this
// test.
bool isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Picks the cell type from the type held by the variant, so a text of digits stays text. Null
// values and empty texts leave the cell untouched, except that a bold null value writes a
// formatted blank.
void Workbook::write(int row, int column, const QVariant& value, bool bold)
{
    if (!d_->sheet && !addSheet())
        return;
    lxw_worksheet* ws = d_->sheet;
    lxw_format* f = bold ? d_->bold : nullptr;
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(column);
    if (!value.isValid() || value.isNull()) {
        if (bold)
            worksheet_write_blank(ws, r, c, f);
        return;
    }
    if (isNumberValue(value)) {
        worksheet_write_number(ws, r, c, value.toDouble(), f);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        worksheet_write_boolean(ws, r, c, value.toBool(), f);
        return;
    case QMetaType::QDate: {
        lxw_datetime d = toLxw(QDateTime(value.toDate(), QTime(0, 0)));
        worksheet_write_datetime(ws, r, c, &d, bold ? d_->boldDate : d_->date);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        lxw_datetime d = toLxw(t);
        // A time of exactly midnight is taken as a date alone and shown without its time.
        worksheet_write_datetime(ws, r, c, &d, t.time() == QTime(0, 0) ? d_->date : d_->dateTime);
        return;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        if (utf8.isEmpty())
            return;
        worksheet_write_string(ws, r, c, utf8.constData(), f);
    }
    }
}

// Numbers and booleans keep their type; any other value is written as its text. An empty value
// still gets a blank cell if it has a format.
void Workbook::writeStyled(
    int row, int column, const QVariant& value, bool bold, QRgb fontColor, const QString& numberFormat)
{
    if (!d_->sheet && !addSheet())
        return;
    lxw_format* f = d_->font(bold, fontColor, numberFormat);
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(column);
    if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        if (f)
            worksheet_write_blank(d_->sheet, r, c, f);
        return;
    }
    if (isNumberValue(value)) {
        worksheet_write_number(d_->sheet, r, c, value.toDouble(), f);
        return;
    }
    if (value.typeId() == QMetaType::Bool) {
        worksheet_write_boolean(d_->sheet, r, c, value.toBool(), f);
        return;
    }
    worksheet_write_string(d_->sheet, r, c, value.toString().toUtf8().constData(), f);
}

void Workbook::writeNumber(int row, int column, double value, const QString& numberFormat)
{
    if (!d_->sheet && !addSheet())
        return;
    lxw_format* f = nullptr;
    if (!numberFormat.isEmpty()) {
        // Formats are cached by their text, so a column of amounts shares a single one.
        f = d_->numberFormats.value(numberFormat);
        if (!f) {
            f = workbook_add_format(d_->book);
            format_set_num_format(f, numberFormat.toUtf8().constData());
            d_->numberFormats.insert(numberFormat, f);
        }
    }
    worksheet_write_number(d_->sheet, lxw_row_t(row), lxw_col_t(column), value, f);
}

// Applies to the current sheet only and has no effect before one exists, so add the sheet first.
// The same holds for setFooter.
void Workbook::setColumnWidth(int column, double characters)
{
    if (d_->sheet)
        worksheet_set_column(d_->sheet, lxw_col_t(column), lxw_col_t(column), characters, nullptr);
}

void Workbook::setFooter(const QString& footer)
{
    if (d_->sheet)
        worksheet_set_footer(d_->sheet, footer.toUtf8().constData());
}

// Works once: the book is gone afterwards, whatever the outcome, and a second call returns false.
// On failure the temporary name is kept so that the destructor removes the file.
bool Workbook::close()
{
    if (!d_->book)
        return false;
    // A workbook needs at least one sheet to be a valid file.
    if (!d_->sheet)
        addSheet();
    const lxw_error e = workbook_close(d_->book);
    d_->book = nullptr;
    if (e != LXW_NO_ERROR)
        return false;
    // the new file keeps the permissions of the one it replaces (the temporary file is the owner's only)
    const std::string target = QFile::encodeName(d_->target).toStdString();
    // replace the target only with a complete file
    if (rtl::PublishFile(QFile::encodeName(d_->temp).toStdString(), target, rtl::ModeOf(target, 0644)) != 0)
        return false;
    // The file has moved to the target, so the destructor must have nothing left to remove.
    d_->temp.clear();
    return true;
}

bool exportGridSpreadsheet(const ui::GridSnapshot& s, const QString& path)
{
    Workbook book(path);
    if (!book.addSheet(s.title))
        return false;
    int row = 0;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        book.write(row, int(c), s.columns[c].caption, true);
        // Converts pixels to character widths: 140 pixels give 20 characters.
        book.setColumnWidth(int(c), s.columns[c].width / kPixelsPerCharacter);
    }
    ++row;
    for (const auto& r : s.rows) {
        if (r.kind == ui::GridSnapshot::Row::Group) {
            book.write(row++, 0, r.groupText, true);
            continue;
        }
        const bool bold = r.kind == ui::GridSnapshot::Row::GroupFooter;
        // Bounded by both lists, so texts beyond the last column are not written.
        for (qsizetype c = 0; c < r.texts.size() && c < qsizetype(s.columns.size()); ++c) {
            // the value where the row carries one, the shown text otherwise (footers)
            const QVariant v = c < r.values.size() && r.values[c].isValid() ? r.values[c] : QVariant(r.texts[c]);
            book.write(row, int(c), v, bold);
        }
        ++row;
    }
    // `row` already points past the last data row, so the footer follows directly below it.
    if (s.hasFooter())
        for (qsizetype c = 0; c < s.footer.size() && c < qsizetype(s.columns.size()); ++c)
            book.write(row, int(c), s.footer[c], true);
    return book.close();
}

// Has to run before the grid first uses the hook.
void installSpreadsheetExport()
{
    ui::hooks::exportSpreadsheet = &exportGridSpreadsheet;
}

} // namespace desktop
