/*
 * Tests the conversion of old Jet-format diaries (SODATA.mdb) into the program's store through
 * JetImport, which reads the old file by running a separate reader program named at build time.
 * Each conversion test copies a fixture into a fresh OldDiary folder and converts it in place. The
 * result is compared with an expected JSON-lines file; when the reader fails, crashes, floods,
 * hangs, is cancelled or is killed, the test instead checks that the original file is untouched.
 * In those cases no *.converting* or *.rekey file may be left, and the backup folder must stay
 * empty. A successful conversion keeps the original's bytes as SODATA-jet.mdb in the backup folder
 * given to it.
 */
#include "store/connection.h"
#include "store/diaryfolder.h"
#include "store/jetimport.h"
#include "store/storeerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>
#include <sys/stat.h>

namespace {
// Path of the reader program, fixed at build time; tests that need a misbehaving reader write
// their own shell scripts instead.
const QString kReader = QStringLiteral(SONIKKI_JET_READER);

QString fixture(const QString &name)
{
    // Fixtures are read from the source tree. Every conversion works on a copy inside an OldDiary,
    // so the fixtures themselves are never written.
    return QStringLiteral(SONIKKI_SOURCE_DIR "/tests/data/jet/") + name;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A diary folder holding a copy of a fixture as its SODATA.mdb.
struct OldDiary {
    // The QTemporaryDir member is constructed before this body runs, so path() is already valid
    // here. The copy is made readable and writable by its owner only, a Back Up folder is created,
    // and the starting bytes are kept in original for later comparison.
    explicit OldDiary(const QString &name)
    {
        QFile::copy(fixture(name), path());
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QDir().mkdir(backupDir());
        original = contents(path());
    }
    QString path() const { return dir.path() + QStringLiteral("/SODATA.mdb"); }
    QString backupDir() const { return dir.path() + QStringLiteral("/Back Up"); }
    QStringList leftovers() const
    {
        // Work-file patterns that no finished, failed or cancelled conversion may leave beside the
        // diary.
        return QDir(dir.path()).entryList({QStringLiteral("*.converting*"), QStringLiteral("*.rekey")}, QDir::Files);
    }

    // Removed, together with everything in it, when the OldDiary is destroyed.
    QTemporaryDir dir;
    QByteArray original;
};

// Every row of the diary as the expected file writes it (the date without its time).
QList<QJsonObject> diaryRows(const QString &path, const QString &password)
{
    // Rows come ordered by ID, with NULL columns as JSON null, so they compare with expectedRows()
    // field by field. Connection::open throws StoreError if the password does not open the diary.
    auto connection = Connection::open(path, Password(password), {});
    Query query(*connection, "SELECT ID, 日付, タイトル, 検索キー１, 検索キー２, 日記 FROM 日記帳 ORDER BY ID");
    const char *names[] = {"日付", "タイトル", "検索キー１", "検索キー２", "日記"};
    QList<QJsonObject> rows;
    while (query.next()) {
        QJsonObject row{{QStringLiteral("ID"), query.integer(0)}};
        for (int i = 0; i < 5; ++i)
            row.insert(QString::fromUtf8(names[i]), query.isNull(i + 1) ? QJsonValue() : QJsonValue(query.text(i + 1)));
        rows << row;
    }
    return rows;
}

QList<QJsonObject> expectedRows()
{
    QList<QJsonObject> rows;
    for (const QByteArray &line : contents(fixture(QStringLiteral("diary-jet4.expected.jsonl"))).split('\n')) {
        // The file's final newline leaves an empty last piece, which is skipped here.
        if (line.isEmpty())
            continue;
        QJsonObject row = QJsonDocument::fromJson(line).object();
        for (auto it = row.begin(); it != row.end(); ++it) {
            // Example: a 日付 value beginning "1999-04-01" keeps only those ten characters. Any
            // other empty string becomes null, matching how diaryRows reads a NULL.
            if (it.key() == QStringLiteral("日付") && it->isString())
                *it = it->toString().left(10); // the diary keeps the day
            else if (it->isString() && it->toString().isEmpty())
                *it = QJsonValue(); // the program stores an empty field as none
        }
        rows << row;
    }
    return rows;
}

QString columnText(const JetImport::Table &table, const QString &column, int row = 0)
{
    const qsizetype at = table.columns.indexOf(column);
    // Returning "(none)" for a missing column or row produces a comparison failure that shows what
    // was missing, instead of indexing past the table.
    return at < 0 || row >= int(table.rows.size()) ? QStringLiteral("(none)") : table.rows[row][at].toString();
}
} // namespace

class JetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recognisesTheFormatByItsHeader_data();
    void recognisesTheFormatByItsHeader();
    void readsThePasswordKeptInTheFile_data();
    void readsThePasswordKeptInTheFile();
    void convertsEveryFieldExactly_data();
    void convertsEveryFieldExactly();
    void decodesTextExactly();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void readerThatCrashesChangesNothing();
    void runawayReaderIsStopped_data();
    void runawayReaderIsStopped();
    void misbehavingReaderIsStopped_data();
    void misbehavingReaderIsStopped();
    void cancellingChangesNothing();
    void originalIsNeverOverwritten();
    void originalKeptOnAnotherFileSystem();
    void diaryReachedThroughALink();
    void folderNamedInAnotherEncoding();
    void killDuringConversionLeavesNoHalfDiary();
};

void JetTest::recognisesTheFormatByItsHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    const QByteArray jet4 = contents(fixture(QStringLiteral("diary-jet4.mdb")));
    // The 15 bytes from offset 4 are overwritten with the ACE signature text, while the rest of a
    // real Jet 4 file is kept.
    QByteArray ace = jet4;
    ace.replace(4, 15, "Standard ACE DB");
    QByteArray jet2007 = jet4;
    // Only the byte at 0x14 differs from the Jet 4 file, and the row expects such a file to count
    // as ACE.
    jet2007[0x14] = 2;
    QTest::newRow("Jet 4") << jet4 << int(JetImport::Kind::Jet4);
    QTest::newRow("Jet 3") << contents(fixture(QStringLiteral("jet3-cp932-patched.mdb"))) << int(JetImport::Kind::Jet3);
    QTest::newRow("ACE") << ace << int(JetImport::Kind::Ace);
    QTest::newRow("newer version byte") << jet2007 << int(JetImport::Kind::Ace);
    // An SQLite header followed by zeros is not Jet.
    QTest::newRow("SQLite") << QByteArray("SQLite format 3").append(4096, '\0') << int(JetImport::Kind::NotJet);
    // A real Jet 4 start, but cut to 0x40 bytes, must count as NotJet.
    QTest::newRow("cut to the first bytes") << jet4.left(0x40) << int(JetImport::Kind::NotJet);
    QTest::newRow("empty") << QByteArray() << int(JetImport::Kind::NotJet);
}

void JetTest::recognisesTheFormatByItsHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("SODATA.mdb")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The kind is compared as an int because the data column holds an int.
    QCOMPARE(int(JetImport::kindOf(file.fileName())), kind);
}

void JetTest::readsThePasswordKeptInTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("Jet 4, none") << "diary-jet4.mdb" << "";
    QTest::newRow("Jet 4, masked with the creation date") << "diary-jet4-pwd.mdb" << "にっき2000";
    QTest::newRow("Jet 3, none") << "jet3-cp932-patched.mdb" << "";
    QTest::newRow("Jet 3") << "jet3-cp932-patched-pwd.mdb" << "nikki97";
}

void JetTest::readsThePasswordKeptInTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    // storedPassword is given only the path, not the reader; it must return an empty string for
    // files that keep no password.
    QCOMPARE(JetImport::storedPassword(fixture(file)).characters(), password);
}

void JetTest::convertsEveryFieldExactly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "diary-jet4.mdb" << "";
    QTest::newRow("with a password") << "diary-jet4-pwd.mdb" << "にっき2000";
}

