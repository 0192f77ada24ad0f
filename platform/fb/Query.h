#pragma once
// Data sets over a select: Query keeps the fetched rows in a buffer (cheap access by row
// index for grids), moves a current row, and, when live, posts its own inserts, updates
// and deletes by key (a generator link fills the key of new rows). Table is a query on
// one table that can follow a field of a master data set (lookup tables).
//
// Besides the single callbacks the program's code sets, every data set has an observer
// list for bound widgets and grids.
#include "platform/fb/Filter.h"
#include "platform/fb/RowStore.h"
#include "platform/fb/Statement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace fb {

enum class DataSetState { Inactive, Browse, Edit, Insert };

class Query;

class DataSetObserver
{
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetOpened(Query&) { }
    virtual void dataSetClosed(Query&) { }
    virtual void dataSetScrolled(Query&) { } // another current row
    virtual void dataSetFieldChanged(Query&, int /*field*/) { }
    virtual void dataSetStateChanged(Query&) { }
    virtual void dataSetRefreshed(Query&) { } // the rows were replaced (refresh, filter)
    virtual void dataSetRowsFetched(Query&, int /*first*/, int /*count*/) { } // rows added at the end
    virtual void dataSetRowInserted(Query&, int /*row*/) { }
    virtual void dataSetRowRemoved(Query&, int /*row*/) { }
    virtual void dataSetRowChanged(Query&, int /*row*/) { } // a posted edit
    virtual void dataSetFlush(Query&) { } // before post: write pending input
    virtual void dataSetDestroyed(Query&) { }
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text fields: the value is a prefix
};

class Query : public Dsql, public TransactionClient
{
public:
    explicit Query(Connection& connection, Transaction* transaction = nullptr);
    ~Query() override;

    using Callback = std::function<void(Query&)>;
    Callback beforeOpen, afterOpen, beforeClose, afterClose;
    Callback beforePost, afterPost, beforeInsert, afterInsert, onNewRecord;
    Callback beforeEdit, afterEdit, beforeDelete, afterDelete, beforeCancel, afterCancel;
    Callback beforeScroll, afterScroll, beforeRefresh, afterRefresh;
    // field change and validation (validate may throw to refuse the value)
    void setFieldChange(const QString& field, std::function<void(Query&, Field)> fn);
    void setFieldValidate(const QString& field, std::function<void(Query&, Field, const QVariant& newValue)> fn);

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    // ---- live settings
    bool requestLive() const { return live_; }
    void setRequestLive(bool on) { live_ = on; }
    bool readOnly() const { return readOnly_ || !live_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    // key fields for posting; empty: the primary key of the update table (or ID)
    void setKeyLinks(const QStringList& fields) { keyLinks_ = fields; }
    const QStringList& keyLinks() const { return keyLinks_; }
    // "FIELD=GENERATOR" entries
    void setGeneratorLinks(const QStringList& links) { genLinks_ = links; }
    const QStringList& generatorLinks() const { return genLinks_; }
    // the table that posts go to; empty: the table of the first column
    void setUpdateTable(const QString& t) { updateTable_ = t; }
    QString updateTable() const;

    // ---- open and close
    // fetch every row when opening (otherwise rows come as they are needed)
    void setFetchWholeRows(bool on) { fetchWhole_ = on; }
    bool fetchWholeRows() const { return fetchWhole_; }
    void open();
    // Opens on no rows without asking the server (the columns come from the prepared
    // statement), as open() does for parameters that match no row: for a data set that is
    // opened only to take a new row. refresh() reads as usual.
    void openEmpty();
    void close();
    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }
    // re-reads, keeping the current row (by key) where it still exists
    void refresh();

