#include "testsupport.h"

#include "core/settingsstore.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/backup.h"
#include "store/connection.h"
#include "store/diaryfolder.h"
#include "store/recordview.h"
#include "store/schema.h"
#include "store/textindex.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/help.h"
#include "windows/password/DB_PASWARD.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>
#include <sys/stat.h>

namespace {
const QString kFailure = QStringLiteral("起動出来ません。ハードディスクの\r容量などを確認して下さい。");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DB_PASWARD *prompt()
{
    return visibleWindow<DB_PASWARD>();
}

// Answers the prompt, once it is up, with each password in turn (pressing Enter),
// then cancels if asked to.
void answerPrompt(const QStringList &passwords, bool cancelAfter, QStringList *seen = nullptr)
{
    QTimer::singleShot(0, [=] {
        DB_PASWARD *p = prompt();
        QVERIFY(p);
        if (seen)
            *seen << p->windowTitle();
        for (const QString &password : passwords) {
            p->Text1->clear();
            typeText(p->Text1, password);
            QTest::keyClick(p->Text1, Qt::Key_Return);
        }
        if (cancelAfter && p->isVisible())
            p->Command2->click();
    });
}

// Whether the diary opens with the password, in the current form, and finds
// the text in entry 2.
void checkRewritten(const QString &path, const QString &password)
{
    auto connection = Connection::open(path, Password(password), {});
    QVERIFY(!connection->keyedTheOldWay());
    Query found(*connection, "SELECT rowid FROM 日記帳_本文 WHERE 日記帳_本文 MATCH ?");
    found.bind(1, TextIndex::match("写真"));
    QVERIFY(found.next());
    QCOMPARE(found.integer(0), 2);
}

bool launcherShown()
{
    return visibleWindow<D_MAIN>() != nullptr;
}

// Puts an old diary of the Windows program in the diary's place, with the
// reader the program starts for it beside the program.
QByteArray placeOldDiary(const TestProgram &program, const QString &fixture)
{
    QFile::remove(program.diaryPath());
    QFile::copy(QStringLiteral(SONIKKI_SOURCE_DIR "/tests/data/jet/") + fixture, program.diaryPath());
    QFile::setPermissions(program.diaryPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::link(QStringLiteral(SONIKKI_JET_READER), program.dir() + "/sonikki-jetread");
    return contents(program.diaryPath());
}
} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void plainDiaryStartsWithoutPrompt();
    void eachStartReplacesTheBackup();
    void launcherDoesNotWaitForTheCopy();
    void startFailures_data();
    void startFailures();
    void passwordPrompt_data();
    void passwordPrompt();
    void flagOfAnyValueAsksForPassword();
    void closingThePromptCancels();
    void longProgramDirectory();
    void backupThatCannotBePutInPlace();
    void programFolderWithoutDiaryUsesTheUsersFolder();
    void missingDiaryIsSaid_data();
    void missingDiaryIsSaid();
    void usersFolderAsFound_data();
    void usersFolderAsFound();
    void diaryWithoutTextIndexGetsItAtStart();
    void folderThatCannotBeWrittenIsSaidSo();
    void diaryWithoutTheProgramsIndexes();
    void programFolderNamedInAnotherEncoding();
    void damagedDiaryNeverReplacesTheBackup_data();
    void damagedDiaryNeverReplacesTheBackup();
    void oldDiaryIsConvertedOnce_data();
    void oldDiaryIsConvertedOnce();
    void oldDiaryThatCannotBeConverted_data();
    void oldDiaryThatCannotBeConverted();
    void diaryOf201IsRewrittenAtUnlock();
    void textIndexOfAnotherKindIsMadeAgain_data();
    void textIndexOfAnotherKindIsMadeAgain();
    void busyDiaryAtStartIsSaid();
    void diaryThatIsNoFileIsRefused_data();
    void diaryThatIsNoFileIsRefused();
};

void StartupTest::plainDiaryStartsWithoutPrompt()
{
    TestProgram program;
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(launcherShown());
    QVERIFY(program.messages.isEmpty());
    QVERIFY(!SettingsStore::passwordFlagSet());
    QCOMPARE(shared().ProgramDir, program.dir());
    QCOMPARE(shared().DiaryDir, program.dir());
    QCOMPARE(shared().BackupDir, program.dir() + "/Back Up");
    Startup::finish(); // the copy reaches the disk while the user works
    QCOMPARE(contents(program.dir() + "/Back Up/SODATA.mdb"), contents(program.diaryPath()));
    QVERIFY(program.messages.isEmpty());
}

