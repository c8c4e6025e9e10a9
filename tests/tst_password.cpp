#include "testsupport.h"

#include "platform/commondialog.h"

#include "core/settingsstore.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "store/storeerror.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/help.h"
#include "windows/password/DB_PASWARD.h"
#include "windows/password/DB_PASWARD_SET.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <QInputDialog>
#include <QtTest>

namespace {
bool encrypted(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && !file.read(16).startsWith("SQLite format 3");
}

// Opens the dialog from the launcher, as the user does.
DB_PASWARD_SET *openDialog()
{
    D_MAIN *main = D_MAIN::open();
    main->Command5->click();
    auto *dialog = WindowRegistry::find<DB_PASWARD_SET>();
    if (dialog)
        QApplication::setActiveWindow(dialog);
    return dialog;
}

void change(DB_PASWARD_SET *dialog, const QString &oldPassword, const QString &newPassword)
{
    for (QLineEdit *box : dialog->MaskEdBox1)
        box->clear();
    typeText(dialog->MaskEdBox1[0], oldPassword);
    QTest::keyClick(dialog->MaskEdBox1[0], Qt::Key_Return);
    typeText(dialog->MaskEdBox1[1], newPassword);
    QTest::keyClick(dialog->MaskEdBox1[1], Qt::Key_Return);
}

int entriesWith(const QString &path, const QString &password)
{
    try {
        auto connection = Connection::open(path, Password(password), {});
        Query check(*connection, "PRAGMA integrity_check");
        if (!check.next() || check.text(0) != "ok")
            return -1;
        Query count(*connection, "SELECT count(*) FROM 日記帳");
        return count.next() ? int(count.integer(0)) : -1;
    } catch (const StoreError &) {
        return -1;
    }
}
// How many copies of a text (as UTF-8 or as UTF-16) the process's writable
// memory holds. The text is given masked, and compared unmasked byte by byte,
// so that the search itself makes no copy.
int copiesInMemory(const QByteArray &maskedUtf8, const QByteArray &maskedUtf16)
{
    constexpr char kMask = 0x5a;
    QFile maps("/proc/self/maps");
    QFile memory("/proc/self/mem");
    if (!maps.open(QIODevice::ReadOnly) || !memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const auto count = [](const QByteArray &bytes, const QByteArray &masked) {
        int found = 0;
        const char first = char(masked[0] ^ kMask);
        for (qsizetype at = bytes.indexOf(first); at >= 0 && at + masked.size() <= bytes.size();
             at = bytes.indexOf(first, at + 1)) {
            qsizetype i = 1;
            while (i < masked.size() && bytes[at + i] == char(masked[i] ^ kMask))
                ++i;
            found += i == masked.size();
        }
        return found;
    };
    int copies = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw") || line.contains("[v"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const qint64 start = range[0].toLongLong(nullptr, 16);
        const qint64 end = range[1].toLongLong(nullptr, 16);
        constexpr qint64 kChunk = 16 << 20;
        if (end - start > (qint64(1) << 32))
            continue; // a sanitizer's shadow, reserved, not the program's data
        // Read a piece at a time; each piece keeps the last bytes of the one
        // before, too few to hold a whole copy twice.
        const qsizetype overlap = std::max(maskedUtf8.size(), maskedUtf16.size()) - 1;
        QByteArray carried;
        for (qint64 at = start; at < end; at += kChunk) {
            if (!memory.seek(at))
                break;
            QByteArray bytes = carried + memory.read(std::min(kChunk, end - at));
            if (bytes.size() <= carried.size())
                break;
            copies += count(bytes, maskedUtf8) + count(bytes, maskedUtf16);
            carried = bytes.right(overlap);
            bytes.fill(0); // what it read of the password is gone again
        }
        carried.fill(0);
    }
    return copies;
}

QByteArray masked(QByteArray bytes)
{
    for (char &byte : bytes)
        byte ^= 0x5a;
    return bytes;
}

// A password the test holds only masked (its hex UTF-8, masked), but for
// `text`, which it types and then wipes.
struct Secret {
    explicit Secret(const char *maskedHex) : maskedUtf8(QByteArray::fromHex(maskedHex))
    {
        QByteArray plain = masked(maskedUtf8);
        text = QString::fromUtf8(plain);
        plain.fill(0);
        maskedUtf16 = masked(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    }
    int copies() const { return copiesInMemory(maskedUtf8, maskedUtf16); }

    QByteArray maskedUtf8;
    QByteArray maskedUtf16;
    QString text;
};

// The program keeps the password (at least once, at most `most` times) while
// its windows are open, and none once they are closed and it ends.
void requireKeptThenGone(const Secret &secret, int most, const char *when)
{
    const int copies = secret.copies();
    qInfo("copies of the password in memory %s: %d", when, copies);
    QVERIFY(copies >= 1);
    QVERIFY2(copies <= most, qPrintable(QString("%1 copies").arg(copies)));
    closeAllWindows();
    Startup::finish();
    QCOMPARE(secret.copies(), 0);
}
} // namespace

class PasswordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void layout();
    void setChangeRemove();
    void wrongOldPassword();
    void refusedWhileDiaryIsOpen();
    void otherWindowsWaitForTheDialog();
    void crashAtEachStep();
    void helpAfterTheRealBoxCloses();
    void backupFollowsTheChange();
    void oldWindowsDiaryOfferedForRemoval();
    void newPasswordAskedTwice();
    void passwordKeptInOnePlace();
    void newPasswordKeptInOnePlace();
};

void PasswordTest::layout()
{
    TestProgram program;
    D_MAIN::open()->move(200, 400);
    DB_PASWARD_SET *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("パスワード設定"));
    QCOMPARE(dialog->frameGeometry().bottom() + 1, D_MAIN::open()->frameGeometry().top());
    QCOMPARE(dialog->frameGeometry().left(), D_MAIN::open()->frameGeometry().left());
    QCOMPARE(dialog->MaskEdBox1[0]->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->MaskEdBox1[1]->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->MaskEdBox1[0]->toolTip(), QString("旧パスワード"));
    QCOMPARE(focusOrder(dialog->MaskEdBox1[0], 5),
             (QStringList{"MaskEdBox1(0)", "MaskEdBox1(1)", "Command2", "Command1", "Command3"}));
}

