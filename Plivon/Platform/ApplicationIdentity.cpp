#include "Plivon/Platform/ApplicationIdentity.h"

static void initApplicationIconResource()
{
    // The resource file belongs to a static library: register it before its first use.
    Q_INIT_RESOURCE(ApplicationIcon);
}

namespace Plivon {

QIcon applicationIcon()
{
    static const bool registered = (initApplicationIconResource(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/icons/com.zobrant.Plivon.svg"));
}

BuildInfo BuildInfo::current()
{
    BuildInfo info;
    info.name = QString::fromLatin1(applicationName);
    info.shortVersion = QStringLiteral(PLIVON_VERSION);
    info.copyright = QStringLiteral("© The Plivon developers");
    return info;
}

} // namespace Plivon
