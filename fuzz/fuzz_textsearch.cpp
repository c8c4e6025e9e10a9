// A text search finds exactly the entries whose normalised text contains every
// word of the query: what a plain substring scan finds, for any text and query
// (of a text, the part before a U+0000, see TextIndex::indexedPart).
#include "fuzzcheck.h"
#include "searchrows.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "store/schema.h"
#include "store/textindex.h"

#include <QDebug>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>

namespace {
struct Diary {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/SODATA.mdb");
    std::unique_ptr<Connection> writer;
    QMap<qint64, QString> texts;
    Diary()
    {
        Schema::createDiary(path);
        writer = Connection::open(path, {}, {});
        writer->exec("PRAGMA synchronous = OFF");
        for (const char *text : {"写真を撮った", "ＡＢＣとabc", "ｶﾀｶﾅ", "ひらがな\r\n改行", "\"引用\" % _ * -x OR y"})
            add(QString::fromUtf8(text));
    }
    qint64 add(const QString &text)
    {
        Query(*writer, "INSERT INTO 日記帳 (日記) VALUES (?)").bind(1, text).run();
        const qint64 id = writer->lastInsertId();
        texts.insert(id, text);
        return id;
    }
    void remove(qint64 id)
    {
        Query(*writer, "DELETE FROM 日記帳 WHERE ID = ?").bind(1, QVariant(id)).run();
        texts.remove(id);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Diary diary;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The text, then the query: a part of the text, or what follows a tab.
    const qsizetype tab = input.indexOf(QLatin1Char('\t'));
    const QString text = tab < 0 ? input : input.left(tab);
    // A part is cut at whole characters, as a user selects text.
    const QList<uint> characters = text.toUcs4();
    const QList<uint> part = characters.mid(size % 7, 1 + size % 5);
    const QString query = tab < 0 ? QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size())
                                  : input.mid(tab + 1);
    const qint64 id = diary.add(text);

    QList<qint64> expected;
    const QStringList words = TextIndex::words(query);
    for (auto it = diary.texts.cbegin(); it != diary.texts.cend(); ++it) {
        const QString normalised = TextIndex::normalise(TextIndex::indexedPart(it.value()));
        if (!words.isEmpty() && std::all_of(words.cbegin(), words.cend(), [&](const QString &word) { return normalised.contains(word); }))
            expected << it.key();
    }

    SearchTerms terms;
    terms.text = query;
    if (!terms.isEmpty()) {
        QList<qint64> found;
        for (const RowSummary &row : searchRows(diary.path, terms))
            found << row.id;
        if (found != expected)
            qWarning() << "query" << query << "text" << text << "found" << found << "expected" << expected
                       << words << TextIndex::match(query)
                       << TextIndex::normalise(text).toUtf8().toHex();
        FUZZ_REQUIRE(found == expected);
    }
    diary.remove(id);
    return 0;
}
