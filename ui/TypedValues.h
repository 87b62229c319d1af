// The check every window makes on what the user typed before any of it goes into a
// statement: the server stores text in GBK, so a character GBK cannot hold would arrive
// as '?', and control characters have no place in the platform's texts.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QString>

class QWidget;

namespace tavrino {

struct TypedValue
{
    QString field;               // the field's name as the window labels it, e.g. "密码"
    QString text;                // the value as it would go into the statement
    bool severalLines = false;   // line breaks (CR, LF) belong to the value
};

// Why the value cannot reach the server as typed: the first character GBK cannot hold,
// a NUL or other control character, or a line break where the field has one line. The
// text names the field, the line of a field with several lines, and shows the character
// with its code. Empty when the value can go as it is.
QString typedValueFault(const TypedValue& value);

// The fault of the first value that has one, shown in a box (caption "提示", the window's
// icon for refusals); false then. True when every value can go as it is.
bool typedValuesPass(QWidget* window, const QList<TypedValue>& values, Dialogs::Icon icon = Dialogs::Stop);

} // namespace tavrino
