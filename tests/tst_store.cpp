/*
 * Tests the diary store against real diary files made in a temporary program folder by
 * TestProgram. They cover opening and its failures, moving and editing through record views,
 * search and the text index, lock rules, password changes and backups. The helpers in the unnamed
 * namespaces give reference answers: plain scans of every entry's normalised text, and the IDs a
 * view lists. Each test makes its own TestProgram, so tests share no diary. Views and connections
 * are released before steps that must not run beside them, such as a password change made by
 * another process.
 */
#include "testsupport.h"

#include "store/backup.h"
#include "store/connection.h"
#include "store/diaryformat.h"
#include "store/engine.h"
#include "store/jetimport.h"
#include "store/recordview.h"
#include "store/storeerror.h"
#include "store/textindex.h"

#include <QDir>
#include <sqlite3mc/sqlite3.h>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(StoreError::Kind)

namespace {
// Opens the diary only to learn how it fails, and returns the StoreError kind; a connection that
// does open is dropped at once.
StoreError::Kind openFailure(const QString &path, const QString &password, OpenMode mode = {})
{
    try {
        Connection::open(path, Password(password), mode);
    } catch (const StoreError &e) {
        return e.kind();
    }
    // No test expects Sql, so an open that succeeds always fails the comparison that follows.
    return StoreError::Kind::Sql; // "did not fail"
}

// Returns the first 16 bytes of the file, where an unencrypted SQLite database starts with the
// text "SQLite format 3".
QByteArray header(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.read(16);
}

// Lists the IDs of every row of the view in its order, by asking for summaries from row 0 over the
// whole row count.
QList<qint64> idsOf(RecordView &view)
{
    QList<qint64> ids;
    for (const RowSummary &row : view.summaries(0, view.rowCount()))
        ids << row.id;
    return ids;
}

const QString kOldPassword = QStringLiteral("秘密の日記 2012"); // of tests/data/diary-encrypted-2.01.mdb

// Puts in the program's place a diary of the given origin: made by this
// build, plain or encrypted; encrypted by version 2.01, or its backup copy;
// converted from an old Windows diary with its password.
void placeDiary(TestProgram &program, const QString &origin, const QString &password)
{
    const QString path = program.diaryPath();
    // SONIKKI_SOURCE_DIR is pasted in front of the literal, so the fixtures are read from the
    // source tree, not from the build folder.
    const QString data = QStringLiteral(SONIKKI_SOURCE_DIR "/tests/data/");
    const QString backupDir = program.dir() + QStringLiteral("/Back Up");
    QDir().mkpath(backupDir);
    // A diary of this build is filled through the program itself, then encrypted from no password
    // when one is given; the branches below copy fixtures instead.
    if (origin == "plain" || origin == "encrypted") {
        program.addEntries({{"2026-12-13", "日曜日", "散歩", "", "公園で写真を撮った 😀 𠮷野家"},
                            {"2026-12-14", "", "", "", "写真の整理"},
                            {"2026-12-15", "", "", "", "何もない日"}});
        if (!password.isEmpty())
            program.setPassword("", password);
        return;
    }
    // QFile::copy does not overwrite an existing file, so the diary the program made is removed
    // first.
    QFile::remove(path);
    if (origin == "jet") {
        QVERIFY(QFile::copy(data + "jet/diary-jet4-pwd.mdb", path));
        // The owner gets read and write permission so that later saves and password changes can
        // write to the copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(JetImport::convert(QStringLiteral(SONIKKI_JET_READER), path, Password(password), backupDir));
        // The text index follows at start-up, as for every diary without one.
        QVERIFY(TextIndex::build(*Connection::open(path, Password(password), {})));
        return;
    }
    QVERIFY(QFile::copy(data + "diary-encrypted-2.01.mdb", path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (origin == "2.01 backup") {
        // The backup is made in the Back Up folder, and the diary is then replaced by that copy,
        // so the rest of the test runs on what a backup holds.
        DiaryBackup::copy(path, backupDir, Password(password));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(backupDir + "/SODATA.mdb", path));
    }
    // Its text index, of the earlier kind, is made anew at start-up.
    auto connection = Connection::open(path, Password(password), {});
    // A 2.01 fixture must arrive with an index the store does not trust; otherwise the build below
    // would not be tested.
    QVERIFY(!TextIndex::trusted(*connection));
    QVERIFY(TextIndex::build(*connection));
}

// The entries whose text holds the query, by a plain scan of all of them.
QList<qint64> scanFor(RecordView &view, const QString &query)
{
    // Walks the view from first row to eof with its cursor, so the view is left past the last row.
    QList<qint64> found;
    for (view.moveFirst(); !view.eof(); view.moveNext())
        if (TextIndex::normalise(view.text(Field::Text)).contains(TextIndex::normalise(query)))
            found << view.currentId();
    return found;
}

// Searches the text field only, ordered by ID so that the result lines up with scanFor's order.
QList<qint64> searchFor(TestProgram &program, const QString &query, const QString &password)
{
    SearchTerms terms;
    terms.text = query;
    auto view = program.view(RecordSource::search(terms).orderedBy(Field::ID), password, true);
    return idsOf(*view);
}
} // namespace

// Each private slot is one QtTest test; a slot with the _data suffix supplies the rows of the slot
// of the same name.
class StoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passwordBuffers();
    void longTextNormalisedAsAWhole();
    void openFailures();
    void recordViewOperations_data();
    void recordViewOperations();
    void deleteAndNumbering();
    void badDateStoresNothing();
    void textsRoundTrip();
    void searchesBindTheirValues_data();
    void searchesBindTheirValues();
    void sortsAndLists();
    void textSearchFindsWhatAScanFinds_data();
    void textSearchFindsWhatAScanFinds();
    void hitsInTheTextAsWritten_data();
    void hitsInTheTextAsWritten();
    void textIndexFollowsEveryWrite();
    void savesAreSyncedWithTheirFolder();
    void passwordChangeThroughALink();
    void diaryWithoutTextIndexGetsOne();
    void sameDayInEveryYear();
    void listOfManyValues();
    void lockRuleWithinProcess();
    void lockRuleAcrossProcesses();
    void everyOriginOfADiary_data();
    void everyOriginOfADiary();
    void encryptedDiaryOpensWithItsPasswordInStockTools();
    void keyDerivedOncePerPassword();
    void passwordChanges();
    void viewsOfOneProcessShareWhatTheyRead();
    void backupKeepsEarlierCopyOnFailure();
    void backupOfACrashedDiaryIsWholeAlone();
};

