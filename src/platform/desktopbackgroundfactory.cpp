#include "desktopbackgroundfactory.h"

#include <QFuture>

namespace {
// Placeholder until the desktop backends land.
class NoDesktopBackground final : public DesktopBackground
{
public:
    QString name() const override { return QStringLiteral("none"); }
    QFuture<DesktopOutcome> setPicture(const QString &, const QString &) override
    {
        return QtFuture::makeReadyFuture(
            DesktopOutcome::failure(QStringLiteral("no supported desktop found")));
    }
};
} // namespace

std::unique_ptr<DesktopBackground> createDesktopBackground(const QProcessEnvironment &)
{
    return std::make_unique<NoDesktopBackground>();
}
