#pragma once
// Writer of the DATEV-Format (the "EXTF" text files of header version 700 that the tax
// adviser's programs import): booking batch "Buchungsstapel" (category 21, format
// version 13) and the debtor/creditor master data "Debitoren/Kreditoren" (category 16,
// format version 5). The files are Windows-1252 text, fields separated by ';', text fields
// in double quotes also when empty (a quote inside doubled), lines ending in CR LF: the
// header line, the line of all the format's column headings as DATEV's sample files give
// them, one line per record with every column.
//
// The writer keeps the record-by-record interface of the DATEV interface library the
// program was written against: record-set templates, record templates, named fields,
// 16-bit result codes and an error list. Values come in the library's conventions (amount
// in cents with sign, date "dmm", tax key as two digits, "1,<len>,<len>,SELF" version
// record) and are converted here into the columns of the format.
//
// A booking batch belongs to one fiscal year (the calendar year of its accounting number): a
// period reaching outside it is refused, and the file name carries the year ("WJ2024"). Texts
// of the debtor file are cut to the format's lengths (Straße 36, Ort 30 ...) and the cut is
// listed as a corrected warning.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace datev {

// result codes of the library interface; 0 is success
enum Result : std::int16_t {
    Ok = 0,
    OpenFailed = 1,
    NotOpen = 8,
    NameInvalid = 11,
    NotFound = 12,
    WriterOpenFailed = 50,
    WriteFailed = 51,
    NoTempSetForWrite = 52,
    MandatoryRecordsMissing = 53,
    LowLevelIo = 55,
    ReaderOpenFailed = 60,
    ReadFailed = 61,
    NoTempSetForRead = 62,
};

// The message of a result code ("Diese Exception ist nicht definiert." for an unknown one).
QString resultText(int code);

// one entry of the writer's error list
struct FieldError
{
    int number = 0; // result code of the failure
    int recordNumber = 0; // 1-based number of the record the error belongs to (0: the file)
    int category = 0; // 0 information, 1 warning, 2 error, 3 fatal
    int corrected = 0; // 1 when the writer corrected the value
    QString fieldName;
    QString description;
    QString content;
    QString correctedContent;
};

// The file-set name prefix and extension of the format; fileSets lists a folder's files.
QStringList fileSets(const QString& folder);

// The record interface the export writes through; a recording stand-in can take the place
// of the file writer.
class RecordWriter
{
public:
    virtual ~RecordWriter() = default;
    virtual std::int16_t Open(const QString& setTemplate, int reserved, const QString& target, int mode, int flags) = 0;
    virtual std::int16_t CreateTempSet(const QString& recordTemplate) = 0;
    virtual std::int16_t SetField(const QString& name, const QString& value, int* out = nullptr) = 0;
    virtual std::int16_t WriteTempSet(int* out = nullptr) = 0;
    virtual std::int16_t Close() = 0;
    virtual std::int16_t GetFirstError(FieldError& error) = 0;
    virtual std::int16_t GetNextError(FieldError& error) = 0;
    virtual std::int16_t DeleteAllErrors() = 0;
    // gives the closed file set its final name / removes it
    virtual bool publish() = 0;
    virtual void discard() = 0;
};

class Writer : public RecordWriter
{
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() override;

    // Opens a file set of the record-set template in the target folder. The reserved,
    // mode and flag arguments of the library interface are accepted and not used. The
    // carrier-file template "Datev-DVSW-KNE" has no counterpart in the format: its calls
    // succeed, write nothing and leave a file set closed before it pending.
    std::int16_t Open(const QString& setTemplate, int reserved, const QString& target, int mode, int flags) override;
    std::int16_t CreateTempSet(const QString& recordTemplate) override;
    std::int16_t SetField(const QString& name, const QString& value, int* out = nullptr) override;
    std::int16_t WriteTempSet(int* out = nullptr) override;
    // Writes the file under a temporary name (pendingFile); publish() gives it its final
    // name, discard() removes it.
    std::int16_t Close() override;
    std::int16_t GetFirstError(FieldError& error) override;
    std::int16_t GetNextError(FieldError& error) override;
    std::int16_t DeleteAllErrors() override;

    QString pendingFile() const { return pending_; }
    QString finalFile() const { return final_; }
    bool publish() override;
    void discard() override;

    // the creation stamp of the header line (the current time when not set)
    void setCreated(const QDateTime& when) { created_ = when; }

private:
    enum class Kind { None, Bookings, Debtors, Carrier };
    std::int16_t fail(std::int16_t code, const QString& field, const QString& content);
    void flushMasterRow();

    Kind kind_ = Kind::None;
    QString folder_;
    QString record_; // template of the current record, empty when none
    QMap<QString, QString> fields_;
    QMap<int, QString> masterRow_; // column -> value of the debtor being assembled
    bool masterRowOpen_ = false;
    QList<QStringList> rows_;
    QString consultant_, client_, dateFrom_, dateTo_, accountingNo_;
    int accountLength_ = 4;
    bool header_ = false;
    QDateTime created_;
    QString pending_, final_;
    QList<FieldError> errors_;
    qsizetype nextError_ = 0;
};

// Reads a file of the format back through the same record interface: the header line
// answers the fields of the header and version records, each line after the column names
// one data record, in the library's conventions again. Master-data values are asked for by
// their field number ("102" for the account).
class Reader
{
public:
    std::int16_t Open(const QString& setTemplate, int reserved, const QString& path, int mode);
    std::int16_t CreateTempSet(const QString& recordTemplate);
    std::int16_t ReadTempSet(int* out = nullptr);
    std::int16_t GetField(const QString& name, QString& value) const;
    std::int16_t Close();

private:
    bool open_ = false;
    bool carrier_ = false; // the carrier-file template: nothing to read, empty fields
    bool bookings_ = false;
    QString record_;
    QList<QStringList> lines_;
    QStringList columns_;
    qsizetype next_ = 0; // index of the next line to read
    qsizetype current_ = -1; // index of the line read last, -1 none
};

} // namespace datev
