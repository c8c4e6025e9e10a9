#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so that tests can
// answer them without a modal loop.
namespace MessageBox {

enum class Icon { None, Information, Warning, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct Request {
    QString text;     // lines joined by CR LF (or a lone CR) as the program writes them
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString detail = {}; // a failure's technical words, shown only when the user opens them
};

Answer show(QWidget *parent, const Request &request);

// Shorthand for an OK box.
void inform(QWidget *parent, const QString &text, const QString &caption, Icon icon, const QString &detail = {});

// The application title, the caption of every box that names no other.
QString applicationTitle();

// Replaces the real modal box; pass an empty function to restore it.
using Handler = std::function<Answer(const Request &)>;
void setHandler(Handler handler);

} // namespace MessageBox
