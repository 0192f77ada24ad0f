/*
 * Loads a spreadsheet file into sheets whose cells are keyed by row and column, and writes them
 * back through Workbook. load looks at the first bytes of the file: the binary format goes through
 * FreeXL and brings values only, anything else is opened as a zip archive whose XML members are
 * parsed. There the shared strings and cell formats are read before the sheets, because cells
 * refer to both by position. CellSheet keeps raw values and formats apart and builds the display
 * text on request; save passes value, font and number format of each cell to the writer.
 */
#include "platform/desktop/CellWorkbook.h"

#include "platform/desktop/Workbook.h"
#include "platform/rtl/GermanFormat.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

#include <freexl.h>
#include <zip.h>

namespace desktop {

namespace {

// 256 MiB, the largest unpacked member accepted. The size comes from the archive itself and
// decides how much memory is allocated.
constexpr quint32 kMaxMemberSize = 256u * 1024 * 1024;

// The members of a zip file (a workbook is one), read through libzip.
class ZipMembers
{
public:
    // Opens read only. A second call replaces the archive held before; the libzip error code is
    // not passed on, only success or failure.
    bool open(const QString& path)
    {
        int code = 0;
        zip_.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
        return zip_ != nullptr;
    }
    // the unpacked member; empty when missing or damaged
    QByteArray member(const QString& name) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        // st.size has a meaning only when ZIP_STAT_SIZE is set in valid, so the flag is tested
        // before the size is compared or used.
        if (!zip_ || zip_stat(zip_.get(), name.toUtf8().constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || st.size > kMaxMemberSize)
            return {};
        zip_file_t* f = zip_fopen_index(zip_.get(), st.index, 0);
        if (!f)
            return {};
        // The buffer can stay uninitialized because it is returned only when zip_fread has filled
        // all of it.
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        // a short read or a wrong checksum gives less than the size
        const zip_int64_t n = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        return n == zip_int64_t(st.size) ? out : QByteArray();
    }

private:
    struct Discard
    {
        // zip_discard releases the archive without writing anything back, which suits one that is
        // only read.
        void operator()(zip_t* z) const { zip_discard(z); }
    };
    std::unique_ptr<zip_t, Discard> zip_;
};

// Lists the shared strings in file order. A cell stores only the position of its text, so each
// closed si must add exactly one entry, even an empty one; skipping it would shift all later
// texts. Text split into runs is joined: runs "Ab" and "c" give "Abc".
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList list;
    QXmlStreamReader r(xml);
    QString current;
    // Above zero while inside rPh, the phonetic reading of a text. Its t elements are skipped, or
    // the reading would be appended to the text itself.
    int depthInPhonetic = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("si"))
                current.clear();
            else if (r.name() == QLatin1String("rPh"))
                ++depthInPhonetic;
            else if (r.name() == QLatin1String("t") && depthInPhonetic == 0)
                current += r.readElementText();
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("si"))
                list << current;
            else if (r.name() == QLatin1String("rPh"))
                --depthInPhonetic;
        }
    }
    return list;
}

// Serves twice in cellFonts: as an entry of the font table, where numberFormat stays empty, and as
// a complete cell format combining one of those fonts with a number format.
struct Font
{
    bool bold = false;
    // 0 means no colour was given as RGB. Opaque black is 0xFF000000, so the two do not collide.
    QRgb color = 0;
    QString numberFormat; // empty: the general format
};

// the format codes of the built-in number formats a cell may name by id alone
QString builtInNumberFormat(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 49:
        return QStringLiteral("@");
    // Id 0 and every id not listed give an empty code, which the callers treat as the general
    // format.
    default:
        return {};
    }
}

