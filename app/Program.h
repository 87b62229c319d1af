// Program start: sets the application title and creates the seventeen windows in their
// fixed order. The login window is shown the moment it exists (its show handler reads
// dbconfig.ini before any other window exists); the other sixteen start hidden. Owns the
// windows and gives them the application context.
#pragma once

#include "AppContext.h"

#include <QList>
#include <QString>

#include <memory>

namespace tavrino {

class TForm1;
class TForm2;

class Program : public AppContext
{
public:
    // locations: the executable's folder, dbconfig.ini and the log folder.
    Program(FileLocations locations, const Clock& clock);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm2& form2() const { return *m_form2; }
    TForm1& form1() const { return *m_form1; }

    // The seventeen windows in the order they were created (the windows added beside
    // them are children of the main window, found there by their class).
    const QList<QWidget*>& windows() const { return m_windows; }

    template <typename W>
    W* window() const
    {
        for (QWidget* window : m_windows) {
            if (auto* found = qobject_cast<W*>(window))
                return found;
        }
        return nullptr;
    }

    db::DatabaseSession& session() override;
    QString currentUser() const override;
    QWidget* mainWindow() override;
    void addErrLog(const QString& text) override;
    const Clock& clock() const override { return m_clock; }
    const FileLocations& locations() const override { return m_locations; }
    void balanceMayHaveChanged() override;

private:
    void createFunctionWindows();
    template <typename W>
    void createFunctionWindow();

    FileLocations m_locations;
    const Clock& m_clock;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm1> m_form1; // owns the function windows; destroyed before the login window
    QList<QWidget*> m_windows;
};

} // namespace tavrino