// A password's copies are buffers of their own (each wiped alone); one taken
// from a text keeps that text's buffer, so no unwiped copy is left behind.
void StoreTest::passwordBuffers()
{
    const Password first(QStringLiteral("秘密の言葉"));
    // Copying must give a second buffer, checked by comparing the addresses of the characters.
    const Password copy = first;
    QVERIFY(copy == first);
    QVERIFY(copy.characters().constData() != first.characters().constData());
    QString typed = QStringLiteral("打った言葉").repeated(2);
    const QChar *buffer = typed.constData();
    // The QString is moved in, so its buffer pointer, saved above, is expected to become the
    // password's own.
    Password taken = Password::taking(std::move(typed));
    QCOMPARE(taken.characters().constData(), buffer);
    QVERIFY(taken != first);
    // After clear the password must report empty.
    taken.clear();
    QVERIFY(taken.isEmpty());
}

// A long text is normalised in pieces (for its time): the pieces are cut
// where no character joins what precedes it, so the result is the whole's.
// Every cut falls beside half-width voiced marks, combining accents, jamo and
// surrogate pairs somewhere in this text.
void StoreTest::longTextNormalisedAsAWhole()
{
    const QString pattern = QString::fromUtf8("ｶﾞｷﾟe\u0301\u0323Ａ\u1100\u1161\u11a8漢ひ😀ﬁ\u0627\u0653ẞ");
    QString text;
    // Each pass appends the pattern, then shift % 23 half-width katakana, then the first shift %
    // pattern.size() UTF-16 units of the pattern; for shift 1 that is the pattern, one ｱ and its
    // first unit. The shifting lengths move every later piece boundary, and since left() counts
    // UTF-16 units some tails end inside the emoji's surrogate pair.
    for (int shift = 0; text.size() < 60000; ++shift)
        text += pattern + QString(shift % 23, QChar(u'ｱ')) + pattern.left(shift % pattern.size());
    // The reference is NFKC followed by case folding of the whole text in one call.
    QCOMPARE(TextIndex::compatibilityFolded(text), text.normalized(QString::NormalizationForm_KC).toCaseFolded());
}

void StoreTest::openFailures()
{
    TestProgram program;
    const QString dir = program.dir();
    // A path with no file is Missing, while a wrong password on the program's unencrypted diary is
    // WrongPassword.
    QCOMPARE(openFailure(dir + "/nothing.mdb", ""), StoreError::Kind::Missing);
    QCOMPARE(openFailure(program.diaryPath(), "guess"), StoreError::Kind::WrongPassword);

    // A folder and an empty file are both reported as Damaged.
    QDir(dir).mkdir("folder.mdb");
    QCOMPARE(openFailure(dir + "/folder.mdb", ""), StoreError::Kind::Damaged);
    QFile empty(dir + "/empty.mdb");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(openFailure(dir + "/empty.mdb", ""), StoreError::Kind::Damaged);
    QFile other(dir + "/other.mdb");
    QVERIFY(other.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter cannot be told from an encrypted file, so the store reports a wrong
    // password, not damage.
    other.write(QByteArray(4096, 'x'));
    other.close();
    QCOMPARE(openFailure(dir + "/other.mdb", ""), StoreError::Kind::WrongPassword);

    program.setPassword("", "pass word;1");
    // Neither no password nor the part before the semicolon opens the diary, so the whole typed
    // password is used, with its blank and semicolon.
    QCOMPARE(openFailure(program.diaryPath(), ""), StoreError::Kind::WrongPassword);
    QCOMPARE(openFailure(program.diaryPath(), "pass word"), StoreError::Kind::WrongPassword);
    // An exception escaping checkItOpens fails the test.
    Engine::checkItOpens(program.diaryPath(), Password("pass word;1"));
}

void StoreTest::recordViewOperations_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QString();
    QTest::newRow("encrypted") << QStringLiteral("ひみつ");
}

void StoreTest::recordViewOperations()
{
    QFETCH(QString, password);
    TestProgram program;
    // The encrypted row sets its password before adding entries, and every later view is opened
    // with it.
    if (!password.isEmpty())
        program.setPassword("", password);
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "first"},
                                         {"2026-01-02", "二", "", "", "second"},
                                         {"2026-01-03", "三", "", "", "third"}}, password);
    auto view = program.view(RecordSource::allEntries(), password);
    QCOMPARE(view->rowCount(), 3);
    // A new view stands on the first row.
    QCOMPARE(view->currentId(), ids[0]);
    // Date gives a QDate through value() and the text 2026/01/01 through text().
    QCOMPARE(view->value(Field::Date).toDate(), QDate(2026, 1, 1));
    QCOMPARE(view->text(Field::Date), QString("2026/01/01"));

    // Moving before the first row leaves bof set with no current row, where text() is empty; one
    // more step back throws.
    view->movePrevious();
    QVERIFY(view->bof());
    QVERIFY(!view->hasCurrent());
    QCOMPARE(view->text(Field::Title), QString());
    QVERIFY_THROWS_EXCEPTION(StoreError, view->movePrevious());
    view->moveLast();
    QCOMPARE(view->text(Field::Text), QString("third"));
    view->moveNext();
    QVERIFY(view->eof());
    view->moveFirst();

    // Leaving an edited row writes it; UpdateControls drops unsaved edits.
    view->setText(Field::Title, "一日目");
    view->moveNext();
    view->setText(Field::Text, "not kept");
    view->updateControls();
    QCOMPARE(view->text(Field::Text), QString("second"));
    view->setText(Field::Key1, "鍵");
    view->updateRecord();

    // A second view reads the rows again, so only what was written shows.
    auto again = program.view(RecordSource::allEntries(), password);
    QCOMPARE(again->text(Field::Title), QString("一日目"));
    again->moveNext();
    QCOMPARE(again->text(Field::Key1), QString("鍵"));
    QCOMPARE(again->text(Field::Text), QString("second"));
}