void StartupTest::eachStartReplacesTheBackup()
{
    TestProgram program;
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    closeAllWindows();
    program.addEntries({{"", "新しい日記", "", "", "本文"}});
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QCOMPARE(contents(program.dir() + "/Back Up/SODATA.mdb"), contents(program.diaryPath()));
}

// The launcher shows while the start-up copy is still being made; a save
// meanwhile waits for it, however long the copy takes (beyond the engine's
// usual wait), and the copy is the diary as it was at start.
void StartupTest::launcherDoesNotWaitForTheCopy()
{
    TestProgram program;
    program.addEntries({{"2026-12-01", "前からの日記", "", "", "本文"}});
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown); // completes the diary
    Startup::finish();
    closeAllWindows();
    DiaryBackup::setCopyHook([] { QThread::msleep(1500); });
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(launcherShown());
    QVERIFY(DiaryBackup::snapshotBeingRead());
    program.addEntries({{"2026-12-13", "始めてすぐ書いた日記", "", "", "本文"}});
    QVERIFY(!DiaryBackup::snapshotBeingRead());
    Startup::finish();
    DiaryBackup::setCopyHook({});
    QVERIFY(program.messages.isEmpty());
    const auto entries = [](const QString &path) {
        auto connection = Connection::open(path, {}, {false, true});
        Query count(*connection, "SELECT count(*) FROM 日記帳");
        return count.next() ? int(count.integer(0)) : -1;
    };
    QCOMPARE(entries(program.diaryPath()), 2);
    QCOMPARE(entries(program.dir() + "/Back Up/SODATA.mdb"), 1);
}

// The copy is written before the launcher shows and put in place afterwards:
// when that fails the user is told, and the earlier copy stays.
void StartupTest::backupThatCannotBePutInPlace()
{
    TestProgram program;
    QVERIFY(QDir().mkpath(program.dir() + "/Back Up/SODATA.mdb/earlier"));
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(launcherShown());
    QTRY_COMPARE(program.messageTexts(),
                 QStringList{"バックアップを作成出来ませんでした。ハードディスクの\r容量などを確認して下さい。"});
    Startup::finish(); // told once only
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(QFileInfo(program.dir() + "/Back Up/SODATA.mdb/earlier").isDir());
    QVERIFY(!QFile::exists(program.dir() + "/Back Up/SODATA.mdb.tmp"));
}

void StartupTest::startFailures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("diary link leads nowhere") << "missing";
    QTest::newRow("backup folder is a file") << "backup file";
    QTest::newRow("backup cannot be written") << "backup unwritable";
}

void StartupTest::startFailures()
{
    QFETCH(QString, damage);
    TestProgram program;
    const QString backup = program.dir() + "/Back Up";
    QByteArray earlier;
    if (damage == "missing") {
        QFile::remove(program.diaryPath());
        QVERIFY(QFile::link(program.dir() + "/gone.mdb", program.diaryPath()));
    } else if (damage == "backup file") {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(backup + "/SODATA.mdb.tmp"));
        QFile file(backup + "/SODATA.mdb");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier backup");
        earlier = "earlier backup";
    }
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    QVERIFY(!launcherShown());
    QCOMPARE(program.messages.size(), 1);
    QCOMPARE(program.messages[0].caption, QString("そ：日記帳"));
    if (damage == "backup file") { // the folder that cannot be written is named
        QCOMPARE(program.messages[0].text, QString("日記帳のフォルダー『%1』に書き込めません。\r\n"
                                                   "書き込めるようにしてから、もう一度起動して下さい。").arg(backup));
        return;
    }
    QCOMPARE(program.messages[0].text, kFailure);
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::None);
    if (!earlier.isEmpty())
        QCOMPARE(contents(backup + "/SODATA.mdb"), earlier);
}

void StartupTest::passwordPrompt_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("wrongMessages");
    QTest::newRow("right") << QStringList{"合言葉 1"} << false << int(Startup::Result::LauncherShown) << 0;
    QTest::newRow("wrong three times, then right")
        << QStringList{"x", "", "合言葉", "合言葉 1"} << false << int(Startup::Result::LauncherShown) << 3;
    QTest::newRow("wrong, then cancel") << QStringList{"x"} << true << int(Startup::Result::Cancelled) << 1;
}

