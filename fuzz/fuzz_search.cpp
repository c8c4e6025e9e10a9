// Searching with any text never changes the diary and always finds the entry
// whose field equals that text.
#include "fuzzcheck.h"
#include "searchrows.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>

namespace {
// One diary of 20 rows, kept for the whole run, with a single writer connection that inserts and
// deletes each input's row.
struct Diary {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/SODATA.mdb");
    std::unique_ptr<Connection> writer;
    Diary()
    {
        Schema::createDiary(path);
        writer = Connection::open(path, {}, {});
        // Skipping disk syncs speeds each insert; the diary lives in a temporary directory and
        // nothing needs to survive a crash.
        writer->exec("PRAGMA synchronous = OFF");
        for (int i = 0; i < 20; ++i)
            Query(*writer, "INSERT INTO 日記帳 (タイトル, 検索キー１, 検索キー２) VALUES ('a', 'b', 'c')").run();
    }
    qint64 count()
    {
        Query query(*writer, "SELECT count(*), total(length(タイトル)) FROM 日記帳");
        query.next();
        // Packs the row count and the total title length into one number, so one comparison
        // notices an added or removed row or a changed title; for example, 21 rows whose titles
        // total 50 characters give 21000113.
        return query.integer(0) * 1000003 + query.integer(1);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once per process; each input deletes its own row at the end, so the same 20 base rows
    // start every run.
    static Diary diary;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (text.isEmpty())
        return 0;
    // The input size picks the field; for example, size 7 gives 2 + 1 = 3, the first search key.
    const Field field = Field(2 + int(size % 3)); // title, key 1 or key 2
    // Only the column name is formatted into the SQL; the text is bound, so quotes or percent
    // signs in it stay data.
    Query(*diary.writer, QStringLiteral("INSERT INTO 日記帳 (%1) VALUES (?)").arg(fieldName(field))).bind(1, text).run();
    const qint64 id = diary.writer->lastInsertId();
    // Taken after the insert, so any later change can come only from the search.
    const qint64 before = diary.count();

    SearchTerms terms;
    (field == Field::Title ? terms.title : field == Field::Key1 ? terms.key1 : terms.key2) = text;
    bool found = false;
    // searchRows opens its own read-only view of the file while the writer connection stays open.
    for (const RowSummary &row : searchRows(diary.path, terms)) {
        found = found || row.id == id;
        const QString value = field == Field::Title ? row.title : field == Field::Key1 ? row.key1 : row.key2;
        FUZZ_REQUIRE(value == text); // finds exactly the entries that have it
    }
    FUZZ_REQUIRE(found);
    FUZZ_REQUIRE(diary.count() == before);
    // Removing the row returns the diary to its base rows for the next input.
    Query(*diary.writer, "DELETE FROM 日記帳 WHERE ID = ?").bind(1, QVariant(id)).run();
    return 0;
}
