// sonikki-export: the diary (the same one the program uses) taken out as a
// file, or a JSON export brought back in, for scripts and backups.
//   sonikki-export [--from DATE] [--to DATE] [--contains TEXT] --format pdf|txt|md|html|json OUTPUT
//   sonikki-export --import FILE
// A diary with a password asks for it on the terminal without echo, or reads
// it from the standard input when that is no terminal; never from the command line.
#include "core/process.h"
#include "core/dates.h"
#include "report/report.h"
#include "store/connection.h"
#include "store/diaryfolder.h"
#include "store/engine.h"
#include "store/export.h"
#include "store/storeerror.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
// Exit statuses, so a script can tell a wrong password (3) or a diary in use (4) from a usage
// error (2) or an output file not written (6).
enum Exit { Done = 0, Failed = 1, Usage = 2, WrongPassword = 3, Busy = 4, Damaged = 5, NotWritten = 6 };

// Prints the message after the tool's name on the standard error, in the local 8-bit encoding, and
// returns the code so callers can write "return fail(...)".
int fail(Exit code, const QString &message)
{
    std::fprintf(stderr, "sonikki-export: %s\n", message.toLocal8Bit().constData());
    return code;
}

// The terminal as it was before the password prompt turned its echo off:
// put back also when the prompt is ended by a signal (Ctrl-C, a logout).
termios g_terminalBefore = {};

// Puts back the saved terminal settings, then restores the default action and raises the signal
// again, so the process still ends the way that signal ends it.
void restoreTerminalAndEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminalBefore);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Reads one line as the password, with echo off from a terminal or plainly from a pipe or file; a
// trailing CR is dropped, so "secret\r\n" and "secret\n" give the same password.
Password readPassword()
{
    std::string line;
    line.reserve(4096); // read into one buffer: no copy left behind by growing
    if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "パスワード: ");
        ::tcgetattr(STDIN_FILENO, &g_terminalBefore);
        struct sigaction restore = {};
        restore.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        // The handler is installed only while the prompt waits; each earlier action is saved here
        // and put back once the line is read.
        constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
        struct sigaction earlier[std::size(kEnding)] = {};
        for (size_t i = 0; i < std::size(kEnding); ++i)
            ::sigaction(kEnding[i], &restore, &earlier[i]);
        // Only ECHO is cleared: line input stays as it was, so the user still ends the password
        // with Enter.
        termios quiet = g_terminalBefore;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::getline(std::cin, line);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminalBefore);
        for (size_t i = 0; i < std::size(kEnding); ++i)
            ::sigaction(kEnding[i], &earlier[i], nullptr);
        // The user's Enter was not echoed, so this newline moves the terminal off the prompt line.
        std::fprintf(stderr, "\n");
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    Password password = Password::taking(QString::fromUtf8(line.data(), qsizetype(line.size())));
    // The string's buffer is zeroed after its text went into the Password, so the plain text does
    // not stay behind in this memory.
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

// Maps each store error kind to an exit status and a Japanese message: a missing, damaged or
// damaged-index diary all give Damaged (5), a conversion error passes its own message, and any
// other kind gives Failed with the error's message appended.
int failureExit(const StoreError &error)
{
    switch (error.kind()) {
    case StoreError::Kind::WrongPassword: return fail(WrongPassword, QStringLiteral("パスワードが違います。"));
    case StoreError::Kind::Locked:
        return fail(Busy, QStringLiteral("日記帳は使用中です。しばらくしてから、もう一度お試し下さい。"));
    case StoreError::Kind::Missing: return fail(Damaged, QStringLiteral("日記帳が見つかりません。"));
    case StoreError::Kind::Damaged: return fail(Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
    case StoreError::Kind::IndexDamaged:
        return fail(Damaged, QStringLiteral("本文の検索に使う索引が壊れています。そ：日記帳で「本文」を検索すると作り直されます。"));
    case StoreError::Kind::Conversion: return fail(Failed, error.message());
    default: return fail(Failed, QStringLiteral("日記帳を読み書き出来ませんでした：") + error.message());
    }
}

// Absent option: no date and *bad untouched. Present but unreadable by Dates::parse: *bad is set,
// so both --from and --to are parsed before the single check.
std::optional<QDate> dateOption(const QCommandLineParser &parser, const QString &name, bool *bad)
{
    if (!parser.isSet(name))
        return std::nullopt;
    const std::optional<QDate> date = Dates::parse(parser.value(name));
    if (!date)
        *bad = true;
    return date;
}

bool writePdf(Connection &connection, const Selection &selection, QIODevice &out)
{
    return Report(connection, selection).writePdf(out);
}
} // namespace

