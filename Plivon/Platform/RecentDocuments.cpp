#include "Plivon/Platform/RecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/AtomicFile.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& recentDocumentsLogger()
{
    static const PlivonKit::Logger instance = appLogger("RecentDocuments");
    return instance;
}

struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct DateTimeUnref {
    void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

struct ReadFailure {
    bool missing = false;
    QString reason;
};

/// The message of a GLib error, which it frees.
QString takeMessage(GError* error)
{
    const QString message = error != nullptr ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return message;
}

QDateTime toQDateTime(GDateTime* time)
{
    if (time == nullptr) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000,
        Qt::UTC);
}

DateTime toGDateTime(const QDateTime& time)
{
    return DateTime(g_date_time_new_from_iso8601(time.toUTC().toString(Qt::ISODateWithMs).toUtf8().constData(),
        nullptr));
}

/// The local file an entry's URI names, cleaned; empty for other URIs.
QString localPathOf(const char* uri)
{
    const QUrl url = QUrl::fromEncoded(QByteArray(uri), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) {
        return {};
    }
    return QDir::cleanPath(url.toLocalFile());
}

/// Whether `bytes` hold no text: nothing but NUL bytes, XML's white space and byte-order marks of any encoding
/// (UTF-8, UTF-16 and UTF-32 of either order, whose marks are made of the UTF-16 ones and NUL bytes), in any order
/// and number.
bool holdsNothing(const QByteArray& bytes)
{
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    static const QByteArray utf16LittleEndianMark("\xFF\xFE");
    static const QByteArray utf16BigEndianMark("\xFE\xFF");
    for (qsizetype index = 0; index < bytes.size();) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(index);
        if (rest.startsWith(utf8Mark)) {
            index += utf8Mark.size();
        } else if (rest.startsWith(utf16LittleEndianMark) || rest.startsWith(utf16BigEndianMark)) {
            index += 2;
        } else if (const char c = bytes[index]; c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++index;
        } else {
            return false;
        }
    }
    return true;
}

/// The bookmark file at `path`; `missing` when there is none. GLib parses it; the checks before are the ones GLib
/// does not make (a folder in its place, its size, an encoding other than UTF-8 declared, which GLib ignores).
std::variant<BookmarkFile, ReadFailure> readBookmarks(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return ReadFailure{true, {}};
    }
    if (!info.isFile()) {
        return ReadFailure{false, QStringLiteral("it is not a regular file")};
    }
    if (info.size() > RecentDocuments::maximumFileSize) {
        return ReadFailure{false, QStringLiteral("it is larger than %1 bytes").arg(RecentDocuments::maximumFileSize)};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReadFailure{false, QStringLiteral("it cannot be read: ") + file.errorString()};
    }
    // In pieces: QIODevice::read(n) allocates n bytes up front, and the cap is far above what a list holds.
    QByteArray bytes;
    bytes.reserve(info.size());
    while (bytes.size() <= RecentDocuments::maximumFileSize) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > RecentDocuments::maximumFileSize) {
        return ReadFailure{false, QStringLiteral("it cannot be read: ") + file.errorString()};
    }
    // A file of nothing but NUL bytes, byte-order marks and white space holds nobody's entries (a crash during a
    // write, a file emptied by hand or by an editor that kept its mark): as good as none. GLib refuses it, and left
    // alone it would keep every later document out of the list for good.
    if (holdsNothing(bytes)) {
        return ReadFailure{true, {}};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return ReadFailure{false, QStringLiteral("it is not UTF-8 text")};
    }
    static const QRegularExpression declaredEncoding(
        QStringLiteral(R"(^\s*<\?xml[^>]*\sencoding\s*=\s*["']([^"']*)["'])"));
    const auto match = declaredEncoding.match(text);
    if (match.hasMatch() && match.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        return ReadFailure{false, QStringLiteral("it declares the encoding ") + match.captured(1)};
    }
    BookmarkFile bookmarks(g_bookmark_file_new());
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_data(bookmarks.get(), bytes.constData(), static_cast<gsize>(bytes.size()), &error)) {
        return ReadFailure{false, QStringLiteral("it is not a well-formed bookmark file (") + takeMessage(error)
                                      + QLatin1Char(')')};
    }
    return bookmarks;
}