// the font (bold, colour) and number format of every cell format index of styles.xml
QList<Font> cellFonts(const QByteArray& xml)
{
    // fonts is the table the xf entries point into by fontId; formats is the result, one entry per
    // xf, so that the s attribute of a cell can index it directly.
    QList<Font> fonts;
    QList<Font> formats;
    QHash<int, QString> numberFormats; // the workbook's own formats by id
    QXmlStreamReader r(xml);
    // font and xf elements also occur elsewhere in styles.xml, for instance in conditional formats
    // and in cellStyleXfs. Counting those would shift the indexes, so the flags limit reading to
    // the two tables needed.
    bool inFonts = false, inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        const auto n = r.name();
        if (r.isStartElement()) {
            if (n == QLatin1String("numFmt"))
                numberFormats.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                    r.attributes().value(QLatin1String("formatCode")).toString());
            else if (n == QLatin1String("fonts"))
                inFonts = true;
            else if (n == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inFonts && n == QLatin1String("font"))
                fonts << Font {};
            else if (inFonts && n == QLatin1String("b") && !fonts.isEmpty()) {
                // A b element without val means bold; val="0" switches it off explicitly.
                const auto v = r.attributes().value(QLatin1String("val"));
                fonts.last().bold = v.isEmpty() || v == QLatin1String("1") || v == QLatin1String("true");
            } else if (inFonts && n == QLatin1String("color") && !fonts.isEmpty()) {
                const QString rgb = r.attributes().value(QLatin1String("rgb")).toString();
                bool ok = false;
                const uint v = rgb.toUInt(&ok, 16);
                // Six digits carry no alpha, so it is added: "FF0000" becomes 0xFFFF0000. Eight
                // digits already hold it and are taken as they are. A colour without rgb, such as
                // a theme colour, fails the conversion and leaves 0.
                if (ok && rgb.size() >= 6)
                    fonts.last().color = QRgb(rgb.size() == 6 ? (v | 0xFF000000u) : v);
            } else if (inCellXfs && n == QLatin1String("xf")) {
                // The font and number format are resolved at once, which relies on styles.xml
                // placing numFmts and fonts before cellXfs. An unknown fontId gives the default
                // Font.
                const int id = r.attributes().value(QLatin1String("fontId")).toInt();
                Font f = fonts.value(id);
                const int format = r.attributes().value(QLatin1String("numFmtId")).toInt();
                // A format defined by the workbook wins over the built-in one with the same id.
                f.numberFormat
                    = numberFormats.contains(format) ? numberFormats.value(format) : builtInNumberFormat(format);
                formats << f;
            }
        } else if (r.isEndElement()) {
            if (n == QLatin1String("fonts"))
                inFonts = false;
            else if (n == QLatin1String("cellXfs"))
                inCellXfs = false;
        }
    }
    return formats;
}

// Fills sheet in one pass. The start of a c element sets position, type and style, its children
// collect the text, and its end stores the cell, since only then is it known whether a value came.
// The s type looks its text up in strings, and style indexes fonts.
void readSheet(const QByteArray& xml, const QStringList& strings, const QList<Font>& fonts, CellSheet& sheet)
{
    QXmlStreamReader r(xml);
    int row = 0, column = 0;
    QString type, text;
    int style = 0;
    bool inCell = false, formula = false, hasValue = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.name();
            if (n == QLatin1String("row")) {
                // the row's number, or the one after the row before when the file leaves it out
                bool ok = false;
                const int number = r.attributes().value(QLatin1String("r")).toInt(&ok);
                // A row without a number after row 7 becomes row 8.
                row = ok && number >= 1 ? number : row + 1;
                column = 0;
            } else if (n == QLatin1String("col")) {
                const int from = r.attributes().value(QLatin1String("min")).toInt();
                const int to = r.attributes().value(QLatin1String("max")).toInt();
                const double width = r.attributes().value(QLatin1String("width")).toDouble();
                // One col element covers a range: min 3 and max 5 set the width of columns 3, 4
                // and 5. A missing min reads as 0 and sets nothing, and at most 256 columns are
                // filled per element.
                for (int c = from; c >= 1 && c <= to && c - from < 256; ++c)
                    sheet.columnWidths().insert(c, width);
            } else if (n == QLatin1String("c")) {
                // the address is optional: a cell without one follows the cell before it
                const QString address = r.attributes().value(QLatin1String("r")).toString();
                // After C5 a cell without an address becomes D5, because column still holds 3 from
                // the cell before. The row must have been set by a row element.
                if (address.isEmpty()) {
                    ++column;
                    inCell = row >= 1;
                } else {
                    // An address sets row as well as column. A malformed one leaves both
                    // untouched, and inCell stays false so that the whole cell is ignored.
                    inCell = parseCellAddress(address, row, column);
                }
                type = r.attributes().value(QLatin1String("t")).toString();
                style = r.attributes().value(QLatin1String("s")).toInt();
                text.clear();
                // The state of the previous cell must be cleared here, or its text and formula
                // flag would carry over.
                formula = hasValue = false;
            } else if (inCell && n == QLatin1String("f")) {
                formula = true;
            } else if (inCell && (n == QLatin1String("v") || n == QLatin1String("t"))) {
                // Inline strings keep their text in t instead of v. Appending joins the runs of a
                // formatted inline string.
                hasValue = true;
                text += r.readElementText();
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("c") && inCell) {
            inCell = false;
            QVariant v;
            if (type == QLatin1String("s"))
                v = strings.value(text.toInt());
            else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e"))
                v = text;
            else if (type == QLatin1String("b"))
                v = text == QLatin1String("1");
            else if (!text.isEmpty())
                v = text.toDouble();
            // A style index outside the list gives a default Font, so the cell simply stays
            // unstyled.
            const Font f = fonts.value(style);
            if (v.isValid())
                sheet.setValue(row, column, v);
            // A formula of type str may really have an empty text as its result, so there only a
            // missing value element counts as no result. For the other types an empty value counts
            // as well.
            if (formula && (!hasValue || (text.isEmpty() && type != QLatin1String("str"))))
                sheet.setFormulaWithoutValue(row, column);
            // This and the setters below also create an entry for a cell without a value, so
            // formatted empty cells are kept and written again by save.
            if (!f.numberFormat.isEmpty())
                sheet.setNumberFormat(row, column, f.numberFormat);
            if (type == QLatin1String("e"))
                sheet.setError(row, column);
            if (f.bold)
                sheet.setBold(row, column);
            if (f.color != 0)
                sheet.setFontColor(row, column, column, f.color);
        }
    }
}