void JetTest::convertsEveryFieldExactly()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    OldDiary old(file);
    // convert takes the reader, the diary path, the password and the folder for the kept original.
    // It converts in place, since the diary is read back from old.path() below.
    const auto converted = JetImport::convert(kReader, old.path(), Password(password), old.backupDir());
    QVERIFY(converted);
    // All 206 entries of the fixture must be reported.
    QCOMPARE(converted->entries, 206);

    const QList<QJsonObject> expected = expectedRows();
    const QList<QJsonObject> rows = diaryRows(old.path(), password);
    QCOMPARE(rows.size(), expected.size());
    // Comparing row by row makes a failure name the first differing row.
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i], expected[i]);
    QVERIFY(std::none_of(rows.begin(), rows.end(), [](const QJsonObject &row) { return row[QStringLiteral("ID")].toInt() == 7; }));

    // Encrypted with the same password: without it the diary does not open.
    if (!password.isEmpty())
        QVERIFY_THROWS_EXCEPTION(StoreError, Connection::open(old.path(), {}, {}));
    // The original, byte for byte, where no backup goes.
    QCOMPARE(converted->keptAt, old.backupDir() + QStringLiteral("/SODATA-jet.mdb"));
    QCOMPARE(contents(converted->keptAt), old.original);
    // Its own password protects nothing: the owner alone may read it.
    QCOMPARE(QFileInfo(converted->keptAt).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(old.leftovers().isEmpty());
}

void JetTest::decodesTextExactly()
{
    // Jet 3 text is CP932 whatever the header says: \ ① ～ stay themselves.
    for (const char *file : {"jet3-cp932-patched.mdb", "jet3-cp932-patched-hdr932.mdb", "jet3-cp932-patched-pwd.mdb"}) {
        // readTable returns the named table's columns and rows together with the Jet version it
        // found.
        const auto table = JetImport::readTable(kReader, fixture(QString::fromLatin1(file)), QStringLiteral("日記帳"));
        QVERIFY(table);
        QCOMPARE(table->jetVersion, 3);
        // Both the column name and the value must decode from CP932.
        QCOMPARE(columnText(*table, QStringLiteral("日記①")), QStringLiteral("C:\\①～"));
    }
    // Jet 4 text outside the BMP keeps its surrogate pairs.
    const auto emoji = JetImport::readTable(kReader, fixture(QStringLiteral("emoji-jet4.mdb")), QStringLiteral("t"));
    QVERIFY(emoji);
    QCOMPARE(columnText(*emoji, QStringLiteral("s")), QStringLiteral("寿司🍣です"));
    // Pages scrambled by "encrypt database" read as any other.
    for (const char *file : {"db-enc.mdb", "db97-enc.mdb"}) {
        const auto table = JetImport::readTable(kReader, fixture(QString::fromLatin1(file)), QStringLiteral("Table1"));
        QVERIFY(table);
        QVERIFY(!table->rows.empty());
    }
    // Days before 1899-12-30 count their fraction forwards: -1.25 is the 29th, 6 o'clock.
    QCOMPARE(JetImport::isoDate(-1.25), QStringLiteral("1899-12-29"));
    // 36251 days after 1899-12-30 is 1999-04-01; the .75 fraction (18:00) drops out of the day.
    QCOMPARE(JetImport::isoDate(36251.75), QStringLiteral("1999-04-01"));
    QCOMPARE(JetImport::isoDate(2958465.0), QStringLiteral("9999-12-31"));
}

void JetTest::unreadableFileChangesNothing_data()
{
    QTest::addColumn<int>("keep"); // bytes of the file left
    QTest::addColumn<int>("damageAt"); // where pages are overwritten, or -1
    QTest::newRow("cut after the header") << 4096 << -1;
    QTest::newRow("cut short") << 100000 << -1;
    QTest::newRow("table pages overwritten") << -1 << 8192;
}

