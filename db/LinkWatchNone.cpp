// Systems other than Linux: nothing is watched and the driver's own time-out handling stands.
#include "LinkWatch.h"

namespace tavrino::db {

struct LinkWatch::Impl
{
};

LinkWatch::LinkWatch() = default;
LinkWatch::~LinkWatch() = default;
void LinkWatch::connecting(int) {}
void LinkWatch::connected() {}
void LinkWatch::disconnected() {}
bool LinkWatch::watching() const
{
    return false;
}

LinkWatch::Statement::Statement(LinkWatch&, std::chrono::milliseconds) {}
LinkWatch::Statement::~Statement() = default;

} // namespace tavrino::db
