#include "startup.h"

#include "platform/application.h"
#include "platform/messagebox.h"
#include "core/settingsstore.h"
#include "core/sharedstate.h"
#include "store/backup.h"
#include "store/connection.h"
#include "store/diaryfolder.h"
#include "store/schema.h"
#include "store/textindex.h"
#include "store/engine.h"
#include "store/jetimport.h"
#include "store/storeerror.h"
#include "platform/windowregistry.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/help.h"
#include "windows/password/DB_PASWARD.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>

namespace Startup {
namespace {

void makeBackupDir(const SharedState &state)
{
    const QFileInfo entry(state.BackupDir);
    // A plain file of that name counts as existing; the copy then fails.
    if (!entry.exists() && !entry.isSymLink() && !QDir().mkdir(state.BackupDir))
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + state.BackupDir);
}

// The diary's folder cannot be written (its lock file cannot be made): no
// password would help, and none is asked for.
struct FolderNotWritable {
};

// Another program is writing the diary: whether it has a password is not known.
struct DiaryBusy {
};
// The diary does not open, and no password would open it.
struct DiaryDamaged {
};

// A diary that opens without a password needs no prompt: a flag left from a
// password since removed goes. One that another program is writing says
// nothing either way: the flag stays as it is.
void probeDatabasePassword(SharedState &state)
{
    state.CurrentPassword.clear();
    try {
        Engine::checkItOpens(state.DatabasePath, state.CurrentPassword);
        SettingsStore::clearPasswordFlag();
    } catch (const StoreError &error) {
        switch (error.kind()) {
        case StoreError::Kind::Io: throw FolderNotWritable();
        case StoreError::Kind::Missing: throw;
        case StoreError::Kind::Locked: throw DiaryBusy();
        default:
            if (Engine::cannotNeedPassword(state.DatabasePath))
                throw DiaryDamaged();
        }
        SettingsStore::setPasswordFlag();
    }
}

// Shows the prompt and lets the events run until it reports an outcome.
SharedState::Outcome waitForPassword(SharedState &state, DB_PASWARD::Check check = {})
{
    state.PromptOutcome = SharedState::NoOutcome;
    QPointer<DB_PASWARD> prompt = new DB_PASWARD;
    prompt->setCheck(std::move(check));
    prompt->show();
    prompt->activateWindow();
    while (state.PromptOutcome == SharedState::NoOutcome)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // sleeps until the user acts
    if (prompt)
        prompt->close();
    return SharedState::Outcome(state.PromptOutcome);
}

// A window of progress (0 to 1000) for a step that may take a while: it
// shows after half a second, and its キャンセル stops the step.
class StepProgress
{
public:
    explicit StepProgress(const QString &text) : m_dialog(text, QStringLiteral("キャンセル"), 0, 1000)
    {
        m_dialog.setWindowTitle(MessageBox::applicationTitle());
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(500);
    }
    std::function<bool(int)> report()
    {
        return [this](int done) {
            m_dialog.setValue(done);
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

// A diary made by hand, by another tool or by an older version gets the
// indexes the program's statements use, and the text index (once, with a
// progress window when that takes a while); so does a diary whose text index
// another program or version wrote. Without the text index (cancelled,
// or the diary busy) the program works and text searches find nothing; the
// next start tries again.
// Whether the diary has what completeSchema makes: almost every start.
bool schemaComplete(const SharedState &state)
{
    try {
        auto connection = Connection::open(state.DatabasePath, state.CurrentPassword, {});
        return Schema::hasIndexes(*connection) && TextIndex::trusted(*connection);
    } catch (const StoreError &) {
        return false; // completeSchema finds out why
    }
}

void completeSchema(const SharedState &state)
{
    try {
        auto connection = Connection::open(state.DatabasePath, state.CurrentPassword, {});
        Schema::ensureIndexes(*connection);
        if (TextIndex::trusted(*connection))
            return;
        StepProgress progress(QStringLiteral("本文を検索できるように準備しています…"));
        TextIndex::build(*connection, progress.report());
    } catch (const StoreError &error) {
        // Another copy of the program has the diary: it prepares the index.
        if (error.kind() != StoreError::Kind::Locked)
            MessageBox::inform(nullptr,
                               QStringLiteral("本文の検索に使う索引を作れませんでした。日記はそのまま使えます。\r\n"
                                              "本文の検索もできますが、時間がかかることがあります。"
                                              "索引は次に起動したときにもう一度作ります。"),
                               MessageBox::applicationTitle(), MessageBox::Icon::Warning, error.message());
    }
}

// A diary encrypted as version 2.01 did is rewritten in the current form
// once its password is known, as a password change is: the file opens with
// the old key or the new one at every instant. When the diary cannot be had
// alone now (another copy of the program), the next start tries again.
void renewKeying(const SharedState &state)
{
    if (state.CurrentPassword.isEmpty())
        return;
    try {
        auto connection = Connection::open(state.DatabasePath, state.CurrentPassword, {true, false});
        if (!connection->keyedTheOldWay())
            return;
        StepProgress progress(QStringLiteral("日記帳の暗号化を新しい形式にしています…"));
        connection->changePassword(state.CurrentPassword, state.CurrentPassword, progress.report());
    } catch (const StoreError &) {
    }
}

// Where the last good copy is, when there is one.
QString keptBackupLine(const SharedState &state)
{
    const QString backup = state.BackupDir + QStringLiteral("/SODATA.mdb");
    if (!QFileInfo(backup).isFile())
        return {};
    return QStringLiteral("\r\n前回のバックアップは上書きせずに残してあります：\r\n%1").arg(QDir::toNativeSeparators(backup));
}

void reportDamagedDiary(const SharedState &state)
{
    MessageBox::inform(nullptr,
                       QStringLiteral("日記帳のファイル『%1』は壊れています。").arg(QDir::toNativeSeparators(state.DatabasePath))
                           + keptBackupLine(state),
                       MessageBox::applicationTitle(), MessageBox::Icon::Warning);
}

void reportBackupFailure(DiaryBackup::Failure failure)
{
    if (failure == DiaryBackup::Failure::Damaged) {
        reportDamagedDiary(shared());
        return;
    }
    MessageBox::inform(nullptr,
                       QStringLiteral("バックアップを作成出来ませんでした。ハードディスクの\r容量などを確認して下さい。"),
                       MessageBox::applicationTitle(), MessageBox::Icon::Warning);
}

// The diary went missing from a folder that held it. With a backup there, the
// user may have it back; else, or declined, a new empty diary takes its place.
// Said either way: never a new diary in silence.
void replaceMissingDiary(const SharedState &state)
{
    const QString shown = QDir::toNativeSeparators(state.DatabasePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QFileInfo backup(state.BackupDir + QStringLiteral("/SODATA.mdb"));
    // The backup of the missing diary, when a new diary takes its place: the
    // new diary's own backups never replace it.
    const QString backupKeptAs = state.BackupDir + QStringLiteral("/SODATA-以前-%1.mdb").arg(stamp);
    if (backup.isFile()) {
        const MessageBox::Answer answer = MessageBox::show(
            nullptr, {QStringLiteral("日記帳『%1』が見つかりません。\r\nバックアップ（%2 の時点）から復元しますか？\r\n"
                                     "「いいえ」を選ぶと新しい日記帳を作り、バックアップは次の名前で残します：\r\n%3")
                          .arg(shown, backup.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                               QDir::toNativeSeparators(backupKeptAs)),
                      MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
        if (answer == MessageBox::Answer::Yes) {
            // A journal the missing diary left goes aside under this name.
            DiaryBackup::restore(state.DatabasePath, state.BackupDir, std::nullopt,
                                 DiaryBackup::keptBeforeRestore(state.DiaryDir));
            return;
        }
        if (!QFile::rename(backup.filePath(), backupKeptAs))
            throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot rename ") + backup.filePath());
    } else {
        MessageBox::inform(nullptr, QStringLiteral("日記帳『%1』が見つからないので、新しい日記帳を作ります。").arg(shown),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
    }
    QString error;
    if (!Schema::createDiary(state.DatabasePath, &error))
        throw StoreError(StoreError::Kind::Io, error);
}

enum class OldDiary { None, Converted, Declined, Failed };

// A diary kept with the old Windows program (a Jet file) is brought over once,
// with the user's leave, before anything else touches it. Declined or stopped
// at any step, nothing has changed and the program ends.
OldDiary convertOldDiary(SharedState &state, const QString &programDir)
{
    const JetImport::Kind kind = JetImport::kindOf(state.DatabasePath);
    if (kind == JetImport::Kind::NotJet)
        return OldDiary::None;
    const QString shown = QDir::toNativeSeparators(state.DatabasePath);
    if (kind == JetImport::Kind::Ace) {
        MessageBox::inform(nullptr,
                           QStringLiteral("日記帳のファイル『%1』は Access 2007 以降の形式で、読み込めません。\r\n"
                                          "Access 2000 形式（.mdb）で保存し直してから、もう一度起動して下さい。").arg(shown),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
        return OldDiary::Failed;
    }
    const MessageBox::Answer answer = MessageBox::show(
        nullptr, {QStringLiteral("日記帳のファイル『%1』は、以前のWindows版の日記帳です。\r\n"
                                 "この日記帳を変換して使いますか？\r\n"
                                 "元のファイルは「Back Up」フォルダーにそのまま残します。").arg(shown),
                  MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
    if (answer != MessageBox::Answer::Yes)
        return OldDiary::Declined;
    try {
        Password password = JetImport::storedPassword(state.DatabasePath);
        if (!password.isEmpty()) {
            const auto outcome = waitForPassword(state, [&password](const Password &typed) { return typed == password; });
            password.clear();
            if (outcome != SharedState::Accepted)
                return OldDiary::Declined;
        }
        StepProgress progress(QStringLiteral("以前の日記帳を変換しています…"));
        const auto converted = JetImport::convert(programDir + QStringLiteral("/sonikki-jetread"), state.DatabasePath,
                                                  state.CurrentPassword, state.BackupDir, progress.report());
        if (!converted)
            return OldDiary::Declined;
        if (!state.CurrentPassword.isEmpty())
            SettingsStore::setPasswordFlag();
        MessageBox::inform(nullptr,
                           QStringLiteral("%1 件の日記を変換しました。\r\n元のファイルは次の場所に残してあります：\r\n%2\r\n"
                                          "このファイルはパスワードで守られていません。不要になったら削除して下さい。")
                               .arg(converted->entries)
                               .arg(QDir::toNativeSeparators(converted->keptAt)),
                           MessageBox::applicationTitle(), MessageBox::Icon::Information);
        return OldDiary::Converted;
    } catch (const StoreError &error) {
        MessageBox::inform(nullptr,
                           QStringLiteral("以前の日記帳『%1』を変換出来ませんでした。元のファイルは変更していません。").arg(shown),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning, error.message());
        return OldDiary::Failed;
    }
}

// The folder of the diary or of its backups that the program cannot write
// (not a folder at all, or not writable); none when both can be written.
QString unwritableFolder(const SharedState &state)
{
    for (const QString &folder : {state.DiaryDir, state.BackupDir}) {
        if (!folder.isEmpty() && (!QFileInfo(folder).isDir() || ::access(QFile::encodeName(folder).constData(), W_OK) != 0))
            return folder;
    }
    return {};
}

void reportUnwritable(const QString &folder)
{
    MessageBox::inform(nullptr,
                       QStringLiteral("日記帳のフォルダー『%1』に書き込めません。\r\n書き込めるようにしてから、もう一度起動して下さい。")
                           .arg(QDir::toNativeSeparators(folder)),
                       MessageBox::applicationTitle(), MessageBox::Icon::Warning);
}

void reportFailure()
{
    MessageBox::inform(nullptr,
                       QStringLiteral("起動出来ません。ハードディスクの\r容量などを確認して下さい。"),
                       MessageBox::applicationTitle(), MessageBox::Icon::None);
}

} // namespace

Result run(const QString &executablePath)
{
    SharedState &state = shared();
    try {
        const QString programDir = QFileInfo(executablePath).absolutePath();
        state.setDirs(programDir, DiaryFolder::prepare(programDir));
        if (const QFileInfo diary(state.DatabasePath); !diary.exists() && !diary.isSymLink())
            replaceMissingDiary(state);
        if (const QFileInfo diary(state.DatabasePath); diary.exists() && !diary.isFile()) {
            // A folder, a pipe or a device under the diary's name: reading it
            // could wait for ever.
            MessageBox::inform(nullptr,
                               QStringLiteral("『%1』は日記帳のファイルではありません。\r\n取り除くか名前を変えてから、もう一度起動して下さい。")
                                   .arg(QDir::toNativeSeparators(state.DatabasePath)),
                               MessageBox::applicationTitle(), MessageBox::Icon::Warning);
            return Result::Failed;
        }
        makeBackupDir(state);
        state.CurrentPassword.clear();
        switch (convertOldDiary(state, programDir)) {
        case OldDiary::Declined: return Result::Cancelled;
        case OldDiary::Failed: return Result::Failed;
        default: break;
        }
        // A diary just converted with its password needs no prompt now.
        if (state.CurrentPassword.isEmpty())
            probeDatabasePassword(state);
        if (state.CurrentPassword.isEmpty() && SettingsStore::passwordFlagSet()) {
            switch (waitForPassword(state)) {
            case SharedState::Accepted: break;
            case SharedState::Damaged: throw DiaryDamaged();
            default: return Result::Cancelled;
            }
        }
        renewKeying(state);
        // Copied now that the password is known, checked whole against it and
        // put in place while the user works: a damaged diary never replaces
        // the last good copy. The copy is the diary as it was at start: on
        // almost every start it is made while the launcher shows (writers
        // wait for it); when the diary is still to be completed, before that.
        if (schemaComplete(state)) {
            DiaryBackup::copyInBackground(state.DatabasePath, state.BackupDir, state.CurrentPassword,
                                          reportBackupFailure);
        } else {
            DiaryBackup::installInBackground(DiaryBackup::write(state.DatabasePath, state.BackupDir),
                                             state.CurrentPassword, reportBackupFailure);
            completeSchema(state);
        }
        D_MAIN::open();
    } catch (const DiaryDamaged &) {
        reportDamagedDiary(state);
        return Result::Failed;
    } catch (const DiaryBusy &) {
        MessageBox::inform(nullptr, QStringLiteral("日記帳は他のプログラムが使用中です。\r\nしばらくしてから、もう一度起動して下さい。"),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
        return Result::Failed;
    } catch (const DiaryFolder::NotPrivate &unsafe) {
        MessageBox::inform(nullptr,
                           QStringLiteral("日記帳のフォルダー『%1』は、リンクか、自分のものでないフォルダーです。\r\n"
                                          "日記を守るため使用しません。自分だけが書き込めるフォルダーにしてから、もう一度起動して下さい。")
                               .arg(QDir::toNativeSeparators(unsafe.folder)),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
        return Result::Failed;
    } catch (const FolderNotWritable &) {
        reportUnwritable(state.DiaryDir);
        return Result::Failed;
    } catch (const StoreError &) {
        // Which folder cannot be written, when that is why; else the disk.
        if (const QString folder = unwritableFolder(state); !folder.isEmpty())
            reportUnwritable(folder);
        else
            reportFailure();
        return Result::Failed;
    }
    return Result::LauncherShown;
}

void finish()
{
    const DiaryBackup::Failure failure = DiaryBackup::waitForInstall();
    shared().forgetPassword();
    KeyCache::clear();
    if (failure != DiaryBackup::Failure::None)
        reportBackupFailure(failure);
}

void saveUnsavedWork(bool programEnds)
{
    if (auto *entry = WindowRegistry::find<D_WRITE>())
        entry->saveBeforeEnding(programEnds);
}

namespace {
int g_stopSignal[2] = {-1, -1}; // written by the signal handler, read by the event loop

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopSignal[1], &byte, 1);
}
} // namespace

void saveWorkWhenEnding()
{
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager &) { saveUnsavedWork(); });
    if (g_stopSignal[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_stopSignal) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_stopSignal[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(g_stopSignal[0], &byte, 1);
        saveUnsavedWork(true); // first: no window asks anything from now on
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void prepareApplication()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    Application::prepare(MessageBox::applicationTitle());
    QApplication::setApplicationVersion(QStringLiteral("2.01"));
    QApplication::setQuitOnLastWindowClosed(true);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), font.family()});
    font.setPointSize(9);
    QApplication::setFont(font);
    Help::install();
}

} // namespace Startup
