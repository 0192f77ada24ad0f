// Editing a live data set: the edit buffer, new rows, and the posts, cancels and deletes
// it writes by key.
#include "platform/fb/Query.h"

#include "platform/fb/Identifier.h"

#include <algorithm>
#include <utility>

namespace fb {

namespace {
// the marks of a post's form (column indexes are 0 and above): the kind first, the key
// columns after PostKeys, a null key column as PostNullKey minus its index
constexpr int PostInsert = -1, PostUpdate = -2, PostKeys = -3, PostNullKey = -4;
} // namespace

// ---------------------------------------------------------------- editing

void Query::ensureLive() const
{
    if (!active())
        throw Error(QStringLiteral("data set is not open"));
    if (readOnly())
        throw Error(QStringLiteral("data set is read-only"));
}

// Observers hear of real changes alone. beginNew(), post() and writesEnded() assign state_
// themselves, since they notify at a later point, when the row is ready.
void Query::setState(DataSetState s)
{
    if (state_ == s)
        return;
    state_ = s;
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
}

// A flag says that a value was set, not that it differs from the stored one; post() makes that
// comparison for an edited row.
bool Query::modified() const
{
    return std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

void Query::edit()
{
    ensureLive();
    // A second call keeps the buffer with the changes made so far.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (!currentRow())
        throw Error(QStringLiteral("no current record"));
    if (beforeEdit)
        beforeEdit(*this);
    // Fetched after beforeEdit, because the handler gets the data set and may move it, which would
    // leave an earlier pointer on the wrong row.
    const uint8_t* row = currentRow();
    // The edit works on a copy. The stored row stays as it is until post(), which is why cancel()
    // has nothing to restore.
    editBuf_.assign(row, row + rowLength_);
    changed_.assign(columns_.size(), false);
    // The place in rows_, not the place among the filtered rows: it stays right when the filter
    // view is rebuilt.
    editRow_ = physical(recNo_);
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

// Prepares the new row in the edit buffer alone; rows_ gets it when post() succeeds. Generator
// values come before the handlers, so onNewRecord can read the new key.
void Query::beginNew(bool atEnd)
{
    ensureLive();
    // Must come before the buffer is filled, as a pending edit lives in the same buffer.
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // The end of rows_ is the end of the set only once all rows are loaded.
    if (atEnd)
        fetchAll();
    editBuf_.assign(rowLength_, 0);
    for (const Column& c : columns_)
        values::setNull(c, editBuf_.data());
    // With no flag set, the insert statement will name just the columns filled from here on, and
    // the server gives the others their defaults.
    changed_.assign(columns_.size(), false);
    // insert() puts the row before the current one: on row 4 without a filter it takes place 4,
    // and the old row moves to 5. Without a current row it goes to the end.
    editRow_ = atEnd || recNo_ < 0 ? int(rows_.size()) : physical(recNo_);
    state_ = DataSetState::Insert;
    // generator links fill the key of the new row
    for (const QString& link : genLinks_) {
        const int eq = link.indexOf(QLatin1Char('='));
        // A link reads "field=generator". One without "=" or without a field name is passed over,
        // as is one whose field the query does not have.
        if (eq <= 0)
            continue;
        const QString field = link.left(eq).trimmed();
        const QString gen = link.mid(eq + 1).trimmed();
        int idx = fieldIndex(field);
        if (idx < 0)
            continue;
        values::set(columns_[size_t(idx)], editBuf_.data(), blobs_, conn_->genId(gen));
        // Flagged as changed, or post() would leave the key out of the insert.
        changed_[size_t(idx)] = true;
    }
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    if (onNewRecord)
        onNewRecord(*this);
    if (afterInsert)
        afterInsert(*this);
    // Observers are told of a move, but afterScroll does not run: recNo_ gets the new row's place
    // only in post().
    notify([&](DataSetObserver* o) { o->dataSetScrolled(*this); });
}

void Query::append()
{
    beginNew(true);
}
void Query::insert()
{
    beginNew(false);
}

// Puts a value into the edit buffer. The validate handler runs first, so an exception from it
// leaves the buffer and the flags untouched; the change handler runs last and already reads the
// new value.
void Query::setFieldValue(int index, const QVariant& v)
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw Error(QStringLiteral("data set is not in edit or insert mode"));
    // at() throws for an index out of range, before handlers() uses the same index unchecked.
    const Column& c = columns_.at(size_t(index));
    // A copy, since a handler that sets another field comes through here again and the table
    // behind it may be rebuilt meanwhile.
    const Handlers h = handlers(index);
    if (h.validate && *h.validate)
        (*h.validate)(*this, Field(this, index), v);
    values::set(c, editBuf_.data(), blobs_, v);
    changed_[size_t(index)] = true;
    if (h.change && *h.change)
        (*h.change)(*this, Field(this, index));
    notify([&](DataSetObserver* o) { o->dataSetFieldChanged(*this, index); });
}

// Finds a column's handlers by index, so that setting a value does not search the maps by name
// each time.
Query::Handlers Query::handlers(int index)
{
    // the handlers are only ever added or replaced: their places stay, and their number tells
    // whether one was added since
    const size_t count = fieldChange_.size() + fieldValidate_.size();
    if (handlersColumns_ != columnsVersion_ || handlersCount_ != count) {
        handlers_.assign(columns_.size(), Handlers {});
        for (size_t i = 0; i < columns_.size(); ++i) {
            // The maps are searched by the name in capitals; a handler stored under another
            // spelling would not be found.
            const QString key = columns_[i].name.toUpper();
            if (auto it = fieldValidate_.find(key); it != fieldValidate_.end())
                handlers_[i].validate = &it->second;
            if (auto it = fieldChange_.find(key); it != fieldChange_.end())
                handlers_[i].change = &it->second;
        }
        handlersColumns_ = columnsVersion_;
        handlersCount_ = count;
    }
    return handlers_[size_t(index)];
}

// Takes the first source that names a key: the links set on the data set, the key in the table's
// metadata, then a column called ID. With none it throws, which post() and remove() pass on and
// keyOf() catches.
QStringList Query::keyFields()
{
    if (!keyLinks_.isEmpty())
        return keyLinks_;
    const QString table = updateTable();
    QStringList keys;
    if (!table.isEmpty())
        keys = conn_->tableInfo(table).keyFields;
    if (keys.isEmpty() && fieldIndex(QStringLiteral("ID")) >= 0)
        keys << QStringLiteral("ID");
    if (keys.isEmpty())
        throw Error(QStringLiteral("data set has no key fields for %1").arg(table));
    return keys;
}

// Writes the edit buffer to the database first and into rows_ after that. False means an error
// handler suppressed the failure. When the statement fails or an exception comes before the row is
// stored, state and buffer stay, so the user can correct the row and post again.
bool Query::post()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return true;
    wroteRows_ = true;
    dropKeptRows();
    // Sent while the row is still in edit and before the flags are read: a value an observer sets
    // now is still part of this post.
    notify([&](DataSetObserver* o) { o->dataSetFlush(*this); });
    if (beforePost)
        beforePost(*this);
    const QString table = updateTable();
    if (table.isEmpty())
        throw Error(QStringLiteral("data set has no table to post to"));
    const int dialect = conn_->sqlDialect();
    const std::vector<bool>& writable = writableColumns(table);
    // the statement's form: what it writes, by column index; its parameters :P0, :P1 ... come
    // in the order of the values
    const bool inserting = state_ == DataSetState::Insert;
    // a changed row as the database holds it, for the case that the transaction is lost
    std::vector<uint8_t> before;
    // Copied here because the stored row is replaced further down. A new row has no earlier
    // content, and with auto-commit there is nothing to take back.
    if (!inserting && !transaction().autoCommit()) {
        const uint8_t* stored = unpacked(rows_[size_t(editRow_)]);
        before.assign(stored, stored + rowLength_);
    }
    // The form is the key the statement's text is kept under. In dialect 3, changing columns 2 and
    // 5 with key column 0 gives -2, 3, 2, 5, -3, 0.
    PostForm form { table, { inserting ? PostInsert : PostUpdate, dialect } };
    std::vector<QVariant> vals;
    bool needSql = true;
    if (inserting) {
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            // A column of a joined table or a read-only one may have been set in the buffer; it is
            // shown but not written.
            if (!changed_[i] || !writable[i] || c.readOnly)
                continue;
            form.form.push_back(int(i));
            vals.push_back(values::getAsParam(c, editBuf_.data(), blobs_));
        }
    } else {
        const uint8_t* stored = unpacked(rows_[size_t(editRow_)]);
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            if (!changed_[i] || !writable[i] || c.readOnly)
                continue;
            // A value set back to what is stored is not written. If no column is left, no
            // statement runs, yet the row still leaves edit mode as posted.
            if (values::equal(c, editBuf_.data(), blobs_, stored, blobs_))
                continue;
            form.form.push_back(int(i));
            vals.push_back(values::getAsParam(c, editBuf_.data(), blobs_));
        }
        needSql = !vals.empty();
        if (needSql) {
            form.form.push_back(PostKeys);
            // The key values come from the stored row, not from the buffer: if the key itself was
            // edited, the database still knows the row by the old one.
            for (const QString& k : keyFields()) {
                const int index = fieldByName(k).index();
                // A null key column 2 goes into the form as -4 - 2 = -6, which keeps it apart from
                // the column indexes and from the other marks.
                const QVariant kv = values::getAsParam(columns_[size_t(index)], stored, blobs_);
                // a null key is compared with "is null" and takes no parameter
                form.form.push_back(kv.isNull() ? PostNullKey - index : index);
                if (!kv.isNull())
                    vals.push_back(kv);
            }
        }
    }
    if (needSql) {
        Statement& s = writeStatement(postText(std::move(form)));
        // The values are set by position, so a differing count would put them into the wrong
        // columns.
        if (s.paramCount() != int(vals.size()))
            throw Error(QStringLiteral("statement for %1 has %2 parameters, %3 values")
                            .arg(table)
                            .arg(s.paramCount())
                            .arg(vals.size()));
        for (size_t i = 0; i < vals.size(); ++i)
            s.params(int(i)).setValue(vals[i]);
        if (!s.execute())
            return false; // suppressed by an error handler: the row stays in edit
        // No row has this key any more, for instance because another user deleted it. The
        // exception leaves the user's input in the buffer.
        if (!inserting && s.rowsAffected() == 0)
            throw Error(
                QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."));
        // Has to run before the flags are cleared below, as it reads changed_ and the key in the
        // edit buffer.
        noteUnsaved(inserting, std::move(before));
    }
    // the buffer takes the posted row
    int row;
    // (an edited row is packed anew: its texts may have grown)
    if (inserting)
        rows_.insert(size_t(editRow_), keepRow(editBuf_.data()));
    else
        rows_.set(size_t(editRow_), keepRow(editBuf_.data()));
    row = editRow_;
    if (filtered_) {
        resetFilterView();
        auto it = std::find(visible_.begin(), visible_.end(), row);
        // The posted row may no longer pass the filter. The position then keeps its number, cut to
        // the last row shown, or -1 if none is left.
        recNo_ = it != visible_.end() ? int(it - visible_.begin()) : std::min(recNo_, rowCount() - 1);
    } else {
        recNo_ = row;
    }
    eof_ = bof_ = false;
    changed_.assign(columns_.size(), false);
    // Set before afterPost, so that a handler which moves the data set does not post the same row
    // again through checkBrowseMode().
    state_ = DataSetState::Browse;
    if (afterPost)
        afterPost(*this);
    if (inserting)
        notify([&](DataSetObserver* o) { o->dataSetRowInserted(*this, recNo_); });
    else
        notify([&](DataSetObserver* o) { o->dataSetRowChanged(*this, recNo_); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    scrolled();
    return true;
}

// Marks the columns a post may write: those that come from the given table and whose origin is
// among its writable fields. In a join the columns of the other tables stay false.
const std::vector<bool>& Query::writableColumns(const QString& table)
{
    // the same for every post until the columns, the table or the kept metadata change
    if (writable_.columns != columnsVersion_ || writable_.generation != conn_->preparedGeneration()
        || writable_.table != table) {
        const TableInfo& info = conn_->tableInfo(table);
        writable_.columns = columnsVersion_;
        writable_.generation = conn_->preparedGeneration();
        writable_.table = table;
        writable_.mask.assign(columns_.size(), false);
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            writable_.mask[i]
                = c.relation.compare(table, Qt::CaseInsensitive) == 0 && info.writableFields.contains(c.origin);
        }
    }
    return writable_.mask;
}

// Turns a form from post() into SQL and keeps the text, so rows with the same changed columns
// share one statement. The form holds the kind, the dialect and then, from index 2 on, the
// columns.
const QString& Query::postText(PostForm form)
{
    // the indexes name other columns once the columns changed
    if (postTextsColumns_ != columnsVersion_) {
        postTexts_.clear();
        postTextsColumns_ = columnsVersion_;
    }
    if (const auto it = postTexts_.find(form); it != postTexts_.end())
        return it->second;
    const int dialect = form.form[1];
    const QString table = sqlName(form.table, dialect);
    QString text;
    int n = 0;
    auto name = [&](int index) { return sqlName(columns_[size_t(index)].origin, dialect); };
    if (form.form[0] == PostInsert) {
        QStringList cols, marks;
        for (size_t i = 2; i < form.form.size(); ++i) {
            cols << name(form.form[i]);
            marks << QStringLiteral(":P%1").arg(n++);
        }
        // No column was set: "insert into T () values ()" is not valid SQL, so the row is made of
        // defaults alone.
        if (cols.isEmpty())
            text = QStringLiteral("insert into %1 default values").arg(table);
        else
            text = QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets, where;
        size_t i = 2;
        // Runs up to the mark without a bounds test, so an update's form must contain PostKeys, as
        // post() writes it.
        for (; form.form[i] != PostKeys; ++i)
            sets << QStringLiteral("%1 = :P%2").arg(name(form.form[i])).arg(n++);
        for (++i; i < form.form.size(); ++i) {
            // Undoes the encoding: -6 gives -4 - (-6) = 2, the column's index. Such a key takes no
            // number, just as post() adds no value for it.
            if (form.form[i] <= PostNullKey)
                where << QStringLiteral("%1 is null").arg(name(PostNullKey - form.form[i]));
            else
                where << QStringLiteral("%1 = :P%2").arg(name(form.form[i])).arg(n++);
        }
        // For two changed columns and one key this reads "update T set A = :P0, B = :P1 where ID =
        // :P2". The count runs on from the values to the keys, in the order post() collects them.
        text = QStringLiteral("update %1 set %2 where %3")
                   .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" and ")));
    }
    return postTexts_.emplace(std::move(form), std::move(text)).first->second;
}

