/*
 * Drives the diary store and its windows through failures a user can meet: processes killed while
 * writing, two writers working beside a shared reader, a backup copy killed partway, writes
 * refused as on a full disk, and diary or text-index files damaged on purpose. Helper programs
 * built next to this test (writerchild, lockholder, backupchild) do the work that gets killed.
 * Journal reads a writer's output and then checks that the diary holds exactly what was reported.
 * FileSizeLimit lowers this process's file-size limit for one scope. The window tests click the
 * program's own buttons and then inspect program.messages.
 */
#include "testsupport.h"

#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/backup.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "store/selection.h"
#include "store/storeerror.h"
#include "store/textindex.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/password/DB_PASWARD.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {
// What the writers reported: the text revision each entry must have, the
// entries they deleted, and the operations that may or may not have happened.
// The engine's own check of the text index against the table's texts.
bool textIndexAgrees(Connection &connection)
{
    // Inserting the text 'integrity-check' into the full-text table's own-named column runs the
    // SQLite FTS5 integrity check. If the index and the table's texts differ, the engine fails the
    // statement; that arrives here as StoreError and becomes false.
    try {
        connection.exec("INSERT INTO 日記帳_本文 (日記帳_本文) VALUES ('integrity-check')");
        return true;
    } catch (const StoreError &) {
        return false;
    }
}

// Rebuilds, from one writer's standard output, what the diary must now hold. Each operation opens
// with a "begin" line and counts only when a "done" line follows. An operation cut short by a new
// "begin", by a "busy" line or by the end of output goes to the uncertain fields, where either
// outcome is accepted.
struct Journal {
    // Maps an entry ID to the revision that its last completed add or save wrote; a completed
    // delete removes the ID from this map.
    QMap<qint64, int> revision;
    // IDs whose delete completed; check() fails if any of them is still in the table.
    QSet<qint64> deleted;
    QMap<qint64, int> uncertainSave; // entry -> revision that may have been written
    // Entries whose delete may or may not have happened; check() accepts them whether present or
    // gone.
    QSet<qint64> uncertainDelete;
    // Adds that never reached "done" have no known ID, so only their count bounds how many
    // unreported rows check() may find.
    int uncertainAdds = 0;
    // Number of operations that reached "done", reported in the test's summary.
    int completed = 0;

    // Word 0 of each line is the marker. In a "begin" line, word 1 is the kind and, for a save or
    // delete, word 2 is the entry ID and word 3 the revision. An "added <id>" line appends the new
    // ID to the pending add as word 4. The output's trailing newline yields an empty last line
    // whose only word matches no marker. Example: "begin save 12 3" followed by "done" sets
    // revision[12] = 3.
    void read(const QByteArray &output)
    {
        QStringList pending;
        for (const QByteArray &raw : output.split('\n')) {
            const QStringList words = QString::fromUtf8(raw).split(' ');
            // A new "begin" while an operation is still pending means the earlier one never
            // reported its end, so its outcome is unknown.
            if (words[0] == "begin") {
                if (!pending.isEmpty())
                    uncertain(pending);
                pending = words;
            } else if (words[0] == "added" && words.size() == 2) {
                pending << words[1];
            } else if (words[0] == "done" && !pending.isEmpty()) {
                apply(pending);
                pending.clear();
                ++completed;
            } else if (words[0] == "busy" && !pending.isEmpty()) {
                uncertain(pending);
                pending.clear();
            }
        }
        if (!pending.isEmpty())
            uncertain(pending); // cut off by the kill
    }
    // Any kind other than add or save is taken as a delete. An add takes its ID from word 4, which
    // comes from the "added" line, and its revision from word 3.
    void apply(const QStringList &op)
    {
        if (op[1] == "add")
            revision[op.value(4).toLongLong()] = op[3].toInt();
        else if (op[1] == "save")
            revision[op[2].toLongLong()] = op[3].toInt();
        else {
            revision.remove(op[2].toLongLong());
            deleted.insert(op[2].toLongLong());
        }
    }
    // An uncertain add has no known ID, so only its count is kept. An uncertain save keeps the
    // revision it may have written, one per entry, and the last one reported wins.
    void uncertain(const QStringList &op)
    {
        if (op[1] == "add")
            ++uncertainAdds;
        else if (op[1] == "save")
            uncertainSave[op[2].toLongLong()] = op[3].toInt();
        else
            uncertainDelete.insert(op[2].toLongLong());
    }

