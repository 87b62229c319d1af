// One thing at a time: controls that would start a second run, or change what a running
// action uses, are disabled while it runs and given back their state when it ends.
#pragma once

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace tavrino {

class HeldDisabled
{
public:
    explicit HeldDisabled(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets) {
            m_held.push_back({widget, widget->isEnabled()});
            widget->setEnabled(false);
        }
    }
    ~HeldDisabled()
    {
        for (const Held& held : m_held) {
            if (held.widget)
                held.widget->setEnabled(held.wasEnabled);
        }
    }
    HeldDisabled(const HeldDisabled&) = delete;
    HeldDisabled& operator=(const HeldDisabled&) = delete;

private:
    struct Held
    {
        QPointer<QWidget> widget;
        bool wasEnabled;
    };
    std::vector<Held> m_held;
};

} // namespace tavrino