void StartupTest::passwordPrompt()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, cancel);
    QFETCH(int, result);
    QFETCH(int, wrongMessages);
    TestProgram program;
    program.setPassword("", "合言葉 1");
    QStringList titles;
    answerPrompt(typed, cancel, &titles);
    QCOMPARE(int(Startup::run(program.executablePath())), result);
    QCOMPARE(titles, QStringList{"パスワード入力"});
    QVERIFY(SettingsStore::passwordFlagSet());
    QCOMPARE(program.messages.size(), wrongMessages);
    for (const auto &m : program.messages) {
        QCOMPARE(m.text, QString("パスワードが違います。"));
        QCOMPARE(m.caption, QString("エラー"));
        QCOMPARE(m.icon, MessageBox::Icon::Warning);
    }
    QCOMPARE(launcherShown(), !cancel);
    if (!cancel)
        QCOMPARE(shared().CurrentPassword.characters(), QString("合言葉 1"));
    QVERIFY(!prompt());
}

void StartupTest::flagOfAnyValueAsksForPassword()
{
    // A diary with a password: any value of the flag asks for it.
    TestProgram program;
    program.setPassword("", "合言葉");
    SettingsStore::save("DOVAVIDE_VA", "Startup", "DPAS_FLG", "0");
    QStringList titles;
    answerPrompt({"合言葉"}, false, &titles);
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QCOMPARE(titles.size(), 1);
    QVERIFY(program.messages.isEmpty());
    Startup::finish();
    closeAllWindows();

    // Its password removed, the flag goes: the next start asks nothing.
    program.setPassword("合言葉", "");
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(!visibleWindow<DB_PASWARD>());
    QVERIFY(program.messages.isEmpty());
    QVERIFY(!SettingsStore::passwordFlagSet());
}

// A diary another program is writing at start says so and ends; whether it
// has a password is not guessed (the flag is not set for good).
void StartupTest::busyDiaryAtStartIsSaid()
{
    TestProgram program;
    {
        HeldDiary held(program.diaryPath(), "writing");
        QVERIFY(held.isHeld());
        QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    }
    QCOMPARE(program.messageTexts(), QStringList{"日記帳は他のプログラムが使用中です。\r\nしばらくしてから、もう一度起動して下さい。"});
    QVERIFY(!SettingsStore::passwordFlagSet());
    program.messages.clear();
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(program.messages.isEmpty());
}

void StartupTest::closingThePromptCancels()
{
    TestProgram program;
    program.setPassword("", "pw");
    QTimer::singleShot(0, [] {
        if (DB_PASWARD *p = prompt())
            p->close();
    });
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Cancelled);
    QVERIFY(!launcherShown());
}

void StartupTest::longProgramDirectory()
{
    TestProgram program;
    const QString deep = program.dir() + QString("/" + QString("長いフォルダー名").repeated(8)).repeated(4);
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QFile::copy(program.diaryPath(), deep + "/SODATA.mdb"));
    QVERIFY(deep.size() > 250);
    QCOMPARE(Startup::run(deep + "/sonikki"), Startup::Result::LauncherShown);
    Startup::finish();
    QVERIFY(QFile::exists(deep + "/Back Up/SODATA.mdb"));
}


void StartupTest::missingDiaryIsSaid_data()
{
    QTest::addColumn<QString>("left"); // what the folder still holds
    QTest::addColumn<bool>("restore");
    QTest::addColumn<int>("entries"); // in the diary the program then uses
    QTest::newRow("its backup, restored") << "backup" << true << 2;
    QTest::newRow("its backup, declined") << "backup" << false << 0;
    QTest::newRow("its display settings") << "settings" << false << 0;
}

