/*
 * Makes a line edit mask its input with asterisks, using password echo mode and a proxy style that
 * changes only the password-character hint.
 */
#include "PasswordEcho.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace tavrino {

namespace {

class AsteriskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void showAsterisks(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    auto* asterisks = new AsteriskStyle;
    // setStyle does not take ownership, so the edit is made the parent and deletes the style with
    // it.
    asterisks->setParent(edit);
    edit->setStyle(asterisks);
}

} // namespace tavrino