void StoreTest::deleteAndNumbering()
{
    TestProgram program;
    auto view = program.view(RecordSource::allEntries());
    // A new diary has no entries, so moveLast throws.
    QVERIFY(!view->hasCurrent());
    QVERIFY_THROWS_EXCEPTION(StoreError, view->moveLast());

    // addNew gives the row its number at once, and numbers grow: the second is greater than the
    // first.
    view->addNew();
    const qint64 first = view->currentId();
    QVERIFY(first > 0);
    view->addNew();
    const qint64 second = view->currentId();
    QVERIFY(second > first);

    // Deleting the last row leaves no current row; the next move reaches eof, and moveLast goes
    // back to the first entry.
    view->deleteCurrent();
    QVERIFY(!view->hasCurrent());
    QCOMPARE(view->text(Field::ID), QString());
    view->moveNext();
    QVERIFY(view->eof());
    view->moveLast();
    QCOMPARE(view->currentId(), first);

    view->addNew();
    QVERIFY(view->currentId() > second); // a deleted number is never given out again
    // The first and the third entry remain.
    QCOMPARE(idsOf(*view).size(), 2);
}

void StoreTest::badDateStoresNothing()
{
    TestProgram program;
    program.addEntries({{"2026-05-05", "題", "", "", "本文"}});
    auto view = program.view(RecordSource::allEntries());
    // The text is not a date, so the save must throw a Conversion error and write nothing, the
    // text edit included.
    view->setText(Field::Date, "あした");
    view->setText(Field::Text, "新しい本文");
    try {
        view->updateRecord();
        QFAIL("a date that does not convert was stored");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::Conversion);
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, view->moveNext()); // cannot leave the row either
    QCOMPARE(view->text(Field::Text), QString("新しい本文")); // the edit is still there

    // A fresh view still reads the stored date and text.
    auto fresh = program.view(RecordSource::allEntries());
    QCOMPARE(fresh->value(Field::Date).toDate(), QDate(2026, 5, 5));
    QCOMPARE(fresh->text(Field::Text), QString("本文"));

    // A date in full-width digits with year, month and day marks converts, and the text edit kept
    // from before is saved with it.
    view->setText(Field::Date, "２０２６年６月７日");
    view->updateRecord();
    QCOMPARE(view->value(Field::Date).toDate(), QDate(2026, 6, 7));
    QCOMPARE(view->text(Field::Text), QString("新しい本文"));
}

void StoreTest::textsRoundTrip()
{
    TestProgram program;
    // Every plane, control characters, line ends of each kind; and ten megabytes.
    const QString unusual = QChar(0xFEFF) + QString::fromUtf8("😀 𠮷野家 \t tab\r\nCRLF\nLF \u0000nul \U0001D11E \U0002A6D6 "
                                              "\U00030000 \U000E0001 \U000F0000 \U0010FFFD end");
    // Two characters repeated 1,750,000 times give 3,500,000 characters, 10.5 MB as UTF-8.
    const QString large = QString(QStringLiteral("日記")).repeated(1750000);
    auto view = program.view(RecordSource::allEntries());
    view->addNew();
    view->setText(Field::Title, unusual);
    view->setText(Field::Key1, unusual);
    view->setText(Field::Text, large);
    view->updateRecord();
    // The second new row keeps every field empty.
    view->addNew(); // an entry with every field empty

    auto again = program.view(RecordSource::allEntries());
    QCOMPARE(again->text(Field::Title), unusual);
    QCOMPARE(again->text(Field::Key1), unusual);
    QVERIFY(again->text(Field::Text) == large);
    again->moveNext();
    for (Field f : {Field::Date, Field::Title, Field::Key1, Field::Key2, Field::Text})
        QCOMPARE(again->text(f), QString());
    // The unusual text is searched for as title and first key, and exactly one entry matches; the
    // empty second key restricts nothing.
    auto found = program.view(RecordSource::search({unusual, unusual, {}}), {}, true);
    QCOMPARE(found->rowCount(), 1);
}

void StoreTest::searchesBindTheirValues_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    // Each number indexes the entries added in searchesBindTheirValues, and the expected IDs
    // follow that order.
    QTest::addColumn<QList<int>>("found"); // positions in the fixture
    QTest::newRow("title") << "旅行" << "" << "" << QList<int>{0, 1};
    QTest::newRow("key 2 only") << "" << "" << "海" << QList<int>{0, 3};
    // The title matches entries 0 and 1, the second key matches 0 and 3, and only entry 0 has
    // both.
    QTest::newRow("title and key 2") << "旅行" << "" << "海" << QList<int>{0};
    QTest::newRow("all three") << "旅行" << "夏" << "山" << QList<int>{1};
    QTest::newRow("quote") << "it's" << "" << "" << QList<int>{2};
    // The fragment finds nothing, so it is compared as a value and not read as SQL.
    QTest::newRow("sql fragment") << "x' OR '1'='1" << "" << "" << QList<int>{};
    // Only entry 4 is found, so % is matched as a character and not as a wildcard that would match
    // every title.
    QTest::newRow("like wildcards") << "%" << "" << "" << QList<int>{4};
}

void StoreTest::searchesBindTheirValues()
{
    QFETCH(QString, title);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(QList<int>, found);
    TestProgram program;
    const auto ids = program.addEntries({{"", "旅行", "夏", "海", ""},
                                         {"", "旅行", "夏", "山", ""},
                                         {"", "it's", "", "", ""},
                                         {"", "仕事", "", "海", ""},
                                         {"", "%", "", "", ""}});
    // Ordered by ID, the view lists in the order the entries were added.
    auto view = program.view(RecordSource::search({title, key1, key2}).orderedBy(Field::ID), {}, true);
    QList<qint64> expected;
    for (int i : found)
        expected << ids[i];
    QCOMPARE(idsOf(*view), expected);
}