// The values of every sheet of a legacy .xls file (no fonts: the library reads none).
bool loadLegacy(const QString& path, QList<CellSheet>& sheets, QString& why)
{
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        // FreeXL may set the handle even though opening failed. The Closer below does not exist
        // yet, so it is released here.
        if (handle)
            freexl_close(handle);
        why = QStringLiteral("no xls file");
        return false;
    }
    // Closes the workbook on every return from here on, including those inside the loop. Names and
    // texts are copied into QString before that happens.
    struct Closer
    {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer { handle };
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        why = QStringLiteral("xls without sheets");
        return false;
    }
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK
            || freexl_select_active_worksheet(handle, i) != FREEXL_OK)
            return false;
        sheets.append(CellSheet(QString::fromUtf8(name)));
        CellSheet& sheet = sheets.last();
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return false;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                // A single unreadable cell is skipped, while an unreadable sheet ends the whole
                // load; the caller then drops the sheets already added.
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    continue;
                QVariant value;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    // Integers are stored as double because CellSheet::text formats numbers only
                    // when the value has that type.
                    value = double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    value = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // Dates and times arrive from FreeXL as text, so they are kept as text and do not
                // pass through shownNumber later.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    value = QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
                if (value.isValid())
                    sheet.setValue(int(r) + 1, int(c) + 1, value);
            }
    }
    return !sheets.isEmpty();
}

// A number as its format shows it where the format turns it into another text: a date or a
// time (the serial day count of the spreadsheet, from 30 December 1899) and a number padded
// with zeros ("00000": 1067 -> "01067"). A null text for every other format.
QString shownNumber(double d, const QString& format)
{
    if (format.isEmpty() || !std::isfinite(d))
        return {};
    // the format's codes outside quoted text, escapes and colour or condition brackets
    QString codes;
    // Literal text must go before letters are tested: the "d" in a quoted " days" or in [Red]
    // would otherwise make a plain number look like a date. A bracket that is never closed drops
    // the rest of the format.
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\\')
            ++i;
        else if (!quoted && c == u'[') {
            const qsizetype end = format.indexOf(u']', i);
            // "[h]" is elapsed hours, a time code
            if (end > i && format.mid(i + 1, end - i - 1).toLower() == QLatin1String("h"))
                codes += u'h';
            i = end < 0 ? format.size() : end;
        } else if (!quoted)
            codes += c.toLower();
    }
    // Only the first section decides, so "00000;-00000" is treated as "00000". Semicolons inside
    // quotes are already gone and cannot split the format wrongly.
    codes = codes.section(u';', 0, 0);
    // The letter m is not tested because it can mean month or minute. "mmm-yy" counts as a date
    // through y and "mm:ss" as a time through s.
    const bool date = codes.contains(u'd') || codes.contains(u'y');
    const bool time = codes.contains(u'h') || codes.contains(u's');
    if ((date || time) && d >= 0 && d < 2958466) {
        // Most times of day have no exact binary fraction, so the seconds are rounded; cutting
        // them off could show one second too few.
        const qint64 seconds = std::llround(d * 86400.0);
        const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(seconds);
        if (date && time)
            return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        if (date)
            return rtl::DateToStr(t.date());
        return t.time().toString(QStringLiteral("hh:mm:ss"));
    }
    static const QRegularExpression zeros(QStringLiteral("^0+$"));
    // Only whole numbers from 0 up to below 1e15 are padded, which a double holds exactly and
    // qint64 can take. Numbers longer than the format are not cut: 123456 with "00000" stays
    // "123456".
    if (zeros.match(codes).hasMatch() && d >= 0 && d == std::floor(d) && d < 1e15)
        return QString::number(qint64(d)).rightJustified(codes.size(), u'0');
    return {};
}

