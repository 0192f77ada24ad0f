/*
 * Turns SQL text with named parameters into a prepared statement, binds the values, runs it and
 * delivers rows. parse yields names and positions, prepare the handle, metadata and buffers;
 * bindInput then fills the input message, and readBlobs replaces the blob ids of a fetched row by
 * references into a local store. Prepared handles move between statement objects through the
 * connection, so unprepare hands a handle back or frees it. A plain select may run in the
 * connection's read transaction and falls back to its own when refused there. Work passed to
 * guarded may run twice and therefore resets its results first.
 */
#include "platform/fb/Statement.h"

#include "platform/fb/Api.h"
#include "platform/fb/ConnectionLost.h"
#include "platform/rtl/Cp1252.h"

#include <cstring>
#include <unordered_map>

using namespace Firebird;

namespace fb {

// ---------------------------------------------------------------- errors

Error adjustError(const Error& e, const Transaction& t)
{
    // An error that already leads with lock_conflict is returned as it is, so the code is not put
    // in front twice. With lock wait the server's own error stands.
    if (t.lockWait() || e.code() == isc::lock_conflict || !e.hasCode(isc::update_conflict))
        return e;
    // The server's codes stay behind the new first one, so update_conflict can still be found in
    // the list.
    std::vector<long> codes = e.codes();
    codes.insert(codes.begin(), isc::lock_conflict);
    return Error(isc::lock_conflict, QStringLiteral("lock conflict on no wait transaction\n-") + e.serverText(), codes,
        e.sqlCode());
}

// ---------------------------------------------------------------- metadata

namespace {

// Expects sqlType with its nullable bit cleared, otherwise no case matches. A negative scale
// counts decimals: SQL_LONG with scale -2 is Numeric, with scale 0 Integer. Floating types ignore
// the scale.
FieldType typeOf(unsigned sqlType, int subType, int scale)
{
    switch (sqlType) {
    case SQL_SHORT:
        return scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG:
        return scale < 0 ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64:
        return scale < 0 ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT:
        return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Double;
    case SQL_TEXT:
        return FieldType::Char;
    case SQL_VARYING:
        return FieldType::VarChar;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::TimeStamp;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    case SQL_BLOB:
        // Blob subtype 1 is text in Firebird; other subtypes are handled as binary.
        return subType == 1 ? FieldType::TextBlob : FieldType::Blob;
    case SQL_NULL:
        return FieldType::Null;
    default:
        return FieldType::Unknown;
    }
}

// Gives one Column per message field, in message order, so an index here is also the index in the
// metadata. Null metadata gives an empty list.
std::vector<Column> describe(IMessageMetadata* meta)
{
    std::vector<Column> cols;
    if (!meta)
        return cols;
    api::call([&](api::Status& st) {
        unsigned n = meta->getCount(&st);
        cols.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            Column c;
            const char* alias = meta->getAlias(&st, i);
            const char* field = meta->getField(&st, i);
            // An expression or renamed column is known by its alias: for "select A as B" the name
            // is B and the origin A. Without an alias both are the field name.
            c.name = QString::fromUtf8(alias && *alias ? alias : field);
            c.origin = QString::fromUtf8(field);
            c.relation = QString::fromUtf8(meta->getRelation(&st, i));
            // The lowest bit of a Firebird type code only says that the field is nullable: 497 and
            // 496 are both SQL_LONG. The nullable state is read separately below.
            c.sqlType = meta->getType(&st, i) & ~1u;
            c.subType = meta->getSubType(&st, i);
            c.length = meta->getLength(&st, i);
            c.scale = meta->getScale(&st, i);
            c.charSet = meta->getCharSet(&st, i);
            c.offset = meta->getOffset(&st, i);
            c.nullOffset = meta->getNullOffset(&st, i);
            c.nullable = meta->isNullable(&st, i);
            c.type = typeOf(c.sqlType, c.subType, c.scale);
            // More than 18 decimals are capped, so a scale of -20 is recorded as -18. This comes
            // after typeOf, which only looks at the sign.
            if (c.type == FieldType::Numeric && c.scale < -18)
                c.scale = -18;
            cols.push_back(std::move(c));
        }
        return 0;
    });
    return cols;
}

} // namespace