namespace {
// Fixture texts for the text-search tests; the atLeast counts in
// textSearchFindsWhatAScanFinds_data depend on which entries hold each query.
const QStringList kTexts = {
    "今日は写真を撮った。\n夕方、仕事納め。",
    "写真展へ行く",
    "ＡＢＣの会議とabcの資料、ｶﾀｶﾅとカタカナ",
    "ひらがなのかたかな",
    "改行の\r\nまたぎ",
    "引用符 \"x\" と 'y'、100% の _下線_ と * と -除外 OR あるいは",
    "😀絵文字𠮷野家",
    "写",
    "",
    QChar(0xFEFF) + QString("始めの BOM と") + QChar(0xFEFF) + "途中の", // a literal would lose the first one
    "新幹線で京都へ",
    "京都の寺",
    "10時～12時、気温－5度、∥と―、￠￡￢", // as the old Windows diaries hold them
};

// The entries whose normalised text holds every one of the words, by a plain
// scan of all of them.
QList<qint64> scan(const QList<qint64> &ids, const QStringList &texts, const QStringList &words)
{
    QList<qint64> found;
    // A query with no words finds nothing, which is why the loop stops at once when words is
    // empty.
    for (int i = 0; i < texts.size() && !words.isEmpty(); ++i) {
        const QString text = TextIndex::normalise(texts[i]);
        // An entry matches only when every normalised word is found in its normalised text, in any
        // order.
        if (std::all_of(words.cbegin(), words.cend(), [&](const QString &word) { return text.contains(TextIndex::normalise(word)); }))
            found << ids[i];
    }
    return found;
}

// Searches the text field only, ordered by ID, as the scan's IDs are.
QList<qint64> searchText(TestProgram &program, const QString &query)
{
    SearchTerms terms;
    terms.text = query;
    auto view = program.view(RecordSource::search(terms).orderedBy(Field::ID), {}, true);
    return idsOf(*view);
}
} // namespace

void StoreTest::textSearchFindsWhatAScanFinds_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("words"); // what the query asks every entry found to hold
    QTest::addColumn<int>("atLeast");       // the scan's count, so that no row is vacuous
    // A row whose query is one word expects that word whole, so the query and the scan see the
    // same text.
    const auto row = [](const char *name, const QString &query, int atLeast) {
        QTest::newRow(name) << query << QStringList{query} << atLeast;
    };
    // The character is found in entries 0, 1 and 7, so the scan must report at least 3.
    row("one character", "写", 3);
    row("one character, last of a text", "屋", 0);
    row("the last character alone", "ぎ", 1);
    row("two characters", "写真", 2);
    row("long", "今日は写真を撮った。", 1);
    row("across a line break", "撮った。\n夕方", 1);
    row("long, differs at the end", "今日は写真を撮った。\n夕方、仕事納めだ", 0);
    row("across CR LF", "の\r\nま", 1);
    row("Latin, other case", "AbC", 1);
    row("full-width for half-width", "ａｂｃの", 1);
    row("half-width katakana", "カタカナ", 1);
    row("hiragana is not katakana", "かたかな", 1);
    row("single quote", "'y'", 1);
    row("star", "*", 1);
    row("outside the BMP", "𠮷野", 1);
    row("emoji alone", "😀", 1);
    row("nowhere", "存在しない", 0);
    row("U+FEFF first in the query", QChar(0xFEFF) + QString("途中"), 1);
    row("U+FEFF first in the text", QChar(0xFEFF) + QString("始め"), 1);
    row("U+FEFF alone", QString(QChar(0xFEFF)), 1);
    row("〜 finds ～", "10時〜12時", 1);
    row("− finds －", "−5度", 1);
    row("‖ finds ∥", "‖と", 1);
    row("— finds ―", "と—", 1);
    row("¢£¬ find their full-width forms", "¢£¬", 1);
    // The query is split at blanks, ASCII or full-width, and every word must be found, in either
    // order.
    QTest::newRow("words in any order") << "京都 新幹線" << QStringList{"京都", "新幹線"} << 1;
    QTest::newRow("words apart by a full-width blank") << "新幹線　京都" << QStringList{"京都", "新幹線"} << 1;
    QTest::newRow("one word of two nowhere") << "京都 存在しない" << QStringList{"京都", "存在しない"} << 0;
    // Quotes keep a phrase, blanks included, as one word; straight and typographic quotes both
    // count.
    QTest::newRow("quoted, blanks kept") << "\"% の\"" << QStringList{"% の"} << 1;
    QTest::newRow("quoted, as typed in Japanese") << "“OR あ”" << QStringList{"OR あ"} << 1;
    QTest::newRow("quoted and not") << "\"の _\" 100%" << QStringList{"の _", "100%"} << 1;
    // A quote that is never closed runs to the end of the query.
    QTest::newRow("quote left open") << "写真 \"を撮った。\n夕" << QStringList{"写真", "を撮った。\n夕"} << 1;
    QTest::newRow("a quote in a word") << "\"x\"" << QStringList{"x"} << 1;
    // A leading minus and OR are searched for as text; OR becomes the word or, since matching
    // folds case.
    QTest::newRow("query syntax as text") << "-除外 OR" << QStringList{"-除外", "or"} << 1;
    QTest::newRow("percent and underscore") << "% の _" << QStringList{"%", "の", "_"} << 1;
    // An ASCII and a full-width blank give no words, and nothing is found.
    QTest::newRow("blanks alone ask nothing") << " 　" << QStringList{} << 0;
    QTest::newRow("a quoted blank") << "\" \"" << QStringList{" "} << 1;
}

void StoreTest::textSearchFindsWhatAScanFinds()
{
    QFETCH(QString, query);
    QFETCH(QStringList, words);
    QFETCH(int, atLeast);
    TestProgram program;
    QList<TestProgram::Entry> entries;
    // Every row adds all the fixture texts to a fresh diary, in fixture order, so ids[i] belongs
    // to kTexts[i].
    for (const QString &text : kTexts)
        entries.append({"", "", "", "", text});
    const auto ids = program.addEntries(entries);
    const QList<qint64> expected = scan(ids, kTexts, words);
    // Checks the scan finds at least the row's count, so that an empty search cannot pass against
    // an empty scan by chance.
    QVERIFY(expected.size() >= atLeast);
    QCOMPARE(searchText(program, query), expected);
}