    // Empty when the diary holds exactly what was reported.
    QString check(const QString &path, const QString &password) const
    {
        // Reopens the diary the writer left, using the password the writer was given.
        auto connection = Connection::open(path, Password(password), {});
        // SQLite's integrity_check returns the single row "ok" when the file's structure is sound;
        // otherwise its first row names the first problem.
        Query integrity(*connection, "PRAGMA integrity_check");
        if (!integrity.next() || integrity.text(0) != "ok")
            return "integrity: " + integrity.text(0);
        if (!textIndexAgrees(*connection))
            return "the text index disagrees with the table";
        QMap<qint64, QString> rows;
        // Only the first 40 characters of each text are read, since the revision is taken from the
        // third space-separated word. For example, the text "本文 1 0" holds revision 0.
        Query all(*connection, "SELECT ID, ifnull(substr(日記, 1, 40), '') FROM 日記帳");
        while (all.next())
            rows.insert(all.integer(0), all.text(1));
        int unknown = 0;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const QStringList words = it.value().split(' ');
            // A text with fewer than three words gives an empty word, which parses as revision 0.
            const int stored = words.value(2).toInt();
            if (revision.contains(it.key())) {
                // A reported entry may hold its last completed revision or, if a later save was
                // cut off, the revision that save may have written; -1 stands for no uncertain
                // save. Example: revision[5] = 2 and uncertainSave[5] = 3 accept either 2 or 3 in
                // row 5.
                if (stored != revision[it.key()] && stored != uncertainSave.value(it.key(), -1))
                    return QString("entry %1 has revision %2, not %3").arg(it.key()).arg(stored).arg(revision[it.key()]);
            } else if (deleted.contains(it.key())) {
                return QString("deleted entry %1 is back").arg(it.key());
            } else if (!uncertainDelete.contains(it.key())) {
                ++unknown;
            }
        }
        // Example: two adds cut off by kills allow up to two unnamed rows; a third unnamed row
        // fails the check.
        if (unknown > uncertainAdds)
            return QString("%1 entries nobody reported").arg(unknown);
        // Every completed add or save must still have its row, unless a delete of that entry was
        // under way when the output ended.
        for (auto it = revision.cbegin(); it != revision.cend(); ++it)
            if (!rows.contains(it.key()) && !uncertainDelete.contains(it.key()))
                return QString("saved entry %1 is lost").arg(it.key());
        return {};
    }
};

// Helper programs are looked up in the test executable's own directory.
QString helper(const char *name)
{
    return QCoreApplication::applicationDirPath() + "/" + QString::fromLatin1(name);
}

int trialsFromEnvironment(int fallback)
{
    // qEnvironmentVariableIntValue returns 0 for an unset or unparsable variable. Those values,
    // and zero or negative ones, all fall back to the caller's count.
    const int asked = qEnvironmentVariableIntValue("SONIKKI_FAULT_TRIALS");
    return asked > 0 ? asked : fallback;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes beyond this size fail as on a full disk, for this process only.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit is passed through unchanged, so the
    // destructor can raise the soft limit back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going past RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with EFBIG instead, and the program sees an ordinary
        // write error.
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit read in the constructor, so later tests in the same process can write
    // freely again.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    struct rlimit m_saved = {};
};
} // namespace

class FaultTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void powerLossWhileWriting();
    void twoWritersAndTheReport();
    void backupSurvivesKill();
    void diskFullWhileSaving();
    void diskFullAtStart();
    void diskFullSaidInTheProgramsWords();
    void textIndexThatCannotBeBuiltIsSaid();
    void damagedDiaries_data();
    void damagedDiaries();
    void damagedTextIndex_data();
    void damagedTextIndex();
};