void PasswordTest::setChangeRemove()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "本文"}});
    DB_PASWARD_SET *dialog = openDialog();

    change(dialog, "", "最初の 合言葉");
    QCOMPARE(program.messageTexts(), QStringList{"パスワードが変更されました。"});
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::Information);
    QCOMPARE(program.messages[0].caption, QString("そ：日記帳"));
    QCOMPARE(Help::shownTopic(), 17);
    QCOMPARE(shared().CurrentPassword.characters(), QString("最初の 合言葉"));
    QVERIFY(SettingsStore::passwordFlagSet());
    QVERIFY(encrypted(program.diaryPath()));

    QApplication::setActiveWindow(dialog);
    change(dialog, "最初の 合言葉", "二番目;pwd=x");
    QCOMPARE(shared().CurrentPassword.characters(), QString("二番目;pwd=x"));
    QVERIFY(encrypted(program.diaryPath()));

    change(dialog, "二番目;pwd=x", "");
    QVERIFY(!encrypted(program.diaryPath()));
    QCOMPARE(shared().CurrentPassword.characters(), QString());
    QCOMPARE(program.messages.size(), 3);
    dialog->Command3->click();
    QVERIFY(!WindowRegistry::find<DB_PASWARD_SET>());
    QCOMPARE(entriesWith(program.diaryPath(), ""), 1);

    // The next start finds the diary without a password and asks nothing.
    closeAllWindows();
    QStringList prompts;
    QTimer::singleShot(0, [&] {
        if (auto *p = visibleWindow<DB_PASWARD>()) {
            prompts << p->windowTitle();
            p->Command1->click();
        }
    });
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    QCOMPARE(prompts.size(), 0);
    QVERIFY(!SettingsStore::passwordFlagSet());

    auto view = program.view(RecordSource::allEntries());
    view->addNew();
    QVERIFY(view->currentId() > ids[0]);
}