// Keeps a statement for each SQL text, so that repeated posts and deletes need not make it anew.
// The reference holds until the next call, which may empty the collection.
Statement& Query::writeStatement(const QString& sql)
{
    // prepared before a change of the metadata on this connection: made anew
    if (writesGeneration_ != conn_->preparedGeneration()) {
        writes_.clear();
        writesGeneration_ = conn_->preparedGeneration();
    }
    std::unique_ptr<Statement>& s = writes_[sql];
    if (!s) {
        s = std::make_unique<Statement>(*conn_);
        s->setSql(sql);
        s->setLostWithoutHarm(true);
    }
    // Set at each call, as the data set may use another transaction than when the statement was
    // made.
    s->setTransaction(&transaction());
    // The 17th text empties the collection. The statement asked for is moved out first and put
    // back, otherwise the caller would get a destroyed one.
    if (writes_.size() > 16) {
        // the columns changed differ from row to row: only the latest text stays
        std::unique_ptr<Statement> behalten = std::move(s);
        writes_.clear();
        return *(writes_[sql] = std::move(behalten));
    }
    return *s;
}

// Clearing the flags and the state is enough: an edited row was changed in the buffer alone, and a
// new row is not in rows_ yet.
void Query::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    changed_.assign(columns_.size(), false);
    setState(DataSetState::Browse);
    if (afterCancel)
        afterCancel(*this);
    // The position is the same, but currentRow() now gives the stored row instead of the buffer,
    // so the display has to follow.
    scrolled();
}