// Where the words of a query are in a text as the user reads it: the marks
// cover the characters typed, whatever form they take in the text.
void StoreTest::hitsInTheTextAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("marked");
    // Each hit is a start and length in the text as written: ＡＢＣの会議 with abc gives 0 and 3, so ＡＢＣ
    // is marked.
    QTest::newRow("each occurrence") << "写真と写真" << "写真" << QStringList{"写真", "写真"};
    QTest::newRow("in text order, of every word") << "京都から新幹線で京都へ" << "京都 新幹線"
                                                  << QStringList{"京都", "新幹線", "京都"};
    QTest::newRow("full-width text, half-width query") << "ＡＢＣの会議" << "abc" << QStringList{"ＡＢＣ"};
    // The five half-width characters, sound marks included, fold to three, and the mark covers all
    // five.
    QTest::newRow("half-width kana with its sound mark") << "ｶﾞｲﾄﾞ本" << "ガイド" << QStringList{"ｶﾞｲﾄﾞ"};
    // The emoji and the character beside it take two UTF-16 units each, so the hit starts at index
    // 7 with length 2.
    QTest::newRow("after characters outside the BMP") << "😀𠮷野家の写真" << "写真" << QStringList{"写真"};
    QTest::newRow("a look-alike") << "10時～12時" << "時〜" << QStringList{"時～"};
    // A query matching only part of a ligature marks the whole ligature, one character in the
    // text.
    QTest::newRow("a ligature marked whole") << "ﬁle" << "f" << QStringList{"ﬁ"};
    QTest::newRow("nowhere") << "写真" << "動画" << QStringList{};
}

void StoreTest::hitsInTheTextAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QStringList, marked);
    QStringList found;
    // Each hit is cut from the original text, so the comparison is with what the user sees.
    for (const auto &[start, length] : TextIndex::hits(text, TextIndex::words(query)))
        found << text.mid(start, length);
    QCOMPARE(found, marked);
}

// Saves, additions and deletions keep the index in step, in their own
// transaction; the index never holds a copy of the text.
void StoreTest::textIndexFollowsEveryWrite()
{
    TestProgram program;
    const auto ids = program.addEntries({{"", "", "", "", "古い本文"}, {"", "", "", "", "残る本文"}});
    auto view = program.view(RecordSource::allEntries());
    view->moveFirst();
    view->setText(Field::Text, "新しい本文");
    view->updateRecord();
    // After the save the old text is gone from the index and the new text is found.
    QCOMPARE(searchText(program, "古い"), QList<qint64>{});
    QCOMPARE(searchText(program, "新しい"), QList<qint64>{ids[0]});
    view->addNew();
    view->setText(Field::Text, "足した本文");
    view->updateRecord();
    // The added entry's ID is not known ahead, so it is taken from the search and checked to be
    // the only hit.
    const QList<qint64> added = searchText(program, "足した");
    QCOMPARE(added.size(), 1);
    view->moveFirst();
    view->deleteCurrent();
    // With the first entry deleted, only the untouched entry and the added one remain to be found.
    QCOMPARE(searchText(program, "本文"), (QList<qint64>{ids[1], added[0]}));

    // A password change carries the index over.
    view.reset();
    program.setPassword("", "合言葉");
    SearchTerms terms;
    terms.text = "足した";
    // The search runs on the encrypted diary and must still find the added entry by its indexed
    // text.
    auto encrypted = program.view(RecordSource::search(terms), "合言葉", true);
    QCOMPARE(idsOf(*encrypted), added);
}

// A diary made before the index (or by another tool) has none: building it
// indexes what the table holds now; stopping the build changes nothing.
// EXTRA: the engine syncs the folder after deleting the journal, so that a
// commit that returned is not rolled back by a power cut. (A power cut cannot
// be made here; the setting is what decides it.)
void StoreTest::savesAreSyncedWithTheirFolder()
{
    TestProgram program;
    // The setting is checked on the plain diary and again after the password is set.
    for (const QString &password : {QString(), QString("合言葉")}) {
        if (!password.isEmpty())
            program.setPassword("", password);
        auto connection = Connection::open(program.diaryPath(), Password(password), {});
        Query synchronous(*connection, "PRAGMA synchronous");
        QVERIFY(synchronous.next());
        // The value 3 is SQLite's EXTRA level of synchronous.
        QCOMPARE(synchronous.integer(0), 3);
    }
}

// A diary that is a link into another folder: the password change encrypts
// the file there, and the link stays a link.
void StoreTest::passwordChangeThroughALink()
{
    TestProgram program;
    QTemporaryDir synced;
    const QString target = synced.path() + "/SODATA.mdb";
    // The diary is moved into a temporary folder, and a symbolic link to it is left at the diary's
    // path.
    QVERIFY(QFile::rename(program.diaryPath(), target));
    QVERIFY(QFile::link(target, program.diaryPath()));
    const auto ids = program.addEntries({{"", "", "", "", "リンクの先"}});
    program.setPassword("", "合言葉");
    // After the change the diary's path must still be a symbolic link.
    QVERIFY(QFileInfo(program.diaryPath()).isSymLink());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.read(16).startsWith("SQLite format 3")); // encrypted where it lies
    // No .rekey file may be left beside the target after the change.
    QVERIFY(!QFile::exists(target + ".rekey"));
    auto view = program.view(RecordSource::allEntries(), "合言葉", true);
    QCOMPARE(idsOf(*view), ids);
}