/// An entry that lists our application.
struct Entry {
    QString uri;
    /// The local file it names; empty for other URIs.
    QString localPath;
    /// No application but ours is listed.
    bool oursOnly = false;
    /// When we last used it (our application's time, else the entry's own); invalid when unknown.
    QDateTime ourTime;
    /// Position in the file.
    int order = 0;
};

/// Our entries, newest first (the later in the file first among equal times).
std::vector<Entry> ourEntries(GBookmarkFile* bookmarks, const QString& applicationName)
{
    const QByteArray name = applicationName.toUtf8();
    std::vector<Entry> entries;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
    for (gsize index = 0; index < count; ++index) {
        const char* uri = uris[index];
        if (!g_bookmark_file_has_application(bookmarks, uri, name.constData(), nullptr)) {
            continue;
        }
        Entry entry;
        entry.uri = QString::fromUtf8(uri);
        entry.localPath = localPathOf(uri);
        entry.order = static_cast<int>(index);
        gsize applications = 0;
        g_strfreev(g_bookmark_file_get_applications(bookmarks, uri, &applications, nullptr));
        entry.oursOnly = applications == 1;
        GDateTime* stamp = nullptr;
        g_bookmark_file_get_application_info(bookmarks, uri, name.constData(), nullptr, nullptr, &stamp, nullptr);
        entry.ourTime = toQDateTime(stamp);
        if (!entry.ourTime.isValid()) {
            entry.ourTime = toQDateTime(g_bookmark_file_get_modified_date_time(bookmarks, uri, nullptr));
        }
        entries.push_back(std::move(entry));
    }
    g_strfreev(uris);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ourTime != b.ourTime) {
            return a.ourTime > b.ourTime;
        }
        return a.order > b.order;
    });
    return entries;
}

/// Our entries beyond the first `room`, apart from `keepUri`: each loses our application, and one that only we
/// listed goes.
void evictOldest(GBookmarkFile* bookmarks, const QString& applicationName, const QString& keepUri, int room)
{
    int kept = 0;
    for (const Entry& entry : ourEntries(bookmarks, applicationName)) {
        if (entry.uri == keepUri || kept++ < room) {
            continue;
        }
        const QByteArray uri = entry.uri.toUtf8();
        if (entry.oursOnly) {
            g_bookmark_file_remove_item(bookmarks, uri.constData(), nullptr);
        } else {
            g_bookmark_file_remove_application(bookmarks, uri.constData(), applicationName.toUtf8().constData(),
                nullptr);
        }
    }
}

/// Writes the file in place of the old one, all or nothing; false (logged) when that fails.
bool writeBookmarks(const QString& path, GBookmarkFile* bookmarks)
{
    gsize length = 0;
    GError* error = nullptr;
    gchar* data = g_bookmark_file_to_data(bookmarks, &length, &error);
    if (data == nullptr) {
        recentDocumentsLogger().error(("recently-used.xbel not written: " + takeMessage(error) + " (" + path + ")").toStdString());
        return false;
    }
    const QByteArray bytes(data, static_cast<qsizetype>(length));
    g_free(data);
    QString failure;
    if (!AtomicFile::write(path, bytes, &failure)) {
        recentDocumentsLogger().error(("recently-used.xbel not written: " + failure + " (" + path + ")").toStdString());
        return false;
    }
    return true;
}

void logLeftAlone(const QString& path, const QString& reason)
{
    recentDocumentsLogger().error(("recently-used.xbel left unchanged: " + reason + " (" + path + ")").toStdString());
}

bool needsShellQuoting(const QString& text)
{
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+,=@").contains(c))) {
            return true;
        }
    }
    return text.isEmpty();
}

} // namespace

RecentDocuments::RecentDocuments(QString filePath, QString applicationName, QString executablePath,
    std::function<QDateTime()> clock)
    : filePath_(std::move(filePath))
    , applicationName_(std::move(applicationName))
    , executablePath_(std::move(executablePath))
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
}

QString RecentDocuments::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

