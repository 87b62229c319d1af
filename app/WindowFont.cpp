/*
 * Sets one 12-pixel SimSun font for the whole application, with substitutes for systems that lack
 * SimSun.
 */
#include "WindowFont.h"

#include <QApplication>
#include <QFont>

namespace tavrino {

void useWindowFont()
{
    const QString simSun = QStringLiteral("宋体");
    QFont::insertSubstitutions(simSun, {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                                        QStringLiteral("Noto Sans CJK SC")});
    QFont font(simSun);
    font.setPixelSize(12);
    QApplication::setFont(font);
}

} // namespace tavrino