void StoreTest::diaryWithoutTextIndexGetsOne()
{
    TestProgram program;
    // 200 entries with the same text, so a full build has that many rows to index.
    const QList<TestProgram::Entry> entries(200, TestProgram::Entry{"", "", "", "", "索引のない日記"});
    const auto ids = program.addEntries(entries);
    {
        // The connection is opened in the mode lockRuleWithinProcess shows others cannot share
        // while it is open, and closes at the end of the block.
        auto connection = Connection::open(program.diaryPath(), {}, {true, false});
        TextIndex::remove(*connection);
        QVERIFY(!TextIndex::exists(*connection));
        // The text is changed by SQL with no index present, so only a build from the table can
        // find the new text.
        Query(*connection, "UPDATE 日記帳 SET 日記 = '索引を後から作る' WHERE ID = ?").bind(1, ids[7]).run();
        int calls = 0;
        // The callback returns true on its first call (1 < 2) and false on its second (2 < 2), and
        // the build then reports false and leaves no index.
        QVERIFY(!TextIndex::build(*connection, [&](int) { return ++calls < 2; })); // stopped at the second call
        QCOMPARE(calls, 2);
        QVERIFY(!TextIndex::exists(*connection));
        QVERIFY(TextIndex::build(*connection));
        QVERIFY(TextIndex::exists(*connection));
    }
    QCOMPARE(searchText(program, "後から"), QList<qint64>{ids[7]});
    // Of 200 entries, the one whose text was changed no longer holds these words, which leaves
    // 199.
    QCOMPARE(searchText(program, "索引の").size(), 199);
}

void StoreTest::sortsAndLists()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-03-01", "b", "", "", ""},
                                         {"2025-12-31", "a", "", "", ""},
                                         {"", "b", "", "", ""},
                                         {"2026-03-01", "c", "", "", ""}});
    auto byDate = program.view(RecordSource::sortedBy(Field::Date), {}, true);
    // The entry with no date comes first, then 2025-12-31, then the two entries of 2026-03-01 in
    // ID order.
    QCOMPARE(idsOf(*byDate), (QList<qint64>{ids[2], ids[1], ids[0], ids[3]}));
    auto day = program.view(RecordSource::onDate(QDate(2026, 3, 1)), {}, true);
    QCOMPARE(idsOf(*day), (QList<qint64>{ids[0], ids[3]}));
    auto searchByTitle = program.view(RecordSource::search({"b", "", ""}).orderedBy(Field::Date), {}, true);
    // Of the two entries titled b, the one without a date sorts before the dated one.
    QCOMPARE(idsOf(*searchByTitle), (QList<qint64>{ids[2], ids[0]}));
    auto titles = program.view(RecordSource::distinctValues(Field::Title));
    // The list holds each title once and sorted, b once though two entries carry it.
    QCOMPARE(titles->listValues(), (QStringList{"a", "b", "c"}));
    auto keys = program.view(RecordSource::distinctValues(Field::Key1));
    // No entry has a first key, and the list is empty with no empty value.
    QVERIFY(keys->listValues().isEmpty());
}

// The same month and day in every year, leap days only where they are;
// nothing on an empty diary.
void StoreTest::sameDayInEveryYear()
{
    TestProgram program;
    // The empty diary is searched before any entry is added.
    QVERIFY(idsOf(*program.view(RecordSource::sameDayOfYear(QDate(2024, 2, 29)), {}, true)).isEmpty());
    const auto ids = program.addEntries({{"2020-02-29", "", "", "", ""}, {"2023-03-01", "", "", "", ""},
                                         {"2024-02-29", "", "", "", ""}, {"2024-03-01", "", "", "", ""},
                                         {"", "", "", "", ""}, {"2025-02-28", "", "", "", ""}});
    const auto sameDay = [&](const QDate &date) {
        return idsOf(*program.view(RecordSource::sameDayOfYear(date).orderedBy(Field::Date, Qt::DescendingOrder), {}, true));
    };
    // 29 February finds only the leap days of 2024 and 2020, newest first.
    QCOMPARE(sameDay(QDate(2024, 2, 29)), (QList<qint64>{ids[2], ids[0]}));
    // 1 March finds 2024 and 2023 but not the leap day before it.
    QCOMPARE(sameDay(QDate(2026, 3, 1)), (QList<qint64>{ids[3], ids[1]}));
    // 28 February does not take in 29 February.
    QCOMPARE(sameDay(QDate(2026, 2, 28)), (QList<qint64>{ids[5]}));
}

void StoreTest::listOfManyValues()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    QStringList expected;
    // The titles run 50 past RecordSource::listSeekLimit, each added twice; zero padding to five
    // digits makes text order the same as numeric order.
    for (int i = 0; i < RecordSource::listSeekLimit + 50; ++i) {
        const QString title = QString("題%1").arg(i, 5, 10, QChar('0'));
        entries.append({"", title, "", "", ""});
        entries.append({"", title, "", "", ""});
        expected << title;
    }
    program.addEntries(entries);
    auto titles = program.view(RecordSource::distinctValues(Field::Title));
    QCOMPARE(titles->listValues(), expected);
}

void StoreTest::lockRuleWithinProcess()
{
    TestProgram program;
    const QString path = program.diaryPath();
    {
        // Two default opens stand side by side, while a third open in mode {true, false} fails as
        // Locked.
        auto a = Connection::open(path, {}, {});
        auto b = Connection::open(path, {}, {});
        QCOMPARE(openFailure(path, "", {true, false}), StoreError::Kind::Locked);
    }
    // With the {true, false} open held, an open of either mode is Locked.
    auto exclusive = Connection::open(path, {}, {true, false});
    QCOMPARE(openFailure(path, "", {}), StoreError::Kind::Locked);
    QCOMPARE(openFailure(path, "", {true, false}), StoreError::Kind::Locked);
    exclusive.reset();
    // Once it is closed, the same mode opens again; the connection returned is dropped at once.
    Connection::open(path, {}, {true, false});
}

