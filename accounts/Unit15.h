// Recharge log: the credit operations on the logged-in user's account.
// Caption "充值记录查询".
#pragma once

#include "AccountWindow.h"
#include "Listing.h"

class QProgressBar;
class QPushButton;
class QTableView;

namespace tavrino {

class GridModel;

class TFrmAddAmountLog : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmAddAmountLog(AppContext& context);

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    // Opens the window centred on the screen.
    void place() override;
    // Each showing runs FormShow, which clears the grid and re-enables "查询".
    void windowShown() override { FormShow(); }
    void buildGrid();
    void listingFinished(Listing::Outcome outcome);
    void setListing(bool listing);

    // Filled by m_listing and shown by m_stringGrid1; both are created in the constructor with the
    // window as parent.
    GridModel* m_model = nullptr;
    Listing* m_listing = nullptr;
    QPushButton* m_button1 = nullptr;
    // The "停止" button, enabled only while a listing runs.
    QPushButton* m_button3 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QTableView* m_stringGrid1 = nullptr;
};

} // namespace tavrino
