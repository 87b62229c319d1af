// TLS tests' certificates: the local server's own self-signed pair and a second, unrelated
// pair whose certificate, used as a CA file, must not verify the server.
#pragma once

#include "devserver/local_platform.h"

#include <QDir>

#include <optional>

namespace tavrino::test {

struct TestCertificates
{
    devserver::ServerCertificate own;
    devserver::ServerCertificate other;
};

inline std::optional<TestCertificates> makeTestCertificates(const QString& folder, QString* error)
{
    const auto own = devserver::ensureServerCertificate(QDir(folder).filePath(QStringLiteral("own")), error);
    const auto other = own ? devserver::ensureServerCertificate(QDir(folder).filePath(QStringLiteral("other")), error)
                           : std::nullopt;
    if (!own || !other)
        return std::nullopt;
    return TestCertificates{*own, *other};
}

} // namespace tavrino::test