// Deletes the current row by its key, first in the database and then in rows_. A new row that was
// not posted is just cancelled, without a statement.
void Query::remove()
{
    ensureLive();
    wroteRows_ = true;
    dropKeptRows();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    // Changes to a row about to go are dropped, not posted.
    if (state_ == DataSetState::Edit)
        cancel();
    if (!currentRow())
        throw Error(QStringLiteral("no current record"));
    if (beforeDelete)
        beforeDelete(*this);
    const QString table = updateTable();
    const int dialect = conn_->sqlDialect();
    QStringList where;
    std::vector<QVariant> vals;
    // Taken after beforeDelete, which may move the data set. The same place serves for the key,
    // for the unsaved notes and for the erase.
    const int phys = physical(recNo_);
    for (const QString& k : keyFields()) {
        const Column& c = columns_[size_t(fieldByName(k).index())];
        const QVariant kv = values::get(c, unpacked(rows_[size_t(phys)]), blobs_);
        // A null key part adds no value, and the next number comes from vals.size(): A null and B
        // 7 give "A is null and B = :P0".
        if (kv.isNull()) {
            where << QStringLiteral("%1 is null").arg(sqlName(c.origin, dialect));
        } else {
            where << QStringLiteral("%1 = :P%2").arg(sqlName(c.origin, dialect)).arg(vals.size());
            vals.push_back(kv);
        }
    }
    Statement& s = writeStatement(
        QStringLiteral("delete from %1 where %2").arg(sqlName(table, dialect), where.join(QStringLiteral(" and "))));
    for (size_t i = 0; i < vals.size(); ++i)
        s.paramByName(QStringLiteral("P%1").arg(i)).setValue(vals[i]);
    // The error was suppressed by a handler: the row is still in the database, so it stays here
    // too.
    if (!s.execute())
        return;
    // a row deleted is no longer taken up again after a lost connection
    if (!unsaved_.empty()) {
        // The key has to be read before the row is erased below.
        const QVariantList key = keyOf(unpacked(rows_[size_t(phys)]));
        std::erase_if(unsaved_, [&](const Unsaved& u) { return u.key == key; });
    }
    // Observers need the place the row was shown at, and recNo_ may change before they are told.
    const int removedAt = recNo_;
    rows_.erase(size_t(phys));
    if (filtered_)
        resetFilterView();
    // The next row moves up into the gap. If the last loaded row went, one more is fetched to take
    // its place; if there is none, the new last row becomes current, or -1 in an empty set.
    if (recNo_ >= rowCount())
        fetchMore(1);
    if (recNo_ >= rowCount())
        recNo_ = rowCount() - 1;
    eof_ = rowCount() == 0;
    if (afterDelete)
        afterDelete(*this);
    notify([&](DataSetObserver* o) { o->dataSetRowRemoved(*this, removedAt); });
    scrolled();
}