// what a statement object reads of a prepared statement's messages, kept with it by the
// connection (the metadata objects hold a reference each)
struct PreparedShape
{
    unsigned type = 0;
    IMessageMetadata* in = nullptr; // as the parameters travel (text widened)
    IMessageMetadata* out = nullptr;
    // The offsets in these columns fit only buffers laid out by the metadata above, so columns,
    // metadata and lengths must stay together.
    std::vector<Column> inCols, outCols;
    unsigned inLength = 0, outLength = 0;

    PreparedShape() = default;
    PreparedShape(const PreparedShape&) = delete;
    PreparedShape& operator=(const PreparedShape&) = delete;
    // Gives back the references that unprepare took for the shape. A statement that uses the shape
    // holds references of its own.
    ~PreparedShape()
    {
        if (in)
            in->release();
        if (out)
            out->release();
    }
};

// ---------------------------------------------------------------- Dsql

Dsql::Dsql(Connection& connection, Transaction* transaction)
    : conn_(&connection)
    , connLife_(connection.lifeToken())
    , tra_(transaction)
{
}

api::Status& Dsql::fetchStatus()
{
    if (!fetchStatus_)
        fetchStatus_ = std::make_unique<api::Status>();
    return *fetchStatus_;
}

// The virtual resultOpen called in unprepare resolves to Dsql's own version here and says false. A
// derived class must therefore have closed its result set before this destructor runs.
Dsql::~Dsql()
{
    try {
        unprepare();
    } catch (...) {
        // a destructor must not throw; the server frees the statement with its connection
    }
}

// Null selects the connection's default transaction. The prepared handle stays, because the
// transaction is passed anew with each execution.
void Dsql::setTransaction(Transaction* t)
{
    tra_ = t;
}

void Dsql::setSql(const QString& sql)
{
    // The same text, once parsed, keeps the prepared handle and the parameter values.
    if (sql == sql_ && parsed_)
        return;
    // Comes before unprepare: a Cursor closes its result set here, and only a handle without an
    // open result can go back to the connection.
    sqlChanged();
    unprepare();
    sql_ = sql;
    parsed_ = false;
    // New text starts without values. invalidateParse leaves params_ alone instead, so that parse
    // can carry the values over.
    params_.clear();
    positions_.clear();
}

void Dsql::addSql(const QString& line)
{
    // The longer text goes through setSql and drops the parameters, so values have to be set after
    // the last line is added.
    setSql(sql_.isEmpty() ? line : sql_ + QLatin1Char('\n') + line);
}

namespace {
// the text as prepared and its parameters' names, read once per text: a document operation
// runs the same statements over and over, many of them in statement objects made anew
const ParsedSql& parsedOnce(const QString& text, bool paramCheck)
{
    // the statements of one thread, enough for the texts of its operations
    constexpr size_t Grenze = 512;
    // The same text parses differently with and without parameter checking, hence two maps. Being
    // per thread they need no lock.
    thread_local std::unordered_map<QString, ParsedSql> gelesen[2];
    std::unordered_map<QString, ParsedSql>& texte = gelesen[paramCheck ? 1 : 0];
    if (const auto it = texte.find(text); it != texte.end())
        return it->second;
    // At 512 texts the map is emptied as a whole, which invalidates references returned earlier.
    // parse copies the result at once and so does not depend on them.
    if (texte.size() >= Grenze)
        texte.clear();
    ParsedSql p;
    if (paramCheck && !isPsqlDefinition(text)) {
        p = parseParams(text);
    } else if (const qsizetype head = paramCheck ? executeBlockHeadLength(text) : 0; head > 0) {
        // an EXECUTE BLOCK's parameters are named in its head; its body's ":x" are its variables
        p = parseParams(text.left(head));
        p.sql += text.mid(head);
    } else {
        // Reached with parameter checking off, or for a definition without an EXECUTE BLOCK head:
        // the text goes to the server unchanged and has no names.
        p.sql = text;
    }
    p.plainSelect = isPlainSelect(text);
    return texte.emplace(text, std::move(p)).first->second;
}
} // namespace