// A program folder whose diary went missing is still the diary's folder: the
// user is told, and offered the backup when there is one; the user's data
// folder stays unused.
void StartupTest::missingDiaryIsSaid()
{
    QFETCH(QString, left);
    QFETCH(bool, restore);
    QFETCH(int, entries);
    TestProgram program;
    program.addEntries({{"2026-12-01", "一", "", "", "a"}, {"2026-12-02", "二", "", "", "b"}});
    if (left == "backup") {
        QVERIFY(QDir().mkpath(program.dir() + "/Back Up"));
        QVERIFY(QFile::copy(program.diaryPath(), program.dir() + "/Back Up/SODATA.mdb"));
    } else {
        QFile settings(program.dir() + "/KAKUDAI.DAT");
        QVERIFY(settings.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::remove(program.diaryPath()));
    program.answers << (restore ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QCOMPARE(shared().DatabasePath, program.diaryPath());
    QVERIFY(!QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/sonikki"));
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(program.messages[0].text.startsWith("日記帳『" + QDir::toNativeSeparators(program.diaryPath()) + "』が見つか"));
    QCOMPARE(program.messages[0].buttons, left == "backup" ? MessageBox::Buttons::YesNo : MessageBox::Buttons::Ok);
    const auto entriesIn = [](const QString &path) {
        auto connection = Connection::open(path, {}, {false, true});
        Query count(*connection, "SELECT count(*) FROM 日記帳");
        return count.next() ? int(count.integer(0)) : -1;
    };
    QCOMPARE(entriesIn(program.diaryPath()), entries);
    // Declined, the missing diary's backup stays, under a name the new diary's backups never take.
    const QStringList earlier = QDir(program.dir() + "/Back Up").entryList({"SODATA-以前-*.mdb"});
    QCOMPARE(earlier.size(), left == "backup" && !restore ? 1 : 0);
    if (!earlier.isEmpty())
        QCOMPARE(entriesIn(program.dir() + "/Back Up/" + earlier[0]), 2);
}

void StartupTest::usersFolderAsFound_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("used");
    QTest::newRow("a folder others can write: made owner-only") << "open folder" << true;
    QTest::newRow("a link to a folder others can write") << "link" << false;
    QTest::newRow("a file") << "file" << false;
}

// The user's data folder holds the diary only as a real folder of the user's
// own that nobody else can write.
void StartupTest::usersFolderAsFound()
{
    QFETCH(QString, found);
    QFETCH(bool, used);
    TestProgram program;
    QFile::remove(program.diaryPath());
    const QString userFolder = qEnvironmentVariable("XDG_DATA_HOME") + "/sonikki";
    QTemporaryDir elsewhere;
    QVERIFY(QFile::setPermissions(elsewhere.path(), QFileDevice::Permissions(0x7777)));
    if (found == "open folder") {
        QVERIFY(QDir().mkpath(userFolder));
        QVERIFY(QFile::setPermissions(userFolder, QFileDevice::Permissions(0x7777)));
    } else if (found == "link") {
        QVERIFY(QFile::link(elsewhere.path(), userFolder));
    } else {
        QFile file(userFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Startup::Result result = Startup::run(program.executablePath());
    Startup::finish();
    if (used) {
        QCOMPARE(result, Startup::Result::LauncherShown);
        QVERIFY(program.messages.isEmpty());
        QCOMPARE(QFileInfo(userFolder).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::exists(userFolder + "/SODATA.mdb"));
    } else {
        QCOMPARE(result, Startup::Result::Failed);
        QCOMPARE(program.messages.size(), 1);
        QVERIFY2(program.messages[0].text.contains("『" + userFolder + "』"), qPrintable(program.messages[0].text));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }
}

// An installed package ships no diary and its folder is shared by every user:
// each user then keeps a diary of their own in their data folder.
void StartupTest::programFolderWithoutDiaryUsesTheUsersFolder()
{
    TestProgram program;
    QFile::remove(program.diaryPath());
    const QString userFolder = qEnvironmentVariable("XDG_DATA_HOME") + "/sonikki";
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QVERIFY(program.messages.isEmpty());
    QCOMPARE(shared().ProgramDir, program.dir());
    QCOMPARE(shared().HelpFilePath, program.dir() + "/SO_NI.HLP");
    QCOMPARE(shared().DiaryDir, userFolder);
    QCOMPARE(shared().SettingsFilePath, userFolder + "/KAKUDAI.DAT");
    QCOMPARE(QFileInfo(userFolder).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QFileInfo(userFolder + "/SODATA.mdb").permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(contents(userFolder + "/Back Up/SODATA.mdb"), contents(userFolder + "/SODATA.mdb"));
    QVERIFY(!QFile::exists(program.diaryPath()));
    QVERIFY(!QFile::exists(program.dir() + "/Back Up"));
    Help::open(0); // the contents page says which folder is in use
    QVERIFY(Help::window()->findChild<QTextBrowser *>()->toPlainText().contains("保存場所：" + userFolder));

    // The next start finds the diary it made.
    closeAllWindows();
    {
        auto connection = Connection::open(userFolder + "/SODATA.mdb", {}, {});
        Query(*connection, "INSERT INTO 日記帳 (タイトル) VALUES ('二日目')").run();
    }
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QCOMPARE(DiaryFolder::locate(program.dir()), userFolder);
    {
        auto connection = Connection::open(shared().DatabasePath, {}, {});
        Query count(*connection, "SELECT count(*) FROM 日記帳");
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }

    // A diary put beside the program takes over again.
    closeAllWindows();
    QVERIFY(Schema::createDiary(program.diaryPath()));
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QCOMPARE(shared().DiaryDir, program.dir());
}

void StartupTest::diaryWithoutTextIndexGetsItAtStart()
{
    TestProgram program;
    program.setPassword("", "合言葉");
    SettingsStore::setPasswordFlag();
    const auto ids = program.addEntries({{"", "", "", "", "索引のない頃の日記"}}, "合言葉");
    {
        auto connection = Connection::open(program.diaryPath(), Password("合言葉"), {});
        TextIndex::remove(*connection);
    }
    answerPrompt({"合言葉"}, false);
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    auto connection = Connection::open(program.diaryPath(), Password("合言葉"), {});
    QVERIFY(TextIndex::exists(*connection));
    Query found(*connection, "SELECT rowid FROM 日記帳_本文 WHERE 日記帳_本文 MATCH ?");
    found.bind(1, TextIndex::match("頃の"));
    QVERIFY(found.next());
    QCOMPARE(found.integer(0), ids[0]);
}

// The lock file cannot be made (here: its name leads into a folder that is
// not there, which holds for root too): the user is told, and no password
// flag is set for good.
void StartupTest::folderThatCannotBeWrittenIsSaidSo()
{
    TestProgram program;
    QVERIFY(QFile::link(program.dir() + "/gone/SODATA.mdb.lock", program.diaryPath() + ".lock"));
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    QVERIFY(!launcherShown());
    QCOMPARE(program.messageTexts(), QStringList{QString("日記帳のフォルダー『%1』に書き込めません。\r\n"
                                                         "書き込めるようにしてから、もう一度起動して下さい。").arg(program.dir())});
    QVERIFY(!SettingsStore::passwordFlagSet());

    // The backups' folder, a link that leads nowhere: that folder is named.
    QFile::remove(program.diaryPath() + ".lock");
    program.messages.clear();
    QVERIFY(QDir(program.dir() + "/Back Up").removeRecursively());
    QVERIFY(QFile::link(program.dir() + "/gone", program.dir() + "/Back Up"));
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    QCOMPARE(program.messageTexts(), QStringList{QString("日記帳のフォルダー『%1』に書き込めません。\r\n"
                                                         "書き込めるようにしてから、もう一度起動して下さい。").arg(program.dir() + "/Back Up")});
}

// Made from the documented table alone: the start adds the indexes, so the
// entry window opens on the entry that is there instead of adding one.
void StartupTest::diaryWithoutTheProgramsIndexes()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "手作り", "", "", "表だけの日記"}});
    {
        auto connection = Connection::open(program.diaryPath(), {}, {});
        connection->exec("DROP INDEX 日記帳_ID; DROP INDEX 日記帳_日付; DROP INDEX 日記帳_タイトル;"
                         "DROP INDEX 日記帳_検索キー１; DROP INDEX 日記帳_検索キー２;");
    }
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    auto view = program.view(RecordSource::allEntries(), {}, true);
    QCOMPARE(view->rowCount(), 1);
    QCOMPARE(view->currentId(), ids[0]);
    auto sorted = program.view(RecordSource::sortedBy(Field::Date), {}, true);
    QCOMPARE(sorted->rowCount(), 1);
    QVERIFY(program.messages.isEmpty());
}

// A folder unpacked from a Windows archive keeps its Shift_JIS name, which
// is no UTF-8: the diary and its backup are still the ones in it.
void StartupTest::programFolderNamedInAnotherEncoding()
{
    TestProgram program;
    const QByteArray folder = QFile::encodeName(program.dir()) + "/\x93\xfa\x8b\x4c"; // 日記 in Shift_JIS
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QVERIFY(QFile::copy(program.diaryPath(), DiaryFolder::reachable(folder) + "/SODATA.mdb"));
    QCOMPARE(Startup::run(DiaryFolder::reachable(folder) + "/sonikki"), Startup::Result::LauncherShown);
    Startup::finish();
    QVERIFY(program.messages.isEmpty());
    struct stat backup = {};
    QVERIFY(::stat((folder + "/Back Up/SODATA.mdb").constData(), &backup) == 0);
    QVERIFY(!QFile::exists(program.dir() + "/Back Up"));
    QCOMPARE(DiaryFolder::locate(DiaryFolder::reachable(folder)), DiaryFolder::reachable(folder));

    // The program itself, started from such a folder, finds its diary there.
    QVERIFY(QFile::remove(DiaryFolder::reachable(folder) + "/Back Up/SODATA.mdb"));
    QVERIFY(QFile::copy(SONIKKI_PROGRAM, DiaryFolder::reachable(folder) + "/sonikki"));
    QProcess started;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", program.dir() + "/config");
    started.setProcessEnvironment(environment);
    started.start(DiaryFolder::reachable(folder) + "/sonikki");
    QVERIFY(started.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(::stat((folder + "/Back Up/SODATA.mdb").constData(), &backup) == 0, 20000);
    started.kill();
    QVERIFY(started.waitForFinished());
}

void StartupTest::damagedDiaryNeverReplacesTheBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    const int shown = int(Startup::Result::LauncherShown);
    QTest::newRow("cut to half") << "half" << "" << int(Startup::Result::Failed);
    QTest::newRow("pages overwritten") << "pages" << "" << shown;
    QTest::newRow("zeroed") << "zero" << "" << int(Startup::Result::Failed);
    QTest::newRow("emptied") << "empty" << "" << int(Startup::Result::Failed);
    QTest::newRow("with a password, cut to half") << "half" << "合言葉" << int(Startup::Result::Failed);
}

// The copy made at start-up replaces the last one only when the diary opens
// whole; the user is told where the good copy is.
void StartupTest::damagedDiaryNeverReplacesTheBackup()
{
    QFETCH(QString, damage);
    QFETCH(QString, password);
    QFETCH(int, result);
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append({"2026-01-01", QString("題%1").arg(i), "", "", QString("本文%1 ").arg(i).repeated(200)});
    program.addEntries(entries);
    if (!password.isEmpty()) {
        program.setPassword("", password);
        SettingsStore::setPasswordFlag();
        answerPrompt({password}, false);
    }
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    closeAllWindows();
    KeyCache::clear(); // as a new process: no engine handle kept from the first start
    const QString backup = program.dir() + "/Back Up/SODATA.mdb";
    const QByteArray good = contents(backup);
    QCOMPARE(good, contents(program.diaryPath()));

    QByteArray bytes = good;
    if (damage == "half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == "pages")
        for (qsizetype at = bytes.size() / 3; at < bytes.size(); at += 7 * 1024)
            bytes.replace(at, 512, QByteArray(512, 'x'));
    else if (damage == "zero")
        bytes.fill('\0');
    else
        bytes.clear();
    QFile file(program.diaryPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    if (!password.isEmpty())
        answerPrompt({password}, true);
    QCOMPARE(int(Startup::run(program.executablePath())), result);
    Startup::finish();
    QCOMPARE(contents(backup), good);
    QCOMPARE(program.messageTexts(),
             QStringList{QString("日記帳のファイル『%1』は壊れています。\r\n前回のバックアップは上書きせずに残してあります：\r\n%2")
                             .arg(program.diaryPath(), backup)});
    QVERIFY(!QFile::exists(backup + ".tmp"));
}

void StartupTest::oldDiaryIsConvertedOnce_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("password"); // of the converted diary
    QTest::newRow("converted") << "diary-jet4.mdb" << true << QStringList() << false << "";
    QTest::newRow("declined") << "diary-jet4.mdb" << false << QStringList() << false << "";
    QTest::newRow("its password") << "diary-jet4-pwd.mdb" << true << QStringList{"にっき2000"} << false << "にっき2000";
    QTest::newRow("a wrong password, then its own")
        << "diary-jet4-pwd.mdb" << true << QStringList{"にっき", "にっき2000"} << false << "にっき2000";
    QTest::newRow("a wrong password, then cancelled") << "diary-jet4-pwd.mdb" << true << QStringList{"x"} << true << "";
    QTest::newRow("Jet 3 with its password") << "jet3-cp932-patched-pwd.mdb" << true << QStringList{"nikki97"} << false << "";
}

// A diary of the old Windows program is converted once, with leave, and kept:
// declined or cancelled, nothing has changed and the program ends.
void StartupTest::oldDiaryIsConvertedOnce()
{
    QFETCH(QString, fixture);
    QFETCH(bool, convert);
    QFETCH(QStringList, typed);
    QFETCH(bool, cancel);
    QFETCH(QString, password);
    TestProgram program;
    const QByteArray original = placeOldDiary(program, fixture);
    program.answers << (convert ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    if (!typed.isEmpty())
        answerPrompt(typed, cancel);
    const Startup::Result result = Startup::run(program.executablePath());
    Startup::finish();

    QVERIFY(!program.messages.isEmpty());
    QVERIFY(program.messages[0].text.contains("以前のWindows版の日記帳です"));
    QCOMPARE(program.messages[0].buttons, MessageBox::Buttons::YesNo);
    const int wrong = int(program.messageTexts().count("パスワードが違います。"));
    QCOMPARE(wrong, std::max(0, int(typed.size()) - (cancel ? 0 : 1)));
    const QString kept = program.dir() + "/Back Up/SODATA-jet.mdb";
    if (!convert || cancel) {
        QCOMPARE(result, Startup::Result::Cancelled);
        QCOMPARE(contents(program.diaryPath()), original);
        QVERIFY(!QFile::exists(kept));
        QCOMPARE(program.messages.size(), 1 + wrong);
        return;
    }
    QCOMPARE(result, Startup::Result::LauncherShown);
    QCOMPARE(contents(kept), original);
    QVERIFY(program.messages.last().text.contains(QDir::toNativeSeparators(kept)));
    if (fixture == "jet3-cp932-patched-pwd.mdb") // its table has an ID, but none of the diary's fields
        return;
    QVERIFY(program.messages.last().text.startsWith("206 件の日記を変換しました。"));
    QVERIFY(program.messages.last().text.endsWith("このファイルはパスワードで守られていません。不要になったら削除して下さい。"));
    QCOMPARE(program.messages.size(), 2 + wrong); // no second prompt for the new diary
    QCOMPARE(SettingsStore::passwordFlagSet(), !password.isEmpty());
    auto diary = program.view(RecordSource::table(), password);
    QCOMPARE(diary->rowCount(), 206);
    // The start's own backup is the new diary; the original stays as it was.
    {
        auto backup = Connection::open(program.dir() + "/Back Up/SODATA.mdb", Password(password), {});
        Query count(*backup, "SELECT count(*) FROM 日記帳");
        QVERIFY(count.next());
        QCOMPARE(count.integer(0), 206);
    }
    // The next start takes it as any diary: no question, its password asked.
    program.messages.clear();
    if (!password.isEmpty())
        answerPrompt({password}, false);
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QVERIFY(program.messages.isEmpty());
    QCOMPARE(contents(kept), original);
}

void StartupTest::oldDiaryThatCannotBeConverted_data()
{
    QTest::addColumn<QString>("damage"); // what is done to the Jet 4 diary
    QTest::addColumn<QString>("said");
    QTest::newRow("Access 2007") << "ace" << "Access 2007 以降の形式で、読み込めません。";
    QTest::newRow("cut short") << "cut" << "を変換出来ませんでした。元のファイルは変更していません。";
    QTest::newRow("no reader") << "reader" << "を変換出来ませんでした。元のファイルは変更していません。";
}

void StartupTest::oldDiaryThatCannotBeConverted()
{
    QFETCH(QString, damage);
    QFETCH(QString, said);
    TestProgram program;
    QByteArray bytes = placeOldDiary(program, "diary-jet4.mdb");
    if (damage == "ace")
        bytes.replace(4, 15, "Standard ACE DB");
    if (damage == "cut")
        bytes.truncate(50000);
    if (damage == "reader")
        QFile::remove(program.dir() + "/sonikki-jetread");
    {
        QFile file(program.diaryPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    QVERIFY(!launcherShown());
    QVERIFY(program.messageTexts().last().contains(said));
    QCOMPARE(program.messages.last().icon, MessageBox::Icon::Warning);
    QCOMPARE(contents(program.diaryPath()), bytes);
    QVERIFY(!QFile::exists(program.dir() + "/Back Up/SODATA-jet.mdb"));
}

QTEST_MAIN(StartupTest)
// A diary encrypted by version 2.01 is rewritten in the current form at the
// start that unlocks it, and its backup with it; while another copy of the
// program holds it, it stays as it is until a later start.
void StartupTest::diaryOf201IsRewrittenAtUnlock()
{
    const QString password = QStringLiteral("秘密の日記 2012");
    TestProgram program;
    QFile::remove(program.diaryPath());
    QVERIFY(QFile::copy(SONIKKI_SOURCE_DIR "/tests/data/diary-encrypted-2.01.mdb", program.diaryPath()));
    QFile::setPermissions(program.diaryPath(), QFile::ReadOwner | QFile::WriteOwner);
    SettingsStore::setPasswordFlag();
    {
        HeldDiary held(program.diaryPath(), "shared", password);
        QVERIFY(held.isHeld());
        answerPrompt({password}, false);
        QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
        Startup::finish();
        closeAllWindows();
        QVERIFY(Connection::open(program.diaryPath(), Password(password), {})->keyedTheOldWay());
    }
    KeyCache::clear(); // as a new process
    answerPrompt({password}, false);
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    QVERIFY(program.messages.isEmpty());
    checkRewritten(program.diaryPath(), password);
    checkRewritten(program.dir() + "/Back Up/SODATA.mdb", password);
    QVERIFY(!QFile::exists(program.diaryPath() + ".rekey"));
}

void StartupTest::textIndexOfAnotherKindIsMadeAgain_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::newRow("of version 2.01") << QByteArray(
        "DROP TRIGGER 日記帳_本文_ai; DROP TRIGGER 日記帳_本文_ad; DROP TRIGGER 日記帳_本文_au; DROP TABLE 日記帳_本文;"
        "CREATE VIRTUAL TABLE 日記帳_本文 USING fts4(content=\"日記帳\", 日記, tokenize=sonikki);"
        "INSERT INTO 日記帳_本文 (日記帳_本文) VALUES ('rebuild');"
        "CREATE TRIGGER 日記帳_本文_ai AFTER INSERT ON 日記帳 BEGIN"
        " INSERT INTO 日記帳_本文 (docid, 日記) VALUES (new.ID, new.日記); END;");
    QTest::newRow("its text normalised by other Unicode data") << QByteArray(
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_master SET sql = replace(sql, 'unicode_data_', 'unicode_data_9') WHERE name = '日記帳_本文';"
        "PRAGMA writable_schema = OFF;");
    QTest::newRow("a trigger that no longer keeps it") << QByteArray(
        "DROP TRIGGER 日記帳_本文_ai;"
        "CREATE TRIGGER 日記帳_本文_ai AFTER INSERT ON 日記帳 BEGIN SELECT 1; END;");
    QTest::newRow("one of its tables changed") << QByteArray(
        "DROP TABLE 日記帳_本文_config; CREATE TABLE 日記帳_本文_config (k PRIMARY KEY, v);");
}

// An index that another program or version wrote (here: changed by hand) is
// made again at start: searches find what the entries hold.
void StartupTest::textIndexOfAnotherKindIsMadeAgain()
{
    QFETCH(QByteArray, change);
    TestProgram program;
    program.addEntries({{"", "", "", "", "一日目"}, {"", "", "", "", "公園で写真を撮った"}});
    Connection::open(program.diaryPath(), {}, {})->exec(change.constData());
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QVERIFY(program.messages.isEmpty());
    checkRewritten(program.diaryPath(), QString());
    QVERIFY(TextIndex::trusted(*Connection::open(program.diaryPath(), {}, {})));
}


void StartupTest::diaryThatIsNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a folder") << "folder";
}

// Something that is no file under the diary's name is said at once (a pipe
// would make the start wait for ever), and left as it is.
void StartupTest::diaryThatIsNoFileIsRefused()
{
    QFETCH(QString, kind);
    TestProgram program;
    QVERIFY(QFile::remove(program.diaryPath()));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(program.diaryPath()).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(program.diaryPath()));
    QElapsedTimer started;
    started.start();
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::Failed);
    QVERIFY(started.elapsed() < 5000);
    QCOMPARE(program.messageTexts().size(), 1);
    QVERIFY(program.messageTexts()[0].contains("は日記帳のファイルではありません"));
    QVERIFY(QFileInfo(program.diaryPath()).exists() && !QFileInfo(program.diaryPath()).isFile());
}

#include "tst_startup.moc"