void FaultTest::powerLossWhileWriting()
{
    const int trials = trialsFromEnvironment(40);
    // The seed comes from the global generator, so every run differs. It is printed on failure and
    // in the summary, so a failure shows which seed produced it.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int survived = 0, operations = 0;
    for (int trial = 0; trial < trials; ++trial) {
        TestProgram program;
        // Odd trials first put a password on the diary, so kills are tried on diaries both with
        // and without one.
        const QString password = trial % 2 ? "電源" : "";
        if (!password.isEmpty())
            program.setPassword("", password);
        QProcess child;
        // The child gets the diary's path, the password and its own seed drawn from this test's
        // generator.
        child.start(helper("writerchild"), {program.diaryPath(), password, QString::number(random.generate())});
        QVERIFY(child.waitForStarted());
        // bounded(150) yields 0 to 149, so the kill comes 20 to 169 ms after start.
        QTest::qWait(20 + random.bounded(150));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        Journal journal;
        // The output is read only after the child has ended, so it stops wherever the kill cut it;
        // read() treats an unfinished operation as uncertain.
        journal.read(child.readAllStandardOutput());
        const QString problem = journal.check(program.diaryPath(), password);
        QVERIFY2(problem.isEmpty(), qPrintable(QString("seed %1, trial %2: %3").arg(seed).arg(trial).arg(problem)));
        operations += journal.completed;
        ++survived;
    }
    qInfo("power loss: seed %u, %d of %d kills survived, %d completed operations all kept", seed, survived, trials,
          operations);
}

void FaultTest::twoWritersAndTheReport()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "既存", "", "", "本文 1 0"}});
    QProcess first, second, reader;
    reader.start(helper("lockholder"), {program.diaryPath(), "shared"}); // open like the report program
    // The writers start only after the reader reports "ready", so the shared open is in place for
    // all their work.
    QVERIFY(reader.waitForReadyRead(10000));
    QCOMPARE(reader.readLine().trimmed(), QByteArray("ready"));
    // The seeds 1 and 2 are fixed, and both writers use the same diary with no password.
    first.start(helper("writerchild"), {program.diaryPath(), "", "1"});
    second.start(helper("writerchild"), {program.diaryPath(), "", "2"});
    // Both at work for a while: each must get its turn.
    QByteArray outA, outB;
    QElapsedTimer clock;
    clock.start();
    // Stops once each writer's output holds at least 20 "done" occurrences, or after 20 s. count()
    // counts occurrences of the substring anywhere in the output.
    while (clock.elapsed() < 20000 && (outA.count("done") < 20 || outB.count("done") < 20)) {
        QTest::qWait(100);
        outA += first.readAllStandardOutput();
        outB += second.readAllStandardOutput();
    }
    for (QProcess *p : {&first, &second}) {
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(10000));
    }
    // The reader's input is closed, and it must then exit with code 0 within 10 s.
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitCode(), 0);
    // The two writers work on numbers of their own; the checks hold for each.
    Journal a, b;
    // Output collected during the loop is joined with whatever remained after the kill, so no line
    // between the two reads is lost.
    a.read(outA + first.readAllStandardOutput());
    b.read(outB + second.readAllStandardOutput());
    // Each writer must have completed at least one operation, which is the weakest form of the
    // rule that each gets its turn.
    QVERIFY(a.completed > 0 && b.completed > 0);
    auto connection = Connection::open(program.diaryPath(), {}, {});
    Query integrity(*connection, "PRAGMA integrity_check");
    QVERIFY(integrity.next());
    QCOMPARE(integrity.text(0), QString("ok"));
    QVERIFY(textIndexAgrees(*connection));
    // Only presence is checked here, not revisions. An entry that one writer saved counts as
    // rightly gone if the other writer deleted it, whether for certain or possibly.
    for (const Journal *journal : {&a, &b})
        for (auto it = journal->revision.cbegin(); it != journal->revision.cend(); ++it) {
            Query row(*connection, "SELECT count(*) FROM 日記帳 WHERE ID = ?");
            row.bind(1, QVariant(it.key()));
            QVERIFY(row.next());
            const bool removedByOther = (journal == &a ? b : a).deleted.contains(it.key())
                                        || (journal == &a ? b : a).uncertainDelete.contains(it.key());
            QVERIFY2(row.integer(0) == 1 || removedByOther, qPrintable(QString("entry %1 lost").arg(it.key())));
        }
    qInfo("two writers: %d and %d operations, nothing lost", a.completed, b.completed);
}