void Dsql::parse()
{
    if (parsed_)
        return;
    parsedSql_ = parsedOnce(textToPrepare(), paramCheck_);
    // values set before a re-parse stay (same names)
    std::vector<Param> old = std::move(params_);
    params_.clear();
    positions_.clear();
    // A name used several times becomes one Param with several positions: for :A, :B, :A params_
    // holds A and B, and positions_ is 0, 1, 0.
    for (const QString& n : parsedSql_.names) {
        int idx = -1;
        for (int i = 0; i < int(params_.size()); ++i)
            if (params_[size_t(i)].name() == n)
                idx = i;
        if (idx < 0) {
            params_.emplace_back(n);
            for (const Param& o : old)
                if (o.name() == n)
                    params_.back().setValue(o.value());
            idx = int(params_.size()) - 1;
        }
        positions_.push_back(idx);
    }
    parsed_ = true;
}

const QString& Dsql::parsedSql()
{
    parse();
    return parsedSql_.sql;
}

int Dsql::paramCount()
{
    parse();
    return int(params_.size());
}

Param& Dsql::params(int i)
{
    parse();
    // An index out of range throws std::out_of_range.
    return params_.at(size_t(i));
}

FieldType Dsql::paramType(int i)
{
    parse();
    if (!prepared())
        prepare();
    // The first place where the parameter occurs decides its type. An index without a place gives
    // Unknown.
    for (size_t k = 0; k < positions_.size() && k < inCols_.size(); ++k)
        if (positions_[k] == i)
            return inCols_[k].type;
    return FieldType::Unknown;
}

Param* Dsql::findParam(const QString& name)
{
    parse();
    // Only the name asked for is raised to upper case; the parsed names are compared as they are.
    const QString up = name.toUpper();
    for (Param& p : params_)
        if (p.name() == up)
            return &p;
    return nullptr;
}

Param& Dsql::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw Error(QStringLiteral("Parameter %1 not found").arg(name));
}

bool Dsql::prepared() const
{
    // The life token is tested before conn_ is touched, since an expired one means the connection
    // object is gone. A different generation means the handle belongs to an earlier attachment.
    return stmt_ && !connLife_.expired() && gen_ == conn_->generation() && conn_->connected();
}