// ---------------------------------------------------------------- a lost transaction

QVariantList Query::keyOf(const uint8_t* row)
{
    QVariantList key;
    // An empty list stands for "no key": noteUnsaved() then makes no note of the row.
    try {
        for (const QString& k : keyFields())
            key << values::get(columns_[size_t(fieldByName(k).index())], row, blobs_);
    } catch (const Error&) {
        key.clear(); // no key fields: the row cannot be found again
    }
    return key;
}

// Goes through all loaded rows and unpacks each one, which is slow, but it is needed just for the
// rows of a lost transaction. Gives the place in rows_, or -1.
int Query::physicalRowWithKey(const QVariantList& key)
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (keyOf(unpacked(rows_[i])) == key)
            return int(i);
    return -1;
}

// Remembers a posted row until its transaction ends, so that writesEnded() can put the old content
// back if the post is lost.
void Query::noteUnsaved(bool inserted, std::vector<uint8_t> before)
{
    Transaction& t = transaction();
    if (t.autoCommit())
        return; // the post was committed with it
    // Notes belong to one transaction. On the first post in another one the old notes go, and the
    // data set signs on with the new one.
    if (unsavedIn_ != &t) {
        forgetUnsaved();
        unsavedIn_ = &t;
        t.noteWriter(this);
    }
    // The key as just posted, because the row will be looked for in rows_, which holds the posted
    // values.
    const QVariantList key = keyOf(editBuf_.data());
    if (key.isEmpty())
        return;
    // A row posted again keeps its first note: the content before the first post is what the
    // database falls back to, and a row inserted and then edited is still unknown there. Just the
    // written columns are added up.
    for (Unsaved& u : unsaved_)
        if (u.key == key) {
            for (size_t i = 0; i < u.written.size() && i < changed_.size(); ++i)
                u.written[i] = u.written[i] || changed_[i];
            return;
        }
    unsaved_.push_back({ key, inserted, std::move(before), changed_ });
}