void FaultTest::backupSurvivesKill()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    // 400 entries of 4000 characters each make the diary large, so a kill can land while the copy
    // is still under way.
    for (int i = 0; i < 400; ++i)
        entries.append({"2026-01-01", "題", "", "", QString("本文").repeated(2000)});
    program.addEntries(entries);
    const QString backupDir = program.dir() + "/Back Up";
    QDir().mkdir(backupDir);
    // This first copy, made in-process before the extra entry is added, is the backup that every
    // trial must either keep or replace whole.
    DiaryBackup::copy(program.diaryPath(), backupDir, {});
    const QByteArray earlier = contents(backupDir + "/SODATA.mdb");
    // One more entry makes the diary differ from that backup, so the two outcomes can be told
    // apart byte for byte.
    program.addEntries({{"", "新", "", "", "新しい本文"}});
    const QByteArray now = contents(program.diaryPath());

    QRandomGenerator random(QRandomGenerator::global()->generate());
    const int trials = trialsFromEnvironment(20);
    int replaced = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QProcess child;
        child.start(helper("backupchild"), {program.diaryPath(), backupDir});
        QVERIFY(child.waitForStarted());
        // Sleeps 0 to 29999 µs (under 30 ms) before the kill; QThread::usleep blocks without
        // processing events.
        QThread::usleep(random.bounded(30000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        const QByteArray backup = contents(backupDir + "/SODATA.mdb");
        // The backup must equal one of the two complete files; any other bytes mean a mix of the
        // two or a cut.
        QVERIFY2(backup == earlier || backup == now, qPrintable(QString("trial %1: a broken backup").arg(trial)));
        replaced += backup == now;
        // A finished copy is set back to the earlier bytes, so that the next trial again has
        // something to replace.
        if (backup == now) { // start again from the earlier copy
            QFile::remove(backupDir + "/SODATA.mdb");
            QFile out(backupDir + "/SODATA.mdb");
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(earlier);
        }
    }
    qInfo("backup: %d kills, the copy always whole (%d had been replaced already)", trials, replaced);
}

void FaultTest::diskFullWhileSaving()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "元の本文"}});
    D_MAIN::open()->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    // 200000 repeats of a four-character string make an 800000-character text, far more than the
    // 4096 spare bytes allowed below.
    const QString big = QString("長い本文").repeated(200000);
    entry->Text2->setPlainText(big);
    {
        // The diary may grow by only 4096 bytes past its current size, so writing the long text
        // cannot fit.
        FileSizeLimit full(QFileInfo(program.diaryPath()).size() + 4096);
        entry->Command7->click();
        entry->close(); // neither saved nor kept for recovery: the window stays
        QVERIFY(entry->isVisible());
    }
    // Two messages are expected: the disk error from the save, then the one from close() saying
    // that the window stays open.
    QCOMPARE(program.messages.size(), 2);
    QCOMPARE(program.messages[0].text, QString("日記帳を読み書き出来ませんでした。ハードディスクの\r\n容量などを確認して下さい。"));
    QVERIFY(program.messages[1].text.endsWith("ウィンドウは閉じずにおきます。"));
    // The close message is dropped, so the count below shows whether the second save adds a
    // message.
    program.messages.removeLast();
    QCOMPARE(entry->Text2->toPlainText(), big); // nothing the user wrote is gone
    {
        auto view = program.view(RecordSource::oneEntry(ids[0]));
        QCOMPARE(view->text(Field::Text), QString("元の本文"));
    }
    // The limit was restored when full went out of scope, so the same click must now save.
    entry->Command7->click(); // space again: the same text saves
    // Still one message: the successful save adds none.
    QCOMPARE(program.messages.size(), 1);
    auto view = program.view(RecordSource::oneEntry(ids[0]));
    QCOMPARE(view->text(Field::Text), big);
}