int main(int argc, char *argv[])
{
    // Done first, before any password can be read into memory.
    Process::forbidCoreDumps();
    const KeyCache::ClearedAtEnd forgetKeys;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is shown: fonts and PDF only
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("sonikki-export"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("そ：日記帳の日記を書き出します（または JSON から読み込みます）。"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("from"), QStringLiteral("この日から（例 2026-01-01）"), QStringLiteral("DATE")},
        {QStringLiteral("to"), QStringLiteral("この日まで"), QStringLiteral("DATE")},
        {QStringLiteral("contains"), QStringLiteral("タイトル・検索キー・本文にこの言葉を含む日記"), QStringLiteral("TEXT")},
        {QStringLiteral("format"), QStringLiteral("pdf, txt, md, html, json"), QStringLiteral("FORMAT")},
        {QStringLiteral("import"), QStringLiteral("JSON の書き出しを日記帳に読み込む"), QStringLiteral("FILE")},
    });
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("書き出すファイル"));
    parser.process(app);

    const bool importing = parser.isSet(QStringLiteral("import"));
    const QString format = parser.value(QStringLiteral("format"));
    const std::optional<Export::Format> textFormat = Export::formatNamed(format);
    // Exporting needs exactly one OUTPUT and a format that is either a known text format or pdf;
    // with --import neither is checked.
    if (!importing && (parser.positionalArguments().size() != 1 || (!textFormat && format != QLatin1String("pdf"))))
        return fail(Usage, QStringLiteral("使い方：sonikki-export [--from DATE] [--to DATE] [--contains TEXT] "
                                          "--format pdf|txt|md|html|json OUTPUT、または sonikki-export --import FILE"));
    bool badDate = false;
    Selection selection{dateOption(parser, QStringLiteral("from"), &badDate),
                        dateOption(parser, QStringLiteral("to"), &badDate), parser.value(QStringLiteral("contains"))};
    if (badDate)
        return fail(Usage, QStringLiteral("日付が読めません。"));

    // The diary file is SODATA.mdb inside the folder DiaryFolder::locate returns for the program's
    // folder.
    const QString diary = DiaryFolder::locate(DiaryFolder::programFolder()) + QStringLiteral("/SODATA.mdb");
    try {
        // The password is asked for only when Engine cannot rule out that the diary needs one;
        // otherwise an empty Password is used.
        Password password = Engine::cannotNeedPassword(diary) ? Password() : readPassword();
        // A journal a crash left is rolled back first, as the program does
        // when it opens the diary: a read-only open cannot.
        if (QFileInfo(diary + QStringLiteral("-journal")).size() > 0)
            Connection::open(diary, password, {false, false});
        // An import opens with the same options as the recovery open above; an export differs only
        // in the second option.
        auto connection = Connection::open(diary, password, {false, !importing});
        // Cleared as soon as the connection is open, so the password is not held for the rest of
        // the run.
        password.clear();
        if (importing) {
            QFile in(parser.value(QStringLiteral("import")));
            if (!in.open(QIODevice::ReadOnly))
                return fail(Failed, QStringLiteral("読み込めません：") + in.errorString());
            const Export::ImportReport report = Export::importJson(*connection, in);
            // Reports how many entries were added, then each entry that got a new number because
            // its own was taken.
            std::printf("%d 件を読み込みました。\n", report.added);
            for (const QString &line : report.renumbered)
                std::printf("番号が使われていたため付け替えました：%s\n", line.toLocal8Bit().constData());
            return Done;
        }
        QString problem;
        // saveOwnerOnly runs the callback on its output device and fills problem when the file
        // cannot be written; a StoreError thrown while writing reaches the catch below.
        const bool written = Export::saveOwnerOnly(parser.positionalArguments().first(), [&](QIODevice &out) {
            if (textFormat)
                Export::write(*connection, selection, *textFormat, out);
            else
                writePdf(*connection, selection, out);
            return true;
        }, &problem);
        if (!written)
            return fail(NotWritten, QStringLiteral("書き出せません：") + problem);
        return Done;
    } catch (const StoreError &error) {
        // An I/O error during an export means the output was not written (6); during an import it
        // goes through failureExit like any other store error.
        if (error.kind() == StoreError::Kind::Io && !importing)
            return fail(NotWritten, QStringLiteral("書き出せません：") + error.message());
        return failureExit(error);
    }
}