    // ---- moving
    void first();
    void last();
    bool next(); // false (and eof) behind the last row
    bool prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty();
    int recNo() const { return recNo_; } // 0-based current row, -1 for none
    bool moveTo(int row); // fetches as needed
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions opt = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions opt = {})
    {
        return locate(QStringList { field }, QVariantList { value }, opt);
    }

    // ---- the row buffer (grids): rows fetched so far, after the filter
    int rowCount() const { return int(filtered_ ? visible_.size() : rows_.size()); }
    // the row (0-based, as recNo counts) the row being inserted stands before; -1 outside insert
    int insertPosition() const
    {
        if (state_ != DataSetState::Insert)
            return -1;
        return editRow_ >= int(rows_.size()) || recNo_ < 0 ? rowCount() : recNo_;
    }
    bool allFetched() const { return !cursor_; }
    int fetchMore(int n); // fetches up to n rows; returns how many were added
    void fetchAll();
    // all rows (fetches everything)
    int recordCount();
    // counts on the server without fetching (the filter applies when it compiles to SQL)
    qint64 serverRecordCount();
    QVariant value(int row, int field) const;
    // a whole number that the rows with the same text in a text field share (the text is kept
    // once), below valueCodeCount(field); -1 for a row whose text has no such number (NULL, a
    // short text, a text of its own) and for fields that are no text
    int valueCode(int row, int field) const { return packing_.textNumber(store_, rows_[size_t(physical(row))], field); }
    int valueCodeCount(int field) const { return int(packing_.textNumbers(store_, field)); }
    QString text(int row, int field) const;
    bool isNull(int row, int field) const;

    // ---- filter
    void setFilter(const QString& text);
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filterOn_; }
    void setFilterCaseInsensitive(bool on);
    // the filter runs on the server as parameters of a WHERE (large lists, grid mode)
    void setServerFilter(bool on);

    // ---- editing
    void append();
    void insert();
    void edit();
    bool post(); // false when an error handler suppressed the error
    void cancel();
    void remove(); // delete the current row
    bool modified() const;
    bool fieldModified(int field) const
    {
        return state_ != DataSetState::Browse && size_t(field) < changed_.size() && changed_[size_t(field)];
    }

    // ---- master/detail: re-read when the master's field changes or it scrolls
    void setMaster(Query* master, const QString& masterField, const QString& paramName);
    Query* master() const { return master_; }
    QString masterField() const;
    // A detail whose rows match its master's key may keep the rows of the last keys it held
    // when it closes: opened again for such a key in the same round of its snapshot transaction,
    // it takes them instead of reading them again (it wrote none of them, see
    // Transaction::round); opened again for the key it holds, it reads again. Its owner drops
    // them when they may be out of date otherwise. With rounds given, the rows count by the
    // rounds of that transaction instead (the snapshot transaction the set's own reads belong
    // to, also when they read committed rows): its owner takes on that they stay current
    // within such a round as its other reads do.
    void setKeepsLastRows(bool on, Transaction* rounds = nullptr);
    void dropKeptRows();
    // The rows kept and those held now count for no round (the owner has yet to check them)
    // until confirmKeptRows. Of those, the rows of a key for which current answers true count
    // from then on for the round in which a read takes its rows now (Transaction::readRound):
    // the owner found them still what a read would give; the others are dropped.
    void suspendKeptRows();
    void confirmKeptRows(const std::function<bool(const QVariant& key)>& current);

    const uint8_t* currentRow() const override;
    void setFieldValue(int index, const QVariant& v) override;

    void transactionEnding(bool retaining) override;
    void transactionRefresh() override;
    void transactionGone() override;
    // Rows this data set posted in a transaction that then ended: committed or rolled back,
    // the data set keeps its rows as they are. Lost with the connection (reconnect), the rows go
    // back to what the database holds, and the row being edited (or the current row, when it
    // was one of them) is taken up again with the values the data set holds: a row inserted
    // in that transaction is being inserted again, a row changed in it is being edited again,
    // with every column posted since marked as changed. The next post writes it once more.
    void writesEnded(WritesEnd how) override;
    bool holdsCursor() const override { return bool(cursor_); }
    bool resultOpen() const override { return bool(cursor_); }

protected:
    void sqlChanged() override { close(); }
    // the rows are those whose index field equals the master's key (none for a null key)
    virtual bool matchesMasterKeyOnly() const { return false; }
    QString textToPrepare() const override;
    void checkBrowseMode();