void Dsql::prepare()
{
    if (prepared())
        return;
    // A handle left from an earlier generation may still be there and must be released before
    // stmt_ is overwritten.
    unprepare();
    parse();
    if (parsedSql_.sql.trimmed().isEmpty())
        throw Error(QStringLiteral("statement is empty"));
    IAttachment* att = conn_->attachment();
    // a select of a transaction that reads apart is prepared where it will read: the
    // transaction that writes need not start for it
    Transaction& in = parsedSql_.plainSelect && transaction().readsApart() ? conn_->readTransaction() : transaction();
    ITransaction* t = in.handle();
    const QByteArray text = rtl::toCp1252(parsedSql_.sql);
    std::shared_ptr<const PreparedShape> shape;
    api::call([&](api::Status& st) {
        // A kept statement comes with its shape. When the connection has none for this text, stmt_
        // stays null and the server prepares it.
        stmt_ = conn_->takePrepared(text, &shape);
        if (!stmt_)
            stmt_ = att->prepare(&st, t, unsigned(text.size()), text.constData(), unsigned(conn_->sqlDialect()),
                IStatement::PREPARE_PREFETCH_METADATA);
        // Noted right after the handle is obtained, so that unprepare can judge it even when a
        // metadata call below throws.
        preparedText_ = text;
        preparedGen_ = conn_->preparedGeneration();
        gen_ = conn_->generation();
        if (shape) {
            // kept with the statement: its messages as read when it was first prepared
            stmtType_ = shape->type;
            inMeta_ = shape->in;
            // The shape keeps its own references; these are for the members, which unprepare
            // releases.
            inMeta_->addRef();
            outMeta_ = shape->out;
            outMeta_->addRef();
            outLength_ = shape->outLength;
            inBuf_.assign(shape->inLength, 0);
            return 0;
        }
        stmtType_ = stmt_->getType(&st);
        IMessageMetadata* in = stmt_->getInputMetadata(&st);
        // text parameters travel as VARCHAR wide enough for search patterns
        unsigned n = in->getCount(&st);
        bool convert = false;
        // The builder is needed only when at least one parameter is text; otherwise the server's
        // metadata is used as it is.
        for (unsigned i = 0; i < n && !convert; ++i)
            convert = (in->getType(&st, i) & ~1u) == SQL_TEXT || (in->getType(&st, i) & ~1u) == SQL_VARYING;
        if (convert) {
            IMetadataBuilder* b = in->getBuilder(&st);
            for (unsigned i = 0; i < n; ++i) {
                unsigned ty = in->getType(&st, i) & ~1u;
                if (ty == SQL_TEXT || ty == SQL_VARYING) {
                    b->setType(&st, i, SQL_VARYING);
                    // A parameter compared with a 10 byte column would take only 10 bytes, too few
                    // for a longer pattern. Length 10 becomes 1024, while 4000 stays 4000.
                    b->setLength(&st, i, std::max(in->getLength(&st, i), 1024u));
                }
            }
            // Wider fields move the offsets behind them, so the buffer size and the columns are
            // taken from this metadata and no longer from the server's.
            inMeta_ = b->getMetadata(&st);
            b->release();
            in->release();
        } else {
            inMeta_ = in;
        }
        outMeta_ = stmt_->getOutputMetadata(&st);
        outLength_ = outMeta_->getMessageLength(&st);
        inBuf_.assign(inMeta_->getMessageLength(&st), 0);
        return 0;
    });
    inCols_ = shape ? shape->inCols : describe(inMeta_);
    // Counts places, not names: :A, :B, :A needs three server parameters. After the unprepare the
    // next use prepares again and reports the mismatch again, instead of binding with wrong
    // positions.
    if (inCols_.size() != positions_.size()) {
        unprepare();
        throw Error(QStringLiteral("statement has %1 parameters, %2 named").arg(inCols_.size()).arg(positions_.size()));
    }
    shape_ = shape;
    std::vector<Column> cols = shape ? shape->outCols : describe(outMeta_);
    // keep presentation settings of columns that stay
    for (Column& c : cols) {
        // Looks in the columns of the previous prepare, so this must come before setColumns
        // replaces them. A column whose type changed starts with default settings.
        int old = fieldIndex(c.name);
        if (old >= 0 && columns_[size_t(old)].type == c.type) {
            const Column& o = columns_[size_t(old)];
            c.displayLabel = o.displayLabel;
            c.displayFormat = o.displayFormat;
            c.editFormat = o.editFormat;
            c.visible = o.visible;
            c.readOnly = o.readOnly;
            c.required = o.required;
        }
    }
    setColumns(std::move(cols));
    blobColumns_.clear();
    for (int i = 0; i < int(columns_.size()); ++i)
        if (columns_[size_t(i)].isBlob())
            blobColumns_.push_back(i);
}

void Dsql::unprepare()
{
    auto drop = [&](auto*& p) {
        if (p) {
            p->release();
            p = nullptr;
        }
    };
    // Taken out of the member first: it either travels back with the handle or is let go when this
    // method ends.
    std::shared_ptr<const PreparedShape> shape = std::move(shape_);
    shape_.reset();
    if (stmt_) {
        const bool lebt = !connLife_.expired() && gen_ == conn_->generation() && conn_->connected();
        // a query (or a savepoint) goes back to the connection for the next one of its text,
        // unless the metadata changed since it was prepared here. Writes are prepared anew
        // each time: they fire the triggers and check the constraints of their table as
        // compiled, and another attachment may have added some since.
        const bool daten = stmtType_ == isc_info_sql_stmt_select || stmtType_ == isc_info_sql_stmt_select_for_upd
            || stmtType_ == isc_info_sql_stmt_savepoint;
        const bool wiederverwendbar = lebt && daten && preparedGen_ == conn_->preparedGeneration();
        if (wiederverwendbar && !resultOpen() && !preparedText_.isEmpty()) {
            // A statement prepared anew has no shape yet, so one is built at its first return. It
            // takes additional references, because the members' own are dropped just below.
            if (!shape && inMeta_ && outMeta_) {
                auto neu = std::make_shared<PreparedShape>();
                neu->type = stmtType_;
                neu->in = inMeta_;
                inMeta_->addRef();
                neu->out = outMeta_;
                outMeta_->addRef();
                neu->inCols = inCols_;
                // Described afresh instead of copied from columns_, which may carry display
                // settings of this object that the next user of the statement must not inherit.
                neu->outCols = describe(outMeta_);
                neu->inLength = unsigned(inBuf_.size());
                neu->outLength = outLength_;
                shape = std::move(neu);
            }
            drop(inMeta_);
            drop(outMeta_);
            conn_->keepPrepared(preparedText_, stmt_, std::move(shape));
            // The handle now belongs to the connection, so it is forgotten here without a release.
            stmt_ = nullptr;
            preparedText_.clear();
            return;
        }
        if (lebt) {
            try {
                api::call([&](api::Status& st) {
                    stmt_->free(&st);
                    return 0;
                });
                // A successful free also releases the interface, so a release afterwards would be
                // one too many. When free fails, the pointer stays set and is released below.
                stmt_ = nullptr;
            } catch (const Error&) {
            }
        }
        if (stmt_)
            stmt_->release();
        stmt_ = nullptr;
    }
    drop(inMeta_);
    drop(outMeta_);
}

