/*
 * Runs the view's RecordSource over its Connection, keeps only the matching entry numbers, and
 * reads the current row fresh from the diary table on each move. Bound controls hand edits to
 * setText, which holds them in m_edits. Leaving a row, or calling updateRecord, writes them with
 * an UPDATE guarded by the row as it was read; when another save got there first, the conflict
 * resolver decides. Every write goes through wrote(), which clears the cached result version so
 * the next refresh reruns the source. Unsaved edits can be kept as drafts, one per entry and
 * writer, in a recovery table inside the diary.
 */
#include "recordview.h"

#include "core/process.h"
#include <QCryptographicHash>

#include "connection.h"
#include "schema.h"
#include "core/dates.h"
#include "storeerror.h"

#include <QHash>
#include <algorithm>

namespace {
// The one error for a closed view, for a move past either end, and for an operation that needs a
// current row.
StoreError noCurrentRow()
{
    return StoreError(StoreError::Kind::NoCurrentRow, QStringLiteral("カレント レコードがありません。"));
}

// Dates are stored as ISO text. Null stays null, and a text that does not parse gives an invalid
// QDate.
QVariant storedDate(const QVariant &iso)
{
    return iso.isNull() ? QVariant() : QVariant(QDate::fromString(iso.toString(), Qt::ISODate));
}

// What a bound control's text means for its field when written.
QVariant fieldValueFor(Field field, const QString &text)
{
    // An empty text clears the field to null rather than storing an empty string.
    if (text.isEmpty())
        return QVariant();
    if (field != Field::Date)
        return text;
    // Only the date field is converted. The box's text is parsed and stored in ISO form, so stored
    // dates compare by day. A text that does not parse throws before any statement runs.
    const std::optional<QDate> date = Dates::parse(text);
    if (!date)
        throw StoreError(StoreError::Kind::Conversion, QStringLiteral("データ型が一致しません。"));
    return Dates::isoForm(*date);
}
} // namespace

RecordView::RecordView(QObject *parent) : QObject(parent) {}
RecordView::~RecordView() = default;

void RecordView::setDatabasePath(const QString &path) { m_path = path; }
// Wraps the fixed password as a source, so open() has a single way to ask for it.
void RecordView::setPassword(const Password &password)
{
    m_password = [password] { return password; };
}

void RecordView::setPasswordSource(std::function<Password()> password)
{
    m_password = std::move(password);
}
void RecordView::setRecordSource(const RecordSource &source) { m_source = source; }
void RecordView::setReadOnly(bool readOnly) { m_readOnly = readOnly; }
void RecordView::setExclusive(bool exclusive) { m_exclusive = exclusive; }

void RecordView::open()
{
    // Read-only is the view's own rule: the engine handle, and what it has
    // read, is shared with the other views on the diary.
    if (m_connection)
        return;
    // An already open view keeps its connection, so a new path, password or exclusive setting
    // takes effect only after close().
    m_connection = Connection::open(m_path, m_password(), {m_exclusive, false});
}

void RecordView::close()
{
    // wrote() clears the cached result version, so a reopened view reruns its source instead of
    // trusting a version read through the old handle.
    m_connection.reset();
    wrote();
    // A view that is already empty skips the signals, so closing twice does not make bound
    // controls reset again.
    if (m_keys.empty() && m_listValues.isEmpty() && m_position == -1)
        return;
    // Bound controls show nothing once the view has let go of the diary.
    m_keys.clear();
    m_listValues.clear();
    m_position = -1;
    m_removedHere = false;
    m_edits = {};
    m_readIsStale = false;
    m_read = {};
    m_stored = {};
    Q_EMIT rowsReset();
    Q_EMIT currentChanged();
}

bool RecordView::resultStillValid() const
{
    // Cached keys stand only if they came from an equal source and the connection's content
    // version has not moved since. The connection must be open, which refresh ensures first.
    return m_resultVersion && m_resultSource == m_source && m_connection->contentVersion() == *m_resultVersion;
}

