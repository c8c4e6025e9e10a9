// A text index damaged in any way (its pages, its structure record, its term
// index, its settings) never takes the program down: a search, a save and
// the engine's own check either work or fail with the store's error, and the
// index made again finds what a plain scan of the texts finds.
#include "fuzzcheck.h"
#include "searchrows.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/storeerror.h"
#include "store/textindex.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// A diary with enough entries for segments of several levels, kept whole as
// bytes; every input starts from a fresh copy of it.
struct Diary {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/SODATA.mdb");
    QByteArray pristine;
    QMap<qint64, QString> texts;
    Diary()
    {
        Schema::createDiary(path);
        auto writer = Connection::open(path, {}, {});
        for (int i = 0; i < 60; ++i) {
            const QString text = QStringLiteral("%1日目、公園で写真を撮った。%2").arg(i).arg(i % 4 ? "雨" : "晴れ、ＡＢＣ");
            Query(*writer, "INSERT INTO 日記帳 (日記) VALUES (?)").bind(1, text).run();
            texts.insert(writer->lastInsertId(), text);
        }
        writer.reset();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        pristine = file.readAll();
    }
    void restore()
    {
        QFile::remove(path + QStringLiteral("-journal"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(pristine);
    }
};

// The index's blobs a damage may fall on: table, column, row key.
struct Target {
    const char *select;
    const char *update;
};
const Target kTargets[] = {
    {"SELECT block FROM 日記帳_本文_data ORDER BY id LIMIT 1 OFFSET ?",
     "UPDATE 日記帳_本文_data SET block = ? WHERE id = (SELECT id FROM 日記帳_本文_data ORDER BY id LIMIT 1 OFFSET ?)"},
    {"SELECT term FROM 日記帳_本文_idx ORDER BY segid, term LIMIT 1 OFFSET ?",
     "UPDATE 日記帳_本文_idx SET term = ? WHERE (segid, term) = (SELECT segid, term FROM 日記帳_本文_idx ORDER BY segid, term LIMIT 1 OFFSET ?)"},
    {"SELECT pgno FROM 日記帳_本文_idx ORDER BY segid, term LIMIT 1 OFFSET ?",
     "UPDATE 日記帳_本文_idx SET pgno = ? WHERE (segid, term) = (SELECT segid, term FROM 日記帳_本文_idx ORDER BY segid, term LIMIT 1 OFFSET ?)"},
    {"SELECT v FROM 日記帳_本文_config ORDER BY k LIMIT 1 OFFSET ?",
     "UPDATE 日記帳_本文_config SET v = ? WHERE k = (SELECT k FROM 日記帳_本文_config ORDER BY k LIMIT 1 OFFSET ?)"},
};

// Input: which blob, how much of it is kept, then pairs of (position, bits)
// flipped in it.
void damage(Connection &connection, const uint8_t *data, size_t size)
{
    const Target &target = kTargets[data[0] % std::size(kTargets)];
    const int row = data[0] / std::size(kTargets) % 8;
    Query select(connection, target.select);
    select.bind(1, QVariant(qint64(row)));
    if (!select.next())
        return;
    QByteArray blob = select.value(0).toByteArray();
    if (size > 1 && data[1] < blob.size())
        blob.truncate(data[1] % 4 == 0 ? data[1] : blob.size());
    for (size_t i = 2; i + 1 < size && !blob.isEmpty(); i += 2)
        blob[data[i] % blob.size()] = char(blob[data[i] % blob.size()] ^ data[i + 1]);
    Query update(connection, target.update);
    update.bind(1, blob).bind(2, QVariant(qint64(row)));
    // Bound as bytes: the blob goes in as the engine's text of the same bytes,
    // which the index reads as it reads a blob.
    update.run();
}

template <typename Step>
void tolerate(Step step)
{
    try {
        step();
    } catch (const StoreError &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Diary diary;
    if (size == 0)
        return 0;
    diary.restore();
    tolerate([&] { damage(*Connection::open(diary.path, {}, {}), data, size); });

    SearchTerms terms;
    terms.text = QStringLiteral("写真");
    tolerate([&] { searchRows(diary.path, terms); });
    terms.text = QStringLiteral("晴れ");
    tolerate([&] { searchRows(diary.path, terms); });
    tolerate([&] {
        auto connection = Connection::open(diary.path, {}, {});
        Query(*connection, "UPDATE 日記帳 SET 日記 = 日記 || '追記' WHERE ID = 1").run();
        connection->exec("INSERT INTO 日記帳_本文 (日記帳_本文) VALUES ('integrity-check')");
    });

    // Made again, the index finds what a scan finds.
    FUZZ_REQUIRE(TextIndex::rebuild(diary.path, {}));
    QList<qint64> expected;
    for (auto it = diary.texts.cbegin(); it != diary.texts.cend(); ++it)
        if (it.value().contains(QStringLiteral("晴れ")))
            expected << it.key();
    QList<qint64> found;
    for (const RowSummary &row : searchRows(diary.path, terms))
        found << row.id;
    FUZZ_REQUIRE(found == expected);
    return 0;
}