unsigned Dsql::statementType()
{
    prepare();
    return stmtType_;
}

bool Dsql::isSelect()
{
    unsigned t = statementType();
    return t == isc_info_sql_stmt_select || t == isc_info_sql_stmt_select_for_upd;
}

void Dsql::bindInput(ITransaction* tra)
{
    // Blobs are created in the given transaction, so binding has to be repeated when the statement
    // moves to another one.
    inBlobs_.clear();
    uint8_t* buf = inBuf_.data();
    for (size_t i = 0; i < inCols_.size(); ++i) {
        const Column& c = inCols_[i];
        const Param& p = params_[size_t(positions_[i])];
        // A parameter of type SQL_NULL, as in "? is null", carries no data; only its null
        // indicator counts, -1 for null and 0 for a value.
        if (c.type == FieldType::Null) {
            int16_t n = p.isNull() ? -1 : 0;
            std::memcpy(buf + c.nullOffset, &n, 2);
            continue;
        }
        values::set(c, buf, inBlobs_, p.value());
        if (c.isBlob() && !p.isNull()) {
            // values::set has put a local reference into the message. It serves to find the bytes
            // here and is then overwritten with the id of the server blob.
            const QByteArray& data = inBlobs_.get(values::blobRef(c, buf));
            ISC_QUAD id {};
            api::call([&](api::Status& st) {
                IBlob* b = conn_->attachment()->createBlob(&st, tra, &id, 0, nullptr);
                for (qsizetype off = 0; off < data.size();) {
                    // A segment length must fit in 16 bits, so data goes in pieces: 70000 bytes
                    // travel as 32768, 32768 and 4464. Empty data creates a blob without segments.
                    unsigned chunk = unsigned(std::min<qsizetype>(data.size() - off, 32768));
                    b->putSegment(&st, chunk, data.constData() + off);
                    off += chunk;
                }
                b->close(&st);
                return 0;
            });
            std::memcpy(buf + c.offset, &id, sizeof id);
        }
    }
}

// May run only once per fetched row: afterwards the blob fields hold local references, which a
// second pass would take for server ids. Null blobs are left as they are.
void Dsql::readBlobs(uint8_t* row, ITransaction* tra)
{
    for (int ci : blobColumns_) {
        const Column& c = columns_[size_t(ci)];
        if (values::isNull(c, row))
            continue;
        ISC_QUAD id;
        std::memcpy(&id, row + c.offset, sizeof id);
        QByteArray data;
        api::call([&](api::Status& st) {
            IBlob* b = conn_->attachment()->openBlob(&st, tra, &id, 0, nullptr);
            char chunk[65535];
            for (;;) {
                unsigned got = 0;
                int r = b->getSegment(&st, sizeof chunk, chunk, &got);
                // A segment longer than the buffer arrives in several calls with another result
                // code, so only RESULT_NO_DATA ends the loop.
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                data.append(chunk, got);
            }
            b->close(&st);
            return 0;
        });
        values::setBlobRef(c, row, blobs_.add(std::move(data)));
    }
}

bool Dsql::passOn(const Error& raw)
{
    const Error e = adjustError(raw, transaction());
    // The handlers see the adjusted error. The method returns only when they suppress it, so its
    // result is false whenever there is one.
    if (transaction().handleError(e))
        throw e;
    return false;
}