// Finds the path of a sheet's member through the relationship id that workbook.xml gives it. The
// result is as written in the file, relative or absolute, and empty when the id is unknown.
QString relationsTarget(const QByteArray& xml, const QString& id)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")
            && r.attributes().value(QLatin1String("Id")) == id)
            return r.attributes().value(QLatin1String("Target")).toString();
    }
    return {};
}

} // namespace

// Base 26 without a zero digit, hence the column - 1 in both steps. For 83: 82 % 26 = 4 gives "E"
// and 82 / 26 = 3 remains, then 2 % 26 = 2 gives "C" and 0 remains, so "CE".
QString columnLetters(int column)
{
    QString s;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        s.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return s;
}

int columnNumber(const QString& letters)
{
    int n = 0;
    for (QChar c : letters) {
        const QChar u = c.toUpper();
        // The bound on n is checked before multiplying, so a long run of letters ends with 0
        // instead of overflowing int.
        if (u < u'A' || u > u'Z' || n > 100000)
            return 0;
        // Inverse of columnLetters with A as 1: "CE" is 3 * 26 + 5 = 83.
        n = n * 26 + (u.unicode() - u'A' + 1);
    }
    return n;
}

// Splits at the first character that is not a letter: "BC12" gives "BC" = 2 * 26 + 3 = 55 and row
// 12. Both outputs are written only on success, which readSheet relies on to keep its position.
// Absolute addresses such as "$B$3" are refused, as they do not begin with a letter.
bool parseCellAddress(const QString& address, int& row, int& column)
{
    qsizetype i = 0;
    while (i < address.size() && address[i].isLetter())
        ++i;
    const int c = columnNumber(address.left(i));
    bool ok = false;
    const int r = address.mid(i).toInt(&ok);
    if (i == 0 || c == 0 || !ok || r < 1)
        return false;
    row = r;
    column = c;
    return true;
}

QVariant CellSheet::value(const QString& address) const
{
    int r = 0, c = 0;
    return parseCellAddress(address, r, c) ? value(r, c) : QVariant();
}

