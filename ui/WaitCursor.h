// The wait cursor while a long action runs on the window thread: a server round trip, a
// file import, a large copy. Nested helpers stack. A message box or file dialog shown
// meanwhile brings the normal cursor back while it waits for the user (NormalCursor, used
// by the dialog seam).
#pragma once

namespace tavrino {

class WaitCursor
{
public:
    // shown false: a helper that does nothing (for code that waits only sometimes).
    explicit WaitCursor(bool shown = true);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Whether the wait cursor shows now.
    static bool showing();

private:
    bool m_shown;
};

// The normal cursor while a dialog waits for the user inside a long action; nothing when
// no wait cursor shows.
class NormalCursor
{
public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool m_shown;
};

} // namespace tavrino
