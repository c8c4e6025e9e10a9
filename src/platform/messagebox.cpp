/*
 * Routes every message box through show(), which either asks an installed handler or builds a
 * modal QMessageBox from the Request. The handler lives in one function-local static, so a test's
 * setHandler() holds until it is replaced or cleared with an empty function. inform() is only an
 * OK-button Request passed to show().
 */
#include "messagebox.h"

#include <QMessageBox>

namespace MessageBox {
namespace {
// A function-local static, so it exists before any caller uses it; an empty std::function is false
// and means "use the real box".
Handler &handler()
{
    static Handler h;
    return h;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// CR LF must be replaced before lone CRs: the other order would turn "a\r\nb" into "a\n\nb",
// adding a blank line.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

QString applicationTitle()
{
    return QStringLiteral("そ：日記帳");
}

Answer show(QWidget *parent, const Request &request)
{
    // An installed handler answers alone; no widget is created, so tests need no event loop.
    if (handler())
        return handler()(request);

    QMessageBox box(qtIcon(request.icon), request.caption, displayText(request.text),
                    QMessageBox::NoButton, parent);
    // Plain text, so angle brackets in a message or a path are shown as they are and not read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    if (!request.detail.isEmpty())
        box.setDetailedText(request.detail);
    if (request.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setAccessibleName(request.caption);
    box.setAccessibleDescription(displayText(request.text));
    const int result = box.exec();
    // An OK box always answers Ok, however it was closed.
    if (request.buttons == Buttons::Ok)
        return Answer::Ok;
    // Anything but Yes, closing the box with Escape included, answers No.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void inform(QWidget *parent, const QString &text, const QString &caption, Icon icon, const QString &detail)
{
    show(parent, {text, caption, icon, Buttons::Ok, detail});
}

void setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace MessageBox