private:
    // the statement that writes a row with this text, kept prepared for the next rows (the
    // rows of a data set are written with a few texts over and over)
    Statement& writeStatement(const QString& sql);
    // (by hash: the texts are long and mostly alike in their first part)
    std::unordered_map<QString, std::unique_ptr<Statement>> writes_;
    unsigned writesGeneration_ = 0;
    // the text that posts a row, by what it writes (see post): the table and dialect, then
    // the kind, the columns written and the key columns by index
    struct PostForm
    {
        QString table;
        std::vector<int> form;
        bool operator<(const PostForm& o) const { return std::tie(table, form) < std::tie(o.table, o.form); }
    };
    const QString& postText(PostForm form);
    // which columns of the table's own a post may write, by index (read-only marks aside)
    const std::vector<bool>& writableColumns(const QString& table);
    struct Writable
    {
        QString table;
        unsigned columns = ~0u, generation = ~0u;
        std::vector<bool> mask;
    } writable_;
    std::map<PostForm, QString> postTexts_;
    unsigned postTextsColumns_ = 0;
    struct MasterLink;
    // keeps a message row packed in the store
    RowRef keepRow(const uint8_t* message) { return packing_.pack(message, store_); }
    // a packed row as the message it came as: valid until the next row is unpacked
    const uint8_t* unpacked(RowRef row) const;
    const uint8_t* rowData(int row) const { return unpacked(rows_[size_t(physical(row))]); }
    // one column of a row in a message buffer of its own
    const uint8_t* cell(int row, int field) const;
    bool fetchOne();
    void setState(DataSetState s);
    void scrolled();
    void resetFilterView();
    int physical(int row) const { return filtered_ ? visible_[size_t(row)] : row; }
    void beginNew(bool atEnd);
    QStringList keyFields();
    void ensureLive() const;
    void notify(const std::function<void(DataSetObserver*)>& f);
    void masterChanged();
    void keepRows();
    bool takeKeptRows(const QVariant& key);

    bool live_ = false;
    bool readOnly_ = false;
    bool fetchWhole_ = false;
    bool openEmpty_ = false; // the open in progress reads no rows (openEmpty)
    QStringList keyLinks_, genLinks_;
    QString updateTable_;

    DataSetState state_ = DataSetState::Inactive;
    OpenCursor cursor_ { *this };
    unsigned rowLength_ = 0;
    RowStore store_; // the rows, packed
    RowPacking packing_;
    RowIndex rows_;
    std::vector<uint8_t> fetchBuf_; // the message a row is fetched into
    mutable std::vector<uint8_t> rowBuf_, cellBuf_; // a row, a column unpacked
    mutable const uint8_t* rowBufOf_ = nullptr; // the packed row in rowBuf_
    int recNo_ = -1;
    bool eof_ = true, bof_ = true;

    // editing
    std::vector<uint8_t> editBuf_;
    std::vector<bool> changed_;
    int editRow_ = -1; // physical row in edit; insert position for inserts

    // filter
    QString filterText_;
    bool filterOn_ = false, filterCi_ = false, serverFilter_ = false;
    bool filtered_ = false; // client-side filtering active
    Filter filterExpr_;
    std::vector<int> visible_;
    Filter::Sql filterSql_;
    QString serverWhere_;

    std::vector<DataSetObserver*> observers_;
    std::map<QString, std::function<void(Query&, Field)>> fieldChange_;
    std::map<QString, std::function<void(Query&, Field, const QVariant&)>> fieldValidate_;
    // the handlers of each column, found once per set of columns
    struct Handlers
    {
        const std::function<void(Query&, Field, const QVariant&)>* validate = nullptr;
        const std::function<void(Query&, Field)>* change = nullptr;
    };
    Handlers handlers(int index);
    std::vector<Handlers> handlers_;
    unsigned handlersColumns_ = ~0u;
    size_t handlersCount_ = ~size_t(0);
    std::unique_ptr<MasterLink> masterLink_;
    Query* master_ = nullptr;

    // the rows of the last keys, see setKeepsLastRows
    struct KeptRows
    {
        QVariant key;
        unsigned round = 0;
        unsigned rowLength = 0;
        QByteArray text; // the statement they were read with
        RowStore store;
        RowIndex rows;
        BlobStore blobs;
    };
    // the rows posted in the open transaction of a data set whose transaction does not commit
    // each post (see writesEnded)
    struct Unsaved
    {
        QVariantList key; // the row's key as posted last
        bool inserted = false; // inserted in that transaction, else changed in it
        std::vector<uint8_t> before; // a changed row as the database holds it
        std::vector<bool> written; // the columns posted
    };
    std::vector<Unsaved> unsaved_;
    Transaction* unsavedIn_ = nullptr;
    void noteUnsaved(bool inserted, std::vector<uint8_t> before);
    void forgetUnsaved();
    // the key of a row in a message buffer (empty without key fields)
    QVariantList keyOf(const uint8_t* row);
    // the physical row with key, -1 for none
    int physicalRowWithKey(const QVariantList& key);

    bool keepsRows_ = false;
    Transaction* keptRounds_ = nullptr; // see setKeepsLastRows; null: the own transaction
    Transaction& keptRounds() const { return keptRounds_ ? *keptRounds_ : transaction(); }
    bool wroteRows_ = false; // a row of the result was posted or deleted
    QVariant rowsKey_; // the master's key the rows were read for
    unsigned rowsRound_ = 0; // the transaction's round they were read in
    std::vector<std::unique_ptr<KeptRows>> kept_;
};

// a query on one table; as a lookup it follows a field of a master data set
class Table : public Query
{
public:
    explicit Table(Connection& connection, Transaction* transaction = nullptr);
    void setTableName(const QString& table); // checked identifier
    const QString& tableName() const { return table_; }
    // the detail field compared with the master field ("index field")
    void setMasterSource(Query* master, const QString& masterField, const QString& indexField);
    void setOrderBy(const QString& fields); // checked identifiers, comma separated
    // expressions the select adds after the table's columns, each with its alias (SQL of the
    // program's own, no outside input): values its owner reads with each row
    void setExtraColumns(const QString& columns);

protected:
    bool matchesMasterKeyOnly() const override { return !indexField_.isEmpty(); }

private:
    void rebuild();
    QString table_, indexField_, orderBy_, extraColumns_;
};

} // namespace fb
