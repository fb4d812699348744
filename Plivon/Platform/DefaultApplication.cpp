/*
 * Asks GIO for the default launcher of a media type, works out whether that launcher is this
 * application, and wraps its launch in a callable. The GAppInfo reference is held by a shared_ptr
 * whose deleter unrefs it. The open lambda captures that pointer, so the launcher stays alive as
 * long as any copy of the result does.
 */
#include "Plivon/Platform/DefaultApplication.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gio/gio.h>

#include <memory>

#include "Plivon/Platform/ApplicationIdentity.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("DefaultApplication");
    return instance;
}

/// The program a launcher's Exec line starts, made absolute through PATH; empty when it cannot be found.
QString programPath(GAppInfo* app)
{
    const char* executable = g_app_info_get_executable(app);
    // A launcher without an Exec program gives no path, so only its desktop id can match it to
    // this application.
    if (executable == nullptr || *executable == '\0') {
        return {};
    }
    gchar* found = g_find_program_in_path(executable);
    if (found == nullptr) {
        return {};
    }
    // canonicalFilePath resolves symlinks here and for the running program, so a launcher that
    // reaches this program through a link still matches. It is empty when the file does not exist.
    const QString path = QFileInfo(QString::fromLocal8Bit(found)).canonicalFilePath();
    g_free(found);
    return path;
}

} // namespace

std::optional<DefaultApplication> DefaultApplication::forType(const QString& mimeType)
{
    GAppInfo* found = g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE);
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::shared_ptr<GAppInfo> app(found, [](GAppInfo* info) { g_object_unref(info); });

    DefaultApplication result;
    const char* id = g_app_info_get_id(app.get());
    result.desktopId = id != nullptr ? QString::fromUtf8(id) : QString();
    const QString ownProgram = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString program = programPath(app.get());
    result.isThisApplication = result.desktopId == QString::fromLatin1(applicationId) + QStringLiteral(".desktop") ||
                               (!program.isEmpty() && program == ownProgram);
    result.open = [app](const QList<QUrl>& urls) {
        GList* uris = nullptr;
        for (const QUrl& url : urls) {
            // Each URI is a g_strdup copy of the encoded URL; the list and its strings are freed
            // after the launch, whatever its outcome.
            uris = g_list_append(uris, g_strdup(url.toEncoded().constData()));
        }
        GError* error = nullptr;
        const bool started = g_app_info_launch_uris(app.get(), uris, nullptr, &error);
        g_list_free_full(uris, g_free);
        if (!started) {
            logger().error(std::string("the default application did not start: ") +
                           (error != nullptr ? error->message : "no reason given"));
            g_clear_error(&error);
        }
        return started;
    };
    return result;
}

} // namespace Plivon
