// Password boxes that show each character as "*", whatever the platform style.
#pragma once

class QLineEdit;

namespace tavrino {

void showAsterisks(QLineEdit* edit);

} // namespace tavrino