QString CellSheet::text(int row, int column) const
{
    const SheetCell& cell = cells_.value({ row, column });
    const QVariant& v = cell.value;
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        const QString shown = shownNumber(d, cell.numberFormat);
        // Null, not merely empty, is the sign that the format does not change the number and the
        // plain output below applies.
        if (!shown.isNull())
            return shown;
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as "0.3".
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

QString CellSheet::text(const QString& address) const
{
    int r = 0, c = 0;
    return parseCellAddress(address, r, c) ? text(r, c) : QString();
}

// Changes the value alone; font, number format and both flags of an existing cell stay as they
// were. A new cell starts with the defaults of SheetCell.
void CellSheet::setValue(int row, int column, const QVariant& value)
{
    cells_[{ row, column }].value = value;
}

// An address that does not parse is ignored without any report to the caller.
void CellSheet::setValue(const QString& address, const QVariant& value)
{
    int r = 0, c = 0;
    if (parseCellAddress(address, r, c))
        setValue(r, c, value);
}

bool CellSheet::isError(int row, int column) const
{
    static const QStringList errorValues = { QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"),
        QStringLiteral("#VALUE!"), QStringLiteral("#REF!"), QStringLiteral("#NAME?"), QStringLiteral("#NUM!"),
        QStringLiteral("#N/A"), QStringLiteral("#GETTING_DATA") };
    const SheetCell c = cells_.value({ row, column });
    // The type is tested first so that numbers and bools are not converted to text. The comparison
    // is exact, including case.
    return c.error || (c.value.typeId() == QMetaType::QString && errorValues.contains(c.value.toString()));
}

void CellSheet::setError(int row, int column, bool error)
{
    cells_[{ row, column }].error = error;
}

void CellSheet::setNumberFormat(int row, int column, const QString& format)
{
    cells_[{ row, column }].numberFormat = format;
}

void CellSheet::setFormulaWithoutValue(int row, int column, bool without)
{
    cells_[{ row, column }].formulaWithoutValue = without;
}

void CellSheet::setBold(int row, int column, bool bold)
{
    cells_[{ row, column }].bold = bold;
}

// Both ends are included, and a range with toColumn below fromColumn does nothing. Cells that do
// not exist yet are created with the colour and no value.
void CellSheet::setFontColor(int row, int fromColumn, int toColumn, QRgb color)
{
    for (int c = fromColumn; c <= toColumn; ++c)
        cells_[{ row, c }].fontColor = color;
}

// The former sheets are dropped before anything is read, so a failed load does not bring them
// back. errorText is written only on failure.
bool CellWorkbook::load(const QString& path, QString* errorText)
{
    auto fail = [errorText](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    sheets_.clear();
    if (isLegacyFile(path)) {
        QString why;
        if (loadLegacy(path, sheets_, why))
            return true;
        sheets_.clear();
        return fail(why);
    }
    ZipMembers zip;
    if (!zip.open(path))
        return fail(QStringLiteral("no xlsx file"));
    const QByteArray book = zip.member(QStringLiteral("xl/workbook.xml"));
    if (book.isEmpty())
        return fail(QStringLiteral("xl/workbook.xml missing"));
    const QByteArray relations = zip.member(QStringLiteral("xl/_rels/workbook.xml.rels"));
    // A workbook without these members still loads: both lists are then empty, and lookups by
    // position give an empty text or the default font.
    const QStringList strings = sharedStrings(zip.member(QStringLiteral("xl/sharedStrings.xml")));
    const QList<Font> fonts = cellFonts(zip.member(QStringLiteral("xl/styles.xml")));

    QXmlStreamReader r(book);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("sheet"))
            continue;
        const QString name = r.attributes().value(QLatin1String("name")).toString();
        QString id;
        // The attribute is written with a namespace prefix, usually r:id. name() leaves the prefix
        // out, so the id is found whichever prefix the file uses, and sheetId is not mistaken for
        // it.
        for (const QXmlStreamAttribute& a : r.attributes())
            if (a.name() == QLatin1String("id"))
                id = a.value().toString();
        QString target = relationsTarget(relations, id);
        // A target with a leading slash counts from the root of the archive, where member names
        // have no slash; others are relative to xl. "/xl/worksheets/sheet1.xml" and
        // "worksheets/sheet1.xml" thus name the same member.
        if (target.startsWith(u'/'))
            target = target.mid(1);
        else
            target.prepend(QStringLiteral("xl/"));
        const QByteArray xml = zip.member(target);
        if (xml.isEmpty())
            return fail(QStringLiteral("sheet %1 unreadable").arg(name));
        CellSheet& s = addSheet(name);
        readSheet(xml, strings, fonts, s);
    }
    // atEnd is also true after a parse error, so a broken workbook.xml ends the loop like a
    // complete one and is told apart only here.
    if (r.hasError())
        return fail(r.errorString());
    if (sheets_.isEmpty())
        return fail(QStringLiteral("no sheet"));
    return true;
}

// Decides by content, not by file extension. A file that is too short or cannot be opened gives
// false, and load then tries it as a zip archive.
bool CellWorkbook::isLegacyFile(const QString& path)
{
    QFile f(path);
    // the compound-document signature of the binary format
    return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Widths and cells are written without naming a sheet, so they must follow the addSheet call of
// their own sheet. The map is ordered by row, then column, so the cells go out row by row from
// left to right.
bool CellWorkbook::save(const QString& path) const
{
    Workbook book(path);
    for (const CellSheet& s : sheets_) {
        if (!book.addSheet(s.name()))
            return false;
        for (auto it = s.columnWidths().begin(); it != s.columnWidths().end(); ++it)
            book.setColumnWidth(it.key() - 1, it.value());
        for (auto it = s.cells().begin(); it != s.cells().end(); ++it)
            book.writeStyled(it.key().first - 1, it.key().second - 1, it.value().value, it.value().bold,
                it.value().fontColor, it.value().numberFormat);
    }
    return book.close();
}

QStringList CellWorkbook::sheetNames() const
{
    QStringList names;
    for (const CellSheet& s : sheets_)
        names << s.name();
    return names;
}

// With duplicate names the first sheet wins. The pointer refers into sheets_, so it must not be
// kept across addSheet or load.
CellSheet* CellWorkbook::sheet(const QString& name)
{
    for (CellSheet& s : sheets_)
        if (s.name() == name)
            return &s;
    return nullptr;
}

const CellSheet* CellWorkbook::sheet(const QString& name) const
{
    for (const CellSheet& s : sheets_)
        if (s.name() == name)
            return &s;
    return nullptr;
}

// Appends without looking for an existing sheet of that name. The reference holds only until the
// next addSheet or load, since a growing list may move its elements.
CellSheet& CellWorkbook::addSheet(const QString& name)
{
    sheets_.append(CellSheet(name));
    return sheets_.last();
}

} // namespace desktop