void PasswordTest::wrongOldPassword()
{
    TestProgram program;
    program.setPassword("", "right");
    shared().CurrentPassword = Password("right");
    DB_PASWARD_SET *dialog = openDialog();
    change(dialog, "wrong", "new");
    QCOMPARE(program.messageTexts(), QStringList{"パスワードが変更できませんでした。"});
    QCOMPARE(program.messages[0].caption, QString("エラー"));
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::Warning);
    QCOMPARE(shared().CurrentPassword.characters(), QString("right"));
    dialog->close();
    QCOMPARE(entriesWith(program.diaryPath(), "right"), 0);
}

void PasswordTest::refusedWhileDiaryIsOpen()
{
    TestProgram program;
    D_MAIN::open()->Command1->click(); // the entry and browse windows hold the diary
    D_MAIN::open()->Command2->click();
    QVERIFY(WindowRegistry::find<D_WRITE>() && WindowRegistry::find<D_PRN>());
    DB_PASWARD_SET *dialog = openDialog();
    change(dialog, "", "secret");
    QCOMPARE(program.messageTexts().last(),
             QString("パスワードが変更できませんでした。\r\n「日記を付ける」と「日記表示／修正」を閉じてから、もう一度変更して下さい。"));
    WindowRegistry::close<D_WRITE>();
    change(dialog, "", "secret");
    QCOMPARE(program.messageTexts().last(),
             QString("パスワードが変更できませんでした。\r\n「日記表示／修正」を閉じてから、もう一度変更して下さい。"));
    QVERIFY(!encrypted(program.diaryPath()));
    QVERIFY(!SettingsStore::passwordFlagSet());

    WindowRegistry::close<D_PRN>(); // once both are closed, the change goes through
    change(dialog, "", "secret");
    QVERIFY(encrypted(program.diaryPath()));
}

void PasswordTest::otherWindowsWaitForTheDialog()
{
    TestProgram program;
    openDialog();
    D_MAIN::open()->Command2->click();
    D_MAIN::open()->Command1->click();
    QVERIFY(!WindowRegistry::find<D_PRN>());
    QVERIFY(!WindowRegistry::find<D_WRITE>());
    const QString explained = "日記帳を開けませんでした。\r\n「パスワード設定」を閉じてから、もう一度開いて下さい。";
    QCOMPARE(program.messageTexts(), (QStringList{explained, explained}));
}

void PasswordTest::crashAtEachStep()
{
    const QString child = QCoreApplication::applicationDirPath() + "/rekeychild";
    const QList<QPair<QString, QString>> changes = {{"", "新しい"}, {"古い", "新しい"}, {"古い", ""}};
    int trials = 0;
    for (const auto &[oldPassword, newPassword] : changes) {
        for (int step = 1; step <= 7; ++step) {
            TestProgram program;
            QList<TestProgram::Entry> entries;
            for (int i = 0; i < 50; ++i)
                entries.append({"2026-01-01", QString("題%1").arg(i), "", "", QString("本文").repeated(100)});
            program.addEntries(entries);
            if (!oldPassword.isEmpty())
                program.setPassword("", oldPassword);
            QProcess process;
            process.start(child, {program.diaryPath(), oldPassword, newPassword, QString::number(step)});
            QVERIFY(process.waitForFinished(30000));
            const bool killed = process.exitStatus() == QProcess::CrashExit;
            QCOMPARE(killed, step < 7);
            const int withOld = entriesWith(program.diaryPath(), oldPassword);
            const int withNew = entriesWith(program.diaryPath(), newPassword);
            QVERIFY2((withOld == 50) != (withNew == 50),
                     qPrintable(QString("step %1: old %2, new %3").arg(step).arg(withOld).arg(withNew)));
            QCOMPARE(withNew == 50, step >= 5); // the rename is the switch
            // A copy left behind while a password is being set is never plain.
            if (!newPassword.isEmpty() && QFile::exists(program.diaryPath() + ".rekey"))
                QVERIFY(QFile(program.diaryPath() + ".rekey").size() == 0 || encrypted(program.diaryPath() + ".rekey"));
            ++trials;
        }
    }
    qInfo("password change: %d crash trials, every diary opened whole", trials);
}