// Signs off from the transaction before the pointer to it is cleared.
void Query::forgetUnsaved()
{
    if (unsavedIn_)
        unsavedIn_->forgetWriter(this);
    unsavedIn_ = nullptr;
    unsaved_.clear();
}

// Ends the notes on the posts of a transaction. If they were lost, rows_ goes back to the
// database's content, while the row in use is put into edit with its lost values, so that a new
// post can write them again.
void Query::writesEnded(WritesEnd how)
{
    // Emptied whatever the outcome, so no note is carried into the next transaction.
    std::vector<Unsaved> lost = std::exchange(unsaved_, {});
    unsavedIn_ = nullptr;
    if (how != WritesEnd::Lost || lost.empty() || !active())
        return;
    // the row that is taken up again: the one being edited, else the current one (a new row
    // being inserted was never posted and stands apart, only its place moves with the rows)
    const bool inserting = state_ == DataSetState::Insert;
    // The place in rows_ of the row in use, -1 for none. Its values are copied now, since the loop
    // below overwrites or erases the stored row.
    int current = -1;
    std::vector<uint8_t> values;
    std::vector<bool> changed;
    if (state_ == DataSetState::Edit || inserting) {
        current = editRow_;
        values = editBuf_;
        changed = changed_;
    } else if (state_ == DataSetState::Browse && recNo_ >= 0 && recNo_ < rowCount()) {
        current = physical(recNo_);
        const uint8_t* row = rowData(recNo_);
        values.assign(row, row + rowLength_);
        changed.assign(columns_.size(), false);
    }
    // every row goes back to what the database holds, the latest posts first
    const Unsaved* again = nullptr;
    for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
        const int p = physicalRowWithKey(it->key);
        if (p < 0)
            continue;
        // For a new row, current is merely the place it will go to; the posted row found there is
        // a different one and is not taken up.
        if (p == current && !inserting)
            again = &*it;
        if (it->inserted) {
            rows_.erase(size_t(p));
            // The rows behind an erased one move up: with current at 7 and place 3 erased, it
            // becomes 6. If the current row itself is erased, its place remains as the one to
            // insert at.
            if (p < current)
                --current;
        } else {
            rows_.set(size_t(p), keepRow(it->before.data()));
        }
        rowBufOf_ = nullptr; // the unpacked row may be one that changed
    }
    // The columns of the lost posts are flagged along with those changed since, or the next post()
    // would leave the earlier changes out.
    if (again) {
        editBuf_ = std::move(values);
        changed_ = std::move(changed);
        changed_.resize(columns_.size(), false);
        for (size_t i = 0; i < again->written.size() && i < changed_.size(); ++i)
            changed_[i] = changed_[i] || again->written[i];
        // The database has no row for a lost insert, so an update would find nothing; it must be
        // inserted again.
        state_ = again->inserted ? DataSetState::Insert : DataSetState::Edit;
    }
    // Also moves the place of a new row being inserted, if rows before it were erased.
    if (state_ != DataSetState::Browse && current >= 0)
        editRow_ = current;
    if (filtered_)
        resetFilterView();
    if (current >= 0) {
        // the row taken up again stays the current one (an insert stands before the row in its place)
        const int shown
            = filtered_ ? int(std::lower_bound(visible_.begin(), visible_.end(), current) - visible_.begin()) : current;
        recNo_ = std::min(shown, rowCount() - 1);
    } else {
        recNo_ = std::min(recNo_, rowCount() - 1);
    }
    // Both flags are set for an empty set and cleared otherwise.
    eof_ = bof_ = rowCount() == 0;
    notify([&](DataSetObserver* o) { o->dataSetRefreshed(*this); });
    notify([&](DataSetObserver* o) { o->dataSetStateChanged(*this); });
    scrolled();
}

} // namespace fb
