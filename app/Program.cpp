/*
 * Starts the application: links the picture resources, names the application, gives it its icon
 * and has every database connect read its link security from the settings. The login window is
 * created and shown first, then the main window, which the login window is given and whose closed
 * signal closes it; after them come fifteen function windows, all recorded in m_windows in
 * creation order so window<W>() can find them there. The AppContext overrides forward to the two
 * forms: the session, error log and balance check go to the main window, the current user to the
 * login window.
 */
#include "Program.h"

#include "Dialogs.h"
#include "LinkSecurity.h"
#include "Settings.h"
#include "Unit1.h"
#include "Unit2.h"

#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit13.h"
#include "Unit14.h"
#include "Unit15.h"
#include "Unit16.h"
#include "Unit17.h"
#include "Unit18.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>

// The pictures live in a static library; naming its resource here links them in.
static void initPictures()
{
    // The resource name given here must match the name of the resource file in that library.
    Q_INIT_RESOURCE(tavrino);
}

// The program's icon in every size it was rendered in (":/icons/<size>/tavrino.png").
static QIcon programIcon()
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    // Each subfolder name is read as the side length: folder "48" adds ":/icons/48/tavrino.png" at
    // 48×48.
    for (const QString& size : sizes.entryList(QDir::Dirs)) {
        const int side = size.toInt();
        icon.addFile(sizes.filePath(size + QStringLiteral("/tavrino.png")), QSize(side, side));
    }
    return icon;
}

namespace tavrino {

// Every connect protects its link as the settings say at that moment.
static void linkSecurityFromSettings()
{
    // The stored function is asked at each connect and reads the two settings, encryption required
    // and CA file.
    db::setLinkSecuritySource([] { return db::LinkSecurity{settings::encryptionRequired.value(), settings::caFile.value()}; });
}

Program::Program(FileLocations locations, const Clock& clock) : m_locations(std::move(locations)), m_clock(clock)
{
    initPictures();
    QCoreApplication::setApplicationName(applicationTitle());
    QGuiApplication::setWindowIcon(programIcon());
    linkSecurityFromSettings();

    m_form2 = std::make_unique<TForm2>(*this);
    // The login window goes into m_windows first, so windows() starts with it.
    m_windows.append(m_form2.get());
    m_form2->show();

    m_form1 = std::make_unique<TForm1>(*this);
    m_windows.append(m_form1.get());
    m_form2->setMainForm(m_form1.get());
    // The main window emits closed from its closeEvent, so closing it also closes the login
    // window.
    QObject::connect(m_form1.get(), &TForm1::closed, m_form2.get(), &QWidget::close);

    createFunctionWindows();
}

// Defined here, where TForm1 and TForm2 are complete; members go in reverse order, so the main
// window is destroyed before the login window.
Program::~Program() = default;

template <typename W>
void Program::createFunctionWindow()
{
    // Only a raw pointer is kept; m_windows never deletes it.
    m_windows.append(new W(*this));
}

void Program::createFunctionWindows()
{
    createFunctionWindow<TFrmSy1>();
    createFunctionWindow<TFrmPush1>();
    createFunctionWindow<TFrmsy2>();
    createFunctionWindow<TFrmPush2>();
    createFunctionWindow<TFrmLog>();
    createFunctionWindow<TfrmUserInfo>();
    createFunctionWindow<TFrmPwd>();
    createFunctionWindow<TFrmhaoma>();
    createFunctionWindow<TFrmAddUser>();
    createFunctionWindow<TFrmChilduser>();
    createFunctionWindow<TFrmUserChong>();
    createFunctionWindow<TFrmCount>();
    createFunctionWindow<TFrmAddAmountLog>();
    createFunctionWindow<TFrmcount2>();
    createFunctionWindow<Tfrmmo>();
    // Must follow the creations: before TFrmLog exists, window<TFrmLog>() returns nullptr.
    QObject::connect(window<TFrmLog>(), &TFrmLog::resendAsked, m_form1.get(), &TForm1::resendNumbers);
    // Windows beside the seventeen: children of the main window like them, not in windows().
    new TFrmChart(*this);
}

db::DatabaseSession& Program::session()
{
    // Valid only while m_form1 lives.
    return m_form1->session();
}

QString Program::currentUser() const
{
    return m_form2->currentUser();
}

QWidget* Program::mainWindow()
{
    return m_form1.get();
}

void Program::addErrLog(const QString& text)
{
    m_form1->add_errLog(text);
}

void Program::balanceMayHaveChanged()
{
    m_form1->checkBalanceSoon();
}

} // namespace tavrino