// Through the real message box: once it is closed, help opens on the
// password topic, whichever window the desktop makes active meanwhile.
void PasswordTest::helpAfterTheRealBoxCloses()
{
    TestProgram program;
    DB_PASWARD_SET *dialog = openDialog();
    MessageBox::setHandler({});
    QString shownText;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        shownText = box->accessibleDescription();
        QTest::keyClick(box, Qt::Key_Return);
    });
    change(dialog, "", "合言葉");
    QCOMPARE(shownText, QString("パスワードが変更されました。"));
    QCOMPARE(Help::shownTopic(), 17);
}

// No copy readable with the old password, or without one, stays behind: not
// even one the start-up was still putting in place.
void PasswordTest::backupFollowsTheChange()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "秘密", "", "", "誰にも見せない"}});
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    const QString backup = program.dir() + "/Back Up/SODATA.mdb";
    DB_PASWARD_SET *dialog = openDialog();
    change(dialog, "", "最初の合言葉");
    QVERIFY(encrypted(backup));
    QCOMPARE(entriesWith(backup, "最初の合言葉"), 1);
    QApplication::setActiveWindow(dialog);
    change(dialog, "最初の合言葉", "次の合言葉");
    QCOMPARE(entriesWith(backup, "最初の合言葉"), -1);
    QCOMPARE(entriesWith(backup, "次の合言葉"), 1);
    QCOMPARE(program.messageTexts().count("パスワードが変更されました。"), 2);

    // A copy that cannot be made: the earlier one goes, and the user is told.
    QApplication::setActiveWindow(dialog);
    QVERIFY(QDir().mkpath(backup + ".tmp")); // where the copy would be written
    change(dialog, "次の合言葉", "三つ目");
    QCOMPARE(shared().CurrentPassword.characters(), QString("三つ目"));
    QVERIFY(!QFile::exists(backup));
    QVERIFY(program.messageTexts().contains("バックアップを作成出来ませんでした。古いバックアップは削除しました。\r\n"
                                            "ハードディスクの容量などを確認して下さい。"));
}

// A password set while the old Windows diary is still kept (unprotected)
// offers to remove it; no removes nothing, and a removed password asks nothing.
void PasswordTest::oldWindowsDiaryOfferedForRemoval()
{
    TestProgram program;
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    const QString kept = program.dir() + "/Back Up/SODATA-jet.mdb";
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Standard Jet DB");
    file.close();
    DB_PASWARD_SET *dialog = openDialog();
    using MessageBox::Answer; // each box takes the next answer: the offer, then "changed"
    program.answers << Answer::No << Answer::Ok << Answer::Ok << Answer::No << Answer::Ok;
    change(dialog, "", "合言葉");
    change(dialog, "合言葉", "");
    QApplication::setActiveWindow(dialog);
    change(dialog, "", "次の合言葉");
    const QString offer = "変換前の古い日記帳が残っています：\r\n" + QDir::toNativeSeparators(kept)
                          + "\r\nこのファイルはパスワードで守られていません。削除しますか？";
    QCOMPARE(program.messageTexts().count(offer), 2);
    QVERIFY(QFile::exists(kept));
    QApplication::setActiveWindow(dialog);
    change(dialog, "次の合言葉", "三つ目"); // yes
    QCOMPARE(program.messageTexts().count(offer), 3);
    QVERIFY(!QFile::exists(kept));
}