void JetTest::unreadableFileChangesNothing()
{
    QFETCH(int, keep);
    QFETCH(int, damageAt);
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    QByteArray bytes = old.original;
    if (keep >= 0)
        bytes.truncate(keep);
    if (damageAt >= 0)
        bytes.replace(damageAt, 4096 * 20, QByteArray(4096 * 20, char(0xA5)));
    {
        QFile file(old.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be read must throw, rather than return an empty result as a cancel does.
    QVERIFY_THROWS_EXCEPTION(StoreError, JetImport::convert(kReader, old.path(), {}, old.backupDir()));
    QCOMPARE(contents(old.path()), bytes);
    QVERIFY(old.leftovers().isEmpty());
    // Nothing is kept in the backup folder when the conversion fails.
    QVERIFY(QDir(old.backupDir()).isEmpty());
}

// A damaged file can make the reading library crash: the reader's process
// dies, mid-stream, and the conversion fails without a change.
void JetTest::readerThatCrashesChangesNothing()
{
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    const QString reader = old.dir.filePath(QStringLiteral("crashing-reader"));
    QFile script(reader);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes the first 300 bytes of the diary beside it, so output has begun, and then
    // sends SIGSEGV to its own shell ($$).
    script.write("#!/bin/sh\nhead -c 300 \"$(dirname \"$0\")/SODATA.mdb\"\nkill -SEGV $$\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        JetImport::convert(reader, old.path(), {}, old.backupDir());
        QFAIL("converted");
    } catch (const StoreError &error) {
        // A reader that dies of a signal must be reported as a damaged file.
        QCOMPARE(error.kind(), StoreError::Kind::Damaged);
    }
    QCOMPARE(contents(old.path()), old.original);
    QVERIFY(old.leftovers().isEmpty());
    QVERIFY(QDir(old.backupDir()).isEmpty());
}

void JetTest::runawayReaderIsStopped_data()
{
    QTest::addColumn<int>("keep"); // bytes of the file left
    // Cut there, the file sends the reading library allocating without end
    // (and, at the second, writing warnings without end).
    QTest::newRow("cut at 42703") << 42703;
    QTest::newRow("cut at 42896") << 42896;
}

// The reader stops at its memory limit, its warnings are not passed on, and
// the conversion fails without a change.
void JetTest::runawayReaderIsStopped()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the reader's memory limit is off under the sanitizers");
#endif
    QFETCH(int, keep);
    // The Jet 3 fixture is cut at the row's offset.
    OldDiary old(QStringLiteral("jet3-cp932-patched.mdb"));
    const QByteArray cut = old.original.left(keep);
    {
        QFile file(old.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(cut);
    }
    QElapsedTimer took;
    took.start();
    QVERIFY_THROWS_EXCEPTION(StoreError, JetImport::convert(kReader, old.path(), {}, old.backupDir()));
    // The conversion must fail within 30 s, so the reader must be stopped by its limit rather than
    // left to run on.
    QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(contents(old.path()), cut);
    QVERIFY(old.leftovers().isEmpty());
}

void JetTest::misbehavingReaderIsStopped_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("said");
    // yes repeats its argument forever on error output; the expected message quotes only the start
    // of it.
    QTest::newRow("floods its error output") << QByteArray("exec yes 'Warning: unsupported data type 0.' >&2")
                                              << "以前の日記帳が読めません（読み取りが応答しません：Warning: unsupported data type 0.）。";
    QTest::newRow("says nothing") << QByteArray("exec sleep 600") << "以前の日記帳が読めません（読み取りが応答しません）。";
    // head -c 2 "$0" prints two bytes of the script itself and then sleeps: some output, followed
    // by silence.
    QTest::newRow("says nothing after its first words") << QByteArray("head -c 2 \"$0\"; exec sleep 600")
                                                         << "以前の日記帳が読めません（読み取りが応答しません）。";
}

// A stand-in reader that floods, hangs or stalls is stopped after the
// silence limit, with only the beginning of what it said kept; a user who
// cancels meanwhile is heard at once.
void JetTest::misbehavingReaderIsStopped()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, said);
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    const QString reader = old.dir.filePath(QStringLiteral("misbehaving-reader"));
    QFile file(reader);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The silence limit is state shared by every later JetImport call; it is lowered here so the
    // hung readers are stopped after 1.5 s.
    JetImport::setSilenceLimitMs(1500);
    try {
        JetImport::convert(reader, old.path(), {}, old.backupDir());
        QFAIL("converted");
    } catch (const StoreError &error) {
        QCOMPARE(error.kind(), StoreError::Kind::Damaged);
        QVERIFY2(error.message().startsWith(said), qPrintable(error.message()));
        // The flood is cut short: the whole message must stay under 5000 characters.
        QVERIFY(error.message().size() < 5000);
    }
    QElapsedTimer waited;
    waited.start();
    // The callback answers whether to go on: true for the first 300 ms, then false, which cancels.
    const auto cancelled = JetImport::convert(reader, old.path(), {}, old.backupDir(),
                                              [&](int) { return waited.elapsed() < 300; });
    QVERIFY(!cancelled);
    // The cancel must end the wait before the 1500 ms silence limit could, so it is heard while
    // the reader is still silent.
    QVERIFY(waited.elapsed() < 1500);
    // The limit set above is reset before the remaining checks.
    JetImport::setSilenceLimitMs(0);
    QCOMPARE(contents(old.path()), old.original);
    QVERIFY(old.leftovers().isEmpty());
}