bool Dsql::takenUpAgain(const Error& e, bool begun)
{
    if (!connectionLost(e))
        return false;
    const Transaction& own = transaction();
    // Work done earlier in a begun transaction is lost with the connection, and repeating just the
    // last statement would hide that. The connection is taken up again only when this test passes.
    const bool onItsOwn = !begun || own.autoCommit() || own.readOnly() || (parsed_ && parsedSql_.plainSelect);
    return onItsOwn && conn_->takeUpAfterLoss();
}

// ---------------------------------------------------------------- reading apart

bool Dsql::plainRead() const
{
    // Needs a prepared statement, since type and text are those of the last prepare. The answer
    // turns false once the text has been noted as one that writes.
    return stmtType_ == isc_info_sql_stmt_select && parsedSql_.plainSelect && !conn_->writesWhenRead(preparedText_);
}

Transaction& Dsql::readingTransaction()
{
    Transaction& own = transaction();
    return own.readsApart() && plainRead() ? conn_->readTransaction() : own;
}

namespace {
// runs f in the read transaction `in` (when it is not `own`): refused there as a write, the
// statement's text is noted as one that writes and f runs in `own` instead
template<typename F>
void readApartOrOwn(Connection& c, const QByteArray& text, Transaction& in, Transaction& own, F&& f)
{
    // f can run twice, first in the read transaction and then in its own, so it must set up its
    // results from the start. Errors other than the read-only refusal go to the caller.
    if (&in != &own) {
        try {
            f(in);
            return;
        } catch (const Error& e) {
            if (!e.hasCode(isc::read_only_trans))
                throw;
        }
        // Noted before f runs again, so that plainRead is already false inside f and the own
        // transaction is marked as written.
        c.noteWritesWhenRead(text);
    }
    f(own);
}
} // namespace

void Dsql::openRows(OpenCursor& cursor)
{
    Transaction& own = transaction();
    readApartOrOwn(*conn_, preparedText_, readingTransaction(), own, [&](Transaction& in) {
        if (&in == &own && !plainRead())
            own.noteWrite();
        ITransaction* t = in.handle();
        bindInput(t);
        cursor.open(ResultSetHandle(api::call([&](api::Status& st) {
            return stmt_->openCursor(&st, t, inMeta_, inBuf_.data(), outMeta_, 0);
        })),
            in, &in == &own ? nullptr : &own);
    });
}

int Dsql::fetchRow(OpenCursor& cursor, uint8_t* message)
{
    auto fetch = [&] {
        const int r
            = api::callWith(fetchStatus(), [&](api::Status& st) { return cursor.get()->fetchNext(&st, message); });
        // Reached only when the fetch did not throw, so a refusal at the first fetch leaves
        // delivered() false.
        cursor.setDelivered();
        return r;
    };
    if (!cursor.readsApart())
        return fetch();
    try {
        return fetch();
    } catch (const Error& e) {
        if (!e.hasCode(isc::read_only_trans))
            throw;
        // refused after rows were delivered: they cannot be taken back, the next open runs
        // where it may write
        if (cursor.delivered()) {
            conn_->noteWritesWhenRead(preparedText_);
            throw;
        }
    }
    // nothing was written and no row delivered: the select runs where it may write
    conn_->noteWritesWhenRead(preparedText_);
    openRows(cursor);
    return fetch();
}

// ---------------------------------------------------------------- Statement

