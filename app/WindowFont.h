// The program font every window is laid out for.
#pragma once

namespace tavrino {

// 12-pixel SimSun ("宋体"); where SimSun is missing, a CJK font of like width, so that texts
// stay inside their boxes (Latin fallbacks are wider). Sets the application's font.
void useWindowFont();

} // namespace tavrino
