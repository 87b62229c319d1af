// Number attribution: segment, type, province and area of a mobile number.
// Caption "号码归属地".
#pragma once

#include "ReportWindow.h"

namespace tavrino {

class TFrmhaoma : public ReportWindow
{
    Q_OBJECT

public:
    explicit TFrmhaoma(AppContext& context);

    void FormShow() override;
    void Button1Click();
    void Button2Click();

private:
    void buildResult();
    void lookUp();

    QLineEdit* m_edit1 = nullptr;
    QList<QLabel*> m_values; // Label6 to Label9: segment, type, province, area
};

} // namespace tavrino