bool Statement::execute()
{
    hasRow_ = false;
    rows_ = 0;
    bool wrote = false; // ran in its own transaction and may have written
    bool ok = guarded([&] {
        prepare();
        // kept statements would hold the objects a metadata change alters
        if (stmtType_ == isc_info_sql_stmt_ddl)
            conn_->dropPrepared();
        const bool select = stmtType_ == isc_info_sql_stmt_select || stmtType_ == isc_info_sql_stmt_select_for_upd;
        // a select reads apart where it may; one whose procedure writes is refused there
        // before any row and runs in its own transaction
        Transaction& own = transaction();
        readApartOrOwn(*conn_, preparedText_, select ? readingTransaction() : own, own, [&](Transaction& in) {
            // Results are cleared inside the function because a refused attempt in the read
            // transaction may have come before.
            blobs_.clear();
            hasRow_ = false;
            ITransaction* t = in.handle();
            bindInput(t);
            out_.assign(outLength_, 0);
            api::call([&](api::Status& st) {
                if (select) {
                    // The handle is local and closes the result set at the end of this block; only
                    // the first row is fetched.
                    ResultSetHandle rs(stmt_->openCursor(&st, t, inMeta_, inBuf_.data(), outMeta_, 0));
                    hasRow_ = rs->fetchNext(&st, out_.data()) == IStatus::RESULT_OK;
                } else {
                    // Output columns on a statement that is no select come from a RETURNING
                    // clause. Without columns neither metadata nor buffer is passed.
                    bool out = !columns_.empty();
                    stmt_->execute(
                        &st, t, inMeta_, inBuf_.data(), out ? outMeta_ : nullptr, out ? out_.data() : nullptr);
                    hasRow_ = out;
                    rows_ = qint64(stmt_->getAffectedRecords(&st));
                }
                return 0;
            });
            // Blob contents are fetched at once, in the transaction that delivered the ids.
            if (hasRow_)
                readBlobs(out_.data(), t);
            wrote = &in == &own && !plainRead(); // a plain read is a select
            if (wrote)
                own.noteWrite();
            // A narrower mark than noteWrite: savepoints and writes declared harmless to lose are
            // left out.
            if (wrote && !lostWithoutHarm_ && stmtType_ != isc_info_sql_stmt_savepoint)
                own.noteStatementWrite();
        });
    });
    // Stands outside guarded, so an error raised here does not make the statement run a second
    // time.
    if (ok && wrote)
        transaction().autoCommitPoint();
    return ok;
}

// ---------------------------------------------------------------- Cursor

Cursor::~Cursor()
{
    // The result set must be gone before ~Dsql gives the statement handle back.
    cursor_.close();
}

void Cursor::close() noexcept
{
    cursor_.close();
    hasRow_ = false;
    fetched_ = 0;
}

void Cursor::open()
{
    close();
    // The first fetch is covered too, so an error on the first row reaches the handlers. Later
    // calls of next are not wrapped, and their errors go straight to the caller.
    guarded([&] {
        prepare();
        blobs_.clear();
        row_.assign(outLength_, 0);
        openRows(cursor_);
        next();
    });
}

bool Cursor::next()
{
    if (!cursor_) {
        hasRow_ = false;
        return false;
    }
    // Blob contents belong to the current row only and do not outlast this call.
    if (!blobColumns_.empty())
        blobs_.clear();
    int r = fetchRow(cursor_, row_.data());
    if (r != IStatus::RESULT_OK) {
        hasRow_ = false;
        // The server cursor is given back at the end of the rows, not at close. Further calls
        // return false at the check above, and fetched_ keeps its count.
        cursor_.close();
        return false;
    }
    hasRow_ = true;
    ++fetched_;
    if (!blobColumns_.empty())
        readBlobs(row_.data(), cursor_.transaction()->handle());
    return true;
}

void Cursor::transactionGone()
{
    // Only the cursor is let go; hasRow_ and row_ stay, so the current row can still be read.
    cursor_.abandon();
}

void Cursor::transactionEnding(bool retaining)
{
    if (!retaining)
        cursor_.close(); // the current row stays readable; no further rows
}

// ---------------------------------------------------------------- OpenCursor

void OpenCursor::open(ResultSetHandle rs, Transaction& in, Transaction* readFor)
{
    // Leaves the lists of the previous transactions before the new ones are entered; otherwise the
    // owner would stay registered there.
    close();
    rs_ = std::move(rs);
    in_ = &in;
    in_->attach(&owner_);
    readFor_ = readFor;
    if (readFor_)
        readFor_->attachReader(&owner_);
    delivered_ = false;
}

void OpenCursor::close() noexcept
{
    // The result set is closed while its transaction is still registered, and the owner leaves the
    // lists only afterwards.
    rs_.reset();
    // The member is null before detach runs, so a nested close finds nothing left to detach.
    if (in_)
        std::exchange(in_, nullptr)->detach(&owner_);
    if (readFor_)
        std::exchange(readFor_, nullptr)->detachReader(&owner_);
}

void OpenCursor::abandon() noexcept
{
    rs_.abandon();
    // No detach here, since that transaction is gone. The one the cursor read for may still exist,
    // so its list is left properly.
    in_ = nullptr;
    if (readFor_)
        std::exchange(readFor_, nullptr)->detachReader(&owner_);
}

} // namespace fb
