#include "commondialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>

namespace CommonDialog {
namespace {
std::function<std::optional<QColor>(const QColor &)> &colorHandler()
{
    static std::function<std::optional<QColor>(const QColor &)> handler;
    return handler;
}

std::function<std::optional<QFont>(const QFont &)> &fontHandler()
{
    static std::function<std::optional<QFont>(const QFont &)> handler;
    return handler;
}

std::function<std::optional<QString>()> &passwordAgainHandler()
{
    static std::function<std::optional<QString>()> handler;
    return handler;
}

std::function<std::optional<QString>(const QString &)> &saveFileHandler()
{
    static std::function<std::optional<QString>(const QString &)> handler;
    return handler;
}
// The machine's font that shows for the given one, in the nearest style the
// family has (a family without italics keeps at least the weight). The font
// dialog offers whole points only: a half point shows as the nearest whole.
QFont shownInPlaceOf(const QFont &font)
{
    QFont shown = font;
    shown.setFamilies({});
    shown.setFamily(QFontInfo(font).family());
    const QString family = shown.family();
    const QStringList styles = QFontDatabase::styles(family);
    for (bool matchItalic : {true, false}) {
        for (const QString &style : styles) {
            if (QFontDatabase::bold(family, style) == font.bold()
                && (!matchItalic || QFontDatabase::italic(family, style) == font.italic())) {
                shown.setStyleName(style);
                return shown;
            }
        }
    }
    return shown;
}
} // namespace

std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial)
{
    if (colorHandler())
        return colorHandler()(initial);
    const QColor chosen = QColorDialog::getColor(initial, parent);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial)
{
    if (fontHandler())
        return fontHandler()(initial);
    // The dialog lists the fonts the machine has: it starts on the one that
    // shows in place of the initial font, in its size and style.
    QFontDialog dialog(shownInPlaceOf(initial), parent);
    const QFont startedOn = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    return chosen == startedOn ? initial : chosen;
}

void wipePasswordBox(QLineEdit *box, int alsoHeldBy)
{
    // The box hands out its own buffer, shared: overwritten through it, the
    // characters are gone before the box lets the buffer go. Only a buffer
    // the box alone holds (typed there), besides the holders named: one
    // shared with another text, or static, is that text's too.
    QString held = box->text();
    const QArrayData *buffer = held.data_ptr().d_ptr(); // reading it detaches nothing
    if (!held.isEmpty() && buffer && buffer->ref_.loadRelaxed() <= 2 + alsoHeldBy)
        explicit_bzero(const_cast<QChar *>(held.constData()), size_t(held.size()) * sizeof(QChar));
    box->clear();
}

std::optional<Password> askPasswordAgain(QWidget *parent)
{
    if (passwordAgainHandler()) {
        std::optional<QString> answer = passwordAgainHandler()();
        return answer ? std::optional(Password::taking(std::move(*answer))) : std::nullopt;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("パスワードの確認"));
    dialog.setLabelText(QStringLiteral("確認のため、新しいパスワードをもう一度入力して下さい。"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Looks and behaves as the program's other small windows.
    dialog.setOkButtonText(QStringLiteral("ＯＫ"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    const int answer = dialog.exec();
    std::optional<Password> typed;
    if (answer == QDialog::Accepted)
        typed = Password(dialog.textValue());
    // The dialog keeps a copy of its text of its own, sharing the box's buffer.
    if (auto *box = dialog.findChild<QLineEdit *>())
        wipePasswordBox(box, 1);
    return typed;
}

std::optional<QString> chooseSaveFile(QWidget *parent, const QString &title, const QString &proposed,
                                      const QString &filters)
{
    if (saveFileHandler())
        return saveFileHandler()(proposed);
    const QString path = QFileDialog::getSaveFileName(parent, title, proposed, filters);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void setSaveFileHandler(std::function<std::optional<QString>(const QString &proposed)> handler)
{
    saveFileHandler() = std::move(handler);
}

void setPasswordAgainHandler(std::function<std::optional<QString>()> handler)
{
    passwordAgainHandler() = std::move(handler);
}

void setColorHandler(std::function<std::optional<QColor>(const QColor &)> handler)
{
    colorHandler() = std::move(handler);
}

void setFontHandler(std::function<std::optional<QFont>(const QFont &)> handler)
{
    fontHandler() = std::move(handler);
}
} // namespace CommonDialog
