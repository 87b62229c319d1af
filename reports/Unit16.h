// Daily statistics: today's distinct message texts of the user, each with its number of
// sends today and their delivery states. Caption "当日短信发送情况".
#pragma once

#include "ReportWindow.h"

namespace tavrino {

class GridModel;

class TFrmcount2 : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmcount2(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();

private:
    void query();
    QStringList messageRow(const QString& message, const QDate& today);

    GridModel* m_model = nullptr;
    QTableView* m_stringGrid1 = nullptr;
};

} // namespace tavrino