// A new password is asked once more; a mismatch or a cancel changes nothing.
void PasswordTest::newPasswordAskedTwice()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "", "", "", "本文"}});
    DB_PASWARD_SET *dialog = openDialog();
    CommonDialog::setPasswordAgainHandler([] { return std::optional<QString>("合言葉x"); });
    change(dialog, "", "合言葉");
    QVERIFY(!encrypted(program.diaryPath()));
    QCOMPARE(program.messageTexts(), QStringList{"確認のパスワードが一致しません。\r\nパスワードは変更されていません。"});
    CommonDialog::setPasswordAgainHandler([] { return std::optional<QString>(); });
    change(dialog, "", "合言葉");
    QVERIFY(!encrypted(program.diaryPath()));
    QCOMPARE(program.messages.size(), 1);

    // Through the real box: typed again the same, the change is made.
    CommonDialog::setPasswordAgainHandler({});
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->textEchoMode(), QLineEdit::Password);
        // As the program's other small windows: ＯＫ and キャンセル, no maximize box.
        QStringList captions;
        for (const QPushButton *button : box->findChildren<QPushButton *>())
            captions << button->text();
        captions.sort();
        QCOMPARE(captions, (QStringList{"キャンセル", "ＯＫ"}));
        QVERIFY(!(box->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(box->minimumSize(), box->maximumSize());
        box->setTextValue("合言葉");
        box->accept();
    });
    change(dialog, "", "合言葉");
    QVERIFY(encrypted(program.diaryPath()));
    QCOMPARE(shared().CurrentPassword.characters(), QString("合言葉"));
    // Removing the password asks nothing more.
    QApplication::setActiveWindow(dialog);
    change(dialog, "合言葉", "");
    QVERIFY(!encrypted(program.diaryPath()));
    dialog->close();
    QCOMPARE(entriesWith(program.diaryPath(), ""), 1);
}

// With both windows open the password lies in memory once, where the program
// keeps it (as the prompt and the launcher give it); it is gone at the end.
void PasswordTest::passwordKeptInOnePlace()
{
    Secret secret("b2f2c2bcdcecb9dbf4bfcad2b2f2dab2cbd3002b63"); // 記憶の合言葉Zq9
    QString &secretText = secret.text;
    TestProgram program;
    program.setPassword("", secretText);
    SettingsStore::setPasswordFlag();
    QTimer::singleShot(0, [&secretText] {
        if (auto *prompt = visibleWindow<DB_PASWARD>()) {
            typeText(prompt->Text1, secretText);
            QTest::keyClick(prompt->Text1, Qt::Key_Return);
        }
    });
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    secretText.fill(QChar(0)); // the test's own copy
    D_MAIN::open()->Command1->click();
    D_MAIN::open()->Command2->click();
    QVERIFY(WindowRegistry::find<D_WRITE>() && WindowRegistry::find<D_PRN>());
    requireKeptThenGone(secret, 2, "with both windows open");
}

// A new password set in the password window lies in memory once after the
// change, where the program keeps it (and the windows open the diary with
// it); the boxes it was typed into, the confirmation's too, keep no copy; it
// is gone at the end.
void PasswordTest::newPasswordKeptInOnePlace()
{
    Secret secret("bccceab9dbcdb9dbdebdfdc2bff5dcb9dbf40b6909"); // 新しい秘密のQ3S
    QString &secretText = secret.text;
    TestProgram program;
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    CommonDialog::setPasswordAgainHandler({});
    QTimer::singleShot(0, [&secretText] { // typed again into the real box
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        typeText(box->findChild<QLineEdit *>(), secretText);
        box->accept();
    });
    DB_PASWARD_SET *dialog = openDialog();
    QVERIFY(dialog);
    change(dialog, "", secretText);
    secretText.fill(QChar(0));
    QCOMPARE(program.messageTexts(), QStringList{"パスワードが変更されました。"});
    QVERIFY(encrypted(program.diaryPath()));
    dialog->close();
    D_MAIN::open()->Command1->click();
    QVERIFY(WindowRegistry::find<D_WRITE>());
    requireKeptThenGone(secret, 1, "after a change");
}

QTEST_MAIN(PasswordTest)
#include "tst_password.moc"