void StoreTest::lockRuleAcrossProcesses()
{
    TestProgram program;
    const QString path = program.diaryPath();
    // The lockholder helper is expected beside the test program.
    const QString helper = QCoreApplication::applicationDirPath() + "/lockholder";
    for (const char *mode : {"shared", "exclusive"}) {
        QProcess holder;
        holder.start(helper, {path, QString::fromLatin1(mode)});
        // The helper prints ready once it holds the diary; the test waits up to 10 seconds for it.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
        // Beside another process's open, an open in mode {true, false} is Locked in both loop
        // passes, while a default open fails only beside the exclusive holder.
        QCOMPARE(openFailure(path, "", {true, false}), StoreError::Kind::Locked);
        if (QByteArray(mode) == "exclusive")
            QCOMPARE(openFailure(path, "", {}), StoreError::Kind::Locked);
        else
            Connection::open(path, {}, {});
        // Closing the helper's standard input lets it end, and the test waits for it before the
        // next mode.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }
    // And the other way round: the second process sees this one's exclusive open.
    auto exclusive = Connection::open(path, {}, {true, false});
    QProcess holder;
    holder.start(helper, {path, "shared"});
    QVERIFY(holder.waitForFinished(10000));
    // The helper, started while this process holds the diary in mode {true, false}, must exit with
    // code 1.
    QCOMPARE(holder.exitCode(), 1);
}

void StoreTest::everyOriginOfADiary_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "plain" << QString() << "写真";
    QTest::newRow("encrypted") << "encrypted" << "今の鍵" << "写真";
    QTest::newRow("encrypted by 2.01") << "2.01" << kOldPassword << "写真";
    QTest::newRow("backup of one encrypted by 2.01") << "2.01 backup" << kOldPassword << "写真";
    QTest::newRow("converted from Jet with its password") << "jet" << "にっき2000" << "散歩";
}

// Every diary there is opens, finds, saves and changes its password on this
// build; a password change leaves it in the current form.
void StoreTest::everyOriginOfADiary()
{
    QFETCH(QString, origin);
    QFETCH(QString, password);
    QFETCH(QString, query);
    TestProgram program;
    placeDiary(program, origin, password);
    // QVERIFY in placeDiary returns only from that helper, so the test stops here if placing the
    // diary failed.
    if (QTest::currentTestFailed())
        return;
    const QString path = program.diaryPath();

    auto view = program.view(RecordSource::allEntries(), password);
    // The scan's IDs are the reference the index search must match, and the query must find
    // something.
    const QList<qint64> expected = scanFor(*view, query);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(searchFor(program, query, password), expected);

    view->moveLast();
    const qint64 last = view->currentId();
    // The appended words are searched for below to show that the save updated the index.
    view->setText(Field::Text, view->text(Field::Text) + "\r\n追記した言葉");
    view->updateRecord();
    QCOMPARE(searchFor(program, "追記した言葉", password), QList<qint64>{last});
    view.reset();

    program.setPassword(password, "次の鍵");
    // After the change the old password fails and the new key is not of the old kind.
    QCOMPARE(openFailure(path, password), StoreError::Kind::WrongPassword);
    QVERIFY(!Connection::open(path, Password("次の鍵"), {})->keyedTheOldWay());
    QCOMPARE(searchFor(program, query, "次の鍵"), expected);
    QCOMPARE(searchFor(program, "追記した言葉", "次の鍵"), QList<qint64>{last});
}

// A diary of version 2.01 is told apart from a current one, and a current one
// opens with the password, as SQLCipher 4 derives the key, and its page size:
// stock tools read it too.
void StoreTest::encryptedDiaryOpensWithItsPasswordInStockTools()
{
    TestProgram program;
    // A 2.01 diary opens keyed the old way; changing its password to the same text rewrites it in
    // the current form.
    placeDiary(program, "2.01", kOldPassword);
    QVERIFY(Connection::open(program.diaryPath(), Password(kOldPassword), {})->keyedTheOldWay());
    program.setPassword(kOldPassword, kOldPassword);
    QVERIFY(!Connection::open(program.diaryPath(), Password(kOldPassword), {})->keyedTheOldWay());

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(program.diaryPath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The stock SQLite3 Multiple Ciphers calls choose the SQLCipher cipher with legacy version 4
    // and a 1024-byte page, and each call returns the value set.
    QCOMPARE(sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("sqlcipher")), sqlite3mc_cipher_index("sqlcipher"));
    QCOMPARE(sqlite3mc_config_cipher(db, "sqlcipher", "legacy", 4), 4);
    QCOMPARE(sqlite3mc_config_cipher(db, "sqlcipher", "legacy_page_size", 1024), 1024); // PRAGMA cipher_page_size
    const QByteArray password = kOldPassword.toUtf8();
    // The key is the password's UTF-8 bytes.
    QCOMPARE(sqlite3_key(db, password.constData(), int(password.size())), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    // One known row is read back and compared with its text.
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT 日記 FROM 日記帳 WHERE ID = 2", -1, &statement, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
             QString("公園で写真を撮った 😀 𠮷野家"));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void StoreTest::keyDerivedOncePerPassword()
{
    TestProgram program;
    program.setPassword("", "鍵");
    // The cache is emptied and the derivation count read, so only derivations from here on are
    // counted.
    KeyCache::clear();
    const int before = KeyCache::derivations();
    std::vector<std::unique_ptr<RecordView>> views;
    for (Field f : {Field::Title, Field::Key1, Field::Key2})
        views.push_back(program.view(RecordSource::distinctValues(f), "鍵"));
    views.push_back(program.view(RecordSource::allEntries(), "鍵"));
    // Four views with one password pay one derivation.
    QCOMPARE(KeyCache::derivations() - before, 1);
    // A wrong password costs a full derivation of every keying every time.
    openFailure(program.diaryPath(), "wrong");
    openFailure(program.diaryPath(), "wrong");
    // Every wrong open derives once per keying in DiaryFormat::kKeyings and gains nothing from the
    // cache; with n keyings the count is 1 + 2n.
    QCOMPARE(KeyCache::derivations() - before, 1 + 2 * int(std::size(DiaryFormat::kKeyings)));

    // A diary of 2.01 pays the current keying's derivation once as well, not at every open.
    TestProgram old;
    placeDiary(old, "2.01", kOldPassword);
    KeyCache::clear();
    const int beforeOld = KeyCache::derivations();
    auto writable = Connection::open(old.diaryPath(), Password(kOldPassword), {});
    auto readOnly = Connection::open(old.diaryPath(), Password(kOldPassword), {false, true}); // a handle of its own
    // Two opens of the 2.01 diary, on two handles, pay 2 derivations in all.
    QCOMPARE(KeyCache::derivations() - beforeOld, 2);
}

void StoreTest::passwordChanges()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "t", "", "", "本文"}, {"", "", "", "", "消す"}});
    // The second entry is deleted first, so the numbering checked at the end must go past a number
    // no longer in the table.
    program.view(RecordSource::oneEntry(ids[1]))->deleteCurrent();

    program.setPassword("", "first pass");
    // After the first change the file no longer starts with the plain SQLite header, no .rekey
    // file is left, and no password fails.
    QVERIFY(!header(program.diaryPath()).startsWith("SQLite format 3"));
    QVERIFY(!QFile::exists(program.diaryPath() + ".rekey"));
    QCOMPARE(openFailure(program.diaryPath(), ""), StoreError::Kind::WrongPassword);

    try {
        program.setPassword("not it", "x");
        QFAIL("a wrong old password changed the password");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::WrongPassword);
    }
    // Passwords with a leading minus and quotes are used as typed; going back to no password
    // leaves a plain SQLite file.
    program.setPassword("first pass", "-second \"one\"");
    program.setPassword("-second \"one\"", "");
    QVERIFY(header(program.diaryPath()).startsWith("SQLite format 3"));
    // The rewritten file may not be readable by group or others.
    QVERIFY((QFile::permissions(program.diaryPath()) & (QFile::ReadGroup | QFile::ReadOther)) == 0);

    auto view = program.view(RecordSource::allEntries());
    QCOMPARE(view->rowCount(), 1);
    QCOMPARE(view->text(Field::Text), QString("本文"));
    view->addNew();
    // The new ID is above the deleted one after three password changes.
    QVERIFY(view->currentId() > ids[1]); // numbering goes on after every change
}