// The user reads why in Japanese; the engine's own words wait in the details.
void FaultTest::diskFullSaidInTheProgramsWords()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "一", "", "", "本文"}, {"2026-01-02", "二", "", "", "本文"}});
    D_MAIN::open()->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    {
        // With the file-size limit at 1024 bytes, the writes the delete needs must fail.
        FileSizeLimit full(1024);
        entry->Command10->click(); // 削除, yes
    }
    // The disk error must be the second of exactly two messages, and it must use the program's own
    // words.
    QCOMPARE(program.messages.size(), 2);
    QCOMPARE(program.messages[1].text, QString("日記帳を読み書き出来ませんでした。ハードディスクの\r\n容量などを確認して下さい。"));
    QVERIFY(!program.messages[1].detail.isEmpty()); // the engine's: "disk I/O error"
    // The failed delete changed nothing: both entries are still there.
    QCOMPARE(program.view(RecordSource::allEntries())->rowCount(), 2);
}

// The text index cannot be made at start (the disk fills): the user is told
// at start, and the program opens on the diary all the same. Text searches
// still answer, the browse window's and the report's alike, by reading the texts.
void FaultTest::textIndexThatCannotBeBuiltIsSaid()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 50; ++i)
        entries.append({"", "", "", "", QString("索引に入る本文%1。").arg(i).repeated(200)});
    program.addEntries(entries);
    {
        auto connection = Connection::open(program.diaryPath(), {}, {});
        // Removing the index here means the start below has to build it again.
        TextIndex::remove(*connection);
        connection->exec("VACUUM"); // the index's pages are given back: building it needs the file to grow
    }
    Startup::Result result;
    {
        // The diary may grow by only 8192 bytes. Building the index must fail for lack of room,
        // while the start itself goes on.
        FileSizeLimit full(QFileInfo(program.diaryPath()).size() + 8192);
        result = Startup::run(program.executablePath());
        Startup::finish();
    }
    QCOMPARE(result, Startup::Result::LauncherShown);
    QCOMPARE(program.messageTexts(), QStringList{"本文の検索に使う索引を作れませんでした。日記はそのまま使えます。\r\n"
                                                 "本文の検索もできますが、時間がかかることがあります。"
                                                 "索引は次に起動したときにもう一度作ります。"});
    // The engine's own error text goes into the details, not into the text shown to the user.
    QVERIFY(!program.messages[0].detail.isEmpty());
    auto view = program.view(RecordSource::allEntries(), {}, true);
    QCOMPARE(view->rowCount(), 50);

    // Both words, in any order; half-width digits find the full-width ones the
    // text may hold after normalising (here it holds half-width).
    auto found = program.view(RecordSource::search({.text = "７。 \"索引に入る\""}));
    QCOMPARE(found->rowCount(), 5); // 7, 17, 27, 37, 47
    auto connection = Connection::open(program.diaryPath(), {}, {});
    // The failed build leaves no index behind, so the search above had to read the texts directly.
    QVERIFY(!TextIndex::exists(*connection));
    // "本文49" occurs only in entry 49's text. Adding a word that no text holds empties the result,
    // so a Selection requires every word.
    QCOMPARE(Selection{.contains = "本文49"}.ids(*connection).size(), size_t(1));
    QCOMPARE(Selection{.contains = "本文49 無い言葉"}.ids(*connection).size(), size_t(0));
}