void RecordView::refresh()
{
    open();
    // Read whole before anything changes: a failure leaves the view, and the
    // controls bound to it, as they were.
    std::optional<Result> fresh;
    if (!resultStillValid())
        fresh = runSource();
    // The first row is loaded before any member changes. If runSource or loadRow throws, the keys,
    // position and edits all stay as they were.
    const std::vector<qint64> &keys = fresh ? fresh->keys : m_keys;
    Row first = keys.empty() ? Row{} : loadRow(keys.front());
    if (fresh) {
        m_keys = std::move(fresh->keys);
        m_listValues = std::move(fresh->values);
        m_resultSource = m_source;
        m_resultVersion = fresh->version;
    }
    // Refresh always lands on row 0 and drops unsaved edits without writing them. With no rows,
    // position 0 equals rowCount, so there is no current row.
    m_removedHere = false;
    m_edits = {};
    m_readIsStale = false;
    m_position = 0;
    m_read = std::move(first);
    m_stored = shown(m_read);
    Q_EMIT rowsReset();
    Q_EMIT currentChanged();
}

RecordView::Result RecordView::runSource() const
{
    Result result;
    // The version is taken before the query. A change made after this point leaves the stored
    // version behind, and the next refresh reruns the source.
    result.version = m_connection->contentVersion();
    {
        const auto lookup = m_source.searchesText() ? TextIndex::lookupIn(*m_connection) : TextIndex::Lookup::Index;
        // The same lookup is handed to keyStatement and to parameters, so the statement and its
        // bound values agree.
        Query query(*m_connection, m_source.keyStatement(lookup));
        query.bindAll(m_source.parameters(lookup));
        while (query.next()) {
            if (m_source.isList())
                result.values << query.text(0);
            else
                result.keys.push_back(query.integer(0));
        }
    }
    // Past listSeekLimit values (for example 2001), the seeked values are thrown away and the
    // whole index is read instead. Row sources never fill values, so they never take this path.
    if (result.values.size() > RecordSource::listSeekLimit) {
        result.values.clear();
        Query scan(*m_connection, m_source.listScanStatement());
        while (scan.next())
            result.values << scan.text(0);
    }
    return result;
}

bool RecordView::bof() const
{
    // An empty view is at both ends at once.
    return m_keys.empty() || m_position < 0;
}

bool RecordView::eof() const
{
    return m_keys.empty() || m_position >= rowCount();
}

bool RecordView::hasCurrent() const
{
    // After deleteCurrent, m_position names the successor, but no row is current until the next
    // move.
    return !m_removedHere && m_position >= 0 && m_position < rowCount();
}

void RecordView::requireOpen() const
{
    if (!m_connection)
        throw noCurrentRow();
}

void RecordView::requireWritable() const
{
    requireOpen();
    if (m_readOnly)
        throw StoreError(StoreError::Kind::ReadOnly, QStringLiteral("読み取り専用です。"));
}

void RecordView::requireCurrent() const
{
    if (!hasCurrent())
        throw noCurrentRow();
}

// Leaving a row writes what the bound controls changed in it.
void RecordView::leaveRow()
{
    // If the write throws, the move never happens, because setPosition runs only after this.
    if (isEdited())
        updateRecord();
}

// A move takes effect only once the row it moves to has been read.
void RecordView::setPosition(int position)
{
    // The row is read before any state changes, so a failed read moves nothing. Position -1 or
    // rowCount gives an empty row, and so does an entry deleted elsewhere.
    Row row = position >= 0 && position < rowCount() ? loadRow(m_keys[position]) : Row{};
    m_position = position;
    m_removedHere = false;
    m_edits = {};
    m_readIsStale = false;
    m_read = std::move(row);
    m_stored = shown(m_read);
    Q_EMIT currentChanged();
}

void RecordView::moveFirst()
{
    if (m_keys.empty())
        throw noCurrentRow();
    leaveRow();
    setPosition(0);
}

void RecordView::moveLast()
{
    if (m_keys.empty())
        throw noCurrentRow();
    leaveRow();
    setPosition(rowCount() - 1);
}

void RecordView::moveNext()
{
    // After a delete, the successor already sits at m_position, so the next move stays put instead
    // of skipping it. For example, deleting row 2 of 5 leaves the former row 3 at position 2.
    if (!m_removedHere && eof())
        throw noCurrentRow();
    leaveRow();
    setPosition(m_removedHere ? m_position : m_position + 1);
}

void RecordView::movePrevious()
{
    // Here bof means position < 0. From row 0 the move reaches -1, before the first row, and a
    // further call throws.
    if (bof())
        throw noCurrentRow();
    leaveRow();
    setPosition(m_position - 1);
}