void StoreTest::viewsOfOneProcessShareWhatTheyRead()
{
    TestProgram program;
    program.setPassword("", "古い");
    program.addEntries({{"2026-01-01", "前", "", "", "本文"}}, "古い");

    // A list read before a write through another view of the process is read again.
    auto titles = program.view(RecordSource::distinctValues(Field::Title), "古い");
    auto reader = program.view(RecordSource::allEntries(), "古い");
    // The reader is set read-only, and addNew through it must throw.
    reader->setReadOnly(true);
    reader->refresh();
    auto writer = program.view(RecordSource::allEntries(), "古い");
    writer->setText(Field::Title, "後");
    writer->updateRecord();
    // After the writer saves, both the list and the reader must show the new title once refreshed.
    titles->refresh();
    reader->refresh();
    QCOMPARE(titles->listValues(), QStringList{"後"});
    QCOMPARE(reader->text(Field::Title), QString("後"));
    QVERIFY_THROWS_EXCEPTION(StoreError, reader->addNew());

    // With every view closed, another program changes the password: the old
    // one no longer opens the diary here, and the new one opens the new file.
    titles.reset();
    reader.reset();
    writer.reset();
    QProcess child;
    // The rekeychild helper changes the password from the old one to the new one; the test waits
    // up to 30 seconds and expects exit code 0.
    child.start(QCoreApplication::applicationDirPath() + "/rekeychild", {program.diaryPath(), "古い", "新しい", "0"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(openFailure(program.diaryPath(), "古い"), StoreError::Kind::WrongPassword);
    auto after = program.view(RecordSource::allEntries(), "新しい");
    QCOMPARE(after->text(Field::Title), QString("後"));
    after->setText(Field::Text, "書き足し");
    after->updateRecord();
    after.reset();
    // The cache is emptied so the last open derives the key again and reads what was written.
    KeyCache::clear();
    QCOMPARE(program.view(RecordSource::allEntries(), "新しい")->text(Field::Text), QString("書き足し"));
}

void StoreTest::backupKeepsEarlierCopyOnFailure()
{
    TestProgram program;
    const QString backupDir = program.dir() + "/Back Up";
    QVERIFY(QDir().mkdir(backupDir));
    program.addEntries({{"", "one", "", "", ""}});
    // The first backup lands as SODATA.mdb in the folder, not readable by group or others, and the
    // same size as the diary.
    DiaryBackup::copy(program.diaryPath(), backupDir, {});
    const QString copy = backupDir + "/SODATA.mdb";
    QVERIFY((QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther)) == 0);
    const QByteArray first = [&] { QFile f(copy); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QCOMPARE(first.size(), QFileInfo(program.diaryPath()).size());

    program.addEntries({{"", "two", "", "", ""}});
    // A folder at the copy's name plus .tmp blocks that path, so the second backup throws and must
    // leave the first copy byte for byte.
    QVERIFY(QDir().mkdir(copy + ".tmp")); // the copy cannot be written
    QVERIFY_THROWS_EXCEPTION(StoreError, DiaryBackup::copy(program.diaryPath(), backupDir, {}));
    QFile f(copy);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
}

// The journal a crash left travels with the copy, and is rolled back into it
// before the copy takes the earlier one's place: the backup is one file, and
// holds what was committed.
void StoreTest::backupOfACrashedDiaryIsWholeAlone()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 100; ++i)
        entries.append({"2026-01-01", "題", "", "", QString("本文%1").arg(i).repeated(300)});
    program.addEntries(entries);
    const QString backupDir = program.dir() + "/Back Up";
    QVERIFY(QDir().mkdir(backupDir));
    // leaveCrashJournal, from testsupport, must leave a journal that is not empty beside the
    // diary.
    leaveCrashJournal(program.diaryPath());
    QVERIFY(QFileInfo(program.diaryPath() + "-journal").size() > 0);

    DiaryBackup::copy(program.diaryPath(), backupDir, {});
    // The backup folder holds only SODATA.mdb, with no journal copied beside it.
    QCOMPARE(QDir(backupDir).entryList(QDir::Files), QStringList{"SODATA.mdb"});
    // Restored in place of the diary, with no journal beside it.
    QVERIFY(QFile::remove(program.diaryPath()) && QFile::remove(program.diaryPath() + "-journal"));
    QVERIFY(QFile::copy(backupDir + "/SODATA.mdb", program.diaryPath()));
    // The restored copy holds all 100 entries, and every row's text is read.
    auto restored = program.view(RecordSource::allEntries(), {}, true);
    QCOMPARE(restored->rowCount(), 100);
    for (restored->moveFirst(); !restored->eof(); restored->moveNext())
        QVERIFY(!restored->text(Field::Text).contains("書きかけ"));
}

// Runs the tests with a core application, which also gives applicationDirPath for finding the
// helper programs.
QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