void FaultTest::diskFullAtStart()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 50; ++i)
        entries.append({"", "", "", "", QString("本文").repeated(1000)});
    program.addEntries(entries);
    QDir().mkdir(program.dir() + "/Back Up");
    QFile earlier(program.dir() + "/Back Up/SODATA.mdb");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // A small backup with known bytes, which must survive the failed start untouched.
    earlier.write("the earlier backup");
    earlier.close();
    Startup::Result result;
    {
        // Half the diary's size is less than a full copy of it, so a copy made during start cannot
        // complete.
        FileSizeLimit full(QFileInfo(program.diaryPath()).size() / 2);
        result = Startup::run(program.executablePath());
    }
    QCOMPARE(result, Startup::Result::Failed);
    QCOMPARE(program.messageTexts(), QStringList{"起動出来ません。ハードディスクの\r容量などを確認して下さい。"});
    // The earlier backup stays byte for byte, and no partial SODATA.mdb.tmp is left beside it.
    QCOMPARE(contents(program.dir() + "/Back Up/SODATA.mdb"), QByteArray("the earlier backup"));
    QVERIFY(!QFile::exists(program.dir() + "/Back Up/SODATA.mdb.tmp"));
}

void FaultTest::damagedDiaries_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("flipped bytes") << "flip";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("another format") << "other";
    QTest::newRow("a folder") << "folder";
}

// None of them crashes: start-up either says it cannot start, or asks for a
// password that nothing opens, and every window copes with what it finds.
void FaultTest::damagedDiaries()
{
    QFETCH(QString, damage);
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 200; ++i)
        entries.append({"2026-01-01", QString("題%1").arg(i), "鍵", "", QString("本文").repeated(300)});
    program.addEntries(entries);
    QByteArray bytes = contents(program.diaryPath());
    // The diary is deleted first, so the "folder" case can create a directory under the same name.
    QFile::remove(program.diaryPath());
    if (damage == "flip") {
        // The fixed seed 7 flips the same bytes on every run, and the first 4096 bytes are left
        // alone. XOR with 1 to 255 always changes a chosen byte, though a byte chosen twice may
        // change back.
        QRandomGenerator random(7);
        for (int i = 0; i < 200; ++i)
            bytes[4096 + random.bounded(bytes.size() - 4096)] ^= char(1 + random.bounded(255));
    } else if (damage == "cut") {
        bytes.truncate(bytes.size() / 3);
    } else if (damage == "empty") {
        bytes.clear();
    } else if (damage == "other") {
        bytes = QByteArray("%PDF-1.4\n") + QByteArray(50000, 'z');
    }
    if (damage == "folder") {
        QVERIFY(QDir().mkdir(program.diaryPath()));
    } else {
        QFile file(program.diaryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // singleShot(0) fires once events are processed, which happens only from Startup::run onward.
    // If a password window is showing then, it is answered with an empty password and then
    // cancelled.
    QTimer::singleShot(0, [] {
        if (auto *p = visibleWindow<DB_PASWARD>()) {
            p->Command1->click(); // an empty password opens nothing here...
            p->Command2->click(); // ...so the user can only cancel
        }
    });
    const Startup::Result result = Startup::run(program.executablePath());
    // Only a start that shows the launcher goes on to the entry and browse windows. Each find may
    // return null when its window did not open, and that is accepted.
    if (result == Startup::Result::LauncherShown) {
        D_MAIN *main = D_MAIN::open();
        main->Command1->click();
        if (auto *entry = WindowRegistry::find<D_WRITE>()) {
            entry->Command5->click();
            entry->Command7->click();
            entry->close();
        }
        main->Command2->click();
        if (auto *browse = WindowRegistry::find<D_PRN>()) {
            browse->Command1->click();
            browse->close();
        }
        // The program is still there, and what it said was said in its own
        // words; the engine's (English) only in the details.
        QVERIFY(main->isVisible());
        Startup::finish();
        // english matches any run of three or more Latin letters. path matches text quoted in 『』
        // and is removed first, so a quoted path may contain Latin letters.
        static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}")), path(QStringLiteral("『[^』]*』"));
        // Every message must start with one of three fixed Japanese openings and carry no English
        // outside a quoted path.
        for (const MessageBox::Request &message : program.messages) {
            QVERIFY2(message.text.startsWith("日記帳") || message.text.startsWith("前の「▼」")
                         || message.text.startsWith("正常に追加"),
                     qPrintable(message.text));
            QVERIFY2(!QString(message.text).remove(path).contains(english), qPrintable(message.text));
        }
    } else {
        // A start that did not show the launcher must still have told the user something.
        QVERIFY(!program.messages.isEmpty());
    }
}