void RecordView::moveTo(int row)
{
    if (row < 0 || row >= rowCount())
        throw noCurrentRow();
    // Moving to the row already current keeps its edits unsaved and does not reread it.
    if (row == m_position && hasCurrent())
        return;
    leaveRow();
    setPosition(row);
}

void RecordView::addNew()
{
    requireWritable();
    leaveRow();
    // The new row takes its column defaults. Its number is appended to the keys even if the source
    // would not select it; only the next refresh reruns the source.
    Query(*m_connection, "INSERT INTO 日記帳 DEFAULT VALUES").run();
    wrote();
    m_keys.push_back(m_connection->lastInsertId());
    // Emitted before setPosition, so a grid already has the row when currentChanged points at it.
    Q_EMIT rowAppended(rowCount() - 1);
    setPosition(rowCount() - 1);
}

void RecordView::deleteCurrent()
{
    requireCurrent();
    // The diary row is deleted before the key is erased, so a failed delete leaves the view
    // unchanged. The row's edits are dropped, not written.
    removeFromDiary(m_keys[m_position]);
    m_keys.erase(m_keys.begin() + m_position);
    m_removedHere = true;
    m_edits = {};
    m_readIsStale = false;
    m_read = {};
    m_stored = {};
    Q_EMIT rowRemoved(m_position);
    Q_EMIT currentChanged();
}

void RecordView::removeFromDiary(qint64 id)
{
    requireWritable();
    Query query(*m_connection, "DELETE FROM 日記帳 WHERE ID = ?");
    query.bind(1, QVariant(id)).run();
    wrote();
    forgetKeptEdits(id);
}

void RecordView::deleteEntry(qint64 id)
{
    // An id outside this view (rowOf gives -1) is still deleted from the diary, but no row signal
    // follows.
    const int row = rowOf(id);
    if (row == m_position && hasCurrent()) {
        deleteCurrent();
        return;
    }
    removeFromDiary(id);
    if (row < 0)
        return;
    m_keys.erase(m_keys.begin() + row);
    // Deleting a row before the current one shifts the position down, so the same entry stays
    // current. For example, deleting row 1 while at row 3 leaves it at position 2.
    if (row < m_position)
        --m_position;
    Q_EMIT rowRemoved(row);
}

void RecordView::updateRecord()
{
    // Edits with no row to receive them are an error. No edits and no row means nothing to do.
    if (!hasCurrent()) {
        if (isEdited())
            throw noCurrentRow();
        return;
    }
    if (!isEdited())
        return;
    requireWritable();

    // Convert everything first: a value that does not convert stores nothing.
    QStringList assignments;
    QVariantList values;
    // Only fields 1 to 5 are written, never the ID. Every value is converted before any statement
    // runs.
    for (int i = 1; i < 6; ++i) {
        if (m_edits[i]) {
            assignments << fieldName(Field(i)) + QStringLiteral(" = ?");
            values << fieldValueFor(Field(i), *m_edits[i]);
        }
    }
    const qint64 id = m_keys[m_position];
    // Written only over the row as it was read: a save made elsewhere since
    // is never overwritten unseen.
    const QString set = assignments.join(QStringLiteral(", "));
    // The WHERE compares each of the five fields with IS, which also matches nulls, against
    // m_read. Bound values go in placeholder order: the new values, then the id, then the five
    // values as read.
    QStringList asRead = {QStringLiteral("ID = ?")};
    for (int i = 1; i < 6; ++i)
        asRead << fieldName(Field(i)) + QStringLiteral(" IS ?");
    {
        Query query(*m_connection, QStringLiteral("UPDATE 日記帳 SET %1 WHERE %2")
                                       .arg(set, asRead.join(QStringLiteral(" AND "))));
        QVariantList unchanged = values;
        unchanged << QVariant(id);
        for (int i = 1; i < 6; ++i)
            unchanged << m_read[i];
        // A stale read skips the guarded write, so the conflict path below asks the resolver
        // instead.
        if (!m_readIsStale)
            query.bindAll(unchanged).run();
    }
    // Zero rows changed means the row no longer matches what was read: it was either deleted or
    // saved elsewhere.
    if (m_readIsStale || m_connection->changes() == 0) {
        const Row theirs = loadRow(id);
        // A null ID means loadRow found no row.
        if (theirs[0].isNull())
            throw StoreError(StoreError::Kind::NoCurrentRow, QStringLiteral("このデータは他で削除されています。"));
        // The resolver sees their diary text. Answering true writes over their row, guarded by ID
        // only.
        const bool keepMine = m_conflictResolver && m_conflictResolver(theirs[int(Field::Text)].toString());
        if (!keepMine) {
            if (!m_conflictResolver)
                throw StoreError(StoreError::Kind::ChangedElsewhere, QStringLiteral("このデータは他で変更されています。"));
            forgetKeptEdits(id); // the draft of the edits not kept goes too
            reloadCurrent();     // theirs; the resolver has kept the user's text
            return;
        }
        Query overwrite(*m_connection, QStringLiteral("UPDATE 日記帳 SET %1 WHERE ID = ?").arg(set));
        values << QVariant(id);
        overwrite.bindAll(values).run();
    }
    // The write may change which rows the source selects, so the cached result is invalidated. The
    // draft is then dropped and the row reread, so m_read matches the store for the next guarded
    // write.
    wrote();
    forgetKeptEdits(id);
    reloadCurrent();
}

