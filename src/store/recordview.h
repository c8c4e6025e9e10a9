#pragma once
#include "core/password.h"
#include "recordsource.h"

#include <QObject>
#include <QSet>
#include <QDate>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;

// The summary of one row, as the grid shows it (no diary text).
struct RowSummary {
    qint64 id = 0;
    QVariant date; // QDate, or null
    QString title;
    QString key1;
    QString key2;
};

// Edits of an entry not yet saved, kept inside the diary file (so encrypted
// with it) until they are saved or cancelled.
struct RecoveredEdits {
    qint64 id = 0; // the entry's number; it may have been deleted since
    QString date;  // as the date box showed it
    QString title;
    QString key1;
    QString key2;
    QString text;
    bool savedSince = false; // the entry was saved (by another copy) after the draft began
};

// A record view over the diary: it runs its record source, keeps the matching
// entry numbers (never the texts) and one current row, and lets bound controls
// edit that row. Every operation throws StoreError on failure.
class RecordView : public QObject
{
    Q_OBJECT
public:
    explicit RecordView(QObject *parent = nullptr);
    ~RecordView() override;

    // Settings, taken when the view next opens the database (on Refresh).
    void setDatabasePath(const QString &path);
    void setPassword(const Password &password);
    // The password is asked for each time the view opens the database and
    // forgotten then: the view keeps no copy of it.
    void setPasswordSource(std::function<Password()> password);
    void setRecordSource(const RecordSource &source);
    void setReadOnly(bool readOnly);
    void setExclusive(bool exclusive);
    const RecordSource &recordSource() const { return m_source; }

    // Opens the database now if it is not yet open (Refresh does this too).
    void open();
    void close(); // also forgets the rows: no row is current
    bool isOpen() const { return bool(m_connection); }
    Connection *connection() const { return m_connection.get(); }

    void refresh();
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void moveTo(int row);
    bool bof() const;
    bool eof() const;
    bool hasCurrent() const;
    int rowCount() const { return int(m_keys.size()); }
    int currentRow() const { return hasCurrent() ? m_position : -1; }

    void addNew();        // appends an empty row, which becomes current
    void deleteCurrent(); // afterwards no row is current until the next move
    void deleteEntry(qint64 id); // another row than the current one stays current
    // Writes the edited values into the current row. When the row was saved
    // elsewhere since it was read, the resolver is shown the other text and
    // says whether to write over it (true) or to show it instead, the edits
    // dropped (false); with none, StoreError(ChangedElsewhere) is thrown.
    void updateRecord();
    void setConflictResolver(std::function<bool(const QString &theirText)> resolver);

    // Keeps the current row's edits, as its controls show them, for recovery
    // after a kill or a save that failed; dropped when the row is saved,
    // cancelled (updateControls) or deleted through this view.
    void keepEditsForRecovery();
    std::vector<RecoveredEdits> recoveredEdits();
    // Drops this copy's draft of the entry and any of copies that are gone.
    void dropRecoveredEdits(qint64 id);
    // The current row's edits are taken as made over an older text (a draft
    // restored after a save elsewhere): the next write asks the resolver.
    void treatAsSavedElsewhere();
    void updateControls(); // drops the edits and shows the stored row again

    qint64 currentId() const; // field 0
    int rowOf(qint64 id) const; // -1 when the view does not hold it
    // The current row's value as the bound controls show it: the edited
    // value when there is one. Null with no current row. Dates are QDate.
    QVariant value(Field field) const;
    QString text(Field field) const; // as a text box shows it (dates in short form)
    void setText(Field field, const QString &text); // a bound control's edit
    void discardEdit(Field field);
    bool isEdited() const;

    // A list view's values; empty for a row view.
    const QStringList &listValues() const { return m_listValues; }
    // The days from first to last (inclusive) that have entries; none while
    // the view is closed.
    QSet<QDate> daysWithEntries(const QDate &first, const QDate &last) const;
    // The lowest-numbered entry of the day, in the diary or not in this view; 0 when none.
    qint64 firstEntryOn(const QDate &day) const;
    // Grid rows [first, first + count) of a row view.
    std::vector<RowSummary> summaries(int first, int count) const;

Q_SIGNALS:
    void currentChanged(); // a different row is current, or its values were reloaded
    void rowsReset();      // the record source was run again
    void written();        // an entry was added, changed or deleted through this view
    void edited();         // a bound control handed the view an edit
    void rowAppended(int row);
    void rowRemoved(int row);

private:
    void requireOpen() const;
    void requireWritable() const;
    void requireCurrent() const;
    void leaveRow();
    using Row = std::array<QVariant, 6>;
    struct Result {
        std::vector<qint64> keys;
        QStringList values;
        std::pair<qint64, qint64> version;
    };
    void setPosition(int position);
    Row loadRow(qint64 id) const; // as stored
    static Row shown(Row read);     // as controls show it: dates as QDate
    void reloadCurrent();
    void forgetKeptEdits(qint64 id);
    void removeFromDiary(qint64 id);
    bool resultStillValid() const;
    Result runSource() const;
    void wrote()
    {
        m_resultVersion.reset();
        Q_EMIT written();
    }

    QString m_path;
    std::function<Password()> m_password = [] { return Password(); };
    RecordSource m_source = RecordSource::table();
    bool m_readOnly = false;
    bool m_exclusive = false;
    std::unique_ptr<Connection> m_connection;

    // The last result and the engine's data version it was read at: running the
    // same source again while nothing changed gives the same rows.
    RecordSource m_resultSource = RecordSource::table();
    std::optional<std::pair<qint64, qint64>> m_resultVersion;
    std::vector<qint64> m_keys;
    QStringList m_listValues;
    int m_position = -1;      // -1 before the first row, rowCount() after the last
    bool m_removedHere = false; // the current row was deleted; m_position names its successor
    Row m_read;   // the current row as it was read
    Row m_stored; // shown()
    std::function<bool(const QString &)> m_conflictResolver;
    QSet<qint64> m_keptIds; // entries whose edits this view knows to be kept for recovery
    std::array<std::optional<QString>, 6> m_edits;
    bool m_readIsStale = false;
};