void FaultTest::damagedTextIndex_data()
{
    QTest::addColumn<QByteArray>("damage");
    // Each row is one SQL statement run against the index's own tables before the program starts.
    QTest::newRow("its structure record emptied") << QByteArray("UPDATE 日記帳_本文_data SET block = x'' WHERE id = 10");
    QTest::newRow("its averages cut") << QByteArray("UPDATE 日記帳_本文_data SET block = x'ff' WHERE id = 1");
    QTest::newRow("varints of its pages altered") << QByteArray(
        "UPDATE 日記帳_本文_data SET block = substr(block, 1, 4) || x'ffffffffffffffffff' || substr(block, 14) WHERE id > 10");
    QTest::newRow("its settings damaged") << QByteArray("UPDATE 日記帳_本文_config SET v = 99 WHERE k = 'version'");
    QTest::newRow("its pages cut short") << QByteArray("UPDATE 日記帳_本文_data SET block = substr(block, 1, 6) WHERE id > 10");
}

// A text index damaged (here: by hand, while the program was not running)
// never takes the program down: the start, or a save or a search that meets
// the damage, makes it again from the entries, and the user goes on.
void FaultTest::damagedTextIndex()
{
    QFETCH(QByteArray, damage);
    TestProgram program;
    QList<TestProgram::Entry> entries;
    // Every third entry (i = 0, 3, …, 39) mentions 写真; the others do not.
    for (int i = 0; i < 40; ++i)
        entries.append({"2026-01-01", QString("題%1").arg(i), "", "",
                        QString(i % 3 ? "何もない日 %1" : "公園で写真を撮った %1").arg(i)});
    const auto ids = program.addEntries(entries);
    // The connection is a temporary that is released at the end of this statement, so none is held
    // when Startup::run begins.
    Connection::open(program.diaryPath(), {}, {})->exec(damage.constData());

    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    D_MAIN::open()->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    entry->Command5->click(); // 次: the second entry
    // Writing 写真 into the second entry (i = 1), which had none, checks that a save reaches the
    // rebuilt index.
    entry->Text2->setPlainText("写真の整理をした");
    entry->Command7->click(); // 保存
    entry->close();
    D_MAIN::open()->Command2->click();
    auto *browse = WindowRegistry::find<D_PRN>();
    QVERIFY(browse);
    typeText(browse->Text3, "写真");
    browse->Command1->click();
    // The expected IDs in order are ids[0], ids[1], ids[3], ids[6], …, ids[39]: 15 in all, the 14
    // multiples of 3 below 40 plus the edited entry.
    QList<qint64> expected;
    for (int i = 0; i < ids.size(); ++i)
        if (i % 3 == 0 || i == 1)
            expected << ids[i];
    QList<qint64> listed;
    for (int row = 0; row < browse->DBGrid1->model()->rowCount(); ++row)
        listed << browse->DBGrid1->model()->index(row, 0).data().toLongLong();
    QCOMPARE(listed, expected);
    // No message at all is expected: the damage is repaired without telling the user.
    QCOMPARE(program.messageTexts(), QStringList());
    browse->close();
    Startup::finish();
    auto connection = Connection::open(program.diaryPath(), {}, {});
    // Runs the FTS5 integrity check on the final file. If the index disagrees, the statement
    // throws, and QtTest fails the test on the exception.
    connection->exec("INSERT INTO 日記帳_本文 (日記帳_本文) VALUES ('integrity-check')");
}

QTEST_MAIN(FaultTest)
#include "tst_faults.moc"