namespace {
// One draft an entry and copy of the program: another copy's live draft is
// neither offered nor replaced. 元 is the fingerprint of the entry as it was
// when the draft's edits began.
const char kRecoveryTable[] = "CREATE TABLE IF NOT EXISTS 日記帳_復元 (ID INTEGER NOT NULL, 書き手 TEXT NOT NULL, 元 TEXT,"
                              " 日付 TEXT, タイトル TEXT, 検索キー１ TEXT, 検索キー２ TEXT, 日記 TEXT,"
                              " PRIMARY KEY (ID, 書き手))";

bool hasRecoveryTable(Connection &connection)
{
    // Whether the diary file has the recovery table yet.
    Query query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '日記帳_復元'");
    return query.next();
}

// Drafts kept by an earlier version hold no writer: nobody running wrote them.
bool draftsHaveWriters(Connection &connection)
{
    Query query(connection, "SELECT 1 FROM pragma_table_info('日記帳_復元') WHERE name = '書き手'");
    return query.next();
}

void makeRecoveryTable(Connection &connection)
{
    // The old table is renamed, then recreated with the writer column; its drafts are copied in
    // with an empty writer, and the old table is dropped. Any failure rolls back to the savepoint,
    // leaving the old table as it was.
    if (hasRecoveryTable(connection) && !draftsHaveWriters(connection)) {
        connection.exec("SAVEPOINT 復元");
        try {
            connection.exec("ALTER TABLE 日記帳_復元 RENAME TO 日記帳_復元_前");
            connection.exec(kRecoveryTable);
            connection.exec("INSERT INTO 日記帳_復元 (ID, 書き手, " ENTRY_FIELDS ")"
                            " SELECT ID, '', " ENTRY_FIELDS " FROM 日記帳_復元_前");
            connection.exec("DROP TABLE 日記帳_復元_前");
            connection.exec("RELEASE 復元");
        } catch (const StoreError &) {
            connection.exec("ROLLBACK TO 復元");
            connection.exec("RELEASE 復元");
            throw;
        }
    }
    // IF NOT EXISTS makes this a no-op for a current table, so it can run before every draft
    // write.
    connection.exec(kRecoveryTable);
}

// An entry's fields as stored, as one text: what changes when any of them does.
QString fingerprint(const std::array<QVariant, 6> &row)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 1; i < 6; ++i) {
        // Each field adds a null-or-not marker byte, its UTF-8 text and a zero byte. So a null
        // field and an empty text differ, and the field pair "ab","c" hashes unlike "a","bc". The
        // ID is left out.
        hash.addData(row[i].isNull() ? QByteArrayView("\x01") : QByteArrayView("\x02"));
        hash.addData(row[i].toString().toUtf8());
        hash.addData(QByteArrayView("\x00", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool isMineOrGone(const QString &writer)
{
    // A draft may be offered or dropped only when this process wrote it or its writer no longer
    // runs.
    return writer == Process::identity() || !Process::isRunning(writer);
}
} // namespace

void RecordView::keepEditsForRecovery()
{
    // There is nothing to keep without a current, edited row. A read-only view throws below.
    if (!hasCurrent() || !isEdited())
        return;
    requireWritable();
    makeRecoveryTable(*m_connection);
    // INSERT OR REPLACE on the (ID, 書き手) key keeps one draft per entry and writer. text() stores
    // the fields as shown, edited or not, and fingerprint(m_read) stores the row the edits were
    // made over.
    Query(*m_connection, "INSERT OR REPLACE INTO 日記帳_復元 (ID, 書き手, 元, " ENTRY_FIELDS ")"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll({QVariant(m_keys[m_position]), Process::identity(), fingerprint(m_read), text(Field::Date),
                  text(Field::Title), text(Field::Key1), text(Field::Key2), text(Field::Text)})
        .run();
    // Remembered so that a later save, cancel or delete through this view drops the draft.
    m_keptIds.insert(m_keys[m_position]);
}

std::vector<RecoveredEdits> RecordView::recoveredEdits()
{
    requireOpen();
    std::vector<RecoveredEdits> found;
    if (!hasRecoveryTable(*m_connection))
        return found;
    // An older table without 書き手 is read with an empty writer and a null 元, so savedSince stays
    // false for its drafts.
    Query query(*m_connection, draftsHaveWriters(*m_connection)
                                   ? "SELECT ID, " ENTRY_FIELDS ", 書き手, 元 FROM 日記帳_復元 ORDER BY ID"
                                   : "SELECT ID, " ENTRY_FIELDS ", '', NULL FROM 日記帳_復元 ORDER BY ID");
    while (query.next()) {
        if (!isMineOrGone(query.text(6)))
            continue; // the copy that writes it still runs
        RecoveredEdits edits{query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4), query.text(5)};
        // A deleted entry loads as an empty row, so its fingerprint differs too, unless the entry
        // was empty when the draft began.
        edits.savedSince = !query.isNull(7) && query.text(7) != fingerprint(loadRow(edits.id));
        found.push_back(std::move(edits));
        m_keptIds.insert(found.back().id);
    }
    return found;
}

void RecordView::dropRecoveredEdits(qint64 id)
{
    requireOpen();
    // Forgotten even in a read-only view, so forgetKeptEdits stops trying to drop this draft.
    m_keptIds.remove(id);
    if (m_readOnly || !hasRecoveryTable(*m_connection))
        return;
    // Brings an old table up to date, so the 書き手 column exists for the query below.
    makeRecoveryTable(*m_connection);
    QStringList writers;
    Query query(*m_connection, "SELECT 書き手 FROM 日記帳_復元 WHERE ID = ?");
    query.bind(1, QVariant(id));
    // All writers are collected before any delete runs, so the select on this table has finished
    // first.
    while (query.next())
        writers << query.text(0);
    for (const QString &writer : writers) {
        if (isMineOrGone(writer))
            Query(*m_connection, "DELETE FROM 日記帳_復元 WHERE ID = ? AND 書き手 = ?")
                .bindAll({QVariant(id), writer})
                .run();
    }
}

void RecordView::treatAsSavedElsewhere()
{
    // Without a current row this clears the flag instead.
    m_readIsStale = hasCurrent();
}

// A save does not pay for a second write unless edits of its row were kept.
void RecordView::forgetKeptEdits(qint64 id)
{
    // The recovery table is touched only for entries this view knows it kept.
    if (m_keptIds.contains(id))
        dropRecoveredEdits(id);
}

void RecordView::setConflictResolver(std::function<bool(const QString &)> resolver)
{
    m_conflictResolver = std::move(resolver);
}

QSet<QDate> RecordView::daysWithEntries(const QDate &first, const QDate &last) const
{
    QSet<QDate> days;
    if (!m_connection)
        return days;
    // BETWEEN on ISO texts compares by day. ID >= 0 leaves out entries numbered below 0.
    Query query(*m_connection, "SELECT DISTINCT 日付 FROM 日記帳 WHERE 日付 BETWEEN ? AND ? AND ID >= 0");
    query.bind(1, Dates::isoForm(first)).bind(2, Dates::isoForm(last));
    while (query.next())
        days.insert(QDate::fromString(query.text(0), Qt::ISODate));
    return days;
}

qint64 RecordView::firstEntryOn(const QDate &day) const
{
    requireOpen();
    Query query(*m_connection, "SELECT min(ID) FROM 日記帳 WHERE 日付 = ? AND ID >= 0");
    query.bind(1, Dates::isoForm(day));
    // min() yields one row even with no match, its value null, which toLongLong turns into 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

void RecordView::updateControls()
{
    requireCurrent();
    // Cancelling drops the kept draft too, before rereading the row.
    forgetKeptEdits(m_keys[m_position]);
    reloadCurrent();
}

qint64 RecordView::currentId() const
{
    requireCurrent();
    return m_keys[m_position];
}

int RecordView::rowOf(qint64 id) const
{
    const auto found = std::find(m_keys.begin(), m_keys.end(), id);
    return found == m_keys.end() ? -1 : int(found - m_keys.begin());
}

RecordView::Row RecordView::loadRow(qint64 id) const
{
    Row row;
    if (!m_connection)
        return row;
    Query query(*m_connection, "SELECT ID, " ENTRY_FIELDS " FROM 日記帳 WHERE ID = ?");
    query.bind(1, QVariant(id));
    if (!query.next())
        return row; // deleted by another view: shown empty
    for (int i = 0; i < 6; ++i)
        row[i] = query.value(i);
    return row;
}

RecordView::Row RecordView::shown(Row read)
{
    // Only the shown copy converts the date. m_read keeps the stored text for the guarded update
    // and the fingerprint.
    read[1] = storedDate(read[1]);
    return read;
}

// The stored row again, its edits dropped once it has been read.
void RecordView::reloadCurrent()
{
    Row row = hasCurrent() ? loadRow(m_keys[m_position]) : Row{};
    m_edits = {};
    m_readIsStale = false;
    m_read = std::move(row);
    m_stored = shown(m_read);
    Q_EMIT currentChanged();
}

QVariant RecordView::value(Field field) const
{
    const int i = int(field);
    // An edit wins over the stored value, even an empty one.
    if (m_edits[i])
        return *m_edits[i];
    return m_stored[i];
}

QString RecordView::text(Field field) const
{
    const QVariant v = value(field);
    // A stored date shows in short form. An edited date is returned exactly as typed.
    if (field == Field::Date && v.typeId() == QMetaType::QDate)
        return Dates::shortForm(v.toDate());
    return v.toString();
}

void RecordView::setText(Field field, const QString &text)
{
    // Edits to the ID, in a read-only view, or with no current row are ignored without an error.
    if (field == Field::ID || m_readOnly || !hasCurrent())
        return;
    // Retyping the shown text makes no edit. An existing edit is always replaced, so it stays
    // until it is saved or discarded.
    if (text == this->text(field) && !m_edits[int(field)])
        return;
    m_edits[int(field)] = text;
    Q_EMIT edited();
}

void RecordView::discardEdit(Field field)
{
    // Emits no edited signal.
    m_edits[int(field)].reset();
}

bool RecordView::isEdited() const
{
    for (const auto &edit : m_edits) {
        if (edit)
            return true;
    }
    return false;
}

std::vector<RowSummary> RecordView::summaries(int first, int count) const
{
    std::vector<RowSummary> rows;
    if (!m_connection || first < 0 || first >= rowCount() || count <= 0)
        return rows;
    const int last = std::min(rowCount(), first + count);
    QHash<qint64, RowSummary> found;
    constexpr int kBatch = 200; // stays below the engine's limit of bound values
    for (int start = first; start < last; start += kBatch) {
        const int end = std::min(last, start + kBatch);
        QString marks = QStringLiteral("?");
        // Each batch binds at most 200 keys. For example, first 0 and count 450 give batches of
        // 200, 200 and 50.
        for (int i = start + 1; i < end; ++i)
            marks += QStringLiteral(",?");
        Query query(*m_connection, QStringLiteral("SELECT ID, 日付, タイトル, 検索キー１, 検索キー２ FROM 日記帳 WHERE ID IN (%1)").arg(marks));
        for (int i = start; i < end; ++i)
            query.bind(i - start + 1, QVariant(m_keys[i]));
        while (query.next()) {
            RowSummary row{query.integer(0), storedDate(query.value(1)), query.text(2), query.text(3), query.text(4)};
            found.insert(row.id, row);
        }
    }
    rows.reserve(last - first);
    for (int i = first; i < last; ++i)
        rows.push_back(found.value(m_keys[i], RowSummary{m_keys[i], {}, {}, {}, {}}));
    return rows;
}