void JetTest::cancellingChangesNothing()
{
    // The callback cancels at its first call whose argument reaches stopAt; with 0 it cancels at
    // the very first call.
    for (int stopAt : {0, 500, 950}) {
        OldDiary old(QStringLiteral("diary-jet4.mdb"));
        const auto converted = JetImport::convert(kReader, old.path(), {}, old.backupDir(),
                                                  [stopAt](int done) { return done < stopAt; });
        // A cancelled conversion returns an empty result instead of throwing.
        QVERIFY(!converted);
        QCOMPARE(contents(old.path()), old.original);
        QVERIFY(old.leftovers().isEmpty());
        QVERIFY(QDir(old.backupDir()).isEmpty());
    }
}

void JetTest::originalIsNeverOverwritten()
{
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    QFile earlier(old.backupDir() + QStringLiteral("/SODATA-jet.mdb"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier conversion's original");
    earlier.close();
    const auto converted = JetImport::convert(kReader, old.path(), {}, old.backupDir());
    QVERIFY(converted);
    // An existing SODATA-jet.mdb is not replaced: the original is kept under the next name,
    // SODATA-jet-2.mdb.
    QCOMPARE(converted->keptAt, old.backupDir() + QStringLiteral("/SODATA-jet-2.mdb"));
    QCOMPARE(contents(converted->keptAt), old.original);
    QCOMPARE(contents(earlier.fileName()), QByteArray("an earlier conversion's original"));
}

// A Back Up folder on another file system (a mount, a link) gets a copy.
void JetTest::originalKeptOnAnotherFileSystem()
{
    // /dev/shm is a memory-backed mount on most Linux systems, so it usually lies on a different
    // device from the other temporary folder.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sonikki-XXXXXX"));
    struct stat here = {}, there = {};
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    // st_dev differs only between file systems. If the folder could not be made, or both folders
    // share a device, there is nothing to test.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(old.dir.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        QSKIP("no second file system here");
    // Here the backup folder lies on the other file system, where a rename cannot reach, so the
    // original must arrive there as a byte-for-byte copy.
    const auto converted = JetImport::convert(kReader, old.path(), {}, elsewhere.path());
    QVERIFY(converted);
    QCOMPARE(converted->keptAt, elsewhere.path() + QStringLiteral("/SODATA-jet.mdb"));
    QCOMPARE(contents(converted->keptAt), old.original);
}

// The diary's folder may be reachable only through a handle of this process;
// the reader is handed the file itself.
// Reached through a link, the old diary is converted where the link leads;
// the link stays and leads to the new diary; the original is kept as a file.
void JetTest::diaryReachedThroughALink()
{
    OldDiary old(QStringLiteral("diary-jet4.mdb"));
    QTemporaryDir program;
    const QString link = program.path() + QStringLiteral("/SODATA.mdb");
    // The link lives in a second temporary folder and points at the real diary inside the
    // OldDiary's folder.
    QVERIFY(QFile::link(old.path(), link));
    QVERIFY(QDir().mkdir(program.path() + QStringLiteral("/Back Up")));
    const auto converted = JetImport::convert(kReader, link, {}, program.path() + QStringLiteral("/Back Up"));
    QVERIFY(converted);
    QVERIFY(QFileInfo(link).isSymLink());
    // The conversion replaced the file the link leads to, not the link itself.
    QCOMPARE(QFileInfo(link).symLinkTarget(), old.path());
    QCOMPARE(diaryRows(link, QString()).size(), expectedRows().size());
    // The kept original must be a regular file holding the old bytes, not a copy of the link.
    QVERIFY(!QFileInfo(converted->keptAt).isSymLink());
    QCOMPARE(contents(converted->keptAt), old.original);
    // The link's target folder is checked, because that is where the converted file was written.
    QVERIFY(old.leftovers().isEmpty());
}

void JetTest::folderNamedInAnotherEncoding()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\x93\xfa\x8b\x4c"; // 日記 in Shift_JIS
    // The folder is made with POSIX mkdir from raw bytes, bypassing Qt's encoding of file names.
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // DiaryFolder::reachable gives a QString path through which the Qt calls below reach the
    // byte-named folder.
    const QString reached = DiaryFolder::reachable(folder);
    QVERIFY(QFile::copy(fixture(QStringLiteral("diary-jet4.mdb")), reached + QStringLiteral("/SODATA.mdb")));
    QVERIFY(QDir(reached).mkdir(QStringLiteral("Back Up")));
    const auto converted = JetImport::convert(kReader, reached + QStringLiteral("/SODATA.mdb"), {},
                                              reached + QStringLiteral("/Back Up"));
    QVERIFY(converted);
    QCOMPARE(diaryRows(reached + QStringLiteral("/SODATA.mdb"), QString()).size(), 206);
    struct stat kept = {};
    // stat on the raw byte path confirms that the original was kept inside the real folder.
    QVERIFY(::stat((folder + "/Back Up/SODATA-jet.mdb").constData(), &kept) == 0);
}

// Killed at any moment, the conversion leaves either the Jet file as it was or
// the whole converted diary, never a half one.
void JetTest::killDuringConversionLeavesNoHalfDiary()
{
    const QByteArray password = "にっき2000";
    int converted = 0;
    // Twelve kill delays, from immediately up to 400 ms; the summary's "of 12" counts them.
    for (int delayMs : {0, 20, 40, 60, 80, 100, 130, 160, 200, 260, 330, 400}) {
        OldDiary old(QStringLiteral("diary-jet4-pwd.mdb"));
        QProcess child;
        child.start(QStringLiteral(JET_CONVERT_CHILD), {kReader, old.path(), old.backupDir()});
        QVERIFY(child.waitForStarted());
        // The password is sent on standard input, which is then closed, so the child gets the
        // password followed by end of input.
        child.write(password);
        child.closeWriteChannel();
        QTest::qWait(delayMs);
        // QProcess::kill sends SIGKILL on Unix, so the child cannot finish the step it is in.
        child.kill();
        child.waitForFinished();
        const QByteArray now = contents(old.path());
        // An untouched file means the kill came before the conversion replaced it, and this trial
        // has nothing more to check.
        if (now == old.original)
            continue;
        ++converted;
        // Otherwise the diary must be the complete converted one: it opens with the old password,
        // holds all 206 entries, and the original is kept.
        QCOMPARE(diaryRows(old.path(), QString::fromUtf8(password)).size(), 206);
        QCOMPARE(contents(old.backupDir() + QStringLiteral("/SODATA-jet.mdb")), old.original);
    }
    qInfo("converted before the kill: %d of 12", converted);
}

QTEST_GUILESS_MAIN(JetTest)
#include "tst_jet.moc"