RecentDocuments RecentDocuments::forThisApplication()
{
    return RecentDocuments(defaultFilePath(), QString::fromLatin1(applicationName),
        QCoreApplication::applicationFilePath());
}

QString RecentDocuments::execLine() const
{
    if (!needsShellQuoting(executablePath_)) {
        return executablePath_ + QStringLiteral(" %f");
    }
    gchar* quoted = g_shell_quote(executablePath_.toUtf8().constData());
    const QString program = QString::fromUtf8(quoted);
    g_free(quoted);
    return program + QStringLiteral(" %f");
}

bool RecentDocuments::add(const QString& absolutePath)
{
    const QString path = QDir::cleanPath(absolutePath);
    if (!QDir::isAbsolutePath(path)) {
        recentDocumentsLogger().error(("recent document not noted: not an absolute path: " + path).toStdString());
        return false;
    }
    auto read = readBookmarks(filePath_);
    if (auto* failure = std::get_if<ReadFailure>(&read); failure && failure->missing) {
        read = BookmarkFile(g_bookmark_file_new());
    }
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        logLeftAlone(filePath_, failure->reason);
        return false;
    }
    GBookmarkFile* bookmarks = std::get<BookmarkFile>(read).get();

    // An entry is found by the file it names: other writers encode the same path differently.
    QByteArray uri;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
    for (gsize index = 0; index < count && uri.isEmpty(); ++index) {
        if (localPathOf(uris[index]) == path) {
            uri = uris[index];
        }
    }
    g_strfreev(uris);
    const bool isNew = uri.isEmpty();
    if (isNew) {
        uri = QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded);
        g_bookmark_file_set_mime_type(bookmarks, uri.constData(), cueSheetMimeType);
    }

    const QByteArray name = applicationName_.toUtf8();
    const DateTime now = toGDateTime(clock_());
    guint uses = 0;
    g_bookmark_file_get_application_info(bookmarks, uri.constData(), name.constData(), nullptr, &uses, nullptr,
        nullptr);
    GError* error = nullptr;
    if (!g_bookmark_file_set_application_info(bookmarks, uri.constData(), name.constData(),
            execLine().toUtf8().constData(), uses + 1, now.get(), &error)) {
        logLeftAlone(filePath_, takeMessage(error));
        return false;
    }
    // Last, as GLib stamps an entry it changes with the system clock.
    if (isNew) {
        g_bookmark_file_set_added_date_time(bookmarks, uri.constData(), now.get());
    }
    g_bookmark_file_set_modified_date_time(bookmarks, uri.constData(), now.get());
    g_bookmark_file_set_visited_date_time(bookmarks, uri.constData(), now.get());

    evictOldest(bookmarks, applicationName_, QString::fromUtf8(uri), maximumDocuments - 1);
    return writeBookmarks(filePath_, bookmarks);
}

QStringList RecentDocuments::documents() const
{
    auto read = readBookmarks(filePath_);
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        if (!failure->missing && !readFailureLogged_) {
            readFailureLogged_ = true;
            recentDocumentsLogger().error(("recently-used.xbel not read: " + failure->reason + " (" + filePath_ + ")").toStdString());
        }
        return {};
    }
    readFailureLogged_ = false;
    QStringList paths;
    for (const Entry& entry : ourEntries(std::get<BookmarkFile>(read).get(), applicationName_)) {
        if (paths.size() >= maximumDocuments) {
            break;
        }
        if (!entry.localPath.isEmpty() && !paths.contains(entry.localPath)) {
            paths.append(entry.localPath);
        }
    }
    return paths;
}

bool RecentDocuments::clear()
{
    auto read = readBookmarks(filePath_);
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
        if (failure->missing) {
            return true;
        }
        logLeftAlone(filePath_, failure->reason);
        return false;
    }
    GBookmarkFile* bookmarks = std::get<BookmarkFile>(read).get();
    if (ourEntries(bookmarks, applicationName_).empty()) {
        return true;
    }
    evictOldest(bookmarks, applicationName_, {}, 0);
    return writeBookmarks(filePath_, bookmarks);
}

} // namespace Plivon
